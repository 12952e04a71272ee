#pragma once

#include "fenrow/dv/dvObj.h"
#include "platform/dshow/filters.h"

#include <cstdint>
#include <vector>

namespace vvideo {

// The pins of a DV library filter, handed out in the order they were put in (up to 16).
class dvEnumPins : public dvObj<IEnumPins> {
public:
    static constexpr size_t capacity = 16;

    dvEnumPins() = default;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    // Up to n pins from the position, one reference each; both pointers are required.
    HRESULT Next(ULONG n, IPin** pins, ULONG* fetched) override;
    HRESULT Skip(ULONG n) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumPins** copy) override;

    // Takes the object's IPin (that reference is the one held); false for null, for an object
    // without IPin, or when 16 are held.
    bool setPin(IUnknown* pin);

protected:
    ~dvEnumPins() override;

private:
    std::vector<IPin*> _pins;
    uint64_t _position = 0;
};

} // namespace vvideo
