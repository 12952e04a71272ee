#pragma once

// Enumerators over fixed lists: of interface pointers (pins, filters) and of media types. Each
// enumerator works on a snapshot taken when it was made, so it never goes out of sync.

#include "platform/dshow/graph.h"
#include "platform/dshow/kit/comPtr.h"
#include "platform/dshow/kit/mediaType.h"

#include <atomic>
#include <memory>
#include <new>
#include <vector>

namespace platform::dshowkit {

// IEnumPins or IEnumFilters (Enum) over items of interface Item.
template <typename Enum, typename Item>
class RefList final : public Enum {
public:
    // Null when memory runs out.
    static Enum* make(std::vector<ComPtr<Item>> items)
    {
        try {
            auto shared = std::make_shared<const std::vector<ComPtr<Item>>>(std::move(items));
            return new RefList(std::move(shared), 0);
        } catch (...) {
            return nullptr;
        }
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == platform::InterfaceId<Enum>::value()) {
            *object = static_cast<Enum*>(this);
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

    // `fetched` may be null only when `count` is 1.
    HRESULT Next(ULONG count, Item** out, ULONG* fetched) override
    {
        if (fetched)
            *fetched = 0;
        if (!out || (!fetched && count != 1))
            return E_POINTER;
        ULONG n = 0;
        while (n < count && position_ < items_->size()) {
            out[n] = (*items_)[position_++].get();
            out[n]->AddRef();
            ++n;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        const size_t left = items_->size() - position_;
        position_ = count > left ? items_->size() : position_ + count;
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
    RefList(std::shared_ptr<const std::vector<ComPtr<Item>>> items, size_t position)
        : items_(std::move(items)), position_(position)
    {
    }
    ~RefList() = default;

    std::atomic<ULONG> refs_{1};
    std::shared_ptr<const std::vector<ComPtr<Item>>> items_;
    size_t position_;
};

using PinList = RefList<IEnumPins, IPin>;
using FilterList = RefList<IEnumFilters, IBaseFilter>;

// IEnumMediaTypes over copies of media types.
class TypeList final : public IEnumMediaTypes {
public:
    // Null when memory runs out.
    static IEnumMediaTypes* make(std::vector<MediaType> types);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;

    // Each type a fresh record with its own block; `fetched` may be null only when `count` is 1.
    HRESULT Next(ULONG count, AM_MEDIA_TYPE** out, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumMediaTypes** copy) override;

private:
    TypeList(std::shared_ptr<const std::vector<MediaType>> types, size_t position)
        : types_(std::move(types)), position_(position)
    {
    }
    ~TypeList() = default;

    std::atomic<ULONG> refs_{1};
    std::shared_ptr<const std::vector<MediaType>> types_;
    size_t position_;
};

} // namespace platform::dshowkit
