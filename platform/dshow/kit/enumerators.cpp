// The enumerator of media types.

#include "platform/dshow/kit/enumerators.h"

namespace platform::dshowkit {

IEnumMediaTypes* TypeList::make(std::vector<MediaType> types)
{
    try {
        // Clones share this constant list, so each enumerator has only its position to itself.
        auto shared = std::make_shared<const std::vector<MediaType>>(std::move(types));
        return new TypeList(std::move(shared), 0);
    } catch (...) {
        return nullptr;
    }
}

HRESULT TypeList::Next(ULONG count, AM_MEDIA_TYPE** out, ULONG* fetched)
{
    if (fetched)
        *fetched = 0;
    // Without `fetched` the result alone must tell how many came, which works only for a count of
    // one.
    if (!out || (!fetched && count != 1))
        return E_POINTER;
    ULONG n = 0;
    while (n < count && position_ < types_->size()) {
        out[n] = (*types_)[position_].newCopy();
        // A failed copy ends the batch with S_FALSE; the position stays on that type, and earlier
        // copies remain the caller's.
        if (!out[n])
            break;
        ++position_;
        ++n;
    }
    if (fetched)
        *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

HRESULT TypeList::Skip(ULONG count)
{
    // With 3 types at position 2, Skip(5) finds 1 left, stops at 3 and returns S_FALSE.
    const size_t left = types_->size() - position_;
    position_ = count > left ? types_->size() : position_ + count;
    return count > left ? S_FALSE : S_OK;
}

HRESULT TypeList::Reset()
{
    position_ = 0;
    return S_OK;
}

HRESULT TypeList::Clone(IEnumMediaTypes** copy)
{
    if (!copy)
        return E_POINTER;
    *copy = new (std::nothrow) TypeList(types_, position_);
    return *copy ? S_OK : E_OUTOFMEMORY;
}

} // namespace platform::dshowkit
