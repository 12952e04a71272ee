/*
 * Checks files opened with FILE_FLAG_NO_BUFFERING, and 8-bit file names, against what the system
 * itself reports. Whether a file really bypasses the page cache is read from /proc/self, so the
 * tests see the descriptor's true state and not only the results of the calls. Aligned buffers
 * come from a helper, and a test makes a transfer misaligned by shifting the pointer or shortening
 * the length. Tests that need direct transfers skip themselves where the file system does not
 * offer them.
 */
#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/sys/kernel.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// Memory from posix_memalign must go back through free, not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using AlignedBytes = std::unique_ptr<char, FreeDeleter>;

// Returns n bytes starting on a 4096-byte boundary, each set to fill, or an empty pointer when
// memory runs out.
AlignedBytes alignedBytes(size_t n, char fill)
{
    void* p = nullptr;
    if (::posix_memalign(&p, 4096, n) != 0)
        return nullptr;
    std::memset(p, fill, n);
    return AlignedBytes(static_cast<char*>(p));
}

// Whether the process's open descriptor of `path` bypasses the cache, read from the kernel's
// own account of it; nullopt when no descriptor has that file open.
std::optional<bool> directFlagOf(const std::string& path)
{
    // The links under /proc/self/fd show resolved absolute paths, so the name is resolved the same
    // way before comparing.
    char target[PATH_MAX];
    if (!::realpath(path.c_str(), target))
        return std::nullopt;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return std::nullopt;
    std::optional<bool> found;
    while (dirent* e = ::readdir(dir)) {
        char link[PATH_MAX];
        const std::string fd = e->d_name;
        // readlink does not end the text with a zero; one byte is held back for the one added
        // below.
        const ssize_t n = ::readlink(("/proc/self/fd/" + fd).c_str(), link, sizeof link - 1);
        // Also passes over the "." and ".." entries, which are directories and not links.
        if (n <= 0)
            continue;
        link[n] = 0;
        if (std::strcmp(link, target) != 0)
            continue;
        // The flags stand there in octal. The 6 skips "flags:", and strtoul skips the blank after
        // it. On x86-64, for example, 0140001 contains O_DIRECT (040000). If several descriptors
        // have the file open, the last one listed decides.
        const std::string info = vtest::readFile("/proc/self/fdinfo/" + fd);
        const size_t at = info.find("flags:");
        if (at != std::string::npos)
            found = (std::strtoul(info.c_str() + at + 6, nullptr, 8) & O_DIRECT) != 0;
    }
    ::closedir(dir);
    return found;
}

// Starts from an empty file and lets others open it for reading while it is being written.
HANDLE createUnbuffered(const char* name)
{
    return CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_FLAG_NO_BUFFERING,
                       nullptr);
}

} // namespace

TEST(UnbufferedFiles, AlignedTransfersBypassTheCache)
{
    HANDLE w = createUnbuffered("rec.dv");
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    // An empty optional also differs from true, so a file that was not found skips the test too.
    if (directFlagOf("rec.dv") != true) {
        CloseHandle(w);
        GTEST_SKIP() << "this file system refuses direct transfers";
    }
    // The file becomes 4096 bytes of 'a' and then 8192 of 'b', 12288 in all.
    AlignedBytes first = alignedBytes(4096, 'a');
    AlignedBytes second = alignedBytes(8192, 'b');
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(w, first.get(), 4096, &done, nullptr));
    ASSERT_TRUE(WriteFile(w, second.get(), 8192, &done, nullptr));
    EXPECT_EQ(done, 8192u);
    EXPECT_TRUE(FlushFileBuffers(w));
    EXPECT_EQ(directFlagOf("rec.dv"), true);

    // A reader beside the writer, moving by the file position.
    HANDLE r = CreateFileA("rec.dv", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_NO_BUFFERING, nullptr);
    ASSERT_NE(r, INVALID_HANDLE_VALUE);
    AlignedBytes in = alignedBytes(8192, 0);
    LARGE_INTEGER at{};
    at.QuadPart = 4096;
    // Starts at the first 'b'. Reading 4096 bytes moves to 8192, so the following request for 8192
    // finds only 4096 left.
    ASSERT_TRUE(SetFilePointerEx(r, at, nullptr, FILE_BEGIN));
    ASSERT_TRUE(ReadFile(r, in.get(), 4096, &done, nullptr));
    EXPECT_EQ(done, 4096u);
    EXPECT_EQ(std::string(in.get(), 4096), std::string(4096, 'b'));
    ASSERT_TRUE(ReadFile(r, in.get(), 8192, &done, nullptr));
    EXPECT_EQ(done, 4096u) << "only what the file holds";
    LARGE_INTEGER position{};
    // Moving by 0 from the current position just asks where it is.
    ASSERT_TRUE(SetFilePointerEx(r, LARGE_INTEGER{}, &position, FILE_CURRENT));
    EXPECT_EQ(position.QuadPart, 12288);
    // Reading at the end of the file succeeds with 0 bytes; it is not an error.
    ASSERT_TRUE(ReadFile(r, in.get(), 4096, &done, nullptr));
    EXPECT_EQ(done, 0u);
    CloseHandle(r);
    CloseHandle(w);
    EXPECT_EQ(vtest::readFile("rec.dv"), std::string(4096, 'a') + std::string(8192, 'b'));
}

TEST(UnbufferedFiles, MisalignedFirstTransferKeepsTheLayoutThroughTheCache)
{
    HANDLE w = createUnbuffered("odd.dv");
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    // The extra byte leaves room for starting one past the boundary.
    AlignedBytes block = alignedBytes(4096 + 1, 'x');
    DWORD done = 0;
    // Both the address and the length are misaligned. As this is the first transfer, the file
    // gives up direct mode and the write goes through the cache.
    ASSERT_TRUE(WriteFile(w, block.get() + 1, 100, &done, nullptr));
    EXPECT_EQ(done, 100u);
    EXPECT_EQ(directFlagOf("odd.dv"), false);
    // 100 and 28 bytes must join without padding into 128.
    ASSERT_TRUE(WriteFile(w, block.get() + 1, 28, &done, nullptr));
    EXPECT_TRUE(FlushFileBuffers(w));
    CloseHandle(w);
    EXPECT_EQ(vtest::readFile("odd.dv"), std::string(128, 'x'));
}

TEST(UnbufferedFiles, MisalignedTransferAfterAnAlignedOneFails)
{
    HANDLE w = createUnbuffered("late.dv");
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    if (directFlagOf("late.dv") != true) {
        CloseHandle(w);
        GTEST_SKIP() << "this file system refuses direct transfers";
    }
    AlignedBytes block = alignedBytes(4096, 'y');
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(w, block.get(), 4096, &done, nullptr));
    SetLastError(ERROR_SUCCESS);
    // The buffer is aligned this time but the length of 100 is not. After an aligned write the
    // file stays direct, so the call fails and leaves the 4096 bytes as they were.
    EXPECT_FALSE(WriteFile(w, block.get(), 100, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(directFlagOf("late.dv"), true);
    CloseHandle(w);
    EXPECT_EQ(vtest::readFile("late.dv").size(), 4096u);
}

TEST(UnbufferedFiles, EightBitNamesCreateAndDelete)
{
    // Byte E9 is an e with an acute accent in the 8-bit code page; in UTF-8 the same letter is the
    // two bytes C3 A9.
    HANDLE h = CreateFileA("caf\xE9.dv", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_EQ(::access("caf\xC3\xA9.dv", F_OK), 0) << "the system sees the name in UTF-8";
    EXPECT_TRUE(DeleteFileA("caf\xE9.dv"));
    EXPECT_NE(::access("caf\xC3\xA9.dv", F_OK), 0);
    // Cleared so that the code checked below comes from the second delete.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(DeleteFileA("caf\xE9.dv"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}
