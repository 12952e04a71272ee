#pragma once

// One drawing call's view of its context, under the drawing lock: logical coordinates mapped
// straight to surface pixels, and what may be drawn on.

#include "platform/gdi/internal/gdiState.h"
#include "platform/gdi/internal/mapping.h"
#include "platform/gdi/internal/region.h"

#include <optional>

namespace platform::gdi {

struct Drawing {
    DeviceContext* dc = nullptr;
    Mapping map;  // logical to surface coordinates
    Region clip;  // surface coordinates
    RECT limit{}; // the clip's bounds with a margin: shapes are scan-converted only within it

    // The selected pen's width in pixels (at least 1).
    LONG penWidth() const;
};

// Nullopt, with ERROR_INVALID_HANDLE, for a handle that is no device context.
std::optional<Drawing> beginDrawing(HDC dc);

} // namespace platform::gdi
