#include "platform/sys/modules.h"

#include "platform/backend/backend.h"
#include "platform/sys/debugLog.h"
#include "platform/sys/errors.h"
#include "platform/sys/internal/modules.h"
#include "platform/sys/osText.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace platform::internal {

namespace {

struct Loaded {
    void* dl;      // from dlopen, closed once per reference
    int references;
};

std::mutex& registryLock()
{
    static std::mutex m;
    return m;
}

// Modules loaded through LoadLibraryW or counted by GetModuleHandleExW, by base address.
std::map<uintptr_t, Loaded>& loaded()
{
    static auto* m = new std::map<uintptr_t, Loaded>;
    return *m;
}

bool equalNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string realPath(const char* path)
{
    char buf[4096];
    return ::realpath(path, buf) ? std::string(buf) : std::string(path);
}

struct FindByName {
    std::string path;     // the file the name stands for
    std::string baseName; // its name, matched without regard to case when no folder was given
    bool byPath = false;
    uintptr_t base = 0;
};

uintptr_t mappingBase(const dl_phdr_info* info)
{
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_LOAD)
            return moduleBase(reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr));
    }
    return 0;
}

} // namespace

uintptr_t moduleBase(const void* address)
{
    Dl_info info{};
    if (!address || !::dladdr(address, &info) || !info.dli_fbase)
        return 0;
    return reinterpret_cast<uintptr_t>(info.dli_fbase);
}

uintptr_t programBase()
{
    static const uintptr_t base = [] {
        uintptr_t found = 0;
        ::dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* data) {
                *static_cast<uintptr_t*>(data) = mappingBase(info); // the first one is the program
                return 1;
            },
            &found);
        return found;
    }();
    return base;
}

std::string programFolder()
{
    const std::string exe = realPath("/proc/self/exe");
    const size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

std::string modulePath(uintptr_t base)
{
    if (base == 0)
        return {};
    if (base == programBase())
        return realPath("/proc/self/exe");
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<const void*>(base), &info) || !info.dli_fname)
        return {};
    return realPath(info.dli_fname);
}

std::string libraryPath(const std::string& name)
{
    std::string n = name;
    for (char& c : n)
        if (c == '\\')
            c = '/';
    const std::string base = baseName(n);
    for (const char* system : {"kernel32.dll", "user32.dll", "msimg32.dll", "kernel32", "user32", "msimg32"}) {
        if (equalNoCase(base, system))
            return modulePath(moduleBase(reinterpret_cast<const void*>(&LoadLibraryW)));
    }
    const size_t dot = base.find_last_of('.');
    if (dot == std::string::npos)
        n += ".so";
    else if (equalNoCase(base.substr(dot), ".dll"))
        n.replace(n.size() - 4, 4, ".so");
    if (!n.empty() && n[0] == '/')
        return n;
    return programFolder() + "/" + n;
}

} // namespace platform::internal

using namespace platform::internal;

namespace {

HMODULE toModule(uintptr_t base)
{
    return reinterpret_cast<HMODULE>(base);
}

// A loaded module by the name LoadLibraryW would take: by its file when the name has a folder,
// else by its file name in any case, as the station's loader matched names.
uintptr_t findLoaded(const std::string& name)
{
    FindByName find;
    find.path = realPath(libraryPath(name).c_str());
    find.baseName = baseName(libraryPath(name));
    find.byPath = name.find_first_of("/\\") != std::string::npos;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* f = static_cast<FindByName*>(data);
            if (!info->dlpi_name || !*info->dlpi_name)
                return 0;
            const bool match = f->byPath ? realPath(info->dlpi_name) == f->path
                                         : equalNoCase(baseName(info->dlpi_name), f->baseName);
            if (match) {
                f->base = mappingBase(info);
                return 1;
            }
            return 0;
        },
        &find);
    return find.base;
}

// Counts one more reference on a module that is already loaded.
bool addReference(uintptr_t base)
{
    std::lock_guard<std::mutex> guard(registryLock());
    auto it = loaded().find(base);
    if (it != loaded().end()) {
        ++it->second.references;
        return true;
    }
    if (base == programBase())
        return true; // the program is never unloaded
    const std::string path = modulePath(base);
    void* dl = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (!dl)
        return false;
    loaded()[base] = Loaded{dl, 1};
    return true;
}

} // namespace

HMODULE LoadLibraryW(LPCWSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string path = libraryPath(platform::toOsText(name));
    if (::access(path.c_str(), F_OK) != 0) {
        platform::debugLog("sys", "LoadLibraryW: no %s", path.c_str());
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // A library's initialisers run under the loader's lock, and one that made a window there
    // would bring the display up, which loads the windowing system's own plug-in and needs that
    // lock: the display is brought up first, never from inside. (Our own libraries make no
    // window as they load; a plug-in of another maker may.)
    // A library already mapped (the platform's own system libraries) runs no initialisers.
    if (void* mapped = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD))
        ::dlclose(mapped);
    else
        platform::backend::applicationReady();
    void* dl = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        const char* why = ::dlerror();
        platform::debugLog("sys", "LoadLibraryW: %s", why ? why : path.c_str());
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    link_map* map = nullptr;
    uintptr_t base = 0;
    if (::dlinfo(dl, RTLD_DI_LINKMAP, &map) == 0 && map)
        base = moduleBase(map->l_ld);
    if (base == 0) {
        ::dlclose(dl);
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(registryLock());
    auto it = loaded().find(base);
    if (it != loaded().end()) {
        // The same library gives the same handle; each reference is closed once by FreeLibrary.
        ++it->second.references;
    } else {
        loaded()[base] = Loaded{dl, 1};
    }
    SetLastError(ERROR_SUCCESS);
    return toModule(base);
}

BOOL FreeLibrary(HMODULE module)
{
    const uintptr_t base = reinterpret_cast<uintptr_t>(module);
    void* dl = nullptr;
    {
        std::lock_guard<std::mutex> guard(registryLock());
        auto it = loaded().find(base);
        if (it == loaded().end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        dl = it->second.dl;
        if (--it->second.references == 0)
            loaded().erase(it);
    }
    // Outside the lock: unloading runs the library's destructors, which may call us.
    ::dlclose(dl);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    const uintptr_t base = reinterpret_cast<uintptr_t>(module);
    if (!module || !name || (reinterpret_cast<uintptr_t>(name) >> 16) == 0) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* dl = nullptr;
    bool own = false;
    if (base == programBase()) {
        dl = ::dlopen(nullptr, RTLD_LAZY);
        own = true;
    } else {
        const std::string path = modulePath(base);
        if (!path.empty()) {
            dl = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
            own = true;
        }
    }
    if (!dl) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* symbol = ::dlsym(dl, name);
    if (own)
        ::dlclose(dl);
    // dlsym also searches what the module depends on; only the module's own exports count.
    if (!symbol || moduleBase(symbol) != base) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandleW(LPCWSTR name)
{
    if (!name)
        return toModule(programBase());
    const uintptr_t base = findLoaded(platform::toOsText(name));
    if (!base)
        SetLastError(ERROR_MOD_NOT_FOUND);
    return toModule(base);
}

HMODULE GetModuleHandleA(LPCSTR name)
{
    if (!name)
        return toModule(programBase());
    std::u16string wide;
    for (const char* p = name; *p; ++p)
        wide.push_back(static_cast<unsigned char>(*p));
    return GetModuleHandleW(wide.c_str());
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR nameOrAddress, HMODULE* module)
{
    if (!module) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *module = nullptr;
    uintptr_t base = 0;
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)
        base = moduleBase(nameOrAddress);
    else
        base = reinterpret_cast<uintptr_t>(GetModuleHandleW(nameOrAddress));
    if (!base) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    if (!(flags & (GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT | GET_MODULE_HANDLE_EX_FLAG_PIN)) &&
        !addReference(base)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    *module = toModule(base);
    return TRUE;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR out, DWORD size)
{
    const uintptr_t base = module ? reinterpret_cast<uintptr_t>(module) : programBase();
    const std::string path = modulePath(base);
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!out || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::u16string wide = platform::fromOsText(path);
    if (wide.size() >= size) {
        std::memcpy(out, wide.c_str(), (size - 1) * sizeof(char16_t));
        out[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(wide.size());
}
