// Item monikers and bind contexts: the names under which the running object table publishes.

#include "platform/com/moniker.h"

#include "platform/com/internal/runningObjects.h"
#include "platform/internal/comObject.h"

#include <new>
#include <string>

namespace {

// Nothing here keeps state across a binding.
class BindCtx final : public platform::internal::ComObject<IBindCtx> {};

// Holds only a display name, never the object, so a moniker may be made before anything is
// published under it, and each bind looks the name up afresh.
class ItemMoniker final : public platform::internal::ComObject<IMoniker> {
public:
    explicit ItemMoniker(std::u16string displayName) : displayName_(std::move(displayName)) {}

    HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        IUnknown* running = platform::internal::findRunningObject(displayName_);
        if (!running)
            return MK_E_NOOBJECT;
        // The lookup's own reference is dropped once the query is done. On success the caller
        // keeps the reference QueryInterface took; a refused interface passes its error on
        // unchanged.
        const HRESULT hr = running->QueryInterface(iid, object);
        running->Release();
        return hr;
    }
    HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        return MK_E_NOSTORAGE;
    }
    HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override
    {
        if (!name)
            return E_POINTER;
        *name = platform::internal::taskText(displayName_);
        return *name ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::u16string displayName_;
};

} // namespace

HRESULT CreateBindCtx(DWORD, IBindCtx** context)
{
    if (!context)
        return E_POINTER;
    *context = new (std::nothrow) BindCtx;
    return *context ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateItemMoniker(LPCOLESTR delimiter, LPCOLESTR item, IMoniker** moniker)
{
    if (!moniker)
        return E_POINTER;
    *moniker = nullptr;
    if (!item)
        return E_INVALIDARG;
    // A null delimiter counts as an empty text. Delimiter "!" with item "graph" gives "!graph",
    // the same name as a null delimiter with item "!graph", so both bind to the same object.
    std::u16string name = delimiter ? delimiter : u"";
    name += item;
    *moniker = new (std::nothrow) ItemMoniker(std::move(name));
    return *moniker ? S_OK : E_OUTOFMEMORY;
}
