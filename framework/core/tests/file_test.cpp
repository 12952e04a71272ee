/*
 * Tests the file class against real files in the current folder. The shared stream tests run first
 * for plain and overlapped files; the rest covers opening, text, names, attributes, moving and
 * removing. Contents are mostly prepared with writeFile and checked with readFile, so the class is
 * not judged by its own reading and writing. Names are relative, so a test that changes the
 * current folder has to change it back.
 */
#include "framework/core/file.h"
#include "framework/core/tests/streamConformance.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using vcore::file;
using vcore::str;
using vtest::readFile;
using vtest::writeFile;

namespace {

// Gives the stream tests an open, empty file. The counter lends each store a name of its own, so
// two stores alive in one test do not share a file.
struct FileFactory {
    static std::unique_ptr<vcore::iostore> make()
    {
        static int n = 0;
        auto f = std::make_unique<file>(nullptr, file::createAlways);
        str name;
        name.sprintf(u"stream%d.bin", ++n);
        f->open(name);
        return f;
    }
};

// The same with the third constructor argument true, which isOverlapped reports. The different
// name prefix keeps these files apart from those of FileFactory.
struct OverlappedFileFactory {
    static std::unique_ptr<vcore::iostore> make()
    {
        static int n = 0;
        auto f = std::make_unique<file>(nullptr, file::createAlways, true);
        str name;
        name.sprintf(u"overlapped%d.bin", ++n);
        f->open(name);
        return f;
    }
};

// Keeps the low byte of each character, which is enough for the ASCII names compared here.
std::string text(const str& s)
{
    std::string out;
    for (uint32_t i = 0; i < s.len(); ++i)
        out.push_back(static_cast<char>(s.getWCStr()[i]));
    return out;
}

bool exists(const char* path)
{
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link counts as present even when its target
    // is gone.
    return ::lstat(path, &st) == 0;
}

const std::string kUtf16Bom = "\xFF\xFE";
const std::string kUtf8Bom = "\xEF\xBB\xBF";

} // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(File, StreamConformance, FileFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(OverlappedFile, StreamConformance, OverlappedFileFactory);

TEST(File, DispositionsAndByteOrderMarks)
{
    struct Row {
        const char* name;
        // The low part picks the way of opening: 1 creates a new file, 2 creates always, 3 opens
        // an existing file, 4 opens or creates. Adding 8 asks for Unicode text.
        uint32_t mode;
        std::optional<std::string> before; // none: no file
        bool opens;
        bool unicode;
        uint64_t position;
        std::string after; // the file's bytes after opening; "-" when there is none
        bool utf8;
    };
    // The content outweighs the flag: 3 | 8 on "abc" opens as eight-bit text, and 3 alone on a
    // file with the mark opens as Unicode. The position after opening lies behind the mark, at 2
    // for UTF-16 and 3 for UTF-8. An empty file gets the mark under 3 | 8 but not under 4 | 8.
    // Contents with a zero byte need their length given, or the string would end there.
    const Row rows[] = {
        {"CreateNewUnicodeWritesTheMark", 1 | 8, std::nullopt, true, true, 2, kUtf16Bom, false},
        {"CreateNewOnExistingFails", 1, "abc", false, false, 0, "abc", false},
        {"CreateAlwaysUnicodeEmptiesAndMarks", 2 | 8, "abc", true, true, 2, kUtf16Bom, false},
        {"CreateAlwaysEightBit", 2, "abc", true, false, 0, "", false},
        {"OpenExistingMissing", 3, std::nullopt, false, false, 0, "-", false},
        {"OpenExistingEmptyUnicodeWritesTheMark", 3 | 8, "", true, true, 2, kUtf16Bom, false},
        {"OpenExistingWithTheMark", 3, std::string("\xFF\xFEh\0", 4), true, true, 2, std::string("\xFF\xFEh\0", 4), false},
        {"OpenExistingEightBitClearsUnicode", 3 | 8, "abc", true, false, 0, "abc", false},
        {"OneByteFileIsEightBit", 3 | 8, "a", true, false, 0, "a", false},
        {"OpenAlwaysEmptyUnicodeWritesNothing", 4 | 8, std::nullopt, true, true, 0, "", false},
        {"OpenAlwaysKeepsContent", 4, "abc", true, false, 0, "abc", false},
        {"Utf8MarkIsSkipped", 4, "\xEF\xBB\xBFx", true, false, 3, "\xEF\xBB\xBFx", true},
        {"TwoByteFileIsNotUtf8", 4, "ab", true, false, 0, "ab", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ::unlink("f.txt");
        // The row before may have left a file, hence the unlink. No value means there is no file
        // at all, while an empty string makes a file of no bytes.
        if (row.before)
            writeFile("f.txt", *row.before);
        file f(u"f.txt", row.mode);
        EXPECT_EQ(f.open(nullptr), row.opens);
        EXPECT_EQ(f.opened(), row.opens);
        // After a failed open only opened() and the bytes on disk are compared; the other answers
        // are not looked at.
        if (row.opens) {
            EXPECT_EQ(f.unicode(), row.unicode);
            EXPECT_EQ(f.pos(), row.position);
            EXPECT_EQ(f.utf8(), row.utf8);
        }
        f.close();
        EXPECT_EQ(exists("f.txt") ? readFile("f.txt") : "-", row.after);
    }
}

TEST(File, ReadAtTheEndIsFalseWithNothing)
{
    writeFile("f.txt", "ab");
    file f(u"f.txt", file::openExisting);
    ASSERT_TRUE(f.open(nullptr));
    char c[4];
    uint32_t done = 9;
    // Fewer bytes than asked for is still a success: 2 of 4 here. Only the next read, which finds
    // nothing at all, answers false, and it must set done to 0 rather than leave the old 2.
    EXPECT_TRUE(f.read(c, 4, &done));
    EXPECT_EQ(done, 2u);
    EXPECT_FALSE(f.read(c, 4, &done));
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(file().read(c, 1, &done)) << "not open";
}

TEST(File, ReadOnlyFallbackOnlyForFilesToKeep)
{
    writeFile("ro.txt", "keep");
    ::chmod("ro.txt", 0444);
    file existing(u"ro.txt", file::openExisting);
    ASSERT_TRUE(existing.open(nullptr)) << "an existing file opens read-only";
    uint32_t done = 0;
    // Opening succeeds without write permission, so it is the write that has to report the
    // failure.
    EXPECT_FALSE(existing.write("x", 1, &done));
    existing.close();
    EXPECT_EQ(readFile("ro.txt"), "keep");

    file fresh(u"ro.txt", file::createNew);
    EXPECT_FALSE(fresh.open(nullptr)) << "create-new never falls back";
    EXPECT_EQ(readFile("ro.txt"), "keep");

    // Create-always clears the read-only attribute and replaces the file: it never opens the
    // old content read-only in its place.
    file replaced(u"ro.txt", file::createAlways);
    ASSERT_TRUE(replaced.open(nullptr));
    // A length of -1 writes the whole string, up to its closing zero.
    EXPECT_TRUE(replaced.writeStr("new", -1));
    replaced.close();
    EXPECT_EQ(readFile("ro.txt"), "new");
}

TEST(File, UnicodeTextRoundTrip)
{
    {
        file f(u"u.txt", file::createAlways | file::unicodeText);
        ASSERT_TRUE(f.open(nullptr));
        EXPECT_TRUE(f.writeStr(str(u"\u0416a\r\nb"), -1));
    }
    // The block has ended, so f is destroyed before its bytes are read. The 12 bytes are the mark
    // and five characters of two bytes each, low byte first, so U+0416 is 16 04. The letter a is
    // spelled \x61 because a plain a after \x04 would be taken as one more hexadecimal digit.
    EXPECT_EQ(readFile("u.txt"), std::string("\xFF\xFE\x16\x04\x61\0\r\0\n\0b\0", 12));
    // Opened without unicodeText: the mark in the file alone has to turn Unicode reading on.
    file f(u"u.txt", file::openExisting);
    ASSERT_TRUE(f.open(nullptr));
    str line;
    // Reading up to the line feed also drops the carriage return before it. The last line has no
    // feed and still counts as a line.
    EXPECT_TRUE(f.readLine(line, u'\n'));
    EXPECT_TRUE(line == u"\u0416a");
    EXPECT_TRUE(f.readLine(line, u'\n'));
    EXPECT_TRUE(line == u"b");
}

TEST(File, PositionLengthAndTruncate)
{
    for (bool overlapped : {false, true}) {
        SCOPED_TRACE(overlapped ? "overlapped" : "plain");
        file f(u"t.bin", file::createAlways, overlapped);
        ASSERT_TRUE(f.open(nullptr));
        EXPECT_EQ(f.isOverlapped(), overlapped);
        f.writeStr("0123456789", -1);
        // The write left the position at 10. Truncating cuts at the current position, so after the
        // seek to 4 the bytes "0123" remain, for a plain and an overlapped file alike.
        ASSERT_TRUE(f.seek(4));
        EXPECT_TRUE(f.truncate());
        EXPECT_EQ(f.len(), 4u);
        f.close();
        EXPECT_EQ(readFile("t.bin"), "0123");
    }
}

TEST(File, ReopenRefreshesTheLength)
{
    file f(u"g.txt", file::createAlways);
    ASSERT_TRUE(f.open(nullptr));
    f.writeStr("ab", -1);
    // Changes the file behind the back of the open object, which has written 2 bytes itself. The
    // reopen must find the 6 bytes now there, and must not empty them although the file was opened
    // with createAlways.
    writeFile("g.txt", "abcdef");
    EXPECT_TRUE(f.reopen());
    EXPECT_EQ(f.len(), 6u);
    f.close();
    // creation() gives access to the stored mode itself, so it can be changed between opens. This
    // reopen starts from a closed file, the one before from an open one.
    f.creation() = file::openExisting;
    EXPECT_TRUE(f.reopen());
    EXPECT_EQ(f.len(), 6u);
}

TEST(File, AttachDetachAndWait)
{
    writeFile("a.txt", "xyz");
    file f(u"a.txt", file::openExisting);
    ASSERT_TRUE(f.open(nullptr));
    int which = 5;
    // An open file counts as ready, so the wait answers at once with index 0. A closed one gives
    // false and -1, as the end of the test shows.
    EXPECT_TRUE(f.wait(0, &which));
    EXPECT_EQ(which, 0);
    // detach hands the handle out and leaves f closed, so the handle now has a single holder,
    // which is other once it is attached.
    void* h = f.detach();
    EXPECT_FALSE(f.opened());
    file other;
    EXPECT_TRUE(other.attach(h));
    EXPECT_EQ(other.len(), 3u);
    EXPECT_EQ(other.pos(), 0u);
    EXPECT_FALSE(file().attach(INVALID_HANDLE_VALUE));
    file closed;
    EXPECT_FALSE(closed.wait(0, &which));
    EXPECT_EQ(which, -1);
}

TEST(File, TimesInUtc)
{
    writeFile("t.txt", "x");
    file f(u"t.txt", file::openExisting);
    ASSERT_TRUE(f.open(nullptr));
    vcore::daytime when(15, 6, 2020);
    when.wHour = 12;
    // The hour was changed directly in its field, so the time value has to be brought up to date
    // before it is stored and compared.
    ASSERT_TRUE(when.updateFileTime());
    EXPECT_TRUE(f.setTime(when));
    vcore::daytime written(0, false);
    ASSERT_TRUE(f.getWriteTime(written));
    // Comparing ticks checks the full stored value, so a shift by a time zone would show here.
    EXPECT_EQ(written.ticks(), when.ticks());
    EXPECT_EQ(written.wYear, 2020);
    vcore::daytime created(0, false);
    EXPECT_TRUE(f.getCreationTime(created));
    EXPECT_TRUE(f.getAccessTime(created));
    f.close();
    EXPECT_FALSE(f.getWriteTime(written));
}

TEST(File, NamePieces)
{
    struct Row {
        const char16_t* name;
        const char* fileName;
        const char* path;
    };
    // Either kind of slash separates. The file name keeps the separator in front of it and the
    // path ends before it, so the two joined give the whole name again: "C:\dir" and "\a.txt".
    const Row rows[] = {
        {u"C:\\dir\\a.txt", "\\a.txt", "C:\\dir"},
        {u"dir/sub/a.txt", "/a.txt", "dir/sub"},
        {u"a.txt", "a.txt", ""},
        {u"\\a.txt", "\\a.txt", ""},
    };
    for (const Row& row : rows) {
        file f(row.name);
        str a, b;
        EXPECT_EQ(text(f.fileName(a)), row.fileName);
        EXPECT_EQ(text(f.getPath(b)), row.path);
    }
    file f(u"C:\\dir\\a.txt");
    f.setPath(u"other");
    str name;
    // setPath puts the new folder and a slash before what fileName answers, and that still starts
    // with its own backslash. Hence two separators in a row.
    EXPECT_EQ(text(f.addr()), "other/\\a.txt");
}

TEST(File, SplitPath)
{
    struct Row {
        const char16_t* path;
        const char* name;
        const char* ext;
        const char* file;
        const char* dir;
    };
    // Unlike fileName, the pieces carry no separators. The extension begins after the last point
    // of the file name only: "a.b.txt" gives "a.b" and "txt", while the point in "C:\dir.x\a"
    // belongs to the folder and gives no extension.
    const Row rows[] = {
        {u"C:\\dir\\a.b.txt", "a.b", "txt", "a.b.txt", "C:\\dir"},
        {u"C:\\dir.x\\a", "a", "", "a", "C:\\dir.x"},
        {u"plain", "plain", "", "plain", ""},
        {u"/top.cfg", "top", "cfg", "top.cfg", ""},
    };
    for (const Row& row : rows) {
        str name, ext, fileName, dir;
        file::splitPath(str(row.path), &name, &ext, &fileName, &dir);
        EXPECT_EQ(text(name), row.name);
        EXPECT_EQ(text(ext), row.ext);
        EXPECT_EQ(text(fileName), row.file);
        EXPECT_EQ(text(dir), row.dir);
    }
    // A caller may pass null for the pieces it does not want.
    file::splitPath(str(u"x.y"), nullptr, nullptr, nullptr, nullptr);
}

TEST(File, NormPath)
{
    ASSERT_TRUE(file::mkdir(u"work\\run"));
    // The folders were made from a name with a backslash, so this also shows that mkdir takes it
    // as a separator.
    ASSERT_EQ(::chdir("work/run"), 0);
    const std::string cwd = text(file::currentDir());
    struct Row {
        const char16_t* in;
        std::string out;
    };
    // Points are resolved against the current folder: in "/t/work/run", ".." gives "/t/work/".
    // Other names only get forward slashes and one slash at the end, and an empty name stays empty
    // rather than becoming the root.
    const Row rows[] = {
        {u"..", cwd.substr(0, cwd.rfind('/')) + "/"},
        {u".", cwd + "/"},
        {u"C:\\a\\b", "C:/a/b/"},
        {u"a/", "a/"},
        {u"", ""},
    };
    for (const Row& row : rows) {
        str p(row.in);
        file::normPath(p);
        EXPECT_EQ(text(p), row.out);
    }
    // Back to the folder the test began in, since the other tests use relative names too.
    ASSERT_EQ(::chdir("../.."), 0);
}

TEST(File, MkdirMakesEveryFolderAlongThePath)
{
    EXPECT_TRUE(file::mkdir(u"a\\b\\c"));
    EXPECT_TRUE(file::isDir(u"a"));
    EXPECT_TRUE(file::isDir(u"a/b"));
    EXPECT_TRUE(file::isDir(u"a/b/c"));
    EXPECT_TRUE(file::mkdir(u"a/b/c/")) << "existing folders are fine";
    // A plain file stands where a folder is needed, so the path cannot be made.
    writeFile("plain", "");
    EXPECT_FALSE(file::mkdir(u"plain/x"));
}

TEST(File, AttributesOfMissingPathsAndSizes)
{
    EXPECT_FALSE(file::exist(u"missing"));
    // Windows answers the attributes of a missing path with all bits set. Testing a single bit
    // without checking for that value first would call the path a folder, read-only, hidden and
    // system at once.
    EXPECT_FALSE(file::isDir(u"missing")) << "a missing path has no attributes";
    EXPECT_FALSE(file::isReadonly(u"missing"));
    EXPECT_FALSE(file::isHidden(u"missing"));
    EXPECT_FALSE(file::isSystem(u"missing"));
    EXPECT_FALSE(file::setHidden(u"missing", true));
    // The size of a missing file is -1, which keeps it apart from an empty file with size 0.
    EXPECT_EQ(file::getFileSize(u"missing"), -1);
    writeFile("five", "12345");
    EXPECT_EQ(file::getFileSize(u"five"), 5);
    EXPECT_TRUE(file::setAttribute(u"five", FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(file::isReadonly(u"five"));
    EXPECT_FALSE(file::isDir(u"five"));
    // The leading point alone is not enough: the file does not exist yet, so it is not hidden.
    // Once written, the same name is.
    EXPECT_TRUE(file::isHidden(u".dot") == false);
    writeFile(".dot", "");
    EXPECT_TRUE(file::isHidden(u".dot"));
}

TEST(File, HiddenFlagKeepsTheOthers)
{
    writeFile("probe", "");
    // Tries an extended attribute on a file of its own first. Where the file system refuses it,
    // the test is skipped instead of failing for a reason outside the class.
    if (::setxattr("probe", "user.probe", "1", 1, 0) != 0)
        GTEST_SKIP() << "the file system keeps no extended attributes";
    writeFile("h.txt", "");
    ASSERT_TRUE(file::setAttribute(u"h.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));
    // Setting and clearing the hidden flag must change that one flag and carry the others over.
    // The name has no leading point, so the flag alone decides.
    ASSERT_TRUE(file::setHidden(u"h.txt", true));
    EXPECT_TRUE(file::isHidden(u"h.txt"));
    EXPECT_TRUE(file::isSystem(u"h.txt"));
    EXPECT_TRUE(file::isReadonly(u"h.txt"));
    ASSERT_TRUE(file::setHidden(u"h.txt", false));
    EXPECT_FALSE(file::isHidden(u"h.txt"));
    EXPECT_TRUE(file::isSystem(u"h.txt"));
}

TEST(File, RenameNeverReplacesAndNeverEmptiesTheFile)
{
    writeFile("taken", "other");
    file f(u"a.txt", file::createAlways);
    ASSERT_TRUE(f.open(nullptr));
    f.writeStr("data", -1);
    // The failed rename must leave the object open under its old name. The mode is still
    // createAlways, so opening again in that mode would empty the file; the length of 4 shows that
    // it does not happen.
    EXPECT_FALSE(f.rename(u"taken"));
    EXPECT_TRUE(f.opened()) << "the old name is open again";
    EXPECT_EQ(text(f.addr()), "a.txt");
    EXPECT_EQ(f.len(), 4u) << "reopening did not empty it";
    EXPECT_EQ(readFile("taken"), "other");
    EXPECT_TRUE(f.rename(u"b.txt"));
    EXPECT_EQ(text(f.addr()), "b.txt");
    EXPECT_EQ(f.len(), 4u);
    f.close();
    EXPECT_EQ(readFile("b.txt"), "data");
    EXPECT_FALSE(exists("a.txt"));
    // The static form refuses to replace an existing file as well.
    EXPECT_FALSE(file::rename(u"b.txt", u"taken"));
    EXPECT_TRUE(file::rename(u"b.txt", u"c.txt"));
}

TEST(File, RemoveClosesAndDeletes)
{
    file f(u"r.txt", file::createAlways);
    ASSERT_TRUE(f.open(nullptr));
    f.writeStr("x", -1);
    EXPECT_TRUE(f.remove());
    EXPECT_FALSE(exists("r.txt"));
    EXPECT_FALSE(f.opened());
}

TEST(File, CopyAndMove)
{
    writeFile("a", "A");
    writeFile("b", "B");
    EXPECT_TRUE(file::copy(u"a", u"b"));
    EXPECT_EQ(readFile("b"), "A");
    writeFile("a", "A2");
    // The move replaces the existing b, as the copy did, and takes the source away.
    EXPECT_TRUE(file::move(u"a", u"b", false));
    EXPECT_EQ(readFile("b"), "A2");
    EXPECT_FALSE(exists("a"));
    EXPECT_TRUE(file::move(u"b", u"c", true));
    EXPECT_EQ(readFile("c"), "A2");
}

TEST(File, MoveIntoAnExistingFolderMergesAndRemovesTheSourceLast)
{
    ASSERT_TRUE(file::mkdir(u"from/sub"));
    writeFile("from/one", "1");
    writeFile("from/sub/two", "2");
    ASSERT_TRUE(file::mkdir(u"to/sub"));
    writeFile("to/one", "old");
    writeFile("to/keep", "k");
    // The two trees overlap in "one" and "sub". The source's "one" wins, "two" goes into the
    // folder already there, and "keep", which only the target has, stays.
    EXPECT_TRUE(file::move(u"from", u"to", false));
    EXPECT_FALSE(exists("from"));
    EXPECT_EQ(readFile("to/one"), "1");
    EXPECT_EQ(readFile("to/sub/two"), "2");
    EXPECT_EQ(readFile("to/keep"), "k");
}

TEST(File, MoveOfAFileOntoAFolderKeepsTheFile)
{
    ASSERT_TRUE(file::mkdir(u"folder"));
    writeFile("lone", "precious");
    // A file cannot take the place of a folder. The source may only go once its content has
    // arrived, so after this failure it must still be whole.
    EXPECT_FALSE(file::move(u"lone", u"folder", false));
    EXPECT_EQ(readFile("lone"), "precious");
}

TEST(File, RecursiveRemoveNeverFollowsLinks)
{
    ASSERT_TRUE(file::mkdir(u"outside"));
    writeFile("outside/keep", "k");
    ASSERT_TRUE(file::mkdir(u"tree/a"));
    writeFile("tree/a/f", "x");
    // The link's target is relative to the folder the link lies in, so it leads from tree to its
    // neighbour outside. Removing tree must delete the link itself; following it would delete
    // outside/keep.
    ASSERT_EQ(::symlink("../outside", "tree/link"), 0);
    EXPECT_FALSE(file::remove(u"tree", false)) << "not empty";
    EXPECT_TRUE(file::remove(u"tree", true));
    EXPECT_FALSE(exists("tree"));
    EXPECT_EQ(readFile("outside/keep"), "k");
    writeFile("single", "");
    EXPECT_TRUE(file::remove(u"single", false));
    // The line before already removed the file, so this fails because the path is missing.
    EXPECT_FALSE(file::remove(u"single", true));
}

TEST(File, TemporaryFiles)
{
    const str named = file::createTemp(u"x.tmp");
    // With an empty name an empty file is really made, under a name that begins with TEM. With a
    // name given, only the path is put together and nothing is created.
    const str folder = file::createTemp(u"");
    EXPECT_TRUE(folder.len() > 0);
    const std::string n = text(named);
    EXPECT_EQ(n.substr(n.size() - 6), "/x.tmp");
    EXPECT_FALSE(file::exist(named)) << "only the name";
    const std::string made = text(folder);
    EXPECT_NE(made.find("/TEM"), std::string::npos);
    EXPECT_TRUE(file::exist(folder));
    EXPECT_EQ(file::getFileSize(folder), 0);
    ::unlink(made.c_str());
    EXPECT_TRUE(file::systemDir().len() > 0);
}

TEST(File, SwapExchangesTheOpenFiles)
{
    writeFile("one", "1");
    writeFile("two", "22");
    file a(u"one", file::openExisting);
    file b(u"two", file::openExisting | file::unicodeText);
    ASSERT_TRUE(a.open(nullptr));
    // The handle, the name and the mode change places together: b now holds the open file "one" of
    // length 1, and a is the closed "two" with the Unicode flag.
    EXPECT_TRUE(a.swap(b));
    EXPECT_FALSE(a.opened());
    EXPECT_EQ(text(a.addr()), "two");
    EXPECT_EQ(a.creation(), file::openExisting | file::unicodeText);
    EXPECT_TRUE(b.opened());
    EXPECT_EQ(b.len(), 1u);
    EXPECT_EQ(text(b.addr()), "one");
}

TEST(File, CopiesGetNoHandle)
{
    writeFile("c.txt", "x");
    file a(u"c.txt", file::openExisting);
    ASSERT_TRUE(a.open(nullptr));
    // The copy takes the name but not the open handle, so the two objects do not both answer for
    // one handle. It can be opened by itself while a stays open.
    file b(a);
    EXPECT_FALSE(b.opened());
    EXPECT_EQ(text(b.addr()), "c.txt");
    EXPECT_TRUE(b.open(nullptr));
}

TEST(File, SummaryProperties)
{
    writeFile("probe", "");
    if (::setxattr("probe", "user.probe", "1", 1, 0) != 0)
        GTEST_SKIP() << "the file system keeps no extended attributes";
    writeFile("doc", "content");
    str value;
    EXPECT_FALSE(file::getFileInfo(str(u"doc"), str(u"Title"), value)) << "not set yet";
    EXPECT_TRUE(file::setFileInfo(str(u"doc"), str(u"Title"), str(u"Free skating \u00e9")));
    EXPECT_TRUE(file::setFileInfo(str(u"doc"), str(u"Author"), str(u"Referee")));
    ASSERT_TRUE(file::getFileInfo(str(u"doc"), str(u"Title"), value));
    EXPECT_TRUE(value == u"Free skating \u00e9");
    // Property names are found without regard to case.
    ASSERT_TRUE(file::getFileInfo(str(u"doc"), str(u"author"), value));
    EXPECT_TRUE(value == u"Referee");
    // Not every name is a property the class stores; this one is refused.
    EXPECT_FALSE(file::setFileInfo(str(u"doc"), str(u"Category"), str(u"x")));
    EXPECT_FALSE(file::getFileInfo(str(u"missing"), str(u"Title"), value));
    // The properties are kept outside the file's bytes, which stay as they were.
    EXPECT_EQ(readFile("doc"), "content");
}
