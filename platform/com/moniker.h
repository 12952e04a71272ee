#pragma once

// Monikers, bind contexts and the running object table: names that bind to objects. Item
// monikers name an object published in the table ("!" and the item text); the device
// enumerator's monikers (platform/dshow/devices.h) name devices and filters.
//
// The table is the process's own: no other process can look into it here, so graph-inspection
// tools see only what runs beside them.

#include "platform/com/unknown.h"

constexpr HRESULT MK_S_MONIKERALREADYREGISTERED = 0x000401E7;
constexpr HRESULT MK_E_UNAVAILABLE = static_cast<HRESULT>(0x800401E3u);
constexpr HRESULT MK_E_NOOBJECT = static_cast<HRESULT>(0x800401E5u);
constexpr HRESULT MK_E_NOSTORAGE = static_cast<HRESULT>(0x800401EDu);

// Accepted and without effect: the table always holds a reference to what it publishes.
constexpr DWORD ROTFLAGS_REGISTRATIONKEEPSALIVE = 0x1;
constexpr DWORD ROTFLAGS_ALLOWANYCLIENT = 0x2;

// The state of one binding operation. Nothing here keeps state across a binding, so a bind
// context carries nothing but its identity.
struct IBindCtx : IUnknown {
protected:
    ~IBindCtx() = default;
};
PLATFORM_INTERFACE_ID(IBindCtx)

struct IMoniker : IUnknown {
    // The named object asked for `iid`, with one reference for the caller. `context` and
    // `toLeft` may be null.
    virtual HRESULT BindToObject(IBindCtx* context, IMoniker* toLeft, REFIID iid, void** object) = 0;
    // The storage behind the named object (a device's property bag) asked for `iid`.
    virtual HRESULT BindToStorage(IBindCtx* context, IMoniker* toLeft, REFIID iid, void** object) = 0;
    // The display name, allocated with CoTaskMemAlloc; the caller frees it with CoTaskMemFree.
    virtual HRESULT GetDisplayName(IBindCtx* context, IMoniker* toLeft, LPOLESTR* name) = 0;

protected:
    ~IMoniker() = default;
};
PLATFORM_INTERFACE_ID(IMoniker)

struct IEnumMoniker : IUnknown {
    // Up to `count` monikers from the position, each with one reference for the caller; S_OK
    // when `count` came, else S_FALSE. `fetched` may be null only when `count` is 1.
    virtual HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMoniker** copy) = 0;

protected:
    ~IEnumMoniker() = default;
};
PLATFORM_INTERFACE_ID(IEnumMoniker)

struct IRunningObjectTable : IUnknown {
    // Publishes `object` under `name`, holding one reference to each until revoked; `cookie`
    // receives the number that revokes it. A name already published is published once more and
    // answers MK_S_MONIKERALREADYREGISTERED.
    virtual HRESULT Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) = 0;
    // E_INVALIDARG for a cookie the table does not know.
    virtual HRESULT Revoke(DWORD cookie) = 0;
    // S_OK when an object is published under a name of the same display name, else S_FALSE.
    virtual HRESULT IsRunning(IMoniker* name) = 0;
    // The object published first under that display name, with one reference; MK_E_UNAVAILABLE
    // when there is none.
    virtual HRESULT GetObject(IMoniker* name, IUnknown** object) = 0;
    // The names published now, in the order of publication.
    virtual HRESULT EnumRunning(IEnumMoniker** names) = 0;

protected:
    ~IRunningObjectTable() = default;
};
PLATFORM_INTERFACE_ID(IRunningObjectTable)

extern "C" {
PLATFORM_API HRESULT CreateBindCtx(DWORD reserved, IBindCtx** context);
// A moniker whose display name is `delimiter` followed by `item`; it binds to the object the
// running object table publishes under that name.
PLATFORM_API HRESULT CreateItemMoniker(LPCOLESTR delimiter, LPCOLESTR item, IMoniker** moniker);
// The process's table, with one reference.
PLATFORM_API HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** table);
}
