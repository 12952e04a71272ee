#pragma once

// From logical coordinates to device pixels and back, as a context's state says: a scale and an
// offset per axis (no transform taken here rotates or shears).

#include "platform/gdi/internal/gdiState.h"
#include "platform/types.h"

namespace platform::gdi {

// Device coordinates are kept within 27 bits, as the platform does, so sums never overflow.
constexpr double kMaxCoordinate = 1 << 27;

struct Mapping {
    double sx = 1;
    double sy = 1;
    double tx = 0;
    double ty = 0;

    double x(double lx) const { return lx * sx + tx; }
    double y(double ly) const { return ly * sy + ty; }
    POINT toDevice(LONG lx, LONG ly) const;
    POINT toLogical(LONG dx, LONG dy) const;
    // Both corners mapped, then ordered so that left <= right and top <= bottom.
    RECT toDevice(const RECT& r) const;
    RECT toLogical(const RECT& r) const;
    // A length along each axis, in whole device pixels (at least 0).
    LONG width(double logical) const;
    LONG height(double logical) const;
};

Mapping mappingOf(const DcState& s);

LONG roundCoordinate(double v);

} // namespace platform::gdi
