// The registry's settings file under the fuzzer: an input is the file as the store finds it
// (behind its two-byte length), then a value to set. The station's key is opened and its value
// "connection" read from whatever the file holds; then the key is created and a value set, which
// writes the whole store again, and must read back as it was set.
#include "platform/sys/errors.h"
#include "platform/sys/registry.h"
#include "tests/support/fuzz/fuzzInput.h"
#include "tests/support/tempDir.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

const char16_t* const kKeys[] = {u"Software\\ZAV\\Kelvo", u"Software", u"Software\\ZAV\\Kelvo\\Deeper\\Still",
                                 u"software\\zav\\kelvo"};
const char16_t* const kValues[] = {u"connection", u"", u"Connection", u"other"};

// What the key holds under `name`: its type and bytes, asked for as the station asks, size first.
void query(HKEY key, const char16_t* name)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return;
    std::vector<BYTE> data(size + 2);
    DWORD room = size;
    if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &room) == ERROR_SUCCESS && room > size)
        fail("a value came larger than the store said it is");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The store lives in the configuration folder: one inside the target's working folder.
    char here[4096];
    if (!::getcwd(here, sizeof here))
        fail("no working folder");
    const std::string config = std::string(here) + "/config";
    ::mkdir(config.c_str(), 0700);
    ::mkdir((config + "/zav").c_str(), 0700);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vtest::FuzzInput in(data, size);
    const std::string store = std::string(::getenv("XDG_CONFIG_HOME")) + "/zav/registry";
    if (!vtest::writeFile(store, in.sized()))
        fail("the store could not be written");
    const char16_t* path = kKeys[in.byte() % 4];
    const char16_t* name = kValues[in.byte() % 4];

    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        query(key, name);
        RegCloseKey(key);
    }

    const DWORD type = in.byte() % 12;
    const std::string value = in.rest();
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return 0;
    if (RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(value.data()),
                       static_cast<DWORD>(value.size())) == ERROR_SUCCESS) {
        DWORD readType = 0;
        std::vector<BYTE> back(value.size() + 1);
        DWORD room = static_cast<DWORD>(back.size());
        if (RegQueryValueExW(key, name, nullptr, &readType, back.data(), &room) != ERROR_SUCCESS ||
            readType != type || room != value.size() ||
            std::string(reinterpret_cast<const char*>(back.data()), room) != value)
            fail("a value set does not read back as it was set");
    }
    RegCloseKey(key);
    return 0;
}
