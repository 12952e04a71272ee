/*
 * Checks the clip file that ClipList keeps beside its work: its exact bytes, when it is rewritten,
 * how it is read back and when it is refused. setMetaDataFile() names the file without its ".csv";
 * after that a change of a clip saves by itself, and readMetaData() replaces the list from disk.
 * Paths are relative and several tests list the whole directory, so each of those needs an empty
 * working directory at its start.
 */
#include "corvane/ClipList.h"

#include "corvane/tests/corvaneTestSupport.h"
#include "tests/support/standardError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so expected contents
// should not be empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The line of a clip with nothing set. Its five semicolons end the name, the in frame, the out
// frame, the in time and the out time.
QByteArray emptyLines(int count)
{
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += ";;;;;\r\n";
    return lines;
}

TEST(ClipFile, TwentyLinesInLatin1WithEmptyFieldsForMissingPoints)
{
    corvanetest::FrameCounterGuard counters;
    currentFps = 30;
    ClipList list;
    list.setMetaDataFile("Competitor03");
    EXPECT_EQ(list.metaDataPath(), "Competitor03.csv");

    list.setElementName(1, "Raro");
    list.setTrimIn(1, 1234);
    list.setTrimOut(1, 2345);
    // Beyond Latin-1 becomes "?"; a ";" in a name shifts the fields of its line.
    list.setElementName(2, QString::fromUtf8("Axel \xC3\xA9 \xE2\x82\xAC"));
    list.setTrimIn(2, 3000);
    list.setElementName(20, "3Lz;3T");

    // Times are (frame - 1) / 30, cut and not rounded: 1233 / 30 is 41.10 seconds, 2344 / 30 is
    // 78.133 or 01:18.13, and 2999 / 30 is 99.966 or 01:39.96. Clips 3 to 19 make the 17 empty
    // lines, and clip 20 has one semicolon more because of its name.
    const QByteArray expected = "Raro;1234;2345;00:41.10;01:18.13;\r\n"
                                "Axel \xE9 ?;3000;;01:39.96;;\r\n" +
                                emptyLines(17) + "3Lz;3T;;;;;\r\n";
    EXPECT_EQ(readAll("Competitor03.csv"), expected);
    EXPECT_EQ(expected.count("\r\n"), 20);
}

TEST(ClipFile, EveryChangeOfAClipAndEveryEditRewritesItButUndoDoesNot)
{
    corvanetest::FrameCounterGuard counters;
    ClipList list;
    list.setMetaDataFile("take");
    list.setTrimIn(1, 31);
    EXPECT_EQ(readAll("take.csv"), ";31;;00:01.00;;\r\n" + emptyLines(19));

    // The split at 61 ends clip 1 there and starts clip 2 at the same frame. Clip 1 had no out
    // point, so clip 2 has none either and its field is empty.
    list.setSelected(1);
    list.splitElement(61);
    const QByteArray afterSplit = ";31;61;00:01.00;00:02.00;\r\n;61;;00:02.00;;\r\n" +
                                  emptyLines(18);
    EXPECT_EQ(readAll("take.csv"), afterSplit);

    // Undo changes the list in memory but not the file, so the two differ until the next save.
    EXPECT_TRUE(list.undo());
    EXPECT_EQ(list.clip(2).trimIn, 0u);
    EXPECT_EQ(readAll("take.csv"), afterSplit);

    list.submitAllClips();
    EXPECT_EQ(readAll("take.csv"), ";31;;00:01.00;;\r\n" + emptyLines(19));
    // Only the file itself is left: nothing half written beside it.
    EXPECT_EQ(QDir(".").entryList(QDir::Files), QStringList("take.csv"));
}

TEST(ClipFile, NoPathOrAFolderThatIsMissingWritesNothing)
{
    ClipList list;
    list.setTrimIn(1, 31);
    list.storeMetaData();
    // Folders are listed as well as files, so that a folder created for the path "missing/take"
    // further down would be noticed too.
    EXPECT_TRUE(QDir(".").entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    list.setMetaDataFile("missing/take");
    list.setTrimIn(1, 32);
    list.submitAllClips();
    EXPECT_TRUE(QDir(".").entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST(ClipFile, ReadBackGivesTheListThatWroteIt)
{
    corvanetest::FrameCounterGuard counters;
    ClipList written;
    written.setMetaDataFile("take");
    written.setElementName(1, "3Lz;3T");
    written.setTrimIn(1, 31);
    written.setTrimOut(1, 95);
    written.setElementName(2, QString::fromUtf8("Axel \xC3\xA9"));
    written.setTrimIn(2, 120);
    // Set so that the comparison below can show that a review mark is lost on the way through the
    // file.
    written.setUnderReview(2, true);
    written.setTrimOut(20, 7);
    const QByteArray bytes = readAll("take.csv");

    ClipList read;
    // The second list starts with a selection, a point and an undo entry of its own. Reading has
    // to drop all three, or an undo could bring back points from before the file.
    read.setSelected(4);
    read.setTrimIn(5, 9);
    int updated = 0;
    // Connected after the edits above, so the count covers the reading alone: one update for the
    // whole list, not one for each of its 20 clips.
    QObject::connect(&read, &ClipList::updated, [&] { ++updated; });
    QSignalSpy undo(&read, &ClipList::undoChanged);
    read.setMetaDataFile("take");
    const std::optional<QList<int>> unread = read.readMetaData();
    ASSERT_TRUE(unread.has_value());
    EXPECT_TRUE(unread->isEmpty());
    for (int id = 1; id <= ClipList::kClips; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(read.clip(id).elementName, written.clip(id).elementName);
        EXPECT_EQ(read.clip(id).trimIn, written.clip(id).trimIn);
        EXPECT_EQ(read.clip(id).trimOut, written.clip(id).trimOut);
        // The file holds no review marks.
        EXPECT_FALSE(read.clip(id).underReview);
    }
    EXPECT_EQ(read.selected(), 0);
    EXPECT_EQ(read.undoSteps(), 0);
    EXPECT_EQ(updated, 1);
    ASSERT_EQ(undo.count(), 1);
    EXPECT_EQ(undo.first().first().toInt(), 0);
    // Reading writes nothing.
    EXPECT_EQ(readAll("take.csv"), bytes);
}

TEST(ClipFile, EachLineIsReadFromItsRightEndAndOneThatDoesNotParseLeavesItsClipEmpty)
{
    struct Row {
        const char* name;
        QByteArray line;
        // Empty when the line does not parse.
        std::optional<Clip> clip;
    };
    const auto clip = [](const char* name, FrameCount in, FrameCount out) {
        Clip c;
        c.elementName = QString::fromLatin1(name);
        c.trimIn = in;
        c.trimOut = out;
        return std::optional<Clip>(c);
    };
    // Fields are taken from the right, so what is left over is the name. In
    // "3Lz;3T;;2A;31;95;00:01.00;00:03.13;" the last semicolon goes, then two times, then 95 and
    // 31, and "3Lz;3T;;2A" remains. An empty frame field reads as 0, while a sign, a blank or a
    // letter in it refuses the line. 18446744073709551616 is 2^64, one more than an unsigned
    // 64-bit number holds.
    const std::vector<Row> rows = {
        {"as written", "Raro;1234;2345;00:41.10;01:18.13;\r\n", clip("Raro", 1234, 2345)},
        {"semicolons in the name", "3Lz;3T;;2A;31;95;00:01.00;00:03.13;\r\n",
         clip("3Lz;3T;;2A", 31, 95)},
        {"an empty clip", ";;;;;\r\n", clip("", 0, 0)},
        {"Latin-1", "Axel \xE9;5;;;;\r\n", clip("Axel \xE9", 5, 0)},
        {"times are not read", "Axel;10;20;soon;later;\r\n", clip("Axel", 10, 20)},
        {"LF alone", "Axel;10;20;;;\n", clip("Axel", 10, 20)},
        {"a zero", "Axel;0;20;;;\r\n", clip("Axel", 0, 20)},
        {"too few fields", "Axel;10;20;;\r\n", std::nullopt},
        {"no semicolon at the end", "Axel;10;20;;;x\r\n", std::nullopt},
        {"not a number", "Axel;1x;20;;;\r\n", std::nullopt},
        {"a sign", "Axel;10;-20;;;\r\n", std::nullopt},
        {"blanks", "Axel; 10;20;;;\r\n", std::nullopt},
        {"beyond 64 bits", "Axel;18446744073709551616;;;;\r\n", std::nullopt},
        {"an empty line", "\r\n", std::nullopt},
    };
    // Row i is the line of clip i + 1, so there can be no more rows than clips. The rest of the
    // file is filled up with empty lines, which do parse.
    ASSERT_LE(rows.size(), 20u);
    QByteArray bytes;
    for (const Row& row : rows)
        bytes += row.line;
    bytes += emptyLines(20 - static_cast<int>(rows.size()));
    ASSERT_TRUE(writeAll("take.csv", bytes));

    ClipList list;
    // Names are set beforehand so that a refused line must be seen to empty its clip, not just to
    // leave it alone.
    for (int id = 1; id <= ClipList::kClips; ++id)
        list.setElementName(id, "before");
    list.setMetaDataFile("take");
    const std::optional<QList<int>> unread = list.readMetaData();
    ASSERT_TRUE(unread.has_value());
    QList<int> expectedUnread;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        const int id = static_cast<int>(i) + 1;
        const Clip expected = row.clip.value_or(Clip());
        if (!row.clip)
            expectedUnread << id;
        EXPECT_EQ(list.clip(id).elementName, expected.elementName);
        EXPECT_EQ(list.clip(id).trimIn, expected.trimIn);
        EXPECT_EQ(list.clip(id).trimOut, expected.trimOut);
    }
    EXPECT_EQ(*unread, expectedUnread);

    // A file cut short: the clips of the missing lines are empty and named.
    ASSERT_TRUE(writeAll("short.csv", "Raro;1;2;;;\r\n;;;;;\r\n"));
    list.setMetaDataFile("short");
    const std::optional<QList<int>> shortUnread = list.readMetaData();
    ASSERT_TRUE(shortUnread.has_value());
    // The short file has two lines, so clips 3 to 20 are reported. Clip 2 is not, because its line
    // is there and parses as an empty clip.
    QList<int> missing;
    for (int id = 3; id <= ClipList::kClips; ++id)
        missing << id;
    EXPECT_EQ(*shortUnread, missing);
    EXPECT_EQ(list.clip(1).elementName, "Raro");
    EXPECT_EQ(list.clip(3).elementName, "");
}

TEST(ClipFile, NoFileOrOneFarTooLargeChangesNothing)
{
    // 1 << 20 is 1048576, so this file is one byte over the size that the reader takes.
    ASSERT_TRUE(writeAll("large.csv", QByteArray((1 << 20) + 1, ';')));
    // The cast gives all three entries the type const char*; with a bare nullptr the type of the
    // list could not be deduced.
    for (const char* name : {"missing", "large", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(name ? name : "no path");
        ClipList list;
        list.setElementName(1, "kept");
        list.setTrimIn(1, 31);
        if (name)
            list.setMetaDataFile(name);
        int updated = 0;
        QObject::connect(&list, &ClipList::updated, [&] { ++updated; });
        EXPECT_FALSE(list.readMetaData().has_value());
        EXPECT_EQ(list.clip(1).elementName, "kept");
        EXPECT_EQ(list.clip(1).trimIn, 31u);
        // The one step comes from setTrimIn(); setting a name adds no undo entry. A failed read
        // keeps that history.
        EXPECT_EQ(list.undoSteps(), 1);
        EXPECT_EQ(updated, 0);
    }
}

// A clip file beyond its bounds (a damaged disk, a file that is no clip list) is named once,
// restores nothing, and the changes that follow leave it as it is.
TEST(ClipFile, AFileBeyondItsBoundsIsNamedOnceAndNeitherReadNorReplaced)
{
    // Each row breaks one bound and stays within the others. The first has 20 good lines, 140
    // bytes, before its blanks, so good lines at the start do not save a file that is too large.
    // The 1025 short lines come to 7175 bytes, far below the limit on size.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* why;
    } rows[] = {
        {"larger", emptyLines(20) + QByteArray(1 << 20, ' '), "is larger than 1048576 bytes"},
        {"a longer line", "Lz;1;2;;;\r\n" + QByteArray(8193, 'x') + "\r\n", "has a line longer than 8192 characters"},
        {"more lines", emptyLines(1025), "has more than 1024 lines"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(writeAll("beyond.csv", row.bytes));
        ClipList list;
        list.setElementName(1, "kept");
        list.setMetaDataFile("beyond");
        // The capture covers the read and both edits after it. Comparing the whole text with a
        // single message therefore shows that the refused saves do not repeat it.
        vtest::StandardError captured;
        EXPECT_FALSE(list.readMetaData().has_value());
        EXPECT_EQ(list.clip(1).elementName, "kept");
        list.setTrimIn(1, 31);
        list.setTrimOut(1, 62);
        EXPECT_EQ(readAll("beyond.csv"), row.bytes);
        EXPECT_EQ(captured.text(), std::string("\"beyond.csv\" is not read: it ") + row.why + "\n");
    }
}

// A name from the expert station that would make a line longer than the reader takes is not
// written: the file stays as it was, byte for byte, and one line on standard error says why. A
// line at the bound is written and read back.
TEST(ClipFile, AListItsReaderWouldRefuseIsNotWritten)
{
    // "<name>;;;;;" and CR: the line's characters, its line feed not counted.
    const int atBound = 8192 - 6;
    const struct {
        const char* name;
        int nameLength;
        bool written;
    } rows[] = {
        {"a line at its bound", atBound, true},
        {"a line one character beyond", atBound + 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The first line has an in point but no in time, unlike a line that ClipList writes. A
        // save would turn it into "Raro;31;;00:01.00;;", so equal bytes below show that nothing
        // was written, not even the same clips again.
        const QByteArray before = "Raro;31;;;;\r\n" + emptyLines(19);
        ASSERT_TRUE(writeAll("take.csv", before));
        ClipList list;
        list.setMetaDataFile("take");
        ASSERT_TRUE(list.readMetaData().has_value());
        const QString name(row.nameLength, 'n');
        vtest::StandardError captured;
        list.setElementName(2, name);
        if (row.written) {
            EXPECT_EQ(captured.text(), "");
            // A second list reads the file, so the name checked here has come from the disk and
            // not from the memory of the list that wrote it.
            ClipList read;
            read.setMetaDataFile("take");
            ASSERT_TRUE(read.readMetaData().has_value());
            EXPECT_EQ(read.clip(2).elementName, name);
            EXPECT_EQ(read.clip(1).trimIn, 31u);
        } else {
            EXPECT_EQ(readAll("take.csv"), before);
            EXPECT_EQ(captured.text(), "\"take.csv\" is not written: it would have a line longer than 8192 characters\n");
        }
        EXPECT_EQ(QDir(".").entryList({"*.tmp"}, QDir::Files), QStringList());
    }
}

TEST(ClipFile, SavingRemovesWhatKilledSavesOfThatFileLeftBehind)
{
    // A save killed between writing "<file>.<8 hex digits>.tmp" and its rename leaves that file
    // behind; one a minute old is nobody's any more. Every other name stays, and so does a fresh
    // one, which may be another save's at work.
    struct Row {
        const char* name;
        bool old;
        bool removed;
    };
    // A name is removed when it is the file's own name, a dot, eight lower-case hex digits and
    // ".tmp", and the file is old. The rows that stay miss this by one thing: an ending, upper
    // case, seven or nine digits, no digits, another file's name, or age.
    const Row rows[] = {
        {"take.csv.0a1b2c3d.tmp", true, true},
        {"take.csv.ffffffff.tmp", true, true},
        {"take.csv.0a1b2c3d.tmp.bak", true, false},
        {"take.csv.0A1B2C3D.tmp", true, false},
        {"take.csv.0a1b2c3.tmp", true, false},
        {"take.csv.0a1b2c3d4.tmp", true, false},
        {"take.csv.tmp", true, false},
        {"other.csv.0a1b2c3d.tmp", true, false},
        {"take.csv.12345678.tmp", false, false},
    };
    // Two minutes is well past the one-minute limit, so a slow run cannot change which files count
    // as old.
    const QDateTime twoMinutesAgo = QDateTime::currentDateTime().addSecs(-120);
    for (const Row& row : rows) {
        QFile file(row.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Written out first: a later flush would make the file fresh again.
        ASSERT_TRUE(file.write("left over") > 0 && file.flush());
        if (row.old) {
            ASSERT_TRUE(file.setFileTime(twoMinutesAgo, QFileDevice::FileModificationTime));
        }
    }
    ClipList list;
    list.setMetaDataFile("take");
    // Setting a point saves the file, and that save is what clears the leftovers away.
    list.setTrimIn(1, 31);
    QStringList expected{"take.csv"};
    for (const Row& row : rows) {
        if (!row.removed)
            expected << row.name;
    }
    // QDir::Name returns the names in order, so the expected names must be sorted before the lists
    // are compared.
    expected.sort();
    EXPECT_EQ(QDir(".").entryList(QDir::Files, QDir::Name), expected);
    EXPECT_EQ(readAll("take.csv"), ";31;;00:01.00;;\r\n" + emptyLines(19));
}

} // namespace
