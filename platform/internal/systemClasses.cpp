// The classes the platform itself serves.

#include "platform/internal/systemClasses.h"

#include "platform/com/classes.h"
#include "platform/internal/comObject.h"

#include <mutex>
#include <new>
#include <vector>

namespace platform::dshow {
void addSystemClasses(); // platform/dshow/classes.cpp
} // namespace platform::dshow

namespace platform::internal {

namespace {

struct SystemClass {
    CLSID clsid;
    ClassCreator create;
};

std::vector<SystemClass>& table()
{
    // Never destroyed: objects may still be created while the process ends.
    static auto* t = new std::vector<SystemClass>;
    return *t;
}

// The class object of one system class.
class SystemClassFactory final : public platform::internal::ComObject<IClassFactory> {
public:
    explicit SystemClassFactory(ClassCreator create) : create_(create) {}

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return create_(outer, iid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    ClassCreator create_;
};

} // namespace

void addSystemClass(REFCLSID clsid, ClassCreator create)
{
    for (SystemClass& c : table())
        if (c.clsid == clsid) {
            c.create = create;
            return;
        }
    table().push_back(SystemClass{clsid, create});
}

void ensureSystemClasses()
{
    // Filled once, before anyone reads it; read without a lock afterwards.
    static std::once_flag filled;
    std::call_once(filled, [] { platform::dshow::addSystemClasses(); });
}

ClassCreator findSystemClass(REFCLSID clsid)
{
    ensureSystemClasses();
    for (const SystemClass& c : table())
        if (c.clsid == clsid)
            return c.create;
    return nullptr;
}

HRESULT getSystemClassObject(REFCLSID clsid, DWORD context, REFIID iid, void** object)
{
    *object = nullptr;
    const ClassCreator create = findSystemClass(clsid);
    if (!create || !(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    return createObject<SystemClassFactory>(iid, object, create);
}

} // namespace platform::internal
