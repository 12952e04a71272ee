/*
 * Exercises a registry key object through its public methods, and through raw registry calls where
 * it cannot produce the data itself. Most tests open a key path, write or read its one value and
 * check count(), the number of keys held below the root. Each sets up a ConfigHome first, before
 * any key is opened. The last test starts a helper program, so that a value is written by one
 * process and read by the other in both directions.
 */
#include "framework/extras/regKey.h"

#include "framework/core/str.h"
#include "platform/sys/errors.h"
#include "platform/sys/registry.h"
#include "tests/support/configHome.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program; it hands the child the same
// environment as this process.
extern char** environ;

using vwin::regKey;

namespace {

// Runs the registry child beside this program with `args`; its exit code, -1 when it did not run.
int runChild(const std::vector<std::string>& args)
{
    char self[PATH_MAX];
    // readlink() writes no terminating zero, so the returned length bounds the string built below.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return -1;
    std::string path(self, static_cast<size_t>(n));
    // The part up to and including the last slash stays, so the child is looked for in the
    // directory of this program.
    path = path.substr(0, path.find_last_of('/') + 1) + "vextras_regchild";
    std::vector<char*> argv{path.data()};
    // argv needs writable character pointers, which the const arguments cannot give. The copies,
    // like path, must stay unchanged until the spawn has returned.
    std::vector<std::string> copies(args);
    for (std::string& a : copies)
        argv.push_back(a.data());
    // posix_spawn() finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // A child ended by a signal has no exit code and is reported as -1 too.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST(RegKey, MissingKeyOpensOnlyWithCreate)
{
    vtest::ConfigHome home;
    regKey key;
    // The very first part, "Software", is missing here, so nothing has been pushed.
    EXPECT_FALSE(key.open(u"Software\\ZAV\\Kelvo", false));
    // Opened up to the first missing part, and still holding what it opened.
    EXPECT_EQ(key.count(), 0u);
    key.close();

    EXPECT_TRUE(key.open(u"Software\\ZAV\\Kelvo", true));
    EXPECT_EQ(key.count(), 3u);
    key.close();
    EXPECT_EQ(key.count(), 0u);
    // close() kept the root, so the same object starts again from the current user, this time with
    // the other separator.
    EXPECT_TRUE(key.open(u"Software/ZAV/Kelvo", false));

    EXPECT_FALSE(key.open(nullptr, true));
    EXPECT_FALSE(key.open(u"", true));
}

TEST(RegKey, ValueReadsBackAsWritten)
{
    vtest::ConfigHome home;
    {
        // The block destroys the writing key, so the value is read back through newly opened
        // handles.
        regKey key;
        ASSERT_TRUE(key.open(u"Software\\ZAV\\Kelvo", true));
        EXPECT_TRUE(key.setValue(u"192.168.1.20:1234"));
    }
    regKey key;
    ASSERT_TRUE(key.open(u"Software\\ZAV\\Kelvo", false));
    vcore::str text(u"stale");
    EXPECT_TRUE(key.getValue(text));
    EXPECT_EQ(text, u"192.168.1.20:1234");

    // The empty value still stores its terminating zero, so the read succeeds with a length of 0
    // rather than failing as a missing value.
    EXPECT_TRUE(key.setValue(nullptr));
    EXPECT_TRUE(key.getValue(text));
    EXPECT_EQ(text.len(), 0u);
}

TEST(RegKey, ValueOfEachTypeReadsAsText)
{
    vtest::ConfigHome home;
    // Strings are given as little-endian UTF-16 bytes: {'o', 0, 'k', 0} is "ok" without a
    // terminator. Binary rows hold one byte per character, so 0xE9 becomes U+00E9.
    struct Row {
        const char* name;
        DWORD type;
        std::vector<BYTE> bytes;
        bool readable;
        const char16_t* text;
    } rows[] = {
        {"binary without a zero", REG_BINARY, {'a', 'b', 'c'}, true, u"abc"},
        {"binary up to its first zero", REG_BINARY, {'a', 0, 'c'}, true, u"a"},
        {"binary bytes above 127", REG_BINARY, {0xE9, 't', 0xE9}, true, u"\u00e9t\u00e9"},
        {"multi-string up to its first zero", REG_MULTI_SZ, {'o', 0, 'n', 0, 0, 0, 't', 0, 0, 0, 0, 0}, true, u"on"},
        {"string without its zero", REG_SZ, {'o', 0, 'k', 0}, true, u"ok"},
        {"number", REG_DWORD, {1, 0, 0, 0}, false, u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        regKey key;
        ASSERT_TRUE(key.open(u"Software\\ZAV\\Kelvo", true));
        // setValue() writes REG_SZ only, so the other types go in through a raw handle to the same
        // key.
        HKEY raw = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\ZAV\\Kelvo", 0, KEY_ALL_ACCESS, &raw), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(raw, u"connection", 0, row.type, row.bytes.data(), static_cast<DWORD>(row.bytes.size())),
                  ERROR_SUCCESS);
        RegCloseKey(raw);
        // The old content must vanish even when the read is refused, as in the number row.
        vcore::str text(u"before");
        EXPECT_EQ(key.getValue(text), row.readable);
        EXPECT_EQ(text, row.text);
    }
    // "Software" exists as the parent of the key used above but holds no "connection" value
    // itself.
    regKey elsewhere;
    ASSERT_TRUE(elsewhere.open(u"Software", false));
    vcore::str text(u"before");
    EXPECT_FALSE(elsewhere.getValue(text));
    EXPECT_EQ(text.len(), 0u);
}

TEST(RegKey, PredefinedHeadSwitchesTheRoot)
{
    vtest::ConfigHome home;
    {
        regKey machine;
        ASSERT_TRUE(machine.open(u"HKEY_LOCAL_MACHINE/Software", true));
        // The root is not counted, only "Software" below it.
        EXPECT_EQ(machine.count(), 1u);
        EXPECT_TRUE(machine.setValue(u"machine"));
    }
    regKey user;
    // In lower case the head is an ordinary key name below the current user.
    EXPECT_FALSE(user.open(u"hkey_local_machine/Software", false));
    EXPECT_TRUE(user.open(u"hkey_local_machine/Software", true));
    EXPECT_EQ(user.count(), 2u);
    vcore::str text;
    // The key just created is empty, which shows that the lower-case path did not lead to the
    // value stored under the machine root.
    EXPECT_FALSE(user.getValue(text));

    // A head in the middle of a path starts over at that root.
    user.close();
    // "Anything" is opened first, then dropped when the head closes the chain, so only "Software"
    // is left in the count.
    EXPECT_TRUE(user.open(u"Anything\\HKEY_LOCAL_MACHINE\\Software", true));
    EXPECT_EQ(user.count(), 1u);
    EXPECT_TRUE(user.getValue(text));
    EXPECT_EQ(text, u"machine");
}

TEST(RegKey, SecondOpenContinuesBelowTheFirst)
{
    vtest::ConfigHome home;
    regKey key;
    ASSERT_TRUE(key.open(u"Software", true));
    // Without a predefined head the path continues from "Software": one key is held already and
    // two more are pushed.
    ASSERT_TRUE(key.open(u"ZAV\\Kelvo", true));
    EXPECT_EQ(key.count(), 3u);
    EXPECT_TRUE(key.setValue(u"deep"));
    regKey check;
    ASSERT_TRUE(check.open(u"Software\\ZAV\\Kelvo", false));
    vcore::str text;
    EXPECT_TRUE(check.getValue(text));
    EXPECT_EQ(text, u"deep");
}

TEST(RegKey, PathDeeperThanTheChainIsRefused)
{
    vtest::ConfigHome home;
    std::u16string path;
    // Each part brings its own separator. The 39 parts fill slots 1 to 39, and the last trailing
    // separator adds no key.
    for (int i = 0; i < 39; ++i)
        path += u"k\\";
    regKey key;
    EXPECT_TRUE(key.open(path.c_str(), true));
    EXPECT_EQ(key.count(), 39u);
    key.close();
    path += u"k";
    // The fortieth part is turned away before it is opened, while the 39 keys before it stay held.
    EXPECT_FALSE(key.open(path.c_str(), true));
    EXPECT_EQ(key.count(), 39u);
}

TEST(RegKey, ValueCrossesBetweenProcesses)
{
    vtest::ConfigHome home;
    // runChild() waits for the child to exit, so the value is in place before this process opens
    // the key.
    ASSERT_EQ(runChild({"set", "10.0.0.7:1010"}), 0);
    regKey key;
    ASSERT_TRUE(key.open(u"Software\\ZAV\\Kelvo", false));
    vcore::str text;
    EXPECT_TRUE(key.getValue(text));
    EXPECT_EQ(text, u"10.0.0.7:1010");

    // The key is still open while the child reads, so the written value must be visible to others
    // without a close.
    EXPECT_TRUE(key.setValue(u"expert:1234"));
    vtest::TempDir out;
    ASSERT_EQ(runChild({"get", out.file("value")}), 0);
    EXPECT_EQ(vtest::readFile(out.file("value")), "expert:1234");
}
