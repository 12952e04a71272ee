// Region objects, clip regions and painting regions.

#include "platform/gdi/regions.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/internal/drawing.h"
#include "platform/gdi/internal/gdiState.h"
#include "platform/gdi/internal/geometry.h"
#include "platform/gdi/internal/raster.h"
#include "platform/internal/regionObjects.h"
#include "platform/sys/errors.h"

#include <algorithm>
#include <vector>

using namespace platform::gdi;
using platform::internal::RectList;

namespace {

// Curved and slanted regions are scan-converted within this box: a region's pixels must fit in
// memory, and nothing draws beyond it.
constexpr RECT kShapeLimit{-65536, -65536, 65536, 65536};

// Ordered, and within the 27 bits every coordinate is kept to.
RECT ordered(int left, int top, int right, int bottom)
{
    // Rounding comes before sorting, so the result has left <= right and top <= bottom whichever
    // two corners the caller gives: (10, 5, 2, 1) becomes {2, 1, 10, 5}.
    auto c = [](int v) { return roundCoordinate(v); };
    return RECT{std::min(c(left), c(right)), std::min(c(top), c(bottom)), std::max(c(left), c(right)),
                std::max(c(top), c(bottom))};
}

// Judges the region as it stands, so callers ask after changing it. An empty region answers
// NULLREGION (1), because 0 is RGN_ERROR. A rectangle with a hole in it is a COMPLEXREGION.
int complexity(const Region& r)
{
    return r.empty() ? NULLREGION : r.isRect() ? SIMPLEREGION : COMPLEXREGION;
}

// Takes the GDI lock itself. That lock is a std::mutex, which a thread cannot take twice, so this
// must be called without holding it. The creators build their shape as the argument, before the
// lock is taken, so a long scan conversion does not hold up other GDI calls.
HRGN addRegion(Region r)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    return static_cast<HRGN>(addObject(RegionObject{std::move(r)}));
}

// The caller must hold the GDI lock for as long as it uses the pointer, which leads into the
// registered object: writing through it changes the region behind the handle. A failed lookup has
// already set the last error, so callers just return their own failure value.
Region* regionOf(HRGN h)
{
    RegionObject* r = findObjectOf<RegionObject>(h);
    if (!r) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return &r->region;
}

// A region in logical coordinates mapped to surface pixels.
Region toSurface(const Drawing& d, const Region& logical)
{
    // With sx and sy at 1 and whole tx and ty, mapping is a plain shift, so the region can be
    // moved in one piece. A tx of 2.5 fails the test, since the cast makes it 2, and takes the
    // longer way below.
    if (d.map.sx == 1 && d.map.sy == 1 && d.map.tx == static_cast<LONG>(d.map.tx) &&
        d.map.ty == static_cast<LONG>(d.map.ty)) {
        Region r = logical;
        r.offset(static_cast<LONG>(d.map.tx), static_cast<LONG>(d.map.ty));
        return r;
    }
    // Each rectangle is mapped by itself, and rounding to pixels can make neighbours meet or
    // overlap. The region is therefore built anew from the results instead of keeping the old
    // list.
    std::vector<RECT> rects = logical.rects();
    for (RECT& r : rects)
        r = d.map.toDevice(r);
    return Region::fromRects(rects);
}

// Everything the context's device has, in device coordinates: what "no clip region" stands for.
Region wholeDevice(const DeviceContext& dc)
{
    // Clip regions are kept relative to the context's origin, so the surface's own box is shifted
    // back by it. An origin of (10, 20) on a 100 x 50 surface gives {-10, -20, 90, 30}. Without a
    // target the region is empty.
    const auto& target = dc.target();
    if (!target)
        return Region();
    return Region(RECT{-dc.origin.x, -dc.origin.y, target->width - dc.origin.x, target->height - dc.origin.y});
}

// The clip calls answer with this, not with the complexity of the stored clip: it is worked out
// afresh from what the context can draw on after the change.
int drawableComplexity(const DeviceContext& dc)
{
    return complexity(drawable(dc));
}

} // namespace

namespace platform::internal {

// No value means a bad handle, while an empty list means an empty region. The list is a copy
// filled under the lock, so it stays usable after the region changes.
std::optional<RectList> regionRects(HRGN region)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    const Region* r = regionOf(region);
    if (!r)
        return std::nullopt;
    RectList out;
    for (const RECT& rect : r->rects())
        out.add(rect);
    return out;
}

// Replaces the whole contents and keeps the handle; nothing of the former region is merged in.
bool setRegionRects(HRGN region, const RectList& rects)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    Region* r = regionOf(region);
    if (!r)
        return false;
    *r = Region::fromRects(rects.rects());
    return true;
}

} // namespace platform::internal

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    return addRegion(Region(ordered(left, top, right, bottom)));
}

HRGN CreateRectRgnIndirect(const RECT* rect)
{
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom)
{
    return addRegion(ellipseArea(ordered(left, top, right, bottom), kShapeLimit));
}

HRGN CreateEllipticRgnIndirect(const RECT* rect)
{
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight)
{
    // A negative ellipse size counts by its magnitude, so -8 rounds the corners just as 8 does.
    return addRegion(roundRectArea(ordered(left, top, right, bottom), std::abs(ellipseWidth), std::abs(ellipseHeight),
                                   kShapeLimit));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode)
{
    // A null pointer fails even with a count of 0, whereas a valid pointer with a count of 0
    // passes on an empty list of points.
    if (!points || count < 0 || (fillMode != ALTERNATE && fillMode != WINDING)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return addRegion(polygonArea(std::vector<POINT>(points, points + count), fillMode, kShapeLimit));
}

int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    Region* out = regionOf(destination);
    const Region* a = regionOf(source1);
    if (!out || !a)
        return RGN_ERROR;
    // A copy has one source, so source2 is not looked up and may be any value in this mode.
    if (mode == RGN_COPY) {
        *out = *a;
        return complexity(*out);
    }
    const Region* b = regionOf(source2);
    if (!b)
        return RGN_ERROR;
    // The destination may also be one of the sources: each result is worked out in full from both
    // operands before it is assigned over them.
    switch (mode) {
    case RGN_AND:
        *out = *a & *b;
        break;
    case RGN_OR:
        *out = *a | *b;
        break;
    case RGN_XOR:
        *out = *a ^ *b;
        break;
    case RGN_DIFF:
        *out = *a - *b;
        break;
    default:
        // An unknown mode is noticed before any assignment, so the destination keeps its contents.
        SetLastError(ERROR_INVALID_PARAMETER);
        return RGN_ERROR;
    }
    return complexity(*out);
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom)
{
    // Gives an existing handle a new rectangle, unlike CreateRectRgn, which registers a new
    // object.
    std::lock_guard<std::mutex> guard(gdiState().lock);
    Region* r = regionOf(region);
    if (!r)
        return FALSE;
    *r = Region(ordered(left, top, right, bottom));
    return TRUE;
}

int OffsetRgn(HRGN region, int dx, int dy)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    Region* r = regionOf(region);
    if (!r)
        return RGN_ERROR;
    r->offset(dx, dy);
    return complexity(*r);
}

BOOL PtInRegion(HRGN region, int x, int y)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    const Region* r = regionOf(region);
    return r && r->contains(x, y);
}

BOOL RectInRegion(HRGN region, const RECT* rect)
{
    if (!rect)
        return FALSE;
    std::lock_guard<std::mutex> guard(gdiState().lock);
    const Region* r = regionOf(region);
    // The rectangle is put in order first, so its corners may come in either order, as for
    // CreateRectRgn.
    return r && r->intersects(ordered(rect->left, rect->top, rect->right, rect->bottom));
}

BOOL EqualRgn(HRGN a, HRGN b)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    const Region* ra = regionOf(a);
    const Region* rb = regionOf(b);
    // A bad handle also answers FALSE, so FALSE alone does not prove that two regions differ.
    return ra && rb && *ra == *rb;
}

int GetRgnBox(HRGN region, LPRECT box)
{
    // A missing box fails without setting the last error; a bad handle further down does set it.
    if (!box)
        return RGN_ERROR;
    std::lock_guard<std::mutex> guard(gdiState().lock);
    const Region* r = regionOf(region);
    if (!r)
        return RGN_ERROR;
    *box = r->bounds();
    return complexity(*r);
}

int ExtSelectClipRgn(HDC hdc, HRGN region, int mode)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    DeviceContext* dc = findDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return RGN_ERROR;
    }
    std::optional<Region>& clip = dc->state.clip;
    // This must come before the lookup: here a null region is a request to remove the clip, not a
    // bad handle.
    if (mode == RGN_COPY && !region) {
        clip.reset();
        return drawableComplexity(*dc);
    }
    const Region* r = regionOf(region);
    if (!r)
        return RGN_ERROR;
    // With no clip set, the combining modes start from the whole device, so RGN_DIFF with a small
    // region leaves everything but that region. The copy also keeps the starting value apart from
    // the clip being assigned.
    const Region current = clip ? *clip : wholeDevice(*dc);
    switch (mode) {
    case RGN_COPY:
        clip = *r;
        break;
    case RGN_AND:
        clip = current & *r;
        break;
    case RGN_OR:
        clip = current | *r;
        break;
    case RGN_XOR:
        clip = current ^ *r;
        break;
    case RGN_DIFF:
        clip = current - *r;
        break;
    // An unknown mode leaves the clip as it was.
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return RGN_ERROR;
    }
    return drawableComplexity(*dc);
}

int SelectClipRgn(HDC dc, HRGN region)
{
    return ExtSelectClipRgn(dc, region, RGN_COPY);
}

namespace {

int clipWithRect(HDC hdc, const RECT& logical, bool exclude)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    DeviceContext* dc = findDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return RGN_ERROR;
    }
    // The context's origin is left out on purpose, since the clip is kept relative to it. Drawing
    // adds the origin in beginDrawing instead.
    const RECT device = mappingOf(dc->state).toDevice(logical);
    const Region current = dc->state.clip ? *dc->state.clip : wholeDevice(*dc);
    // Either way the context has a clip afterwards, even if it had none before: the whole device,
    // less the rectangle or cut down to it.
    dc->state.clip = exclude ? current - Region(device) : current & Region(device);
    return drawableComplexity(*dc);
}

} // namespace

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom)
{
    return clipWithRect(dc, RECT{left, top, right, bottom}, false);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom)
{
    return clipWithRect(dc, RECT{left, top, right, bottom}, true);
}

int OffsetClipRgn(HDC hdc, int dx, int dy)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    DeviceContext* dc = findDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return RGN_ERROR;
    }
    // Without a clip there is nothing to move, and the call still succeeds with the complexity of
    // the drawable area.
    if (dc->state.clip) {
        const Mapping m = mappingOf(dc->state);
        // dx and dy are distances, so they are multiplied but get no tx or ty added: with an sx of
        // 2, a dx of 5 moves the clip by 10.
        dc->state.clip->offset(roundCoordinate(dx * m.sx), roundCoordinate(dy * m.sy));
    }
    return drawableComplexity(*dc);
}

int GetClipBox(HDC hdc, LPRECT box)
{
    if (!box)
        return RGN_ERROR;
    std::lock_guard<std::mutex> guard(gdiState().lock);
    DeviceContext* dc = findDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return RGN_ERROR;
    }
    const Region area = drawable(*dc);
    RECT b = area.bounds();
    // The drawable area is in surface pixels. Taking the origin off gives device coordinates,
    // which is what the context's own mapping turns back into logical ones.
    b = RECT{b.left - dc->origin.x, b.top - dc->origin.y, b.right - dc->origin.x, b.bottom - dc->origin.y};
    *box = area.empty() ? RECT{0, 0, 0, 0} : mappingOf(dc->state).toLogical(b);
    return complexity(area);
}

int GetClipRgn(HDC hdc, HRGN region)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    DeviceContext* dc = findDC(hdc);
    Region* out = regionOf(region);
    // Both handles are checked before the clip is looked at, so a bad region answers -1 even when
    // the context has no clip.
    if (!dc || !out) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    // The caller's region is left untouched in this case.
    if (!dc->state.clip)
        return 0;
    *out = *dc->state.clip;
    return 1;
}

namespace {

template <typename F>
BOOL paintRegion(HDC hdc, HRGN region, F&& f)
{
    // The lock is held across the callback as well, because the Drawing points at the context. The
    // callback must therefore not call a public GDI function, which would take the same lock
    // again.
    std::lock_guard<std::mutex> guard(gdiState().lock);
    std::optional<Drawing> d = beginDrawing(hdc);
    if (!d)
        return FALSE;
    const Region* r = regionOf(region);
    if (!r)
        return FALSE;
    // The callback gets the area already in surface pixels, the same coordinates as the drawing's
    // clip, so the two can go to paint together.
    return f(*d, toSurface(*d, *r));
}

} // namespace

BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush)
{
    return paintRegion(hdc, region, [&](Drawing& d, const Region& area) {
        bool valid = true;
        // Two outcomes are kept apart: no fill with valid still true paints nothing and succeeds,
        // while a bad brush makes the call fail.
        const std::optional<Fill> fill = fillOfHandle(brush, *d.dc, valid);
        if (fill)
            paint(*d.dc, area, d.clip, *fill);
        return valid ? TRUE : FALSE;
    });
}

BOOL PaintRgn(HDC hdc, HRGN region)
{
    return paintRegion(hdc, region, [&](Drawing& d, const Region& area) {
        if (const std::optional<Fill> fill = fillOf(d.dc->state.brushValue, *d.dc))
            paint(*d.dc, area, d.clip, *fill);
        return TRUE;
    });
}

BOOL FrameRgn(HDC hdc, HRGN region, HBRUSH brush, int width, int height)
{
    if (width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return paintRegion(hdc, region, [&](Drawing& d, const Region& area) {
        bool valid = true;
        const std::optional<Fill> fill = fillOfHandle(brush, *d.dc, valid);
        if (!valid)
            return FALSE;
        // The inside is what stays in the region when moved by up to the frame's size either way.
        const LONG w = d.map.width(width);
        const LONG h = d.map.height(height);
        Region inside = area;
        // A pixel stays inside if its neighbours k to the left and right are in the area for every
        // k up to w. A row from 0 to 10 with w = 2 keeps 2 to 8. Testing just k = w would miss
        // narrow gaps: with strips 0 to 10 and 11 to 21 and w = 5, pixel 8 has both 3 and 13 in
        // the area, though the gap at 10 is two away. The loop ends early once nothing is left.
        for (LONG k = 1; k <= w && !inside.empty(); ++k) {
            Region left = area, right = area;
            left.offset(-k, 0);
            right.offset(k, 0);
            inside = inside & left & right;
        }
        // The vertical pass shifts the full area again, not what the first pass left, so the
        // frame's height is measured from the region's real edge. With a size of 0 its loop does
        // not run and that direction adds no border.
        for (LONG k = 1; k <= h && !inside.empty(); ++k) {
            Region up = area, down = area;
            up.offset(0, -k);
            down.offset(0, k);
            inside = inside & up & down;
        }
        if (fill)
            paint(*d.dc, area - inside, d.clip, *fill);
        return TRUE;
    });
}

BOOL InvertRgn(HDC hdc, HRGN region)
{
    return paintRegion(hdc, region, [&](Drawing& d, const Region& area) {
        Fill f;
        f.kind = Fill::Kind::Invert;
        paint(*d.dc, area, d.clip, f);
        return TRUE;
    });
}
