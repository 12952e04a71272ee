// The running object table of the process: objects published under monikers, for tools that
// look for them by name (graph inspection finds the filter graphs this way).

#include "platform/com/moniker.h"

#include "platform/com/apartment.h"
#include "platform/com/internal/runningObjects.h"
#include "platform/com/oleauto.h"
#include "platform/internal/comObject.h"
#include "platform/internal/refList.h"

#include <mutex>
#include <string>
#include <vector>

using platform::internal::answerAs;

namespace {

struct Entry {
    DWORD cookie;
    IUnknown* object; // one reference, dropped when revoked
    IMoniker* name;   // one reference, dropped when revoked
    std::u16string displayName;
};

// The display name is what identifies a moniker here; an empty text when it has none.
std::u16string displayNameOf(IMoniker* name)
{
    LPOLESTR text = nullptr;
    if (FAILED(name->GetDisplayName(nullptr, nullptr, &text)) || !text)
        return {};
    std::u16string out(text);
    CoTaskMemFree(text);
    return out;
}

// The one table of the process. It lives as long as the process: publications outlive every
// holder of the interface.
class RunningObjectTable final : public IRunningObjectTable {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IRunningObjectTable)
            return answerAs<IRunningObjectTable>(this, object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return refs_.add(); }
    // The process holds the first reference for good.
    ULONG Release() override { return refs_.drop(); }

    HRESULT Register(DWORD, IUnknown* object, IMoniker* name, DWORD* cookie) override
    {
        if (!cookie)
            return E_POINTER;
        *cookie = 0;
        if (!object || !name)
            return E_INVALIDARG;
        std::u16string display = displayNameOf(name);
        object->AddRef();
        name->AddRef();
        std::lock_guard<std::mutex> guard(lock_);
        bool known = false;
        for (const Entry& e : entries_)
            known = known || e.displayName == display;
        Entry entry{nextCookie_++, object, name, std::move(display)};
        entries_.push_back(std::move(entry));
        *cookie = entries_.back().cookie;
        return known ? MK_S_MONIKERALREADYREGISTERED : S_OK;
    }

    HRESULT Revoke(DWORD cookie) override
    {
        Entry gone{0, nullptr, nullptr, {}};
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (auto it = entries_.begin(); it != entries_.end(); ++it)
                if (it->cookie == cookie) {
                    gone = std::move(*it);
                    entries_.erase(it);
                    break;
                }
        }
        if (!gone.object)
            return E_INVALIDARG;
        // Outside the lock: the object may go with this release and revoke others on its way.
        gone.object->Release();
        gone.name->Release();
        return S_OK;
    }

    HRESULT IsRunning(IMoniker* name) override
    {
        if (!name)
            return E_INVALIDARG;
        IUnknown* object = find(displayNameOf(name));
        if (!object)
            return S_FALSE;
        object->Release();
        return S_OK;
    }

    HRESULT GetObject(IMoniker* name, IUnknown** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!name)
            return E_INVALIDARG;
        *object = find(displayNameOf(name));
        return *object ? S_OK : MK_E_UNAVAILABLE;
    }

    HRESULT EnumRunning(IEnumMoniker** names) override
    {
        if (!names)
            return E_POINTER;
        std::vector<IMoniker*> list;
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (const Entry& e : entries_) {
                e.name->AddRef();
                list.push_back(e.name);
            }
        }
        *names = platform::internal::RefList<IEnumMoniker, IMoniker>::make(std::move(list));
        return *names ? S_OK : E_OUTOFMEMORY;
    }

    // The object published first under `displayName`, with one reference; null when none is.
    IUnknown* find(const std::u16string& displayName)
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const Entry& e : entries_)
            if (e.displayName == displayName) {
                e.object->AddRef();
                return e.object;
            }
        return nullptr;
    }

private:
    platform::internal::RefCount refs_;
    std::mutex lock_;
    std::vector<Entry> entries_;
    DWORD nextCookie_ = 1;
};

RunningObjectTable& table()
{
    // Never destroyed: objects may still be revoked while the process ends.
    static RunningObjectTable* t = new RunningObjectTable;
    return *t;
}

} // namespace

namespace platform::internal {

IUnknown* findRunningObject(const std::u16string& displayName)
{
    return table().find(displayName);
}

} // namespace platform::internal

HRESULT GetRunningObjectTable(DWORD, IRunningObjectTable** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The table belongs to the COM runtime, which a thread reaches only from an apartment.
    if (platform::currentApartment() == 0)
        return CO_E_NOTINITIALIZED;
    table().AddRef();
    *out = &table();
    return S_OK;
}
