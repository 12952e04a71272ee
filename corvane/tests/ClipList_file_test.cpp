#include "corvane/ClipList.h"

#include "corvane/tests/corvaneTestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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

    list.setSelected(1);
    list.splitElement(61);
    const QByteArray afterSplit = ";31;61;00:01.00;00:02.00;\r\n;61;;00:02.00;;\r\n" +
                                  emptyLines(18);
    EXPECT_EQ(readAll("take.csv"), afterSplit);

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
    EXPECT_TRUE(QDir(".").entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    list.setMetaDataFile("missing/take");
    list.setTrimIn(1, 32);
    list.submitAllClips();
    EXPECT_TRUE(QDir(".").entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
