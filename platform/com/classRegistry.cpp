// The process's class registry: class objects by class identifier and context, and the program
// identifiers that name the classes.

#include "platform/com/classes.h"

#include "platform/com/apartment.h"
#include "platform/internal/systemClasses.h"
#include "platform/sys/computerName.h"

#include <mutex>
#include <string>
#include <vector>

namespace {

struct Registration {
    DWORD cookie;
    CLSID clsid;
    IUnknown* factory; // one reference, dropped when revoked
    DWORD context;
    bool singleUse;
    // Set by the first lookup that finds the entry, whatever the caller then does with the
    // factory; it hides the entry only when `singleUse` is set.
    bool used = false;
};

struct ProgId {
    std::u16string name;
    CLSID clsid;
};

// `lock` guards all the other members. It is not recursive, so no method of a factory that could
// call back into the registry may run while it is held.
struct Registry {
    std::mutex lock;
    std::vector<Registration> classes; // newest last
    std::vector<ProgId> names;
    DWORD nextCookie = 1;
};

Registry& registry()
{
    // Never destroyed: class objects may still be revoked while the process ends.
    static Registry* r = new Registry;
    return *r;
}

// A program identifier is a registry key name: at most 39 characters, compared without case.
constexpr size_t kMaxProgId = 39;

char16_t lowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

// Copies one character past the limit at most: an overlong name comes out with 40 characters,
// which registerProgId refuses and no stored name can equal. Null gives an empty name.
std::u16string foldedName(LPCOLESTR text)
{
    std::u16string out;
    for (; text && *text && out.size() <= kMaxProgId; ++text)
        out += lowerAscii(*text);
    return out;
}

// The remote context is left out, so a registration for it alone is refused, and CLSCTX_ALL (0x17)
// counts as 0x7 in a lookup.
constexpr DWORD kServerContexts = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// The factory registered for the class in one of the contexts, with a reference for the
// caller; null when there is none.
IUnknown* findFactory(REFCLSID clsid, DWORD context)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Walks from the newest entry back, so a later registration hides an earlier one of the same
    // class until it is revoked or used up.
    for (auto it = r.classes.rbegin(); it != r.classes.rend(); ++it) {
        // One shared context is enough: an entry for 0x5 answers a request for 0x4, but one for
        // 0x1 does not and the search goes on.
        if (it->clsid != clsid || !(it->context & context & kServerContexts) || (it->singleUse && it->used))
            continue;
        it->used = true;
        // Taken under the lock, so that a revocation on another thread cannot drop the last
        // reference before the caller has its own.
        it->factory->AddRef();
        return it->factory;
    }
    return nullptr;
}

// No object is made on another machine: a server name must be empty or this computer's.
bool isThisMachine(const COSERVERINFO* server)
{
    if (!server || !server->pwszName || !server->pwszName[0])
        return true;
    char16_t name[256] = {};
    DWORD size = 256;
    if (!GetComputerNameW(name, &size))
        return false;
    return foldedName(server->pwszName) == foldedName(name);
}

bool inApartment()
{
    return platform::currentApartment() != 0;
}

} // namespace

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags, LPDWORD cookie)
{
    if (!factory || !cookie)
        return E_INVALIDARG;
    *cookie = 0;
    if (!inApartment())
        return CO_E_NOTINITIALIZED;
    if (!(context & kServerContexts))
        return E_INVALIDARG;
    factory->AddRef();
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // REGCLS_SINGLEUSE is 0 and cannot be tested as a bit, so the whole value is compared.
    Registration reg{r.nextCookie++, clsid, factory, context, flags == REGCLS_SINGLEUSE};
    r.classes.push_back(reg);
    *cookie = reg.cookie;
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie)
{
    // Stays null when no entry has the cookie, which also covers a second revocation of the same
    // one.
    IUnknown* factory = nullptr;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        for (auto it = r.classes.begin(); it != r.classes.end(); ++it)
            if (it->cookie == cookie) {
                factory = it->factory;
                r.classes.erase(it);
                break;
            }
    }
    if (!factory)
        return CO_E_OBJNOTREG;
    // Outside the lock: the factory may go with this release and do anything on its way.
    factory->Release();
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, COSERVERINFO* server, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!inApartment())
        return CO_E_NOTINITIALIZED;
    if (!isThisMachine(server))
        return RPC_E_SERVER_UNAVAILABLE;
    IUnknown* factory = findFactory(clsid, context);
    // The platform's own classes come second, so a program can put its own factory in front of one
    // of them.
    if (!factory)
        return platform::internal::getSystemClassObject(clsid, context, iid, object);
    // The lock is free again here, so the factory may use the registry from its QueryInterface;
    // the reference from findFactory keeps it alive meanwhile.
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    // The apartment check and the search both happen in this call, and the null server means this
    // machine.
    const HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    const HRESULT made = factory->CreateInstance(outer, iid, object);
    factory->Release();
    // A factory that fails may still have written to the result; the caller sees null in every
    // failure.
    if (FAILED(made))
        *object = nullptr;
    return made;
}

HRESULT CoCreateInstanceEx(REFCLSID clsid, IUnknown* outer, DWORD context, COSERVERINFO* server, DWORD count,
                           MULTI_QI* results)
{
    if (!results || count == 0)
        return E_INVALIDARG;
    // Each entry gets a null pointer and E_NOINTERFACE before anything is created, so after a
    // later failure the caller finds no stale pointer in the results. A missing identifier ends
    // the call before an object is made.
    for (DWORD i = 0; i < count; ++i) {
        if (!results[i].pIID)
            return E_INVALIDARG;
        results[i].pItf = nullptr;
        results[i].hr = E_NOINTERFACE;
    }
    if (!isThisMachine(server))
        return RPC_E_SERVER_UNAVAILABLE;
    IUnknown* object = nullptr;
    // The object is created once, as IUnknown, and then asked for each interface in turn, so all
    // results belong to the same object.
    const HRESULT hr = CoCreateInstance(clsid, outer, context, IID_IUnknown, reinterpret_cast<void**>(&object));
    if (FAILED(hr))
        return hr;
    DWORD answered = 0;
    for (DWORD i = 0; i < count; ++i) {
        results[i].hr = object->QueryInterface(*results[i].pIID, reinterpret_cast<void**>(&results[i].pItf));
        if (SUCCEEDED(results[i].hr))
            ++answered;
        else
            results[i].pItf = nullptr;
    }
    // Drops the creation reference; from here on only the interfaces handed out in `results` hold
    // the object.
    object->Release();
    if (answered == count)
        return S_OK;
    // With two of three interfaces answered this is CO_S_NOTALLINTERFACES, a success code, so
    // SUCCEEDED alone does not tell that every pointer is set.
    return answered ? CO_S_NOTALLINTERFACES : E_NOINTERFACE;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid)
{
    if (!progId || !clsid)
        return E_INVALIDARG;
    *clsid = GUID_NULL;
    // The names belong to the COM runtime, which a thread reaches only from an apartment.
    if (!inApartment())
        return CO_E_NOTINITIALIZED;
    // Folded the same way as at registration, so "My.Class" finds "my.class"; only A to Z are
    // folded.
    const std::u16string name = foldedName(progId);
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (const ProgId& entry : r.names)
        if (entry.name == name) {
            *clsid = entry.clsid;
            return S_OK;
        }
    return CO_E_CLASSSTRING;
}

namespace platform {

bool registerProgId(LPCOLESTR progId, REFCLSID clsid)
{
    const std::u16string name = foldedName(progId);
    if (name.empty() || name.size() > kMaxProgId)
        return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // A name already known is pointed at the new class instead of being added twice, so the first
    // match in a lookup is the only one.
    for (ProgId& entry : r.names)
        if (entry.name == name) {
            entry.clsid = clsid;
            return true;
        }
    r.names.push_back(ProgId{name, clsid});
    return true;
}

// Needs no apartment, like registerProgId, and a name that is not registered is ignored.
void unregisterProgId(LPCOLESTR progId)
{
    const std::u16string name = foldedName(progId);
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto it = r.names.begin(); it != r.names.end(); ++it)
        if (it->name == name) {
            r.names.erase(it);
            return;
        }
}

} // namespace platform
