#pragma once

#include "framework/core/export.h"

#include <cstdint>

namespace vcore {

class buf;

// A module: a library loaded at run time, or the module that holds some code, with its
// functions and resources. "X.dll" is the library "X.so" beside the program (modules.h).
//
// A copy refers to the same module without owning it: only the object that loaded a library
// frees it.
class V_EXPORT lib {
public:
    // open(name, keep).
    lib(const char16_t* name, bool keep);
    // Empty; with `self`, the module holding the code that constructs it (not owned).
    lib(bool self = false);
    // The module holding `module`, any address inside it (not owned).
    lib(void* module);
    lib(const lib& other);
    lib& operator=(const lib& other);
    virtual ~lib();

    // Loads the library; it is freed by close() unless `keep`, which leaves it loaded for the
    // life of the process.
    virtual bool open(const char16_t* name, bool keep);
    // Refers, without owning, to the module holding `address`.
    virtual bool copy(void* address);
    virtual void close();

    // The address of an exported function or variable; null when empty or not found. '@' in a
    // name is looked up as '$' ("_play@20" is the export "_play$20"). A value below 0x40000
    // stands for an ordinal, which modules here do not have.
    void* symbol(const char16_t* name) const;
    bool storeSymbol(const char16_t* name, void** target) const;
    // Writes the resource of type `type` (a name, or a number below 0x10000) and number `id`
    // into `out` from its start; false when there is none.
    bool loadResource(const char16_t* type, int32_t id, buf& out) const;

    // A module already loaded, by name; the program for null.
    static void* module(const char16_t* name);

    void* handle() const { return _module; }

private:
    void* _module = nullptr;
    bool _owns = false;
};

} // namespace vcore
