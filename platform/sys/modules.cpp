#include "platform/sys/modules.h"

#include "platform/internal/builtinModules.h"

#include <cstring>
#include <string>

namespace platform {

namespace {

using internal::BuiltinModule;

const BuiltinModule* const* modules(size_t& count)
{
    static const BuiltinModule* const list[] = {&internal::msimg32Module()};
    count = sizeof(list) / sizeof(list[0]);
    return list;
}

char16_t lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool sameName(const char16_t* given, const char* name)
{
    std::u16string g;
    for (const char16_t* p = given; *p; ++p) {
        if (*p == u'/' || *p == u'\\' || *p == u':')
            return false;
        g += lower(*p);
    }
    std::u16string n(name, name + std::strlen(name));
    if (g == n)
        return true;
    // The loader adds ".dll" to a name without an ending.
    return g + u".dll" == n;
}

} // namespace

HMODULE builtinModule(const char16_t* name)
{
    if (!name)
        return nullptr;
    size_t count = 0;
    const BuiltinModule* const* list = modules(count);
    for (size_t i = 0; i < count; ++i)
        if (sameName(name, list[i]->name))
            return reinterpret_cast<HMODULE>(const_cast<BuiltinModule*>(list[i]));
    return nullptr;
}

bool isBuiltinModule(HMODULE module)
{
    size_t count = 0;
    const BuiltinModule* const* list = modules(count);
    for (size_t i = 0; i < count; ++i)
        if (reinterpret_cast<const BuiltinModule*>(module) == list[i])
            return true;
    return false;
}

void* builtinProcedure(HMODULE module, const char* name)
{
    if (!name || !isBuiltinModule(module))
        return nullptr;
    const auto* m = reinterpret_cast<const BuiltinModule*>(module);
    for (size_t i = 0; i < m->count; ++i)
        if (std::strcmp(m->functions[i].name, name) == 0)
            return m->functions[i].address;
    return nullptr;
}

} // namespace platform
