// BitBlt, StretchBlt, PatBlt and PlgBlt: raster operations between contexts.

#include "platform/gdi/blit.h"

#include "platform/gdi/internal/blitter.h"
#include "platform/gdi/internal/raster.h"
#include "platform/gdi/objects.h"
#include "platform/sys/errors.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace platform::gdi;

namespace {

// Carries out raster operations between device contexts. BitBlt, StretchBlt and PatBlt differ only
// in the extents they pass to rasterOp, which takes the library lock, opens the contexts, maps the
// extents to surface pixels and hands runBlit a function for a single pixel. The operation code
// alone decides whether a source context and a brush are needed. PlgBlt goes its own way under the
// same lock: it copies the source area out first, then maps each destination pixel back into it.
BYTE ropCode(DWORD rop)
{
    return static_cast<BYTE>((rop >> 16) & 0xFF);
}

// Compares each table entry for source bit 0 with its partner for source bit 1, two places higher;
// 0x33 picks the entries with source bit 0. For 0xCC, 0x33 ^ 0xCC is 0xFF, so the source matters;
// for 0xF0, 0x3C ^ 0xF0 is 0xCC, and masking leaves 0.
bool usesSource(BYTE code)
{
    return ((code >> 2) ^ code) & 0x33;
}

// The same test for the pattern, whose entries lie four places apart. 0x5A gives 0x05 ^ 0x5A =
// 0x5F, nonzero under 0x0F, so a brush is needed.
bool usesPattern(BYTE code)
{
    return ((code >> 4) ^ code) & 0x0F;
}

// The truth table applied bit by bit: bit (p << 2 | s << 1 | d) of the code is the result.
uint32_t applyRop(BYTE code, uint32_t p, uint32_t s, uint32_t d)
{
    // Shortcuts for common codes; the loop below would give the same values, only more slowly.
    switch (code) {
    case 0x00:
        return 0;
    case 0xCC:
        return s;
    case 0xF0:
        return p;
    case 0x88:
        return s & d;
    case 0xEE:
        return s | d;
    case 0x66:
        return s ^ d;
    case 0x55:
        return ~d;
    case 0xFF:
        return 0xFFFFFFFF;
    default:
        break;
    }
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(code & (1 << i)))
            continue;
        // Each set bit of the code adds the positions where p, s and d match its index. 0x5A has
        // bits 1, 3, 4 and 6 set, and their terms together make p ^ d.
        r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r;
}

Shrink shrinkOf(int stretchMode)
{
    // And keeps dark pixels when several merge into one, Or keeps light ones. A mode not listed
    // here drops the surplus pixels instead of merging them.
    switch (stretchMode) {
    case BLACKONWHITE:
        return Shrink::And;
    case WHITEONBLACK:
        return Shrink::Or;
    case HALFTONE:
        return Shrink::Average;
    default:
        return Shrink::Nearest;
    }
}

// The source is opened only when the code depends on it, so a null source is fine for the other
// codes. The lock is held from opening the contexts to the end of the drawing.
BOOL rasterOp(HDC destination, const Extent& to, HDC source, const Extent& from, DWORD rop, bool stretch)
{
    const BYTE code = ropCode(rop);
    const bool withSource = usesSource(code);
    std::lock_guard<std::mutex> guard(gdiState().lock);
    std::optional<Drawing> dst = beginDrawing(destination);
    if (!dst)
        return FALSE;
    std::optional<Drawing> src;
    if (withSource) {
        src = beginDrawing(source);
        if (!src)
            return FALSE;
    }
    BlitJob job;
    // The job points into dst and src, so both must outlive the runBlit calls.
    job.destination = &*dst;
    job.to = surfaceSpan(*dst, to);
    if (withSource) {
        job.source = &*src;
        job.from = surfaceSpan(*src, from);
        job.convert = conversionBetween(*dst->dc, *src->dc);
        // The stretch mode counts only for StretchBlt; BitBlt takes the nearest pixel even if the
        // two mappings give different sizes.
        job.shrink = stretch ? shrinkOf(dst->dc->state.stretchMode) : Shrink::Nearest;
    }
    if (code == 0xCC) {
        job.copy = true;
        runBlit(job, [](uint32_t& d, uint32_t s, LONG, LONG) { d = s; });
        return TRUE;
    }
    // The null brush paints as black; a hatch's gap leaves the pixel alone in transparent mode.
    std::optional<Fill> pattern;
    if (usesPattern(code))
        pattern = fillOf(dst->dc->state.brushValue, *dst->dc);
    // Colours that come from no source carry alpha 0.
    const uint32_t keep = withSource ? 0xFFFFFFFF : 0x00FFFFFF;
    // With no pattern p stays 0, which is black for a null brush and has no effect on codes that
    // ignore the pattern.
    runBlit(job, [&](uint32_t& d, uint32_t s, LONG x, LONG y) {
        uint32_t p = 0;
        if (pattern) {
            const std::optional<uint32_t> at = fillPixelAt(*pattern, x, y);
            if (!at)
                return;
            p = *at;
        }
        d = applyRop(code, p, s, d) & keep;
    });
    return TRUE;
}

} // namespace

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop)
{
    return rasterOp(destination, Extent{x, y, width, height}, source, Extent{sx, sy, width, height}, rop, false);
}

BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int sx, int sy, int sourceWidth,
                int sourceHeight, DWORD rop)
{
    return rasterOp(destination, Extent{x, y, width, height}, source, Extent{sx, sy, sourceWidth, sourceHeight}, rop,
                    true);
}

// Refuses codes that depend on a source before touching the context, since there is none to pass
// on: SRCCOPY fails, PATCOPY goes through.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop)
{
    if (usesSource(ropCode(rop))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return rasterOp(dc, Extent{x, y, width, height}, nullptr, Extent{0, 0, 0, 0}, rop, false);
}

BOOL PlgBlt(HDC destination, const POINT* points, HDC source, int sx, int sy, int width, int height, HBITMAP mask,
            int, int)
{
    if (!points || mask || width <= 0 || height <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(gdiState().lock);
    std::optional<Drawing> dst = beginDrawing(destination);
    std::optional<Drawing> src = beginDrawing(source);
    if (!dst || !src)
        return FALSE;
    const auto target = dst->dc->target();
    const auto from = src->dc->target();
    // A context without a surface has nothing to draw on or read, which counts as success.
    if (!target || !from)
        return TRUE;
    // The parallelogram in surface coordinates: corner a, edges along the source's x and y.
    const double ax = dst->map.x(points[0].x), ay = dst->map.y(points[0].y);
    const double ux = dst->map.x(points[1].x) - ax, uy = dst->map.y(points[1].y) - ay;
    const double vx = dst->map.x(points[2].x) - ax, vy = dst->map.y(points[2].y) - ay;
    const double det = ux * vy - uy * vx;
    // The determinant is the parallelogram's signed area. Near 0 the three corners lie on one
    // line, and the divisions by it below would have no usable result.
    if (std::fabs(det) < 1e-9) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Span2D source2d = surfaceSpan(*src, Extent{sx, sy, width, height});
    const RECT s = source2d.rect;
    const double sw = s.right - s.left, sh = s.bottom - s.top;
    const double xs[] = {ax, ax + ux, ax + vx, ax + ux + vx};
    const double ys[] = {ay, ay + uy, ay + vy, ay + uy + vy};
    // Grown by one pixel on each side so that rounding loses no edge pixel; the test on u and v
    // drops the extra ones.
    const RECT box{roundCoordinate(*std::min_element(xs, xs + 4)) - 1, roundCoordinate(*std::min_element(ys, ys + 4)) - 1,
                   roundCoordinate(*std::max_element(xs, xs + 4)) + 1, roundCoordinate(*std::max_element(ys, ys + 4)) + 1};
    const Region part = dst->clip & Region(box);
    const RECT available{0, 0, from->width, from->height};
    // Read the source first: it may be the destination itself.
    std::vector<uint32_t> copy;
    const RECT area{std::max(s.left, available.left), std::max(s.top, available.top), std::min(s.right, available.right),
                    std::min(s.bottom, available.bottom)};
    if (area.left >= area.right || area.top >= area.bottom)
        return TRUE;
    {
        // This lock ends with the block, before the target's is taken: both may be the same mutex,
        // which one thread cannot lock twice.
        std::lock_guard<std::mutex> pixels(from->lock);
        for (LONG y = area.top; y < area.bottom; ++y)
            copy.insert(copy.end(), from->row(static_cast<int>(y)) + area.left, from->row(static_cast<int>(y)) + area.right);
    }
    const Conversion convert = conversionBetween(*dst->dc, *src->dc);
    std::lock_guard<std::mutex> pixels(target->lock);
    for (const Region::Band& band : part.bands()) {
        for (LONG y = band.top; y < band.bottom; ++y) {
            uint32_t* row = target->row(static_cast<int>(y));
            for (const Region::Span& span : band.spans) {
                for (LONG x = span.left; x < span.right; ++x) {
                    // Where the pixel's centre lies in the unit square of the source.
                    const double px = x + 0.5 - ax, py = y + 0.5 - ay;
                    // Solves centre = a + u * (ux, uy) + v * (vx, vy). With a at 0,0 and edges
                    // (20, 0) and (0, 10), det is 200; pixel 5,5 gives u = 55 / 200 = 0.275 and v
                    // = 110 / 200 = 0.55, so a 10 x 10 source yields column 2, row 5.
                    const double u = (px * vy - py * vx) / det;
                    const double v = (ux * py - uy * px) / det;
                    // The upper ends are excluded because u = 1 would name a column past the last.
                    if (u < 0 || u >= 1 || v < 0 || v >= 1)
                        continue;
                    LONG cx = static_cast<LONG>(std::floor(u * sw));
                    LONG cy = static_cast<LONG>(std::floor(v * sh));
                    if (source2d.flipX)
                        cx = static_cast<LONG>(sw) - 1 - cx;
                    if (source2d.flipY)
                        cy = static_cast<LONG>(sh) - 1 - cy;
                    const LONG fx = s.left + cx, fy = s.top + cy;
                    if (fx < area.left || fx >= area.right || fy < area.top || fy >= area.bottom)
                        continue;
                    const uint32_t p = copy[static_cast<size_t>(fy - area.top) * (area.right - area.left) + (fx - area.left)];
                    const uint32_t c = convert(p);
                    row[x] = target->monochrome ? monoOf(c) : c;
                }
            }
        }
    }
    // Marks the whole clipped box, which can be larger than the slanted area written.
    markDirty(*dst->dc, part.bounds());
    return TRUE;
}
