#pragma once

#include "fenrow/dv/dvMediaType.h"
#include "fenrow/dv/dvObj.h"
#include "platform/dshow/filters.h"

#include <cstdint>
#include <vector>

namespace vvideo {

// The media types a DV library pin proposes (up to 16). Every caller of a pin shares its one
// enumerator, and with it the position.
class dvEnumMediaTypes : public dvObj<IEnumMediaTypes> {
public:
    static constexpr size_t capacity = 16;

    dvEnumMediaTypes() = default;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    // Up to n types from the position, each a record of its own with its own format block, both
    // from the COM task allocator and freed by the caller. `fetched` may be null.
    HRESULT Next(ULONG n, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    // S_FALSE when the position is then at or past the last type.
    HRESULT Skip(ULONG n) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumMediaTypes** copy) override;

    // False when 16 are held.
    bool setType(const AM_MEDIA_TYPE& type);

protected:
    ~dvEnumMediaTypes() override = default;

private:
    std::vector<dvMediaType> _types;
    uint64_t _position = 0;
};

} // namespace vvideo
