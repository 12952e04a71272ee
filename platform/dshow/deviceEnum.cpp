// The system device enumerator, its device monikers and their property bags.

#include "platform/dshow/internal/classes.h"

#include "platform/com/oleauto.h"
#include "platform/dshow/devices.h"
#include "platform/dshow/internal/deviceProviders.h"
#include "platform/internal/comObject.h"
#include "platform/internal/refList.h"

#include <new>

namespace platform::dshow {

namespace {

// Offers a single read-only property, the friendly name. It keeps its own string, so it does not
// depend on the moniker it came from.
class PropertyBag final : public platform::internal::ComObject<IPropertyBag> {
public:
    explicit PropertyBag(std::u16string friendlyName) : friendlyName_(std::move(friendlyName)) {}

    HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override
    {
        if (!name || !value)
            return E_POINTER;
        // The name is lowered before comparing, so "FriendlyName" matches too.
        if (platform::internal::lowerAscii(name) != u"friendlyname")
            return E_INVALIDARG;
        // The caller's `vt` says which type it wants: VT_EMPTY leaves the choice open, and nothing
        // but text is on offer, without conversion.
        if (value->vt != VT_EMPTY && value->vt != VT_BSTR)
            return DISP_E_TYPEMISMATCH;
        const BSTR text = SysAllocStringLen(friendlyName_.c_str(), static_cast<UINT>(friendlyName_.size()));
        // `value` is written only after this check, so a failed allocation leaves it as it was.
        if (!text)
            return E_OUTOFMEMORY;
        value->vt = VT_BSTR;
        value->bstrVal = text;
        return S_OK;
    }

private:
    std::u16string friendlyName_;
};

// Names one device from its entry. BindToObject creates the device's filter anew on each call,
// while BindToStorage only makes a property bag and so can describe the device without creating
// it.
class DeviceMoniker final : public platform::internal::ComObject<IMoniker> {
public:
    explicit DeviceMoniker(DeviceEntry entry) : entry_(std::move(entry)) {}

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
            // No exception may cross a COM interface, so whatever `create` throws is reported as
            // lack of memory.
            hr = E_OUTOFMEMORY;
        }
        // A success without a filter becomes E_FAIL, since there is nothing to query.
        if (FAILED(hr) || !filter)
            return FAILED(hr) ? hr : E_FAIL;
        hr = filter->QueryInterface(iid, object);
        // Drops the reference from `create`. The caller keeps the one QueryInterface took; if the
        // query failed, none is left over from here.
        filter->Release();
        return hr;
    }

    HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        return platform::internal::createObject<PropertyBag>(iid, object, entry_.friendlyName);
    }

    // The text is handed to the caller, who frees it with CoTaskMemFree.
    HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override
    {
        if (!name)
            return E_POINTER;
        *name = platform::internal::taskText(entry_.displayName);
        return *name ? S_OK : E_OUTOFMEMORY;
    }

private:
    DeviceEntry entry_;
};

class DeviceEnum final : public platform::internal::ComObject<ICreateDevEnum> {
public:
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
        // A category without devices gives S_FALSE and a null enumerator. S_FALSE passes
        // SUCCEEDED, so callers must compare with S_OK or check the pointer before using it.
        if (monikers.empty())
            return S_FALSE;
        *devices = platform::internal::RefList<IEnumMoniker, IMoniker>::make(std::move(monikers));
        return *devices ? S_OK : E_OUTOFMEMORY;
    }
};

} // namespace

HRESULT createDeviceEnum(IUnknown*, REFIID iid, void** object)
{
    return platform::internal::createObject<DeviceEnum>(iid, object);
}

} // namespace platform::dshow
