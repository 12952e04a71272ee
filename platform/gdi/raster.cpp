// Filling areas of a context's target.

#include "platform/gdi/internal/raster.h"

#include "platform/gdi/colors.h"
#include "platform/gdi/internal/sysColors.h"
#include "platform/gdi/objects.h"
#include "platform/internal/rectList.h"
#include "platform/sys/errors.h"

#include <algorithm>

namespace platform::gdi {

namespace {

// Whether the hatch draws its line at pattern position (x, y), both 0 to 7.
bool hatchAt(int hatch, int x, int y)
{
    switch (hatch) {
    case HS_HORIZONTAL:
        return y == 0;
    case HS_VERTICAL:
        return x == 0;
    case HS_FDIAGONAL:
        return x == y;
    case HS_BDIAGONAL:
        // Runs from (0, 7) to (7, 0), the mirror image of x == y.
        return x + y == 7;
    case HS_CROSS:
        return x == 0 || y == 0;
    case HS_DIAGCROSS:
        return x == y || x + y == 7;
    default:
        return false;
    }
}

} // namespace

// Nullopt means the pixel stays as it is, which happens between the lines of a hatch that is not
// opaque. The coordinates and fill.origin must be in the same system.
std::optional<uint32_t> fillPixelAt(const Fill& fill, LONG x, LONG y)
{
    if (fill.kind != Fill::Kind::Hatch)
        return fill.color;
    // The remainder of a negative number is negative in C++, so 8 is added and the remainder taken
    // again: for a distance of -3, -3 + 8 = 5. The pattern thus runs on unbroken to the left of
    // and above its origin.
    const int px = static_cast<int>(((x - fill.origin.x) % 8 + 8) % 8);
    const int py = static_cast<int>(((y - fill.origin.y) % 8 + 8) % 8);
    if (hatchAt(fill.hatch, px, py))
        return fill.color;
    if (fill.opaque)
        return fill.background;
    return std::nullopt;
}

// Nullopt means nothing is to be painted, as for BS_NULL. The background colour and mode are read
// from the context now, so later changes to it do not reach a Fill already made.
std::optional<Fill> fillOf(const Brush& brush, const DeviceContext& dc)
{
    switch (brush.style) {
    case BS_SOLID:
        return Fill::solid(pixelOf(brush.color));
    case BS_HATCHED: {
        Fill f;
        f.kind = Fill::Kind::Hatch;
        f.color = pixelOf(brush.color);
        f.hatch = brush.hatch;
        f.background = pixelOf(dc.state.bkColor);
        f.opaque = dc.state.bkMode == OPAQUE;
        // Both origins are added because paint hands fillPixelAt surface coordinates, not device
        // ones.
        f.origin = POINT{dc.origin.x + dc.state.brushOrigin.x, dc.origin.y + dc.state.brushOrigin.y};
        return f;
    }
    default:
        return std::nullopt;
    }
}

// Both a null brush and a bad handle give nullopt; `valid` tells them apart, and is false only for
// the bad handle.
std::optional<Fill> fillOfHandle(HBRUSH brush, const DeviceContext& dc, bool& valid)
{
    valid = true;
    const auto value = reinterpret_cast<uintptr_t>(brush);
    // The value 6, for example, stands for system colour 5. A null handle is not in this range and
    // goes on to the lookup.
    if (value >= 1 && value <= 31) // a system colour index + 1 stands for its colour
        return Fill::solid(pixelOf(sysColor(static_cast<int>(value - 1))));
    const Brush* b = findObjectOf<Brush>(brush);
    if (!b) {
        valid = false;
        SetLastError(ERROR_INVALID_HANDLE);
        return std::nullopt;
    }
    return fillOf(*b, dc);
}

// The part of the surface that may be painted, in surface coordinates. It starts from the
// surface's full size and is only ever cut down, so the result never reaches outside the pixels.
// Without a target it is empty.
Region drawable(const DeviceContext& dc)
{
    const auto& target = dc.target();
    if (!target)
        return Region();
    Region r(RECT{0, 0, target->width, target->height});
    if (dc.kind == DcKind::Window)
        r = r & dc.visible;
    if (dc.state.clip) {
        // The clip is kept in device coordinates, so a copy is moved; moving the original would
        // shift it again on each call.
        Region clip = *dc.state.clip;
        clip.offset(dc.origin.x, dc.origin.y);
        r = r & clip;
    }
    return r;
}

RECT toSurface(const DeviceContext& dc, const RECT& device)
{
    return internal::rectOffset(device, dc.origin.x, dc.origin.y);
}

// The rectangle is in surface coordinates, like those paint passes. The change counter is atomic
// but relaxed, so it gives no ordering for the pixels themselves.
void markDirty(DeviceContext& dc, const RECT& r)
{
    dc.dirty = internal::rectUnion(dc.dirty, r);
    if (const auto& target = dc.target())
        target->changes.fetch_add(1, std::memory_order_relaxed);
}

// `area` and `clip` are in surface coordinates. The loops do not check bounds, so `clip` has to
// lie within the surface, as a region from drawable does.
void paint(DeviceContext& dc, const Region& area, const Region& clip, const Fill& fill)
{
    const auto& target = dc.target();
    if (!target)
        return;
    const Region part = area & clip;
    if (part.empty())
        return;
    internal::Surface& s = *target;
    std::lock_guard<std::mutex> pixels(s.lock);
    const bool mono = s.monochrome;
    // On a monochrome surface each value is reduced by monoOf before it is stored.
    auto store = [mono](uint32_t p) { return mono ? monoOf(p) : p; };
    for (const Region::Band& band : part.bands()) {
        for (LONG y = band.top; y < band.bottom; ++y) {
            uint32_t* row = s.row(y);
            for (const Region::Span& span : band.spans) {
                uint32_t* p = row + span.left;
                uint32_t* end = row + span.right;
                switch (fill.kind) {
                case Fill::Kind::Solid:
                    std::fill(p, end, store(fill.color));
                    break;
                case Fill::Kind::Invert:
                    for (; p != end; ++p)
                        *p = store(~*p & 0x00FFFFFF);
                    break;
                case Fill::Kind::Hatch:
                    // The pointer advances in the loop header together with x, so the two stay in
                    // step over pixels that are left alone.
                    for (LONG x = span.left; x < span.right; ++x, ++p)
                        if (const std::optional<uint32_t> v = fillPixelAt(fill, x, y))
                            *p = store(*v);
                    break;
                }
            }
        }
    }
    // Marks the bounding box of what was painted after clipping, which may take in untouched
    // pixels between separate parts.
    markDirty(dc, part.bounds());
}

} // namespace platform::gdi
