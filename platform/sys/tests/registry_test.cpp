/*
 * Exercises the registry calls, which keep keys and values in one text file under the
 * configuration folder. Each test begins with a ConfigHome, and its Key objects, declared later,
 * are closed before it goes away. The small helpers wrap the wide calls, whose sizes are in bytes.
 * Several tests also go round the calls and write, read or list the files directly, to see what a
 * save leaves on disk and how an open handle reacts when the store changes beneath it.
 */
#include "platform/sys/errors.h"
#include "platform/sys/registry.h"
#include "tests/support/configHome.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

using vtest::readFile;
using vtest::writeFile;

namespace {

// Closes a key at the end of a scope.
struct Key {
    // Filled by the calls through its address, so one Key should take one handle: a second would
    // overwrite the first, which then stays open. Null means that there is nothing to close.
    HKEY h = nullptr;
    ~Key()
    {
        if (h)
            RegCloseKey(h);
    }
};

// The Key comes by reference because a copy would close the same handle a second time.
LSTATUS create(HKEY base, const char16_t* path, Key& k, DWORD* disposition = nullptr)
{
    return RegCreateKeyExW(base, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &k.h,
                           disposition);
}

// The size is in bytes and includes the terminator: "old" is stored as (3 + 1) * 2 = 8 bytes.
LSTATUS setText(HKEY key, const char16_t* name, const std::u16string& text)
{
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

// Asks for the size first, then reads into a buffer of that size. A failure comes back as a marker
// text, so a failed comparison shows which step went wrong. A value of another type than REG_SZ
// counts as none.
std::u16string getText(HKEY key, const char16_t* name)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return u"<none>";
    // Bytes to characters: a size of 8 makes room for 4, the last of them being the stored
    // terminator.
    std::u16string text(size / sizeof(char16_t), u'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
        return u"<unread>";
    // Drops the terminator. If none was stored, find gives npos and substr keeps the whole text.
    return text.substr(0, text.find(u'\0'));
}

// A folder that cannot be opened gives an empty set. Names starting with a dot are left out, which
// covers the entries . and .. too.
std::set<std::string> filesIn(const std::string& dir)
{
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

} // namespace

TEST(Registry, MissingKeyOpensOnlyOnceCreatedWithItsParents)
{
    vtest::ConfigHome home;
    Key k;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\ZAV\\Kelvo", 0, KEY_READ, &k.h), ERROR_FILE_NOT_FOUND);
    // A failed open leaves the handle null, so ~Key has nothing to close.
    EXPECT_EQ(k.h, nullptr);

    DWORD disposition = 0;
    Key created;
    ASSERT_EQ(create(HKEY_CURRENT_USER, u"Software\\ZAV\\Kelvo", created, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    Key again;
    // Key names match without regard to case, so this opens the key made above instead of adding
    // another.
    ASSERT_EQ(create(HKEY_CURRENT_USER, u"software\\zav\\KELVO", again, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    Key parent;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\zav", 0, KEY_READ, &parent.h), ERROR_SUCCESS);
    Key child;
    // The path is taken from the open parent key here, not from a root.
    EXPECT_EQ(RegOpenKeyExW(parent.h, u"kelvo", 0, KEY_READ, &child.h), ERROR_SUCCESS);
    // The roots are separate trees.
    Key elsewhere;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\ZAV", 0, KEY_READ, &elsewhere.h), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, SavesRemoveWhatKilledSavesLeftBehind)
{
    // Every save holds the write lock, so a temporary store beside the file is one that a killed
    // save left: the next save removes it. Nothing else in the folder is touched.
    vtest::ConfigHome home;
    Key k;
    ASSERT_EQ(create(HKEY_CURRENT_USER, u"Software\\ZAV\\Kelvo", k), ERROR_SUCCESS);
    const std::string folder = home.path() + "/zav";
    // A temporary store has exactly six letters or digits after the dot. Apart from the store
    // itself, each name in the next set misses that by one detail: five characters, seven, a
    // hyphen, or another prefix.
    const std::set<std::string> leftovers = {"registry.a1B2c3", "registry.ZZZZZZ"};
    const std::set<std::string> others = {"registry.a1B2c", "registry.a1B2c34", "registry.a1-2c3", "other.a1B2c3",
                                          "registry"};
    for (const std::string& name : leftovers) {
        ASSERT_TRUE(writeFile(folder + "/" + name, "key HKEY_CURRENT_USER\n"));
    }
    for (const std::string& name : others) {
        if (name == "registry")
            continue; // the store itself, written by the save
        ASSERT_TRUE(writeFile(folder + "/" + name, "x"));
    }
    // The save under test. The one made by create ran before the leftovers existed, so only this
    // one can have removed them.
    ASSERT_EQ(setText(k.h, u"connection", u"192.168.1.20:1234"), ERROR_SUCCESS);
    std::set<std::string> expected = others;
    // The lock file stays in the folder after a save, so it belongs to the expected names.
    expected.insert("registry.lock");
    EXPECT_EQ(filesIn(folder), expected);
    EXPECT_EQ(getText(k.h, u"connection"), u"192.168.1.20:1234");
}

TEST(Registry, ValueReadsBackWithItsTypeAndSize)
{
    vtest::ConfigHome home;
    Key k;
    ASSERT_EQ(create(HKEY_CURRENT_USER, u"Software\\ZAV\\Kelvo", k), ERROR_SUCCESS);
    ASSERT_EQ(setText(k.h, u"connection", u"192.168.1.20:1234"), ERROR_SUCCESS);

    DWORD type = 0;
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExW(k.h, u"CONNECTION", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // The text has 17 characters; with the terminator that is 18, or 36 bytes.
    EXPECT_EQ(size, 18u * sizeof(char16_t));
    char16_t small[4];
    // Room for 8 bytes where 36 are needed. The call must refuse and put the full size here, so
    // that a caller can retry with a buffer that fits.
    DWORD smallSize = sizeof small;
    EXPECT_EQ(RegQueryValueExW(k.h, u"connection", nullptr, &type, reinterpret_cast<BYTE*>(small), &smallSize),
              ERROR_MORE_DATA);
    EXPECT_EQ(smallSize, size);
    EXPECT_EQ(getText(k.h, u"connection"), u"192.168.1.20:1234");

    // A second write replaces the value, whatever the case of its name.
    ASSERT_EQ(setText(k.h, u"Connection", u"10.0.0.1:9"), ERROR_SUCCESS);
    EXPECT_EQ(getText(k.h, u"connection"), u"10.0.0.1:9");
    EXPECT_EQ(RegQueryValueExW(k.h, u"other", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);

    const BYTE bytes[] = {'a', 'b', 'c'};
    // A null name and an empty one mean the same value: it is set through the first and read
    // through the second.
    ASSERT_EQ(RegSetValueExW(k.h, nullptr, 0, REG_BINARY, bytes, sizeof bytes), ERROR_SUCCESS);
    BYTE back[8] = {};
    // The size goes both ways: 8 bytes of room on the way in, the 3 stored bytes on the way out.
    // It must be set again before each read.
    size = sizeof back;
    ASSERT_EQ(RegQueryValueExW(k.h, u"", nullptr, &type, back, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), size), "abc");
}

TEST(Registry, HandlesAreCheckedForStateAndAccess)
{
    vtest::ConfigHome home;
    Key writable;
    ASSERT_EQ(create(HKEY_CURRENT_USER, u"Software\\ZAV", writable), ERROR_SUCCESS);
    Key readOnly;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\ZAV", 0, KEY_READ, &readOnly.h), ERROR_SUCCESS);
    // The rights asked for at opening stay with the handle, so this one may not write although the
    // key itself can be written through another.
    EXPECT_EQ(setText(readOnly.h, u"connection", u"x"), ERROR_ACCESS_DENIED);
    Key writeOnly;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\ZAV", 0, KEY_SET_VALUE, &writeOnly.h), ERROR_SUCCESS);
    EXPECT_EQ(setText(writeOnly.h, u"connection", u"x"), ERROR_SUCCESS);
    DWORD size = 0;
    // The reverse case: the right to set a value does not include reading it, not even its size.
    EXPECT_EQ(RegQueryValueExW(writeOnly.h, u"connection", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);

    HKEY closed = writable.h;
    EXPECT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    // Cleared so that ~Key does not close it again; the local copy keeps the old handle for the
    // checks on a closed key.
    writable.h = nullptr;
    EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
    EXPECT_EQ(setText(closed, u"connection", u"y"), ERROR_INVALID_HANDLE);
    // Closing a root reports success and does not end its use: the rows below still pass it as
    // their base.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);

    struct Row {
        const char* name;
        const char16_t* path;
    } rows[] = {{"empty name inside", u"Software\\\\ZAV"},
                {"trailing separator", u"Software\\"},
                {"name too long", u"Software\\aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                  u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                  u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Key k;
        EXPECT_EQ(create(HKEY_CURRENT_USER, row.path, k), ERROR_INVALID_PARAMETER);
        // A refused path must leave the handle as it was, so nothing is there to close.
        EXPECT_EQ(k.h, nullptr);
    }
}

TEST(Registry, NamesStayEntriesOfTheOneFile)
{
    vtest::ConfigHome home;
    // Names that would mean something as paths or in the file's own syntax.
    const std::u16string odd[] = {u"..", u"a/b", u"with blank", u"100% sure", u"line\nend", u"-", u"Gr\u00fc\u00dfe"};
    for (const std::u16string& name : odd) {
        Key k;
        ASSERT_EQ(create(HKEY_CURRENT_USER, (u"Software\\" + name).c_str(), k), ERROR_SUCCESS);
        ASSERT_EQ(setText(k.h, name.c_str(), name), ERROR_SUCCESS);
    }
    // Names such as .. and a/b must not turn into files or folders, so the one folder is still all
    // there is.
    EXPECT_EQ(filesIn(home.path()), std::set<std::string>{"zav"});
    EXPECT_EQ(filesIn(home.path() + "/zav"), (std::set<std::string>{"registry", "registry.lock"}));
    // Reading starts only after all the names are stored, so one that broke the file's lines would
    // also show up in the entries saved before it.
    for (const std::u16string& name : odd) {
        Key k;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (u"Software\\" + name).c_str(), 0, KEY_READ, &k.h), ERROR_SUCCESS);
        EXPECT_EQ(getText(k.h, name.c_str()), name);
    }
}

TEST(Registry, EveryCallSeesTheFileAsItIsNow)
{
    vtest::ConfigHome home;
    Key k;
    ASSERT_EQ(create(HKEY_CURRENT_USER, u"Software\\ZAV\\Kelvo", k), ERROR_SUCCESS);
    ASSERT_EQ(setText(k.h, u"connection", u"old"), ERROR_SUCCESS);

    // Another program replaces the file, with a line this build does not know among its own.
    const std::string text = readFile(home.registryFile());
    // Keeps the text up to the first value line, which drops the old value; the + 1 keeps the line
    // break before it. The new line carries 16 hex digits, or 8 bytes: three characters and the
    // terminator.
    const std::string changed = text.substr(0, text.find("\nvalue ") + 1) +
                                "value HKEY_CURRENT_USER\\Software\\ZAV\\Kelvo connection 1 6e00650077000000\n"
                                "unknown line\n";
    ASSERT_TRUE(writeFile(home.registryFile(), changed));
    // The handle was opened before the file was replaced, so it must not answer from values it saw
    // earlier.
    EXPECT_EQ(getText(k.h, u"connection"), u"new");

    // The key itself may vanish under an open handle.
    ASSERT_TRUE(writeFile(home.registryFile(), "# empty\n"));
    DWORD size = 0;
    // This differs from ERROR_FILE_NOT_FOUND, which says that the key is there but has no such
    // value.
    EXPECT_EQ(RegQueryValueExW(k.h, u"connection", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    // Setting a value must not bring the vanished key back.
    EXPECT_EQ(setText(k.h, u"connection", u"x"), ERROR_KEY_DELETED);
}

TEST(Registry, ConcurrentWritersLoseNothing)
{
    vtest::ConfigHome home;
    {
        // The key has to exist before the threads start, since they open it and do not create it.
        // The scope closes this handle first.
        Key k;
        ASSERT_EQ(create(HKEY_CURRENT_USER, u"Software\\ZAV", k), ERROR_SUCCESS);
    }
    constexpr int writers = 4;
    constexpr int each = 10;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([w] {
            Key k;
            // A thread that cannot open the key just leaves; its values are then missing in the
            // final check, which reports them by name.
            if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\ZAV", 0, KEY_ALL_ACCESS, &k.h) != ERROR_SUCCESS)
                return;
            // The writers share one file, so reading it, adding a value and saving must happen as
            // one step. Otherwise a save made from an older copy would drop what another thread
            // had just added.
            for (int i = 0; i < each; ++i) {
                // The names never collide: writer 2 at step 7 sets "v2_7". All 4 * 10 = 40 values
                // must therefore be present at the end.
                const std::string name = "v" + std::to_string(w) + "_" + std::to_string(i);
                // The name is plain ASCII, so widening it character by character gives correct
                // UTF-16.
                setText(k.h, std::u16string(name.begin(), name.end()).c_str(), u"x");
            }
        });
    for (std::thread& t : threads)
        t.join();
    Key k;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\ZAV", 0, KEY_READ, &k.h), ERROR_SUCCESS);
    for (int w = 0; w < writers; ++w)
        for (int i = 0; i < each; ++i) {
            const std::string name = "v" + std::to_string(w) + "_" + std::to_string(i);
            EXPECT_EQ(getText(k.h, std::u16string(name.begin(), name.end()).c_str()), u"x") << name;
        }
}
