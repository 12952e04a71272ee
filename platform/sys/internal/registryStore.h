#pragma once

// The registry's settings file: its place, its text form, and the lock writers share across
// processes. The calls in registry.cpp load it afresh for every operation.

#include "platform/types.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::internal {

struct RegistryValue {
    std::u16string name;
    DWORD type = 0;
    std::vector<uint8_t> data;
};

struct RegistryKey {
    // The whole path as created, root name first ("HKEY_CURRENT_USER\Software").
    std::u16string path;
    std::vector<RegistryValue> values;
};

// The keys by their path folded to upper case, so equal names meet whatever their case.
using RegistryKeys = std::map<std::u16string, RegistryKey>;

// ASCII letters to upper case, as every name comparison of the registry.
std::u16string foldRegistryName(const std::u16string& name);

// The key of that path and every key above it, as far as they are missing; names met keep the
// case they have.
RegistryKey& addKey(RegistryKeys& keys, const std::u16string& path);

// "<configuration directory>/zav": the directory of the file and of its lock. Empty when neither
// $XDG_CONFIG_HOME nor a home directory is known.
std::string registryDirectory();

// Reads the file of `directory`. A missing file is an empty store; nullopt when it exists but
// cannot be read. Lines that do not parse are skipped.
std::optional<RegistryKeys> loadRegistry(const std::string& directory);

// Holds the writers' lock for its lifetime. Makes the directory when it is missing.
class RegistryWriteLock {
public:
    explicit RegistryWriteLock(const std::string& directory);
    ~RegistryWriteLock();
    RegistryWriteLock(const RegistryWriteLock&) = delete;
    RegistryWriteLock& operator=(const RegistryWriteLock&) = delete;

    bool held() const { return _fd >= 0; }

private:
    int _fd = -1;
};

// Writes the whole store beside the file and renames it into place; false when that fails (the
// old file then stays as it was). Temporary stores that killed saves left behind go first. Call
// it while holding the lock.
bool saveRegistry(const std::string& directory, const RegistryKeys& keys);

} // namespace platform::internal
