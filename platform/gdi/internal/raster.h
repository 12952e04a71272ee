#pragma once

// Writing pixels: what a context may draw on, and filling areas of it with a colour, a hatch or
// an inversion. Everything here runs under the drawing lock, with areas in surface coordinates.

#include "platform/gdi/internal/gdiState.h"
#include "platform/gdi/internal/region.h"
#include "platform/types.h"

#include <optional>

namespace platform::gdi {

// A COLORREF (0x00BBGGRR) as a pixel (0x00RRGGBB, alpha 0) and back.
constexpr uint32_t pixelOf(COLORREF c)
{
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr COLORREF colorOf(uint32_t pixel)
{
    return ((pixel & 0xFF) << 16) | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF);
}
// The pixel a monochrome bitmap stores for a colour: white for light colours, else black.
constexpr uint32_t monoOf(uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) >= 383 ? 0x00FFFFFF : 0;
}

struct Fill {
    enum class Kind { Solid, Hatch, Invert } kind = Kind::Solid;
    uint32_t color = 0;      // pixel
    int hatch = 0;           // HS_*
    uint32_t background = 0; // pixel between hatch lines
    bool opaque = false;     // whether the background is painted
    POINT origin{0, 0};      // surface position where the hatch pattern starts

    static Fill solid(uint32_t pixel) { return Fill{Kind::Solid, pixel, 0, 0, false, {0, 0}}; }
};

// What a solid or hatched fill puts at a surface position; nullopt for a hatch's gap when the
// background is transparent (the pixel stays as it is).
std::optional<uint32_t> fillPixelAt(const Fill& fill, LONG x, LONG y);

// The fill a brush gives in this context; nullopt for the null brush.
std::optional<Fill> fillOf(const Brush& brush, const DeviceContext& dc);
// The fill of a brush handle (or a system colour index + 1); nullopt with the last error set
// when the handle is no brush, nullopt without error for the null brush.
std::optional<Fill> fillOfHandle(HBRUSH brush, const DeviceContext& dc, bool& valid);

// What the context may draw on, in surface coordinates: the target's bounds, the part of a
// window that shows and the clip region. Empty for a context that draws nowhere.
Region drawable(const DeviceContext& dc);

// Paints the area, clipped to `clip`; takes the surface's lock.
void paint(DeviceContext& dc, const Region& area, const Region& clip, const Fill& fill);

// Grows the context's dirty box (window contexts present it when released).
void markDirty(DeviceContext& dc, const RECT& r);

// A device rectangle or region in surface coordinates.
RECT toSurface(const DeviceContext& dc, const RECT& device);

} // namespace platform::gdi
