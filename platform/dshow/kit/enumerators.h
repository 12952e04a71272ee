#pragma once

// Enumerators over fixed lists: of pins, of filters and of media types. Each enumerator works on
// a snapshot taken when it was made, so it never goes out of sync.

#include "platform/dshow/graph.h"
#include "platform/dshow/kit/comPtr.h"
#include "platform/dshow/kit/mediaType.h"
#include "platform/internal/comObject.h"
#include "platform/internal/refList.h"

#include <memory>
#include <new>
#include <vector>

namespace platform::dshowkit {

// Each takes over one reference to every item (platform/internal/refList.h).
using PinList = platform::internal::RefList<IEnumPins, IPin>;
using FilterList = platform::internal::RefList<IEnumFilters, IBaseFilter>;

// IEnumMediaTypes over copies of media types.
class TypeList final : public platform::internal::ComObject<IEnumMediaTypes> {
public:
    // Null when memory runs out.
    static IEnumMediaTypes* make(std::vector<MediaType> types);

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
    std::shared_ptr<const std::vector<MediaType>> types_;
    size_t position_;
};

} // namespace platform::dshowkit
