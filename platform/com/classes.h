#pragma once

// The class registry of the process: servers register a class object (an IClassFactory) for a
// class identifier, clients create instances by identifier or by program identifier. Every
// server lives in this process; a "local server" is one registered for that context here, and
// no object is ever made on another machine. The platform's own classes (the filter graph, the
// allocators, clocks and enumerators of platform/dshow) need no registration: they are found
// after the classes registered here.
//
// A thread must have joined an apartment (platform/com/apartment.h) before it registers or
// creates anything: otherwise the answer is CO_E_NOTINITIALIZED, as the programs expect.

#include "platform/com/unknown.h"

enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    // Accepted and without effect: every object here runs as its creator.
    CLSCTX_DISABLE_AAA = 0x8000,
};
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

enum REGCLS : DWORD {
    REGCLS_SINGLEUSE = 0,     // serves one creation, then hides
    REGCLS_MULTIPLEUSE = 1,
    REGCLS_MULTI_SEPARATE = 2, // the same as REGCLS_MULTIPLEUSE here
};

constexpr HRESULT CO_S_NOTALLINTERFACES = 0x00080012;
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT CO_E_OBJNOTREG = static_cast<HRESULT>(0x800401FBu);
// A named server that is not this computer: nothing answers there.
constexpr HRESULT RPC_E_SERVER_UNAVAILABLE = static_cast<HRESULT>(0x800706BAu);

struct IClassFactory : IUnknown {
    // A new object asked for `iid`, handed out with one reference; `outer` non-null asks for
    // aggregation, which a class may refuse (CLASS_E_NOAGGREGATION).
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

extern PLATFORM_API const IID IID_IClassFactory;

namespace platform {
template <>
struct InterfaceId<IClassFactory> {
    static const IID& value() { return IID_IClassFactory; }
};
} // namespace platform

struct COSERVERINFO {
    DWORD dwReserved1;
    LPWSTR pwszName; // null or this computer's name: this machine
    void* pAuthInfo;
    DWORD dwReserved2;
};

struct MULTI_QI {
    const IID* pIID;
    IUnknown* pItf; // set with one reference when hr is S_OK
    HRESULT hr;
};

extern "C" {
// Registers `factory` (one reference taken) for the contexts in `context`; `cookie` receives
// the number that revokes it. A later registration of the same class is found first.
PLATFORM_API HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags,
                                           LPDWORD cookie);
// Drops the registration and its reference; CO_E_OBJNOTREG for an unknown cookie.
PLATFORM_API HRESULT CoRevokeClassObject(DWORD cookie);
// The class object registered for one of the contexts asked, asked for `iid`;
// REGDB_E_CLASSNOTREG when none is.
PLATFORM_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, COSERVERINFO* server, REFIID iid,
                                      void** object);
PLATFORM_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);
// Creates one object and asks it for every interface of `results`: S_OK when all answered,
// CO_S_NOTALLINTERFACES when some did, E_NOINTERFACE when none did.
PLATFORM_API HRESULT CoCreateInstanceEx(REFCLSID clsid, IUnknown* outer, DWORD context, COSERVERINFO* server,
                                        DWORD count, MULTI_QI* results);
// The class a program identifier names; CO_E_CLASSSTRING for one nobody registered.
PLATFORM_API HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
}

namespace platform {

// What an installer writes under the classes key: the program identifier of a class. A server
// of this process registers its names here; they stay until unregistered. False for an empty
// or overlong name.
PLATFORM_API bool registerProgId(LPCOLESTR progId, REFCLSID clsid);
PLATFORM_API void unregisterProgId(LPCOLESTR progId);

} // namespace platform
