#pragma once

#include "framework/core/alist.h"
#include "framework/core/export.h"
#include "framework/core/str.h"
#include "framework/core/var.h"
#include "framework/core/vars.h"
#include "framework/win/com_.h"
#include "framework/win/com_clsid.h"
#include "platform/com/oleauto.h"

#include <cstdarg>

namespace vwin {

// One member of an automation object: its name (the string), its id, how it is invoked
// (1 method, 2 property read, 4 property write, 8 property write by reference) and how many
// parameters it declares.
class V_EXPORT iDispatchFunc : public vcore::str {
public:
    iDispatchFunc(const char16_t* name, DISPID id, int type, int params)
        : vcore::str(name), id(id), type(type), params(params)
    {
    }

    DISPID id;
    int type;
    int params;
};

class V_EXPORT iDispatchFuncs : public vcore::alist<iDispatchFunc> {
public:
    iDispatchFuncs() : vcore::alist<iDispatchFunc>(256, true) {}
};

// Drives an automation object by the names of its members: made from a program identifier or a
// braced class id, it reads the object's type information into a list of members and calls
// methods and reads and writes properties with variants.
//
// A copy holds a reference of its own and a list of its own.
class V_EXPORT iDispatch : public com_<IDispatch> {
public:
    // With an id, the object is made as a local server (in-process when COM had to be joined
    // first) and its members read.
    explicit iDispatch(const char16_t* id = nullptr);
    iDispatch(const iDispatch& other);
    iDispatch& operator=(const iDispatch& other);
    ~iDispatch() override;

    // Releases the object (a fault of its release is ignored) and forgets its members.
    void close() override;
    // Makes the object named by `id` as a local server (`local`) or in any context, asking for
    // the interface named by `interface` (the automation interface without one), and reads its
    // members. False when no object was made.
    virtual bool create(const char16_t* id, bool local, const char16_t* interface);
    // The same as an in-process server only; the flag is not consulted.
    virtual bool createInproc(const char16_t* id, bool local, const char16_t* interface);
    // Asks the object for the automation interface in place of the current one; false for
    // null or a refusal.
    bool ref(IUnknown* object);
    bool operator=(IDispatch* object) { return ref(object); }

    // The member list anew from the object's type information; false without an object.
    bool readTypeInfo();
    uint32_t funcCount() const { return _funcs.count(); }
    // The name of member i; null beyond the count.
    const char16_t* func(uint32_t i) const;
    // The first member of that name, case ignored for A to Z; null when there is none.
    iDispatchFunc* find(const char16_t* name) const;
    // Its id; 0 when there is none.
    int idOf(const char16_t* name) const;

    // Property reads: empty on failure, without an object or without a member.
    vcore::var get(iDispatchFunc* f);
    vcore::var get(iDispatchFunc* f, const vcore::var& index);
    vcore::var get(const char16_t* name) { return get(find(name)); }
    vcore::var get(const char16_t* name, const vcore::var& index) { return get(find(name), index); }
    // Property write; true on success.
    bool put(iDispatchFunc* f, vcore::var& value);
    bool put(const char16_t* name, vcore::var& value) { return put(find(name), value); }

    // Calls the member as a method with its declared number of arguments: list entry k is
    // argument k, missing ones empty; each argument comes back into its list entry afterwards.
    // The result goes to `result` when given. True only for a plain success.
    bool method(iDispatchFunc* f, vcore::var* result, vcore::vars* args);
    bool method(const char16_t* name, vcore::var* result, vcore::vars* args)
    {
        return method(find(name), result, args);
    }
    // The arguments as pointers to variants, ended by a null pointer; they are copied and the
    // copies are passed.
    bool method(iDispatchFunc* f, vcore::var* result, ...);
    bool method(const char16_t* name, vcore::var* result, ...);

    const vcore::str& name() const { return _name; }
    const GUID& classId() const { return _classId; }
    const com_clsid& interfaceId() const { return _interfaceId; }

private:
    // Makes the object with the two contexts of the fallback; true when it exists.
    bool make(DWORD first, DWORD second);
    bool methodArgs(iDispatchFunc* f, vcore::var* result, va_list args);
    void copyMembers(const iDispatch& other);

    GUID _classId = GUID_NULL;
    vcore::str _name;
    com_clsid _interfaceId;
    iDispatchFuncs _funcs;
};

} // namespace vwin
