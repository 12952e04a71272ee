// Rectangles, ellipses, rounded rectangles, polygons, lines and single pixels.

#include "platform/gdi/shapes.h"

#include "platform/gdi/colors.h"
#include "platform/gdi/internal/drawing.h"
#include "platform/gdi/internal/geometry.h"
#include "platform/gdi/internal/raster.h"
#include "platform/gdi/objects.h"
#include "platform/sys/errors.h"

#include <algorithm>
#include <vector>

using namespace platform::gdi;

namespace platform::gdi {

// A width of 0 or 1 means one device pixel whatever the mapping. Wider pens are mapped, but never
// vanish: the result is at least 1.
LONG Drawing::penWidth() const
{
    const LONG w = dc->state.penValue.width;
    return w <= 1 ? 1 : std::max<LONG>(1, map.width(w));
}

// The start of the drawing calls here. The caller must hold the GDI lock before the call and until
// it has finished with the result, which keeps a pointer to the context. Failure sets the last
// error.
std::optional<Drawing> beginDrawing(HDC hdc)
{
    DeviceContext* dc = findDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return std::nullopt;
    }
    Drawing d;
    d.dc = dc;
    d.map = mappingOf(dc->state);
    // With the origin added, this map leads from logical coordinates straight to surface pixels,
    // which is also what the clip is in.
    d.map.tx += dc->origin.x;
    d.map.ty += dc->origin.y;
    d.clip = drawable(*dc);
    const RECT b = d.clip.bounds();
    // penWidth reads both dc and map, so those must be set by now.
    const LONG margin = d.penWidth() + 2;
    // Shapes are cut off at this limit, and drawClosed would see the cut as an edge and put a pen
    // band along it. The margin is wider than the pen, so that band falls outside the clip. A clip
    // of {0, 0, 100, 50} with a pen 3 wide gives {-5, -5, 105, 55}.
    d.limit = RECT{b.left - margin, b.top - margin, b.right + margin, b.bottom + margin};
    return d;
}

} // namespace platform::gdi

namespace {

bool hasPen(const Drawing& d)
{
    return d.dc->state.penValue.style != PS_NULL;
}

void paintPen(Drawing& d, const Region& area)
{
    paint(*d.dc, area, d.clip, Fill::solid(pixelOf(d.dc->state.penValue.color)));
}

void paintBrush(Drawing& d, const Region& area)
{
    // A brush without a fill leaves the area as it is.
    if (const std::optional<Fill> f = fillOf(d.dc->state.brushValue, *d.dc))
        paint(*d.dc, area, d.clip, *f);
}

// A pen one pixel wide with dashes.
bool dashed(const Drawing& d)
{
    const Pen& p = d.dc->state.penValue;
    // The width is tested in device pixels, so a wider logical pen that maps down to one pixel is
    // dashed too.
    return p.style >= PS_DASH && p.style <= PS_DASHDOTDOT && d.penWidth() == 1;
}

// Draws the lines through the points (closed: back to the first) with the selected pen.
void strokePath(Drawing& d, const std::vector<POINT>& points, bool closed, bool lastIncluded)
{
    // The test for no points also protects n - 1 below, which would wrap round to a huge count.
    if (!hasPen(d) || points.empty())
        return;
    const Pen& pen = d.dc->state.penValue;
    Dashes dashes = d.penWidth() == 1 ? Dashes::forStyle(pen.style) : Dashes{};
    Region::Builder on;
    Region::Builder off;
    // The gaps between dashes are collected and painted just for an opaque background; otherwise
    // what lies under them stays visible.
    const bool gaps = !dashes.pattern.empty() && d.dc->state.bkMode == OPAQUE;
    const size_t n = points.size();
    // Four points make four segments when closed and three when open. In the closed case (i + 1) %
    // n leads the last one back to point 0.
    const size_t segments = closed ? n : n - 1;
    if (segments == 0 && lastIncluded)
        addLine(on, nullptr, points[0], points[0], d.penWidth(), dashes, true, d.limit);
    for (size_t i = 0; i < segments; ++i) {
        const bool last = lastIncluded && i + 1 == segments;
        addLine(on, gaps ? &off : nullptr, points[i], points[(i + 1) % n], d.penWidth(), dashes, last, d.limit);
    }
    // The gaps are painted first, so where a gap and a dash share a pixel, as at a corner, the
    // pen's colour wins.
    if (gaps)
        paint(*d.dc, off.build(), d.clip, Fill::solid(pixelOf(d.dc->state.bkColor)));
    paintPen(d, on.build());
}

std::vector<POINT> mapPoints(const Drawing& d, const POINT* points, size_t count)
{
    std::vector<POINT> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = d.map.toDevice(points[i].x, points[i].y);
    return out;
}

// Draws a closed shape from the area its outline encloses (`make` of a device box, within the
// limit): the brush inside, the pen's band on the edge. With the null pen the interior loses its
// last column and row. A rectangle with a dashed pen has its outline dashed along its path.
template <typename Make>
BOOL drawClosed(HDC hdc, const RECT& logical, bool rectangle, Make&& make)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    std::optional<Drawing> d = beginDrawing(hdc);
    if (!d)
        return FALSE;
    const RECT box = d->map.toDevice(logical);
    if (!hasPen(*d)) {
        // The box is shortened before the shape is made, so an ellipse is fitted to the smaller
        // box instead of being cropped: {0, 0, 10, 10} becomes {0, 0, 9, 9}.
        paintBrush(*d, make(*d, RECT{box.left, box.top, box.right - 1, box.bottom - 1}));
        return TRUE;
    }
    if (rectangle && dashed(*d)) {
        // Right and bottom are excluded, so the outline runs through the last pixels at right - 1
        // and bottom - 1. For {0, 0, 10, 10} it joins 0 and 9, and the brush fills 1 to 8.
        paintBrush(*d, Region(RECT{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}));
        strokePath(*d,
                   {POINT{box.left, box.top}, POINT{box.right - 1, box.top}, POINT{box.right - 1, box.bottom - 1},
                    POINT{box.left, box.bottom - 1}},
                   true, false);
        return TRUE;
    }
    const LONG w = d->penWidth();
    const bool insideFrame = d->dc->state.penValue.style == PS_INSIDEFRAME;
    // An ordinary pen straddles the edge, so the shape is made from a larger box. PS_INSIDEFRAME
    // keeps the box, and the whole band falls inside it.
    const Region outer = make(*d, insideFrame ? box : penOuterBox(box, w));
    const Region inner = erode(outer, static_cast<int>(w));
    paintBrush(*d, inner);
    // The pen gets exactly what the brush did not, so the two do not overlap and their order does
    // not matter. If the pen is too wide for anything to remain inside, it covers the whole shape.
    paintPen(*d, outer - inner);
    return TRUE;
}

// FillRect and FrameRect: a missing rectangle, a stale context or a bad brush fails the call
// before anything is painted; the null brush paints nothing but succeeds.
template <typename Area>
int paintWithBrush(HDC hdc, const RECT* rect, HBRUSH brush, Area&& areaOf)
{
    if (!rect)
        return 0;
    std::lock_guard<std::mutex> guard(gdiState().lock);
    std::optional<Drawing> d = beginDrawing(hdc);
    if (!d)
        return 0;
    bool valid = true;
    const std::optional<Fill> fill = fillOfHandle(brush, *d->dc, valid);
    if (!valid)
        return 0;
    // The area is worked out just when there is something to paint with.
    if (fill)
        paint(*d->dc, areaOf(d->map, *rect), d->clip, *fill);
    return 1;
}

} // namespace

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    return paintWithBrush(hdc, rect, brush, [](const Mapping& map, const RECT& r) { return Region(map.toDevice(r)); });
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    return paintWithBrush(hdc, rect, brush, [](const Mapping& map, const RECT& r) {
        // An empty or reversed rectangle gives an empty region, and the call still answers 1.
        if (r.right <= r.left || r.bottom <= r.top)
            return Region();
        // The border is taken off in logical units, before mapping, so it grows with the scale. A
        // rectangle 2 wide has nothing inside: {0, 0, 2, 5} gives an inner {1, 1, 1, 4}, fails the
        // test below and is painted whole.
        const RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        return Region(map.toDevice(r)) -
               (inner.left < inner.right && inner.top < inner.bottom ? Region(map.toDevice(inner)) : Region());
    });
}

BOOL InvertRect(HDC hdc, const RECT* rect)
{
    if (!rect)
        return FALSE;
    std::lock_guard<std::mutex> guard(gdiState().lock);
    std::optional<Drawing> d = beginDrawing(hdc);
    if (!d)
        return FALSE;
    Fill f;
    f.kind = Fill::Kind::Invert;
    paint(*d->dc, Region(d->map.toDevice(*rect)), d->clip, f);
    return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    return drawClosed(hdc, RECT{left, top, right, bottom}, true, [](const Drawing&, const RECT& box) {
        // No limit is needed: a rectangle stays one rectangle however large it is, while curved
        // shapes must be scan-converted.
        return Region(box);
    });
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
    return drawClosed(hdc, RECT{left, top, right, bottom}, false, [](const Drawing& d, const RECT& box) {
        return ellipseArea(box, d.limit);
    });
}

// Dashed pens draw the outlines of ellipses and rounded rectangles solid.
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight)
{
    return drawClosed(hdc, RECT{left, top, right, bottom}, false, [=](const Drawing& d, const RECT& box) {
        // The corner sizes are lengths, so they are mapped separately from the box.
        return roundRectArea(box, d.map.width(ellipseWidth), d.map.height(ellipseHeight), d.limit);
    });
}

BOOL Polygon(HDC hdc, const POINT* points, int count)
{
    if (!points || count < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(gdiState().lock);
    std::optional<Drawing> d = beginDrawing(hdc);
    if (!d)
        return FALSE;
    const std::vector<POINT> device = mapPoints(*d, points, static_cast<size_t>(count));
    // The interior goes first, because it can share pixels with the outline, which has to end up
    // on top.
    paintBrush(*d, polygonArea(device, d->dc->state.polyFillMode, d->limit));
    strokePath(*d, device, true, false);
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count)
{
    if (!points || count < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(gdiState().lock);
    std::optional<Drawing> d = beginDrawing(hdc);
    if (!d)
        return FALSE;
    // The current position is neither used nor changed here, unlike in PolylineTo.
    strokePath(*d, mapPoints(*d, points, static_cast<size_t>(count)), false, false);
    return TRUE;
}

BOOL PolylineTo(HDC hdc, const POINT* points, DWORD count)
{
    // One point is enough, since the current position supplies the start.
    if (!points || count == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(gdiState().lock);
    std::optional<Drawing> d = beginDrawing(hdc);
    if (!d)
        return FALSE;
    std::vector<POINT> path;
    path.reserve(count + 1);
    path.push_back(d->map.toDevice(d->dc->state.current.x, d->dc->state.current.y));
    for (DWORD i = 0; i < count; ++i)
        path.push_back(d->map.toDevice(points[i].x, points[i].y));
    strokePath(*d, path, false, false);
    // The position is kept in logical coordinates, so the caller's point is stored, not the mapped
    // one. It moves even if the null pen drew nothing.
    d->dc->state.current = points[count - 1];
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y)
{
    const POINT to{x, y};
    // The lock is left to PolylineTo; taking it here as well would block the thread on itself.
    return PolylineTo(hdc, &to, 1);
}

namespace {

// The pixel of a logical point, if the context may draw on it.
std::optional<POINT> pixelAt(const Drawing& d, int x, int y)
{
    const POINT p = d.map.toDevice(x, y);
    // SetPixel and GetPixel index the surface's row with this point without a further check, so
    // they depend on this test to turn away points outside the surface.
    if (!d.clip.contains(p.x, p.y))
        return std::nullopt;
    return p;
}

} // namespace

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    std::optional<Drawing> d = beginDrawing(hdc);
    if (!d)
        return CLR_INVALID;
    const std::optional<POINT> p = pixelAt(*d, x, y);
    if (!p)
        return CLR_INVALID;
    platform::internal::Surface& s = *d->dc->target();
    // The surface's lock is taken after the GDI lock, here and in GetPixel. Keep that order, since
    // taking them the other way round elsewhere could deadlock.
    std::lock_guard<std::mutex> pixels(s.lock);
    const uint32_t stored = s.monochrome ? monoOf(pixelOf(color)) : pixelOf(color);
    s.row(p->y)[p->x] = stored;
    markDirty(*d->dc, RECT{p->x, p->y, p->x + 1, p->y + 1});
    // Answers the colour as stored, which on a monochrome surface can differ from the one asked
    // for.
    return colorOf(stored);
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF color)
{
    return SetPixel(dc, x, y, color) != CLR_INVALID;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    std::optional<Drawing> d = beginDrawing(hdc);
    if (!d)
        return CLR_INVALID;
    const std::optional<POINT> p = pixelAt(*d, x, y);
    if (!p)
        return CLR_INVALID;
    platform::internal::Surface& s = *d->dc->target();
    std::lock_guard<std::mutex> pixels(s.lock);
    // The mask drops the top byte, which is not part of the colour.
    return colorOf(s.row(p->y)[p->x] & 0x00FFFFFF);
}
