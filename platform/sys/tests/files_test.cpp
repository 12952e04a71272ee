/*
 * Checks the Windows file calls against a POSIX file system: opening, reading and writing, times,
 * attributes, moving, copying, deleting, searching, and temporary and system folders. The tests
 * set up files with POSIX calls or small helpers, act through the Windows call, then look at the
 * result from the POSIX side, so that both views must agree. Failures are checked by their last
 * error, which has to be read before another call can replace it. The names are relative and the
 * set-up expects them to be free, so each test needs a clean working directory.
 */
#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/sys/kernel.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using vtest::readFile;
using vtest::writeFile;

namespace {

// Uses lstat, so a link counts as present by itself, whatever its target is. The link tests rely
// on this.
bool exists(const char* path)
{
    struct stat st {};
    return ::lstat(path, &st) == 0;
}

// Widens char by char, which is right for ASCII text only.
std::u16string wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// Collects up to 256 bytes at a time from the current position. A plain read at the end succeeds
// with 0 bytes, which is why the count is tested as well as the result; a failed read ends the
// loop too.
std::string readAll(HANDLE h)
{
    char buf[256];
    DWORD done = 0;
    std::string out;
    while (ReadFile(h, buf, sizeof buf, &done, nullptr) && done > 0)
        out.append(buf, done);
    return out;
}

// Tries a user attribute on a throwaway file in the working directory, since support depends on
// the file system beneath it.
bool xattrsWork()
{
    writeFile("probe", "");
    const bool ok = ::setxattr("probe", "user.probe", "1", 1, 0) == 0;
    ::unlink("probe");
    return ok;
}

} // namespace

TEST(Files, CreationDispositions)
{
    // One opening of f.txt, either missing or holding "old" beforehand. CREATE_ALWAYS and
    // OPEN_ALWAYS succeed on an existing file but still leave ERROR_ALREADY_EXISTS, which is how a
    // caller tells an opened file from a new one.
    struct Row {
        const char* name;
        DWORD disposition;
        bool existing;
        bool opens;
        DWORD error;            // after the call
        std::string contentAfter; // "-" when no file is left
    };
    const Row rows[] = {
        {"CreateNewOnMissing", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {"CreateNewOnExisting", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {"CreateAlwaysOnMissing", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {"CreateAlwaysTruncates", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {"OpenExistingOnMissing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
        {"OpenExistingKeeps", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {"OpenAlwaysCreates", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {"OpenAlwaysKeeps", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {"TruncateExisting", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ::unlink("f.txt");
        if (row.existing)
            writeFile("f.txt", "old");
        HANDLE h = CreateFileW(u"f.txt", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               row.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Saved at once, because closing the handle or looking at the file may change the last
        // error.
        const DWORD error = GetLastError();
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, row.opens);
        EXPECT_EQ(error, row.error);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        // "-" keeps a missing file apart from an empty one.
        EXPECT_EQ(exists("f.txt") ? readFile("f.txt") : "-", row.contentAfter);
    }
}

TEST(Files, OpeningFailuresSayWhy)
{
    ASSERT_EQ(::mkdir("dir", 0777), 0);
    HANDLE h = CreateFileW(u"dir", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A missing folder on the way gives ERROR_PATH_NOT_FOUND, unlike a missing file in an existing
    // folder.
    h = CreateFileW(u"missing/f.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    writeFile("ro.txt", "keep");
    ::chmod("ro.txt", 0444);
    // The superuser passes the system's own permission check, so the refusal has to follow from
    // the file's mode.
    h = CreateFileW(u"ro.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "read-only whoever asks";
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Only reading is asked for, but CREATE_ALWAYS would empty the file, so it is refused and the
    // contents stay.
    h = CreateFileW(u"ro.txt", GENERIC_READ, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(readFile("ro.txt"), "keep");
    h = CreateFileW(u"ro.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(readAll(h), "keep");
    CloseHandle(h);
}

TEST(Files, BackslashesAreSeparators)
{
    ASSERT_EQ(::mkdir("sub", 0777), 0);
    // On POSIX a backslash is an ordinary character in a name; without translation this would
    // create a file called "sub\a.txt" in the working directory.
    HANDLE h = CreateFileW(u"sub\\a.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(exists("sub/a.txt"));
}

TEST(Files, TransfersAtThePositionAndAtOverlappedOffsets)
{
    HANDLE h = CreateFileW(u"f.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &done, nullptr));
    EXPECT_EQ(done, 10u);
    LARGE_INTEGER at{};
    LARGE_INTEGER now{};
    // From position 2 the read takes "234" and stops at 5. SetEndOfFile then cuts the file there,
    // leaving "01234".
    at.QuadPart = 2;
    ASSERT_TRUE(SetFilePointerEx(h, at, &now, FILE_BEGIN));
    EXPECT_EQ(now.QuadPart, 2);
    char c[4] = {};
    ASSERT_TRUE(ReadFile(h, c, 3, &done, nullptr));
    EXPECT_EQ(std::string(c, done), "234");
    ASSERT_TRUE(SetEndOfFile(h));
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 5);
    // The refused seek leaves the position at 5, now the end, so the read after it gets nothing.
    at.QuadPart = -1;
    EXPECT_FALSE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_TRUE(ReadFile(h, c, 3, &done, nullptr));
    EXPECT_EQ(done, 0u) << "a plain read at the end succeeds with nothing";
    CloseHandle(h);

    // A manual-reset event stays signalled after a wait, hence the ResetEvent before the next
    // transfer.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    h = CreateFileW(u"f.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    OVERLAPPED o{};
    o.hEvent = event;
    // Offset 3 in a 5-byte file leaves two of the four bytes asked for. InternalHigh holds the
    // same count.
    o.Offset = 3;
    ASSERT_TRUE(ReadFile(h, c, 4, &done, &o));
    EXPECT_EQ(std::string(c, done), "34") << "bytes actually moved";
    EXPECT_EQ(o.InternalHigh, 2u);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ResetEvent(event);
    // Writing at 8, beyond the end at 5, leaves a gap that reads as three zero bytes and makes the
    // file 10 bytes long.
    o.Offset = 8;
    ASSERT_TRUE(WriteFile(h, "xy", 2, &done, &o));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // Offset 10 is exactly the end. Here an overlapped read fails with ERROR_HANDLE_EOF, where the
    // plain read above succeeded with 0 bytes.
    o.Offset = 10;
    EXPECT_FALSE(ReadFile(h, c, 4, &done, &o));
    EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0) << "a file handle is signalled";
    EXPECT_TRUE(CancelIo(h));
    EXPECT_TRUE(FlushFileBuffers(h));
    CloseHandle(h);
    CloseHandle(event);
    // The length is given because the zero bytes would otherwise end the string after "01234".
    EXPECT_EQ(readFile("f.bin"), std::string("01234\0\0\0xy", 10));
    EXPECT_FALSE(ReadFile(h, c, 1, &done, nullptr)) << "closed handle";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Files, WriteOnlyAndReadOnlyHandles)
{
    // The access asked for at opening governs the handle, even though the file itself could be
    // read.
    HANDLE h = CreateFileW(u"w.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char c = 0;
    DWORD done = 0;
    EXPECT_FALSE(ReadFile(h, &c, 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);
    h = CreateFileW(u"w.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_FALSE(WriteFile(h, "a", 1, &done, nullptr));
    CloseHandle(h);
}

TEST(Files, TimesOfAnOpenFile)
{
    writeFile("t.txt", "x");
    HANDLE h = CreateFileW(u"t.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The third field, the day of the week, is ignored in the conversion, so 0 does no harm for a
    // date that was a Monday.
    SYSTEMTIME when{2020, 6, 0, 15, 12, 30, 45, 0};
    FILETIME write{};
    SystemTimeToFileTime(&when, &write);
    // The null times are left alone; only the last write time is set, and it must come back
    // exactly.
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &write));
    FILETIME creation{}, access{}, written{};
    ASSERT_TRUE(GetFileTime(h, &creation, &access, &written));
    EXPECT_EQ(written.dwLowDateTime, write.dwLowDateTime);
    EXPECT_EQ(written.dwHighDateTime, write.dwHighDateTime);
    EXPECT_NE(creation.dwHighDateTime, 0u);
    CloseHandle(h);
}

TEST(Files, Attributes)
{
    EXPECT_EQ(GetFileAttributesW(u"nothing"), INVALID_FILE_ATTRIBUTES) << "a missing path has none";
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    writeFile("plain.txt", "abc");
    writeFile(".dot", "");
    ASSERT_EQ(::mkdir("dir", 0777), 0);
    // FILE_ATTRIBUTE_NORMAL stands alone and means that no other attribute applies. A leading dot
    // makes a name hidden.
    EXPECT_EQ(GetFileAttributesW(u"plain.txt"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesW(u".dot"), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(GetFileAttributesW(u"dir"), FILE_ATTRIBUTE_DIRECTORY);

    ASSERT_TRUE(SetFileAttributesW(u"plain.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesW(u"plain.txt"), FILE_ATTRIBUTE_READONLY);
    // Setting NORMAL is how read-only is taken away again.
    ASSERT_TRUE(SetFileAttributesW(u"plain.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(u"plain.txt"), FILE_ATTRIBUTE_NORMAL);

    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(u"plain.txt", GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 3u);
    EXPECT_FALSE(GetFileAttributesExW(u"nothing", GetFileExInfoStandard, &data));

    // Hidden and system marks on names without a dot need extended attributes. The checks above do
    // not, so they run before the test can be skipped.
    if (!xattrsWork())
        GTEST_SKIP() << "the file system keeps no extended attributes";
    ASSERT_TRUE(SetFileAttributesW(u"plain.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(GetFileAttributesW(u"plain.txt"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    // The hidden mark is added to the directory attribute, which is reported although it was not
    // passed in.
    ASSERT_TRUE(SetFileAttributesW(u"dir", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributesW(u"dir"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
}

TEST(Files, MovingReplacesOnlyWhenAskedAndNeverADirectory)
{
    writeFile("a", "A");
    writeFile("b", "B");
    EXPECT_FALSE(MoveFileW(u"a", u"b"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Without the replace flag MoveFileExW refuses like MoveFileW, and "b" is still there for the
    // next call to replace.
    EXPECT_FALSE(MoveFileExW(u"a", u"b", 0));
    ASSERT_TRUE(MoveFileExW(u"a", u"b", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_FALSE(exists("a"));
    EXPECT_EQ(readFile("b"), "A");
    ASSERT_EQ(::mkdir("d", 0777), 0);
    // The replace flag covers files only; the source must survive the refusal.
    EXPECT_FALSE(MoveFileExW(u"b", u"d", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(readFile("b"), "A");
    ASSERT_TRUE(MoveFileW(u"b", u"d\\c"));
    EXPECT_EQ(readFile("d/c"), "A");
    EXPECT_FALSE(MoveFileW(u"missing", u"x"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Files, CopyingKeepsTheSourceAndRefusesWhenAsked)
{
    writeFile("a", "content");
    // TRUE means fail if the target exists. It does not yet, so the first copy goes through and
    // the same call fails later.
    ASSERT_TRUE(CopyFileW(u"a", u"b", TRUE));
    EXPECT_EQ(readFile("b"), "content");
    writeFile("a", "newer");
    EXPECT_FALSE(CopyFileW(u"a", u"b", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    ASSERT_TRUE(CopyFileW(u"a", u"b", FALSE));
    EXPECT_EQ(readFile("b"), "newer");
    EXPECT_EQ(readFile("a"), "newer");
    // A failed copy must not leave an empty target behind.
    EXPECT_FALSE(CopyFileW(u"missing", u"c", FALSE));
    EXPECT_FALSE(exists("c"));
}

TEST(Files, DeletingNeverFollowsALink)
{
    ASSERT_EQ(::mkdir("target", 0777), 0);
    writeFile("target/keep.txt", "keep");
    ASSERT_EQ(::symlink("target", "link"), 0);
    EXPECT_FALSE(DeleteFileW(u"target")) << "a directory is not a file";
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The link leads to a directory, which DeleteFileW has just refused, yet the link itself can
    // be deleted and its target stays whole.
    ASSERT_TRUE(DeleteFileW(u"link"));
    EXPECT_FALSE(exists("link"));
    EXPECT_EQ(readFile("target/keep.txt"), "keep");
    ASSERT_EQ(::symlink("target", "link2"), 0);
    // RemoveDirectoryW takes a link to a directory as well and removes only the link. Called on
    // the real directory it fails, because keep.txt is still inside.
    ASSERT_TRUE(RemoveDirectoryW(u"link2"));
    EXPECT_TRUE(exists("target/keep.txt"));
    EXPECT_FALSE(RemoveDirectoryW(u"target"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);

    writeFile("ro", "x");
    ::chmod("ro", 0444);
    // POSIX lets a file be removed according to its folder's permissions, so refusing a read-only
    // file takes a look at the file's own mode.
    EXPECT_FALSE(DeleteFileW(u"ro"));
    EXPECT_TRUE(exists("ro"));
}

TEST(Files, FoldersAreCreatedOnce)
{
    ASSERT_TRUE(CreateDirectoryW(u"n", nullptr));
    EXPECT_FALSE(CreateDirectoryW(u"n", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryW(u"x/y", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    ASSERT_TRUE(RemoveDirectoryW(u"n"));
}

TEST(Files, SearchesMatchNamesLikeTheStationsDo)
{
    ASSERT_EQ(::mkdir("d", 0777), 0);
    writeFile("d/a.txt", "1");
    writeFile("d/B.TXT", "22");
    writeFile("d/noext", "");
    ASSERT_EQ(::mkdir("d/sub", 0777), 0);
    struct Row {
        const char16_t* pattern;
        // A set, because the order in which a folder lists its entries is not fixed.
        std::set<std::u16string> names;
    };
    // "*.*" matches every entry, even names without a dot, and includes "." and "..". Letter case
    // is ignored, so "*.txt" finds B.TXT, and "?" stands for one character.
    const Row rows[] = {
        {u"d/*.*", {u".", u"..", u"a.txt", u"B.TXT", u"noext", u"sub"}},
        {u"d\\*.txt", {u"a.txt", u"B.TXT"}},
        {u"d/?.tx?", {u"a.txt", u"B.TXT"}},
        {u"d/noext", {u"noext"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pattern, row.pattern + std::char_traits<char16_t>::length(row.pattern)));
        WIN32_FIND_DATAW data{};
        HANDLE h = FindFirstFileW(row.pattern, &data);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        std::set<std::u16string> names;
        // FindFirstFileW has already filled in the first entry, so it is handled before
        // FindNextFileW is asked for another.
        do {
            names.insert(data.cFileName);
            if (std::u16string(data.cFileName) == u"sub") {
                EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
            }
            if (std::u16string(data.cFileName) == u"B.TXT") {
                EXPECT_EQ(data.nFileSizeLow, 2u);
            }
        } while (FindNextFileW(h, &data));
        // FindNextFileW returns false both at the end and on failure; this code marks the end.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(h));
        EXPECT_EQ(names, row.names);
    }
    WIN32_FIND_DATAW data{};
    // No match in an existing folder and a missing folder leave different errors.
    EXPECT_EQ(FindFirstFileW(u"d/*.none", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileW(u"missing/*.*", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(Files, TemporaryFilesAreNewAndPrivate)
{
    char16_t first[MAX_PATH];
    char16_t second[MAX_PATH];
    // Number 0 asks for a free name and creates the file at once, so two calls must give two
    // names. Only the first three letters of the prefix are used: "TEMP" becomes "TEM".
    const UINT a = GetTempFileNameW(u".", u"TEMP", 0, first);
    const UINT b = GetTempFileNameW(u".", u"TEMP", 0, second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(std::u16string(first), std::u16string(second));
    const std::u16string name(first);
    EXPECT_EQ(name.substr(0, 5), u"./TEM");
    EXPECT_EQ(name.substr(name.size() - 4), u".tmp");
    std::string path(name.begin(), name.end());
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Only the owner may read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);

    char16_t formed[MAX_PATH];
    // With a number of the caller's own the name is merely formed, here with four hexadecimal
    // digits, and no file is created. The folder "dir" does not even exist.
    EXPECT_EQ(GetTempFileNameW(u"dir", u"ab", 0x1f, formed), 0x1fu);
    EXPECT_EQ(std::u16string(formed), u"dir/ab001F.tmp");
    EXPECT_FALSE(exists("dir/ab001F.tmp"));

    char16_t temp[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(temp[n - 1], u'/');
    // On success the length leaves out the terminating null; with too small a buffer the answer
    // includes it, hence n + 1.
    EXPECT_EQ(GetTempPathW(1, temp), n + 1) << "the size needed";
}

TEST(Files, CurrentAndSystemFolders)
{
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    char16_t out[4096];
    const DWORD n = GetCurrentDirectoryW(4096, out);
    EXPECT_EQ(std::u16string(out, n), wide(cwd));
    const UINT m = GetWindowsDirectoryW(out, 4096);
    ASSERT_GT(m, 0u);
    // The folder reported as the Windows directory must be the one that holds the platform
    // library.
    const std::u16string lib = std::u16string(out, m) + u"/libplatform.so";
    EXPECT_NE(GetFileAttributesW(lib.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Files, PipesAreDevices)
{
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    WIN32_FIND_DATAW data{};
    HANDLE h = FindFirstFileW(u"pipe", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Attributes are flags that may be combined, so the device bit is tested alone.
    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE);
    FindClose(h);
    writeFile("plain.txt", "x");
    EXPECT_FALSE(GetFileAttributesW(u"plain.txt") & FILE_ATTRIBUTE_DEVICE);
}
