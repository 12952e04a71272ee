/*
 * Checks loading of libraries, lookup of their exports, and the resources and version records they
 * carry. The tests work on a small plug-in beside the test program, asked for by its .dll name and
 * found as a .so file. Loads are counted per module, so each extra LoadLibraryW is paired with a
 * FreeLibrary, and the module goes with the last reference. Resource lookups depend on that
 * lifetime, while version records are read by file path.
 */
#include "platform/sys/errors.h"
#include "platform/sys/modules.h"
#include "platform/sys/resources.h"
#include "platform/sys/version.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <unistd.h>

namespace {

std::u16string programFolder()
{
    char16_t path[4096];
    const DWORD n = GetModuleFileNameW(nullptr, path, 4096);
    std::u16string p(path, n);
    // Cuts before the last slash, so callers add their own slash in front of a file name.
    return p.substr(0, p.find_last_of(u'/'));
}

// Loads the test plug-in for one test and frees it afterwards.
class Plugin {
public:
    // The result may be null, so tests assert on module before using it; the destructor frees only
    // what was loaded.
    Plugin() : module(LoadLibraryW(u"vtestplugin.dll")) {}
    ~Plugin()
    {
        if (module)
            FreeLibrary(module);
    }
    HMODULE module;
};

template <typename F>
F function(HMODULE m, const char* name)
{
    // A missing export stays null through the cast, so callers have to check before they call.
    return reinterpret_cast<F>(GetProcAddress(m, name));
}

// Each DWORD holds two parts, the higher one first: 0x00020005 and 0x00030001 give 2.5.3.1.
std::u16string versionText(const VS_FIXEDFILEINFO& f)
{
    auto n = [](DWORD v) { return std::to_string(v); };
    const std::string s = n(f.dwFileVersionMS >> 16) + "." + n(f.dwFileVersionMS & 0xFFFF) + "." +
                          n(f.dwFileVersionLS >> 16) + "." + n(f.dwFileVersionLS & 0xFFFF);
    return std::u16string(s.begin(), s.end());
}

} // namespace

TEST(Modules, LibraryByNameFromTheProgramFolder)
{
    Plugin plugin;
    ASSERT_NE(plugin.module, nullptr);
    auto play = function<int (*)(int, int, int, int, int)>(plugin.module, "_play$20");
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play(1, 2, 3, 4, 5), 15);
    auto answer = function<int (*)()>(plugin.module, "vtest_plugin_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);

    // A second load returns the same module and adds a reference. The FreeLibrary after it takes
    // back just that one, so the plug-in stays loaded through the guard object.
    EXPECT_EQ(LoadLibraryW(u"vtestplugin"), plugin.module) << "no extension: .so";
    FreeLibrary(plugin.module);
    const std::u16string absolute = programFolder() + u"/vtestplugin.so";
    EXPECT_EQ(LoadLibraryW(absolute.c_str()), plugin.module);
    FreeLibrary(plugin.module);
}

TEST(Modules, OnlyTheModulesOwnExportsAreFound)
{
    Plugin plugin;
    ASSERT_NE(plugin.module, nullptr);
    // A plain symbol search would also look through the libraries the plug-in depends on and find
    // malloc there.
    EXPECT_EQ(GetProcAddress(plugin.module, "malloc"), nullptr) << "a libc function, not the plug-in's";
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(plugin.module, "nothing_here"), nullptr);
    // A small integer in place of the name pointer is how Windows callers ask for an export by
    // number.
    EXPECT_EQ(GetProcAddress(plugin.module, reinterpret_cast<LPCSTR>(5)), nullptr) << "no ordinals";
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
}

TEST(Modules, MissingLibrary)
{
    EXPECT_EQ(LoadLibraryW(u"no_such_library.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(GetModuleHandleW(u"no_such_library.dll"), nullptr);
    // A value that no load returned must be refused.
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(0x1000)));
}

TEST(Modules, HandlesByNameAndByAddress)
{
    Plugin plugin;
    ASSERT_NE(plugin.module, nullptr);
    EXPECT_EQ(GetModuleHandleW(u"vtestplugin.dll"), plugin.module);
    EXPECT_EQ(GetModuleHandleA("VTESTPLUGIN.DLL"), plugin.module) << "case does not matter";
    auto address = function<const void* (*)()>(plugin.module, "vtest_plugin_address");
    ASSERT_NE(address, nullptr);
    HMODULE found = nullptr;
    // With the FROM_ADDRESS flag the name parameter carries an address instead of text. The
    // UNCHANGED_REFCOUNT flag means that no reference is added, so nothing has to be freed.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   static_cast<LPCWSTR>(address()), &found));
    EXPECT_EQ(found, plugin.module);
    // The address of a function in this test leads to the program itself, the module a null name
    // also stands for.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                   reinterpret_cast<LPCWSTR>(&programFolder), &found));
    EXPECT_EQ(found, GetModuleHandleW(nullptr)) << "this test program";

    char16_t path[4096];
    const DWORD n = GetModuleFileNameW(plugin.module, path, 4096);
    EXPECT_EQ(std::u16string(path, n), programFolder() + u"/vtestplugin.so");
    // Room for 5 leaves 4 characters and the terminator. The result is then the size given and not
    // the length of the path, so a caller recognises a cut path by it.
    EXPECT_EQ(GetModuleFileNameW(plugin.module, path, 5), 5u) << "cut to the room given";
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(path[4], 0);
}

TEST(Modules, SystemLibrariesAreTheStandIn)
{
    HMODULE kernel = LoadLibraryW(u"KERNEL32.DLL");
    ASSERT_NE(kernel, nullptr);
    HMODULE own = nullptr;
    // The address of LoadLibraryW identifies the module that implements these calls, and the
    // system library names must all lead there.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(&LoadLibraryW), &own));
    EXPECT_EQ(kernel, own);
    // Found without a load of its own, since the name stands for a module that is already present.
    EXPECT_EQ(GetModuleHandleW(u"msimg32.dll"), own);
    FreeLibrary(kernel);
}

TEST(Modules, UnloadedWhenTheLastReferenceGoes)
{
    HMODULE first = LoadLibraryW(u"vtestplugin.dll");
    HMODULE second = LoadLibraryW(u"vtestplugin.dll");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // Two loads made two references: this leaves one and the module stays, and the next
    // FreeLibrary removes it.
    FreeLibrary(first);
    EXPECT_EQ(GetModuleHandleW(u"vtestplugin.dll"), first);
    FreeLibrary(second);
    EXPECT_EQ(GetModuleHandleW(u"vtestplugin.dll"), nullptr);
}

TEST(Resources, FoundByModuleTypeAndName)
{
    Plugin plugin;
    ASSERT_NE(plugin.module, nullptr);
    HRSRC text = FindResourceW(plugin.module, MAKEINTRESOURCEW(101), RT_RCDATA);
    ASSERT_NE(text, nullptr);
    // The size counts the 13 visible characters and the newline, with no terminator, so the
    // content is compared by length.
    ASSERT_EQ(SizeofResource(plugin.module, text), 14u);
    const void* bytes = LockResource(LoadResource(plugin.module, text));
    EXPECT_EQ(std::memcmp(bytes, "resource text\n", 14), 0);

    HRSRC data = FindResourceA(plugin.module, "Bytes", "data");
    // The type is spelt in two ways, once narrow and once wide; the same handle means that case
    // does not matter.
    EXPECT_EQ(FindResourceA(plugin.module, MAKEINTRESOURCEA(7), "DATA"), FindResourceW(plugin.module, MAKEINTRESOURCEW(7), u"Data"));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(SizeofResource(plugin.module, data), 4u);
    const auto* b = static_cast<const unsigned char*>(LockResource(LoadResource(plugin.module, data)));
    EXPECT_EQ(b[3], 0xFF);

    // The type exists but holds no 102, so the name is reported as missing; the lookup after it
    // fails earlier, at a type the plug-in does not have.
    EXPECT_EQ(FindResourceW(plugin.module, MAKEINTRESOURCEW(102), RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(FindResourceW(plugin.module, MAKEINTRESOURCEW(101), RT_ICON), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(101), RT_RCDATA), nullptr) << "the program has none";
}

TEST(Resources, LeaveWithTheirModule)
{
    HMODULE m = LoadLibraryW(u"vtestplugin.dll");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(FindResourceW(m, MAKEINTRESOURCEW(101), RT_RCDATA), nullptr);
    FreeLibrary(m);
    // The old handle serves only as a value to look up here; the resources must be gone together
    // with the module.
    EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(101), RT_RCDATA), nullptr);
}

TEST(Version, RecordsOfOurFiles)
{
    const std::u16string plugin = programFolder() + u"/vtestplugin.so";
    // Starts non-zero to show that the call sets it to zero.
    DWORD handle = 7;
    const DWORD size = GetFileVersionInfoSizeW(plugin.c_str(), &handle);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(handle, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(plugin.c_str(), 0, size, block.data()));
    // One byte less than the reported size is refused outright, not filled in part.
    EXPECT_FALSE(GetFileVersionInfoW(plugin.c_str(), 0, size - 1, block.data()));

    void* value = nullptr;
    UINT length = 0;
    // A single backslash asks for the fixed part of the record; value then points into block,
    // which has to outlive it.
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(versionText(*fixed), u"2.5.3.1");
    // The product version differs from the file version, so mixing them up would show: these two
    // numbers read 1.2.3.4.
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00030004u);

    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
    // The language 0409 is in the low word and the code page 04B0 in the high word, while the key
    // of the text table below writes the language first, as 040904b0.
    EXPECT_EQ(*static_cast<const DWORD*>(value), 0x04B00409u);
    struct Row {
        const char16_t* key;
        const char16_t* text;
    };
    const Row rows[] = {
        {u"ProductName", u"Test plug-in"},
        {u"FileDescription", u"Loader test library"},
        {u"OriginalFilename", u"vtestplugin.dll"},
        {u"FileVersion", u"2.5.3.1"},
        {u"ProductVersion", u"1.2.3.4"},
    };
    for (const Row& row : rows) {
        const std::u16string query = std::u16string(u"\\StringFileInfo\\040904b0\\") + row.key;
        ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), &value, &length));
        EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value)), row.text);
        EXPECT_EQ(length, std::char_traits<char16_t>::length(row.text) + 1);
    }
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\CompanyName", &value, &length));
}

TEST(Version, FilesWithoutARecord)
{
    const std::u16string platform = programFolder() + u"/libplatform.so";
    // A file that exists without a record and a file that is missing both give size zero; only the
    // last error tells them apart.
    EXPECT_EQ(GetFileVersionInfoSizeW(platform.c_str(), nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_EQ(GetFileVersionInfoSizeW(u"missing.so", nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    FILE* f = std::fopen("text.so", "w");
    // Begins like an ELF file and then turns into plain text. The literal is split because E is a
    // hex digit and would otherwise be read as part of the escape.
    std::fputs("\x7f" "ELF not really", f);
    std::fclose(f);
    EXPECT_EQ(GetFileVersionInfoSizeW(u"text.so", nullptr), 0u);
}
