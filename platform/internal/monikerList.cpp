// An enumerator over a fixed list of monikers.

#include "platform/internal/monikerList.h"

#include "platform/internal/comObject.h"

#include <memory>
#include <new>

namespace platform::internal {

namespace {

// The monikers a list and its clones share, released with the last of them.
struct Monikers {
    std::vector<IMoniker*> items;
    // Runs when the last enumerator sharing the list lets go, giving back the references
    // makeMonikerList took over.
    ~Monikers()
    {
        for (IMoniker* m : items)
            m->Release();
    }
};

class MonikerList final : public IEnumMoniker {
public:
    explicit MonikerList(std::shared_ptr<Monikers> monikers) : monikers_(std::move(monikers)) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IEnumMoniker)
            return answerAs<IEnumMoniker>(this, object);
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

    HRESULT Next(ULONG count, IMoniker** out, ULONG* fetched) override
    {
        // Zeroed before the checks, so a refused call also reports nothing fetched.
        if (fetched)
            *fetched = 0;
        // Without `fetched` a caller asking for several could not tell how many entries of `out`
        // were filled, so only a count of 1 may omit it.
        if (!out || (!fetched && count != 1))
            return E_POINTER;
        ULONG n = 0;
        const std::vector<IMoniker*>& items = monikers_->items;
        while (n < count && position_ < items.size()) {
            out[n] = items[position_++];
            // The caller gets its own reference; the list keeps the one it holds.
            out[n]->AddRef();
            ++n;
        }
        if (fetched)
            *fetched = n;
        // With 5 monikers and position 3, Next(4) hands out 2 and answers S_FALSE.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        const size_t size = monikers_->items.size();
        // position_ never passes the size, so this cannot wrap. Comparing `count` with what is
        // left also spares adding a huge count to the position.
        const size_t left = size - position_;
        position_ = count > left ? size : position_ + count;
        return count > left ? S_FALSE : S_OK;
    }
    HRESULT Reset() override
    {
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumMoniker** copy) override
    {
        if (!copy)
            return E_POINTER;
        // The clone shares the monikers but has its own reference count, starting at 1, and its
        // own position, so the two then advance independently.
        auto* clone = new (std::nothrow) MonikerList(monikers_);
        if (!clone) {
            *copy = nullptr;
            return E_OUTOFMEMORY;
        }
        clone->position_ = position_;
        *copy = clone;
        return S_OK;
    }

private:
    // Private, so that the object can only end through Release.
    ~MonikerList() = default;

    RefCount refs_;
    std::shared_ptr<Monikers> monikers_;
    size_t position_ = 0;
};

} // namespace

IEnumMoniker* makeMonikerList(std::vector<IMoniker*> monikers)
{
    auto shared = std::shared_ptr<Monikers>(new (std::nothrow) Monikers);
    if (!shared) {
        for (IMoniker* m : monikers)
            m->Release();
        return nullptr;
    }
    shared->items = std::move(monikers);
    // If this allocation fails, `shared` goes out of scope here and ~Monikers releases the
    // references.
    return new (std::nothrow) MonikerList(std::move(shared));
}

} // namespace platform::internal
