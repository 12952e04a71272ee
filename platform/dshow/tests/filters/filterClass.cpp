// Classes of test filters in the COM class registry.

#include "platform/dshow/tests/filters/filterClass.h"

#include "platform/internal/comObject.h"

namespace vtest {

namespace {

// Constructing a FilterClass registers a ClassObject under the CLSID, and destroying it revokes
// that registration. In between, each CreateInstance call runs the stored factory and asks the new
// filter for the wanted interface.
class ClassObject final : public platform::internal::ComObject<IClassFactory> {
public:
    explicit ClassObject(FilterClass::Factory make) : make_(std::move(make)) {}

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        IBaseFilter* filter = make_();
        if (!filter)
            return E_OUTOFMEMORY;
        const HRESULT hr = filter->QueryInterface(iid, object);
        // Gives up the factory's reference: the caller keeps the one from QueryInterface, and
        // after a failed query nothing here holds the filter.
        filter->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    FilterClass::Factory make_;
};

} // namespace

FilterClass::FilterClass(const CLSID& clsid, Factory factory)
{
    auto* f = new ClassObject(std::move(factory));
    if (FAILED(CoRegisterClassObject(clsid, f, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_)))
        cookie_ = 0;
    // The registration holds its own reference, so the creator's goes either way.
    f->Release();
}

FilterClass::~FilterClass()
{
    if (cookie_)
        CoRevokeClassObject(cookie_);
}

} // namespace vtest
