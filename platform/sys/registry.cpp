// The registry calls: open keys by handle over the settings file of registryStore.cpp.

#include "platform/sys/registry.h"

#include "platform/internal/handleTable.h"
#include "platform/sys/errors.h"
#include "platform/sys/internal/registryStore.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using platform::internal::addKey;
using platform::internal::foldRegistryName;
using platform::internal::fromHandleValue;
using platform::internal::handleValue;
using platform::internal::HandleTable;
using platform::internal::HandleTag;
using platform::internal::loadRegistry;
using platform::internal::registryDirectory;
using platform::internal::RegistryKey;
using platform::internal::RegistryKeys;
using platform::internal::RegistryValue;
using platform::internal::RegistryWriteLock;
using platform::internal::saveRegistry;

namespace {

// A handle stands for a path, not for a pointer into loaded data. The calls that use a key load
// the registry again and look the path up, so a key deleted since it was opened is noticed.
struct OpenKey {
    std::u16string path; // as stored, root name first
    // The rights asked for at opening; RegQueryValueExW and RegSetValueExW test them.
    REGSAM access;
};

// Guards only the table of open handles. Changes to the stored keys are made under
// RegistryWriteLock instead.
std::mutex tableLock;
HandleTable<OpenKey>& table()
{
    static HandleTable<OpenKey> handles{HandleTag::RegistryKey};
    return handles;
}

// The predefined roots are recognised by their value alone: they take no table entry and carry
// full access.
std::optional<OpenKey> rootOf(HKEY key)
{
    if (key == HKEY_CLASSES_ROOT)
        return OpenKey{u"HKEY_CLASSES_ROOT", KEY_ALL_ACCESS};
    if (key == HKEY_CURRENT_USER)
        return OpenKey{u"HKEY_CURRENT_USER", KEY_ALL_ACCESS};
    if (key == HKEY_LOCAL_MACHINE)
        return OpenKey{u"HKEY_LOCAL_MACHINE", KEY_ALL_ACCESS};
    return std::nullopt;
}

// A root's path is its bare name; walk() puts a backslash before each name below it.
bool isRoot(const std::u16string& path)
{
    return path.find(u'\\') == std::u16string::npos;
}

// The key a handle stands for; nullopt for a closed or unknown handle.
std::optional<OpenKey> keyOf(HKEY key)
{
    if (std::optional<OpenKey> root = rootOf(key))
        return root;
    std::lock_guard<std::mutex> guard(tableLock);
    // Copied while the lock is held, because RegCloseKey on another thread may remove the entry
    // once it is released.
    const OpenKey* open = table().find(handleValue(key));
    return open ? std::optional<OpenKey>(*open) : std::nullopt;
}

// The names of a sub-key path; nullopt for an empty name inside it or one that is too long.
std::optional<std::vector<std::u16string>> namesOf(LPCWSTR subKey)
{
    // `A\B` gives A and B. Null or empty text gives no names, which stands for the base key
    // itself. `A\` and `\A` are refused, as each contains an empty name.
    std::vector<std::u16string> names;
    if (!subKey || !*subKey)
        return names;
    std::u16string rest(subKey);
    size_t start = 0;
    for (;;) {
        const size_t sep = rest.find(u'\\', start);
        std::u16string name = rest.substr(start, sep == std::u16string::npos ? std::u16string::npos : sep - start);
        if (name.empty() || name.size() > REG_MAX_KEY_NAME)
            return std::nullopt;
        names.push_back(std::move(name));
        if (sep == std::u16string::npos)
            return names;
        start = sep + 1;
    }
}

// The result points into `keys` and must not be used after `keys` has been loaded again.
const RegistryKey* findKey(const RegistryKeys& keys, const std::u16string& path)
{
    auto it = keys.find(foldRegistryName(path));
    return it == keys.end() ? nullptr : &it->second;
}

// Roots count as existing even when nothing is stored for them.
bool keyExists(const RegistryKeys& keys, const std::u16string& path)
{
    return isRoot(path) || findKey(keys, path) != nullptr;
}

// Walks the names down from `base`: the stored path of each key met, or, from the first missing
// one on, the names as given. `missing` counts the keys that do not exist.
std::u16string walk(const RegistryKeys& keys, const std::u16string& base, const std::vector<std::u16string>& names,
                    size_t& missing)
{
    // If only A exists below the base, the names A, B and C give base\A\B\C with `missing` = 2.
    std::u16string path = base;
    missing = 0;
    for (const std::u16string& name : names) {
        path += u'\\';
        path += name;
        // Once one key is missing, nothing below it is looked up and the remaining names all count
        // as missing.
        const RegistryKey* k = missing ? nullptr : findKey(keys, path);
        if (k)
            path = k->path;
        else
            ++missing;
    }
    return path;
}

LSTATUS handOut(const std::u16string& path, REGSAM access, PHKEY result)
{
    std::lock_guard<std::mutex> guard(tableLock);
    // A result of 0 means that no handle could be made; *result then stays null, as the callers
    // set it beforehand.
    const uint32_t value = table().add(OpenKey{path, access});
    if (!value)
        return static_cast<LSTATUS>(ERROR_NO_SYSTEM_RESOURCES);
    *result = fromHandleValue<HKEY>(value);
    return ERROR_SUCCESS;
}

// A null name and an empty name mean the same value. The returned pointer holds only until
// key.values changes.
RegistryValue* findValue(RegistryKey& key, LPCWSTR name)
{
    const std::u16string folded = foldRegistryName(name ? name : u"");
    for (RegistryValue& v : key.values)
        if (foldRegistryName(v.name) == folded)
            return &v;
    return nullptr;
}

} // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result)
{
    if (!result)
        return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    const std::optional<OpenKey> base = keyOf(key);
    if (!base)
        return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
    const std::optional<std::vector<std::u16string>> names = namesOf(subKey);
    if (!names)
        return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    const std::optional<RegistryKeys> keys = loadRegistry(registryDirectory());
    if (!keys)
        return static_cast<LSTATUS>(ERROR_CANTREAD);
    size_t missing = 0;
    const std::u16string path = walk(*keys, base->path, *names, missing);
    // With no names `missing` is 0, so keyExists is what finds out that the base key itself has
    // gone.
    if (missing || !keyExists(*keys, path))
        return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    return handOut(path, access, result);
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, LPSECURITY_ATTRIBUTES,
                        PHKEY result, LPDWORD disposition)
{
    if (!result)
        return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    const std::optional<OpenKey> base = keyOf(key);
    if (!base)
        return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
    const std::optional<std::vector<std::u16string>> names = namesOf(subKey);
    if (!names)
        return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    const std::string directory = registryDirectory();
    std::optional<RegistryKeys> keys = loadRegistry(directory);
    if (!keys)
        return static_cast<LSTATUS>(ERROR_CANTREAD);
    // A first look without the write lock: opening a key that already exists needs no lock and no
    // save.
    size_t missing = 0;
    std::u16string path = walk(*keys, base->path, *names, missing);
    if (!missing && keyExists(*keys, path)) {
        if (disposition)
            *disposition = REG_OPENED_EXISTING_KEY;
        return handOut(path, access, result);
    }

    RegistryWriteLock writing(directory);
    if (!writing.held())
        return static_cast<LSTATUS>(ERROR_CANTWRITE);
    // Another process may have written since the first look.
    keys = loadRegistry(directory);
    if (!keys)
        return static_cast<LSTATUS>(ERROR_CANTREAD);
    // Walked again over the fresh copy. If another process created the key in between, `missing`
    // is now 0, nothing is saved and the disposition says the key was opened.
    path = walk(*keys, base->path, *names, missing);
    // Without this test, creating a sub-key through a handle to a deleted key would store a path
    // below a key that no longer exists. Roots are exempt because they need no stored entry.
    if (!isRoot(base->path) && !findKey(*keys, base->path))
        return static_cast<LSTATUS>(ERROR_KEY_DELETED);
    if (missing) {
        addKey(*keys, path);
        if (!saveRegistry(directory, *keys))
            return static_cast<LSTATUS>(ERROR_CANTWRITE);
    }
    if (disposition)
        *disposition = missing ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return handOut(path, access, result);
}

// Sizes are in bytes. For a 10-byte value, null `data` gives *size = 10 and success, while a
// 4-byte buffer gives *size = 10 and ERROR_MORE_DATA with nothing copied.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size)
{
    if (data && !size)
        return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    const std::optional<OpenKey> open = keyOf(key);
    if (!open)
        return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
    if (!(open->access & KEY_QUERY_VALUE))
        return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    std::optional<RegistryKeys> keys = loadRegistry(registryDirectory());
    if (!keys)
        return static_cast<LSTATUS>(ERROR_CANTREAD);
    auto it = keys->find(foldRegistryName(open->path));
    // A root without a stored entry simply has no values; any other key without one was deleted
    // after it was opened.
    if (it == keys->end())
        return static_cast<LSTATUS>(isRoot(open->path) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED);
    const RegistryValue* value = findValue(it->second, valueName);
    if (!value)
        return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    // Set before the size check, so the caller learns the type even when the buffer is too small.
    if (type)
        *type = value->type;
    const DWORD needed = static_cast<DWORD>(value->data.size());
    if (!size)
        return ERROR_SUCCESS;
    if (data && *size < needed) {
        *size = needed;
        return static_cast<LSTATUS>(ERROR_MORE_DATA);
    }
    if (data && needed)
        std::memcpy(data, value->data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    // Null data is accepted only with size 0, which stores an empty value.
    if ((!data && size) || size > REG_MAX_VALUE_SIZE)
        return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    const std::optional<OpenKey> open = keyOf(key);
    if (!open)
        return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
    if (!(open->access & KEY_SET_VALUE))
        return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    const std::string directory = registryDirectory();
    // Taken before the load and held through the save. Loading first would let another writer's
    // change slip in between and be overwritten by our older copy.
    RegistryWriteLock writing(directory);
    if (!writing.held())
        return static_cast<LSTATUS>(ERROR_CANTWRITE);
    std::optional<RegistryKeys> keys = loadRegistry(directory);
    if (!keys)
        return static_cast<LSTATUS>(ERROR_CANTREAD);
    // Keeps a write through an old handle from bringing a deleted key back. Past this test, only a
    // root can still lack a stored entry when addKey is called.
    if (!keyExists(*keys, open->path))
        return static_cast<LSTATUS>(ERROR_KEY_DELETED);
    RegistryKey& k = addKey(*keys, open->path);
    // An existing value is replaced whole: its name as now spelled, its type and its data.
    RegistryValue entry{valueName ? valueName : u"", type, std::vector<uint8_t>(data, data + size)};
    if (RegistryValue* existing = findValue(k, valueName))
        *existing = std::move(entry);
    else
        k.values.push_back(std::move(entry));
    // The change was made in the loaded copy only, so it counts as done only if the save succeeds.
    return saveRegistry(directory, *keys) ? ERROR_SUCCESS : static_cast<LSTATUS>(ERROR_CANTWRITE);
}

LSTATUS RegCloseKey(HKEY key)
{
    // Roots hold no table entry, so closing one does nothing and it stays usable.
    if (rootOf(key))
        return ERROR_SUCCESS;
    std::lock_guard<std::mutex> guard(tableLock);
    return table().remove(handleValue(key)) ? ERROR_SUCCESS : static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
}
