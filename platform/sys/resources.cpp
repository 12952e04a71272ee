/*
 * Keeps a list of registered resource tables and answers lookups from it. A table is filed under
 * the base address of its module; FindResourceW searches that module's tables and returns the
 * address of the matching entry as the handle. LoadResource and SizeofResource check such an
 * address against the registered tables before reading the entry. One mutex guards the list, but
 * the tables are borrowed and must stay in place until unregistered.
 */
#include "platform/sys/resources.h"

#include "platform/sys/errors.h"
#include "platform/sys/internal/modules.h"
#include "platform/sys/internal/resources.h"

#include <mutex>
#include <string>
#include <vector>

using platform::ResourceEntry;

namespace {

struct Table {
    uintptr_t module;
    const ResourceEntry* entries;
    size_t count;
    uint64_t serial;
};

// Not recursive: code that holds this lock must not call entryOf or another function here that
// takes it.
std::mutex& tablesLock()
{
    static std::mutex m;
    return m;
}

std::vector<Table>& tables()
{
    static auto* t = new std::vector<Table>;
    return *t;
}

char16_t lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

// An integer id is carried in the pointer itself and must not be dereferenced, so when either side
// is one the pointer values are compared. For text, the last comparison catches a length
// difference: "icon" against "ICONS" ends with the terminator against 'S'.
bool sameId(const char16_t* a, const char16_t* b)
{
    if (IS_INTRESOURCE(a) || IS_INTRESOURCE(b))
        return a == b;
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    return *a == *b;
}

// A looked-up entry, or null when `resource` is none of the registered ones.
const ResourceEntry* entryOf(HRSRC resource)
{
    const auto* e = reinterpret_cast<const ResourceEntry*>(resource);
    std::lock_guard<std::mutex> guard(tablesLock());
    for (const Table& t : tables())
        if (e >= t.entries && e < t.entries + t.count)
            return e;
    return nullptr;
}

std::u16string widen(LPCSTR text)
{
    std::u16string out;
    // Going through unsigned char keeps the byte 0xE9 at U+00E9; a signed char would widen to
    // 0xFFE9.
    for (; *text; ++text)
        out.push_back(static_cast<unsigned char>(*text));
    return out;
}

} // namespace

namespace platform {

void registerModuleResources(const void* anchor, const ResourceEntry* entries, size_t count)
{
    if (!entries)
        return;
    const uintptr_t module = internal::moduleBase(anchor);
    std::lock_guard<std::mutex> guard(tablesLock());
    // Counted under the lock and from 1, so resourceTableSerial can answer 0 for an unknown
    // handle. A table registered again at the same address gets a new serial.
    static uint64_t serials = 0;
    tables().push_back(Table{module, entries, count, ++serials});
}

void unregisterModuleResources(const ResourceEntry* entries)
{
    std::lock_guard<std::mutex> guard(tablesLock());
    auto& t = tables();
    for (auto it = t.begin(); it != t.end(); ++it) {
        if (it->entries == entries) {
            t.erase(it);
            return;
        }
    }
}

uint64_t internal::resourceTableSerial(HRSRC resource)
{
    const auto* e = reinterpret_cast<const ResourceEntry*>(resource);
    std::lock_guard<std::mutex> guard(tablesLock());
    for (const Table& t : tables())
        if (e >= t.entries && e < t.entries + t.count)
            return t.serial;
    return 0;
}

} // namespace platform

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    const uintptr_t base = module ? reinterpret_cast<uintptr_t>(module) : platform::internal::programBase();
    if (!name || !type) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    bool typeSeen = false;
    std::lock_guard<std::mutex> guard(tablesLock());
    for (const Table& t : tables()) {
        if (t.module != base)
            continue;
        for (size_t i = 0; i < t.count; ++i) {
            const ResourceEntry& e = t.entries[i];
            if (!sameId(e.type, type))
                continue;
            typeSeen = true;
            if (sameId(e.name, name))
                return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(&e));
        }
    }
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type)
{
    // Integer ids skip the widening, which would read through them as if they were text.
    const std::u16string n = IS_INTRESOURCE(name) || !name ? std::u16string() : widen(name);
    const std::u16string t = IS_INTRESOURCE(type) || !type ? std::u16string() : widen(type);
    return FindResourceW(module, IS_INTRESOURCE(name) ? reinterpret_cast<LPCWSTR>(name) : n.c_str(),
                         IS_INTRESOURCE(type) ? reinterpret_cast<LPCWSTR>(type) : t.c_str());
}

HGLOBAL LoadResource(HMODULE, HRSRC resource)
{
    const ResourceEntry* e = entryOf(resource);
    if (!e) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // The data's own address serves as the handle, so nothing is copied and LockResource can
    // return it as it stands.
    return const_cast<void*>(e->data);
}

LPVOID LockResource(HGLOBAL resource)
{
    return resource;
}

DWORD SizeofResource(HMODULE, HRSRC resource)
{
    const ResourceEntry* e = entryOf(resource);
    return e ? e->size : 0;
}
