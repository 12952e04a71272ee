/*
 * Checks that the limits on a file's size, line length and number of lines are judged alike by the
 * reader, by the two checks that return only a verdict, and by the guard asked before a write.
 * Tables pair contents with the expected verdict, under limits small enough to step over by a
 * single byte, character or line. A file that cannot be read gets a verdict of its own, separate
 * from one beyond its bounds. Messages are caught from standard error and compared whole.
 */
#include "platform/sys/fileBounds.h"

#include "tests/support/namedPipe.h"
#include "tests/support/standardError.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <unistd.h>

namespace {

using platform::FileBounds;
using platform::FileFit;

// 64 bytes, lines of 8 characters, 4 lines.
constexpr FileBounds kSmall{64, 8, 4};

// Takes ASCII text and gives little-endian UTF-16 behind its byte order mark: "1" becomes FF FE 31
// 00.
std::string utf16(const std::string& text)
{
    std::string out = "\xFF\xFE";
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

} // namespace

// The readers and the writers' guard measure alike: what a writer may write, the reader reads.
TEST(FileBounds, AFileIsReadWholeOnlyWithinEveryBound)
{
    // A line feed ends a line without counting towards its length, and a feed at the very end
    // opens no further line: four times "12345678\n" is 36 bytes and still fits. A carriage return
    // does count, so "1234567\r" is exactly 8. The 65 bytes without a feed also make a line longer
    // than 8, yet the verdict is Larger, so size takes precedence.
    const struct {
        const char* name;
        std::string bytes;
        FileFit fit;
    } rows[] = {
        {"empty", "", FileFit::Within},
        {"four full lines", "12345678\n12345678\n12345678\n12345678\n", FileFit::Within},
        {"a line one too long", "123456789\n", FileFit::LongerLine},
        {"a last line without its feed, too long", "1\n123456789", FileFit::LongerLine},
        {"five lines", "1\n2\n3\n4\n5\n", FileFit::MoreLines},
        {"a fifth line without its feed", "1\n2\n3\n4\n5", FileFit::MoreLines},
        {"carriage returns count as characters", "1234567\r\n", FileFit::Within},
        {"65 bytes", std::string(65, 'x'), FileFit::Larger},
        {"UTF-16 lines counted in characters", utf16("12345678\n12345678\n"), FileFit::Within},
        {"UTF-16 line one too long", utf16("123456789\n"), FileFit::LongerLine},
        {"UTF-16 five lines", utf16("1\n2\n3\n4\n5"), FileFit::MoreLines},
        {"a lone last byte of UTF-16 is a character", utf16("12345678") + "9", FileFit::LongerLine},
    };
    vtest::TempDir folder("vbounds");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = folder.file("file.txt");
        ASSERT_TRUE(vtest::writeFile(path, row.bytes));
        const std::u16string wide(path.begin(), path.end());
        // Not empty beforehand, so the check below shows that a refusal clears the caller's string
        // instead of leaving old or partial contents.
        std::string bytes = "left over";
        EXPECT_EQ(platform::readBoundedFile(wide.c_str(), kSmall, bytes), row.fit);
        EXPECT_EQ(bytes, row.fit == FileFit::Within ? row.bytes : std::string());
        EXPECT_EQ(platform::checkFileBounds(wide.c_str(), kSmall), row.fit);
        // The same verdict must come from bytes in memory, without a file.
        EXPECT_EQ(platform::checkBytesBounds(row.bytes.data(), row.bytes.size(), kSmall), row.fit);
        EXPECT_EQ(platform::beyondBounds(row.fit), row.fit != FileFit::Within);
    }
}

TEST(FileBounds, WhatCannotBeReadIsNoFileBeyondItsBounds)
{
    vtest::TempDir folder("vbounds");
    const std::string missing = folder.file("missing.ini");
    std::string bytes;
    int error = 0;
    // The temporary wide string lives until the call has returned, so its pointer stays valid
    // throughout.
    EXPECT_EQ(platform::readBoundedFile(std::u16string(missing.begin(), missing.end()).c_str(), kSmall, bytes, &error),
              FileFit::Unreadable);
    EXPECT_EQ(error, ENOENT);
    // A folder exists but has no bytes to read, so it counts as unreadable with EISDIR rather than
    // as beyond a bound.
    const std::u16string directory(folder.path().begin(), folder.path().end());
    EXPECT_EQ(platform::readBoundedFile(directory.c_str(), kSmall, bytes, &error), FileFit::Unreadable);
    EXPECT_EQ(error, EISDIR);
    EXPECT_FALSE(platform::beyondBounds(FileFit::Unreadable));
}

// A named pipe in a file's place is refused at once, as no regular file, instead of waiting for
// a writer that never comes.
TEST(FileBounds, ANamedPipeIsRefusedAtOnce)
{
    vtest::TempDir folder("vbounds");
    vtest::NamedPipe pipe(folder.file("settings.ini"));
    ASSERT_TRUE(pipe.made());
    const std::u16string wide(pipe.path().begin(), pipe.path().end());
    std::string bytes = "left over";
    int error = 0;
    // Both start as Within, so a call that did not set its result would fail the checks below.
    FileFit read = FileFit::Within;
    FileFit checked = FileFit::Within;
    // Both calls run inside the time limit, because opening a pipe for reading normally blocks
    // until a writer opens it.
    EXPECT_TRUE(pipe.returnsWithin([&] {
        read = platform::readBoundedFile(wide.c_str(), kSmall, bytes, &error);
        checked = platform::checkFileBounds(wide.c_str(), kSmall);
    }));
    EXPECT_EQ(read, FileFit::Unreadable);
    EXPECT_EQ(error, EINVAL);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(checked, FileFit::Unreadable);
}

TEST(FileBounds, AFileBeyondItsBoundsIsNamedInOneLine)
{
    // A file that fits and one that could not be read both print nothing; the three verdicts for a
    // passed bound each name the limit from kSmall.
    const struct {
        FileFit fit;
        const char* line;
    } rows[] = {
        {FileFit::Larger, "\"dv.ini\" is not read: it is larger than 64 bytes\n"},
        {FileFit::LongerLine, "\"dv.ini\" is not read: it has a line longer than 8 characters\n"},
        {FileFit::MoreLines, "\"dv.ini\" is not read: it has more than 4 lines\n"},
        {FileFit::Within, ""},
        {FileFit::Unreadable, ""},
    };
    // Each test runs in a fresh working directory, where the capture goes.
    for (const auto& row : rows) {
        // Made anew for each row, so the text compared is what this row printed.
        vtest::StandardError captured;
        platform::reportFileBeyondBounds(u"dv.ini", kSmall, row.fit);
        EXPECT_EQ(captured.text(), row.line);
    }
}

// A writer's guard lets only bytes within the bounds replace a file, and never a file beyond them
// (its reader did not read it). Bytes beyond the bounds are named in one line, which the writer is
// given too; a file there beyond its bounds was named by its reader already.
TEST(FileBounds, AWriterWritesNothingItsReaderWouldRefuse)
{
    const std::string within = "12345678\n";
    const std::string longer = "123456789\n";
    const std::string more = "1\n2\n3\n4\n5\n";
    const std::string larger(65, 'x');
    // The verdict may concern the new bytes or the file already there. In the last row the bytes
    // fit, but the present file has a line of 9 characters, so the write is refused without a
    // message. Four lines of eight without a final feed take 35 bytes and pass.
    const struct {
        const char* name;
        const char* there; // null: no file there
        std::string bytes;
        FileFit fit;
        const char* said;
    } rows[] = {
        {"no file there", nullptr, within, FileFit::Within, ""},
        {"a file within its bounds there", "1\n", within, FileFit::Within, ""},
        {"four lines of eight characters", "1\n", "12345678\n12345678\n12345678\n12345678", FileFit::Within, ""},
        {"a line too long", "1\n", longer, FileFit::LongerLine,
         "\"f.txt\" is not written: it would have a line longer than 8 characters\n"},
        {"too many lines", nullptr, more, FileFit::MoreLines, "\"f.txt\" is not written: it would have more than 4 lines\n"},
        {"too many bytes", "1\n", larger, FileFit::Larger, "\"f.txt\" is not written: it would be larger than 64 bytes\n"},
        {"a file beyond its bounds there", "123456789\n", within, FileFit::LongerLine, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ::unlink("f.txt");
        // The file of the row before has been removed, so a null row really starts with none.
        if (row.there) {
            ASSERT_TRUE(vtest::writeFile("f.txt", row.there));
        }
        // Filled beforehand to show that the guard empties it when there is nothing to say.
        std::string said = "left over";
        vtest::StandardError captured;
        EXPECT_EQ(platform::guardFileWrite(u"f.txt", kSmall, row.bytes.data(), row.bytes.size(), &said), row.fit);
        EXPECT_EQ(captured.text(), row.said);
        // The writer gets the message without the line feed that ends the printed line, so one is
        // added before comparing, except to an empty message.
        EXPECT_EQ(said.empty() ? said : said + "\n", row.said);
        // The guard only decides: even after Within the old contents are still there, and where no
        // file was, none has appeared with contents.
        EXPECT_EQ(vtest::readFile("f.txt"), row.there ? row.there : "");
    }
}
