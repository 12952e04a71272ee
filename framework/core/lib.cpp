/*
 * Holds one module handle and looks up functions and resources in it. open() loads a library,
 * while the other ways in refer to a module already loaded; _owns records the difference, so that
 * close() frees only what open() loaded without keep. open(), copy() and assignment from another
 * object close the old module first, so addresses taken from an owned library must not be used
 * after them.
 */
#include "framework/core/lib.h"

#include "framework/core/buf.h"
#include "framework/core/str.h"
#include "platform/sys/modules.h"
#include "platform/sys/resources.h"

namespace vcore {

namespace {

HMODULE moduleOf(void* m)
{
    return static_cast<HMODULE>(m);
}

void* moduleHolding(const void* address)
{
    HMODULE m = nullptr;
    // UNCHANGED_REFCOUNT means no reference is taken, so no FreeLibrary is due; m stays null when
    // the address lies in no module.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(address), &m);
    return m;
}

// The 8-bit form of a name, which is what modules export.
str eightBit(const char16_t* name)
{
    return str(name);
}

} // namespace

lib::lib(const char16_t* name, bool keep)
{
    open(name, keep);
}

lib::lib(bool self)
{
    // The return address lies in the code that called this constructor, which is how the caller's
    // module is found.
    if (self)
        _module = moduleHolding(__builtin_return_address(0));
}

lib::lib(void* module) : _module(moduleHolding(module)) {}

lib::lib(const lib& other) : _module(other._module) {}

lib& lib::operator=(const lib& other)
{
    // Without this check close() would clear _module before it is copied. close() also leaves
    // _owns false, as a copy needs it.
    if (this != &other) {
        close();
        _module = other._module;
    }
    return *this;
}

lib::~lib()
{
    close();
}

bool lib::open(const char16_t* name, bool keep)
{
    close();
    _module = LoadLibraryW(name);
    _owns = _module && !keep;
    return _module != nullptr;
}

bool lib::copy(void* address)
{
    close();
    _module = moduleHolding(address);
    return _module != nullptr;
}

void lib::close()
{
    if (_module && _owns)
        FreeLibrary(moduleOf(_module));
    _module = nullptr;
    _owns = false;
}

void* lib::symbol(const char16_t* name) const
{
    if (!_module || !name)
        return nullptr;
    // The pointer's value is judged before it is read as text: 5 is taken as ordinal 5, 0x12345
    // gives null.
    const uintptr_t value = reinterpret_cast<uintptr_t>(name);
    if (value < 0x40000) {
        // An ordinal; a value beyond 16 bits is neither an ordinal nor a text we may read.
        if (value > 0xFFFF)
            return nullptr;
        return reinterpret_cast<void*>(GetProcAddress(moduleOf(_module), MAKEINTRESOURCEA(static_cast<WORD>(value))));
    }
    str n = eightBit(name);
    char* bytes = n.getStr();
    for (char* p = bytes; *p; ++p)
        if (*p == '@')
            *p = '$';
    return reinterpret_cast<void*>(GetProcAddress(moduleOf(_module), bytes));
}

bool lib::storeSymbol(const char16_t* name, void** target) const
{
    if (!target)
        return false;
    *target = symbol(name);
    return *target != nullptr;
}

bool lib::loadResource(const char16_t* type, int32_t id, buf& out) const
{
    if (!_module || !type)
        return false;
    str typeName = eightBit(IS_INTRESOURCE(type) ? u"" : type);
    // t may point into typeName, which therefore has to live until FindResourceA returns; a
    // numeric type is passed on as a number and not read as text.
    const LPCSTR t = IS_INTRESOURCE(type) ? reinterpret_cast<LPCSTR>(type) : typeName.getStr();
    HRSRC found = FindResourceA(moduleOf(_module), MAKEINTRESOURCEA(static_cast<WORD>(id)), t);
    if (!found)
        return false;
    const void* data = LockResource(LoadResource(moduleOf(_module), found));
    const DWORD size = SizeofResource(moduleOf(_module), found);
    if (!data)
        return false;
    out.seek(0);
    uint32_t done = 0;
    return out.write(data, size, &done);
}

void* lib::module(const char16_t* name)
{
    if (!name)
        return GetModuleHandleA(nullptr);
    str n = eightBit(name);
    return GetModuleHandleA(n.getStr());
}

} // namespace vcore
