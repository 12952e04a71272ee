// Classes of test filters in the COM class registry.

#include "platform/dshow/tests/filters/filterClass.h"

#include <atomic>

namespace vtest {

namespace {

class ClassObject final : public IClassFactory {
public:
    explicit ClassObject(FilterClass::Factory make) : make_(std::move(make)) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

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
        filter->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    ~ClassObject() = default;
    std::atomic<ULONG> refs_{1};
    FilterClass::Factory make_;
};

} // namespace

FilterClass::FilterClass(const CLSID& clsid, Factory factory)
{
    auto* f = new ClassObject(std::move(factory));
    if (FAILED(CoRegisterClassObject(clsid, f, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_)))
        cookie_ = 0;
    f->Release();
}

FilterClass::~FilterClass()
{
    if (cookie_)
        CoRevokeClassObject(cookie_);
}

} // namespace vtest
