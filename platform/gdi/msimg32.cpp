// AlphaBlend and TransparentBlt: the programs find them by name in "msimg32.dll", which the
// module loader answers with this library.

#include "platform/gdi/blit.h"

#include "platform/gdi/internal/blitter.h"
#include "platform/gdi/internal/raster.h"
#include "platform/sys/errors.h"

using namespace platform::gdi;

namespace {

// x / 255 rounded to the nearest whole number.
constexpr uint32_t div255(uint32_t x)
{
    // Adding 127 before the division rounds: 127 gives 0 and 128 gives 1. As 255 is odd, there are
    // no exact halves to decide.
    return (x + 127) / 255;
}

// Channel 0 is blue, 1 green, 2 red and 3 alpha.
constexpr uint32_t channel(uint32_t p, int c)
{
    return (p >> (8 * c)) & 0xFF;
}

// A blend between two contexts: FALSE when either handle is bad or an extent is not positive.
template <typename Op>
BOOL blend(HDC destination, const Extent& to, HDC source, const Extent& from, bool sourceInside, Op&& op)
{
    if (to.width <= 0 || to.height <= 0 || from.width <= 0 || from.height <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Taken before either context is looked up and held until the pixels are written, so neither
    // can change in between.
    std::lock_guard<std::mutex> guard(gdiState().lock);
    std::optional<Drawing> dst = beginDrawing(destination);
    std::optional<Drawing> src = beginDrawing(source);
    if (!dst || !src)
        return FALSE;
    BlitJob job;
    // The job points into the local `dst` and `src`, which must therefore outlive runBlit.
    job.destination = &*dst;
    job.source = &*src;
    job.to = surfaceSpan(*dst, to);
    job.from = surfaceSpan(*src, from);
    // These copies never mirror.
    job.to.flipX = job.to.flipY = job.from.flipX = job.from.flipY = false;
    const auto& in = src->dc->target();
    const auto& out = dst->dc->target();
    if (!in || !out)
        return FALSE;
    // AlphaBlend asks for this and fails if the source rectangle leaves its surface;
    // TransparentBlt does not ask.
    if (sourceInside) {
        const RECT& r = job.from.rect;
        if (r.left < 0 || r.top < 0 || r.right > in->width || r.bottom > in->height) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    job.convert = conversionBetween(*dst->dc, *src->dc);
    runBlit(job, [&](uint32_t& d, uint32_t s, LONG, LONG) { op(d, s); });
    return TRUE;
}

} // namespace

BOOL AlphaBlend(HDC destination, int x, int y, int width, int height, HDC source, int sx, int sy, int sourceWidth,
                int sourceHeight, BLENDFUNCTION f)
{
    if (f.BlendOp != AC_SRC_OVER || f.BlendFlags != 0 || (f.AlphaFormat != 0 && f.AlphaFormat != AC_SRC_ALPHA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint32_t ca = f.SourceConstantAlpha;
    const bool perPixel = f.AlphaFormat == AC_SRC_ALPHA;
    return blend(destination, Extent{x, y, width, height}, source, Extent{sx, sy, sourceWidth, sourceHeight}, true,
                 [ca, perPixel](uint32_t& d, uint32_t s) {
                     uint32_t out = 0;
                     if (perPixel) {
                         // Source colours are taken as already multiplied by their own alpha, so
                         // only the constant alpha scales them. With ca 255, a red of 128 at alpha
                         // 128 over 255 gives 128 + div255(255 * 127) = 255.
                         const uint32_t sa = div255(channel(s, 3) * ca);
                         for (int c = 0; c < 4; ++c) {
                             const uint32_t v = div255(channel(s, c) * ca) + div255(channel(d, c) * (255 - sa));
                             // A source whose colours exceed its alpha can pass 255; without the
                             // limit the excess would spill into the next channel.
                             out |= std::min<uint32_t>(v, 255) << (8 * c);
                         }
                     } else {
                         // The weights add up to 255, so no limit is needed: 200 over 100 at ca
                         // 128 gives div255(25600 + 12700) = 150. The destination's alpha byte is
                         // blended like the colours.
                         for (int c = 0; c < 4; ++c)
                             out |= div255(channel(s, c) * ca + channel(d, c) * (255 - ca)) << (8 * c);
                     }
                     d = out;
                 });
}

BOOL TransparentBlt(HDC destination, int x, int y, int width, int height, HDC source, int sx, int sy, int sourceWidth,
                    int sourceHeight, UINT transparent)
{
    // Red and blue trade places to match the surface's pixels: COLORREF 0x000000FF becomes
    // 0x00FF0000.
    const uint32_t key = pixelOf(transparent & 0x00FFFFFF);
    return blend(destination, Extent{x, y, width, height}, source, Extent{sx, sy, sourceWidth, sourceHeight}, false,
                 [key](uint32_t& d, uint32_t s) {
                     // The comparison ignores alpha, but a pixel that differs from the key is
                     // copied whole, alpha included.
                     if ((s & 0x00FFFFFF) != key)
                         d = s;
                 });
}
