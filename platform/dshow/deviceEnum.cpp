// The system device enumerator, its device monikers and their property bags.

#include "platform/dshow/internal/classes.h"

#include "platform/com/oleauto.h"
#include "platform/dshow/devices.h"
#include "platform/dshow/internal/deviceProviders.h"
#include "platform/internal/comObject.h"
#include "platform/internal/monikerList.h"

#include <new>

namespace platform::dshow {

namespace {

using platform::internal::answerAs;

class PropertyBag final : public IPropertyBag {
public:
    explicit PropertyBag(std::u16string friendlyName) : friendlyName_(std::move(friendlyName)) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IPropertyBag)
            return answerAs<IPropertyBag>(this, object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return refs_.add(); }
    ULONG Release() override
    {
        const ULONG left = refs_.drop();
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override
    {
        if (!name || !value)
            return E_POINTER;
        if (platform::internal::lowerAscii(name) != u"friendlyname")
            return E_INVALIDARG;
        if (value->vt != VT_EMPTY && value->vt != VT_BSTR)
            return DISP_E_TYPEMISMATCH;
        const BSTR text = SysAllocStringLen(friendlyName_.c_str(), static_cast<UINT>(friendlyName_.size()));
        if (!text)
            return E_OUTOFMEMORY;
        value->vt = VT_BSTR;
        value->bstrVal = text;
        return S_OK;
    }

private:
    ~PropertyBag() = default;
    platform::internal::RefCount refs_;
    std::u16string friendlyName_;
};

class DeviceMoniker final : public IMoniker {
public:
    explicit DeviceMoniker(DeviceEntry entry) : entry_(std::move(entry)) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IMoniker)
            return answerAs<IMoniker>(this, object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return refs_.add(); }
    ULONG Release() override
    {
        const ULONG left = refs_.drop();
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        IBaseFilter* filter = nullptr;
        HRESULT hr = E_FAIL;
        try {
            hr = entry_.create(&filter);
        } catch (...) {
            hr = E_OUTOFMEMORY;
        }
        if (FAILED(hr) || !filter)
            return FAILED(hr) ? hr : E_FAIL;
        hr = filter->QueryInterface(iid, object);
        filter->Release();
        return hr;
    }

    HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        auto* bag = new (std::nothrow) PropertyBag(entry_.friendlyName);
        if (!bag)
            return E_OUTOFMEMORY;
        const HRESULT hr = bag->QueryInterface(iid, object);
        bag->Release();
        return hr;
    }

    HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override
    {
        if (!name)
            return E_POINTER;
        *name = platform::internal::taskText(entry_.displayName);
        return *name ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~DeviceMoniker() = default;
    platform::internal::RefCount refs_;
    DeviceEntry entry_;
};

class DeviceEnum final : public ICreateDevEnum {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ICreateDevEnum)
            return answerAs<ICreateDevEnum>(this, object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return refs_.add(); }
    ULONG Release() override
    {
        const ULONG left = refs_.drop();
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** devices, DWORD) override
    {
        if (!devices)
            return E_POINTER;
        *devices = nullptr;
        std::vector<IMoniker*> monikers;
        for (DeviceEntry& entry : listDevices(category)) {
            auto* moniker = new (std::nothrow) DeviceMoniker(std::move(entry));
            if (moniker)
                monikers.push_back(moniker);
        }
        if (monikers.empty())
            return S_FALSE;
        *devices = platform::internal::makeMonikerList(std::move(monikers));
        return *devices ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~DeviceEnum() = default;
    platform::internal::RefCount refs_;
};

} // namespace

HRESULT createDeviceEnum(IUnknown*, REFIID iid, void** object)
{
    auto* devices = new (std::nothrow) DeviceEnum;
    if (!devices)
        return E_OUTOFMEMORY;
    const HRESULT hr = devices->QueryInterface(iid, object);
    devices->Release();
    return hr;
}

} // namespace platform::dshow
