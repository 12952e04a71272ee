#pragma once

// Enumerators over fixed lists of interface pointers (monikers, pins, filters): IEnumMoniker,
// IEnumPins or IEnumFilters (Enum) over items of interface Item. Each works on the list it was
// made with, so it never goes out of sync; clones share the list.

#include "platform/internal/comObject.h"

#include <memory>
#include <vector>

namespace platform::internal {

template <typename Enum, typename Item>
class RefList final : public ComObject<Enum> {
public:
    // Takes over one reference to each item; the enumerator starts with one reference for the
    // caller. Null when memory runs out (the references are then released).
    static Enum* make(std::vector<Item*> items)
    {
        std::shared_ptr<const Items> shared;
        try {
            shared = std::make_shared<const Items>(std::move(items));
        } catch (...) {
            for (Item* item : items)
                item->Release();
            return nullptr;
        }
        return new (std::nothrow) RefList(std::move(shared), 0);
    }

    // `fetched` may be null only when `count` is 1.
    HRESULT Next(ULONG count, Item** out, ULONG* fetched) override
    {
        if (fetched)
            *fetched = 0;
        if (!out || (!fetched && count != 1))
            return E_POINTER;
        ULONG n = 0;
        const std::vector<Item*>& list = items_->list;
        while (n < count && position_ < list.size()) {
            out[n] = list[position_++];
            out[n]->AddRef();
            ++n;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        const size_t size = items_->list.size();
        const size_t left = size - position_;
        position_ = count > left ? size : position_ + count;
        return count > left ? S_FALSE : S_OK;
    }
    HRESULT Reset() override
    {
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(Enum** copy) override
    {
        if (!copy)
            return E_POINTER;
        *copy = new (std::nothrow) RefList(items_, position_);
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    // The items the list and its clones share, released with the last of them.
    struct Items {
        explicit Items(std::vector<Item*> items) : list(std::move(items)) {}
        ~Items()
        {
            for (Item* item : list)
                item->Release();
        }
        std::vector<Item*> list;
    };

    RefList(std::shared_ptr<const Items> items, size_t position) : items_(std::move(items)), position_(position) {}

    std::shared_ptr<const Items> items_;
    size_t position_;
};

} // namespace platform::internal
