/*
 * Checks how the full path calls turn a name into an absolute path. Expected results are built
 * from the real working directory, and no test creates the files it names. The returned length,
 * the file part pointer and the failures are checked along with the text.
 */
#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/sys/osText.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace {

std::string workingFolder()
{
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? buf : "";
}

// Drops the last component: "/a/b" gives "/a". A slash at index 0 is the root itself, where
// substr(0, 0) would give an empty string.
std::string parentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

TEST(Paths, FullPathNameResolvesByText)
{
    const std::string cwd = workingFolder();
    struct Row {
        const char* name;
        std::string expected;
        const char* filePart; // null when there is none
    };
    // Backslashes count as separators. A trailing separator is kept and leaves no file part, and
    // .. at the root stays there, so "/../.." gives "/".
    const Row rows[] = {
        {"a.dv", cwd + "/a.dv", "a.dv"},
        {"./sub/../b.avi", cwd + "/b.avi", "b.avi"},
        {"..\\c.dv", parentOf(cwd) + "/c.dv", "c.dv"},
        {"/x/./y/../z", "/x/z", "z"},
        {"/x//y\\", "/x/y/", nullptr},
        {"/../..", "/", nullptr},
        {"sub/", cwd + "/sub/", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        char out[4096];
        // Starts non-null, so the rows without a file part prove that the call writes null.
        char* filePart = out;
        const DWORD n = GetFullPathNameA(row.name, sizeof out, out, &filePart);
        EXPECT_EQ(std::string(out), row.expected);
        EXPECT_EQ(n, row.expected.size());
        if (row.filePart)
            EXPECT_STREQ(filePart, row.filePart);
        else
            EXPECT_EQ(filePart, nullptr);
    }
}

TEST(Paths, FullPathNameSizes)
{
    const std::string expected = workingFolder() + "/name.dv";
    char small[4];
    // With too little room the result is the size needed, terminator included: one more than the
    // length returned on success.
    EXPECT_EQ(GetFullPathNameA("name.dv", sizeof small, small, nullptr), expected.size() + 1);
    EXPECT_EQ(GetFullPathNameA("name.dv", 0, nullptr, nullptr), expected.size() + 1);

    SetLastError(ERROR_SUCCESS);
    char out[64];
    EXPECT_EQ(GetFullPathNameA("", sizeof out, out, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_EQ(GetFullPathNameA(nullptr, sizeof out, out, nullptr), 0u);
}

TEST(Paths, FullPathNameKeepsEightBitCharacters)
{
    char out[4096];
    // The single byte E9 is not valid UTF-8, yet it must come through unchanged.
    ASSERT_GT(GetFullPathNameA("/caf\xE9.dv", sizeof out, out, nullptr), 0u);
    EXPECT_STREQ(out, "/caf\xE9.dv");

    char16_t wide[4096];
    char16_t* filePart = nullptr;
    // The wide call takes its room in characters, so it is 4096 here and not sizeof wide, which is
    // twice that.
    ASSERT_GT(GetFullPathNameW(u"/t\u00E9st/\u4E2D.dv", 4096, wide, &filePart), 0u);
    EXPECT_EQ(std::u16string(wide), u"/t\u00E9st/\u4E2D.dv");
    EXPECT_EQ(std::u16string(filePart), u"\u4E2D.dv");
}
