// GDI+ graphics on a bitmap: the whole of one image resampled onto a rectangle of another.
// Resampling is separable (rows, then columns) on premultiplied colours, so transparent pixels
// lend no colour to their neighbours; a shrinking filter widens by the scale, so every source
// pixel counts. Edges repeat the border pixels.

#include "platform/gdi/gdiplus.h"

#include "platform/gdi/internal/gdiplusState.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace platform::gdi;

namespace {

// One source pixel's share in an output pixel. Near the borders several taps in a list may name
// the same index, and their weights add up.
struct Tap {
    int index;
    float weight;
};

// Keys' cubic with a = -0.5 (Catmull-Rom), radius 2.
float cubic(float x)
{
    x = std::fabs(x);
    if (x < 1)
        return (1.5f * x - 2.5f) * x * x + 1;
    // This outer part is negative: cubic(1.5) is -0.0625 and cubic(0.5) is 0.5625, so halfway
    // between pixels the four weights sum to 1. The negative weights sharpen, but can carry sums
    // outside the colour range; over() clamps them.
    if (x < 2)
        return ((-0.5f * x + 2.5f) * x - 4) * x + 2;
    return 0;
}

float triangle(float x)
{
    x = std::fabs(x);
    return x < 1 ? 1 - x : 0;
}

enum class Filter { Nearest, Linear, Cubic };

// For each of `d` output pixels along an axis of `s` source pixels, the source pixels and their
// weights (summing to 1). `widen`: a shrinking filter spreads over the scale.
std::vector<std::vector<Tap>> taps(int s, int d, Filter filter, bool widen)
{
    std::vector<std::vector<Tap>> out(static_cast<size_t>(d));
    const float scale = static_cast<float>(s) / static_cast<float>(d);
    const float spread = widen ? std::max(1.0f, scale) : 1.0f;
    const float radius = (filter == Filter::Cubic ? 2.0f : 1.0f) * spread;
    for (int i = 0; i < d; ++i) {
        // Pixel centres lie at half positions, hence the two halves. Shrinking 4 pixels to 2,
        // output 0 is centred at 0.5, between source pixels 0 and 1.
        const float centre = (static_cast<float>(i) + 0.5f) * scale - 0.5f;
        std::vector<Tap>& list = out[static_cast<size_t>(i)];
        if (filter == Filter::Nearest) {
            list.push_back(Tap{std::clamp(static_cast<int>(std::floor(centre + 0.5f)), 0, s - 1), 1.0f});
            continue;
        }
        // Takes the whole positions strictly inside the radius, as the weight is 0 at its ends. In
        // the 4 to 2 case a widened linear filter has radius 2 and runs from -1 to 2, with weights
        // 0.25, 0.75, 0.75 and 0.25.
        const int first = static_cast<int>(std::floor(centre - radius)) + 1;
        const int last = static_cast<int>(std::ceil(centre + radius)) - 1;
        float total = 0;
        for (int k = first; k <= last; ++k) {
            const float x = (static_cast<float>(k) - centre) / spread;
            const float w = filter == Filter::Cubic ? cubic(x) : triangle(x);
            if (w == 0)
                continue;
            // Beyond the border the border pixel repeats.
            list.push_back(Tap{std::clamp(k, 0, s - 1), w});
            total += w;
        }
        // Dividing by the total keeps flat areas at their own brightness. The weights above total
        // 2 and become 0.125, 0.375, 0.375 and 0.125; position -1 falls on pixel 0, which then
        // counts 0.5.
        if (total != 0)
            for (Tap& t : list)
                t.weight /= total;
    }
    return out;
}

struct Premultiplied {
    float a, r, g, b;
};

// Alpha stays on the 0..255 scale and colours are multiplied by its fraction, so no channel
// exceeds alpha: 0x80FF0000 gives a = 128 and r = 128.
Premultiplied premultiplied(uint32_t p)
{
    const float a = static_cast<float>(p >> 24) / 255.0f;
    return {a * 255.0f, static_cast<float>((p >> 16) & 0xFF) * a, static_cast<float>((p >> 8) & 0xFF) * a,
            static_cast<float>(p & 0xFF) * a};
}

uint32_t channelByte(float v)
{
    // Clamping comes before the rounding half, so the result is at most 255.5 and truncates to 255
    // without spilling into the neighbouring channel.
    return static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

// Source over destination, both premultiplied; back to 0xAARRGGBB.
uint32_t over(const Premultiplied& s, uint32_t destination)
{
    const Premultiplied d = premultiplied(destination);
    const float a = std::clamp(s.a, 0.0f, 255.0f);
    const float keep = 1.0f - a / 255.0f;
    const float outA = a + d.a * keep;
    // Nothing visible remains, and the division below would have a zero divisor.
    if (outA <= 0)
        return 0;
    const float unpremultiply = 255.0f / outA;
    // A premultiplied colour cannot exceed its alpha, so overshoot from the cubic filter is cut to
    // 0..a before blending.
    auto colour = [&](float sc, float dc) { return channelByte((std::clamp(sc, 0.0f, a) + dc * keep) * unpremultiply); };
    return channelByte(outA) << 24 | colour(s.r, d.r) << 16 | colour(s.g, d.g) << 8 | colour(s.b, d.b);
}

Filter filterOf(InterpolationMode mode)
{
    switch (mode) {
    case InterpolationModeNearestNeighbor:
        return Filter::Nearest;
    case InterpolationModeLowQuality:
    case InterpolationModeBilinear:
    case InterpolationModeHighQualityBilinear:
        return Filter::Linear;
    default:
        return Filter::Cubic;
    }
}

// Membership is tested before the cast pointer is read, so an unknown address is not dereferenced.
// Graphics whose target bitmap is no longer registered are refused too. It takes the state lock
// itself, so callers must not hold it.
GpStatus checkGraphics(const GpGraphics* g)
{
    GdiplusState& s = gdiplusState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!gdiplusStarted(s))
        return GdiplusNotInitialized;
    if (!g || !s.graphics.count(g) || !s.images.count(static_cast<const GraphicsObject*>(g)->target))
        return InvalidParameter;
    return Ok;
}

} // namespace

namespace platform::gdi {

void drawScaled(const BitmapObject& source, BitmapObject& target, int dx, int dy, int dw, int dh, InterpolationMode mode)
{
    const int sw = source.width;
    const int sh = source.height;
    // The part of the destination rectangle inside the target.
    const int x0 = std::max(dx, 0);
    // The sum is made in 64 bits because dx + dw can exceed an int; the minimum brings it back
    // within the target's width.
    const int x1 = std::min(static_cast<int64_t>(dx) + dw, static_cast<int64_t>(target.width));
    const int y0 = std::max(dy, 0);
    const int y1 = std::min(static_cast<int64_t>(dy) + dh, static_cast<int64_t>(target.height));
    if (sw <= 0 || sh <= 0 || x0 >= x1 || y0 >= y1)
        return;
    const Filter filter = filterOf(mode);
    // The other modes keep the filter's plain radius, so when they shrink an image strongly some
    // source pixels have no weight.
    const bool widen = mode == InterpolationModeHighQualityBicubic || mode == InterpolationModeHighQualityBilinear ||
                       mode == InterpolationModeHighQuality || mode == InterpolationModeDefault;
    // Built for the full rectangle, not the clipped part, so clipping does not shift or rescale
    // the picture; hence the lookups by x - dx and y - dy.
    const std::vector<std::vector<Tap>> across = taps(sw, dw, filter, widen);
    const std::vector<std::vector<Tap>> down = taps(sh, dh, filter, widen);
    const int w = x1 - x0;
    // Rows first, only the columns that land in the target.
    std::vector<Premultiplied> rows(static_cast<size_t>(w) * sh);
    for (int y = 0; y < sh; ++y) {
        const uint32_t* in = source.row(y);
        for (int x = x0; x < x1; ++x) {
            Premultiplied sum{0, 0, 0, 0};
            for (const Tap& t : across[static_cast<size_t>(x - dx)]) {
                const Premultiplied p = premultiplied(in[t.index]);
                sum.a += p.a * t.weight;
                sum.r += p.r * t.weight;
                sum.g += p.g * t.weight;
                sum.b += p.b * t.weight;
            }
            rows[static_cast<size_t>(y) * w + (x - x0)] = sum;
        }
    }
    for (int y = y0; y < y1; ++y) {
        uint32_t* out = target.row(y);
        const std::vector<Tap>& column = down[static_cast<size_t>(y - dy)];
        for (int x = 0; x < w; ++x) {
            Premultiplied sum{0, 0, 0, 0};
            for (const Tap& t : column) {
                const Premultiplied& p = rows[static_cast<size_t>(t.index) * w + x];
                sum.a += p.a * t.weight;
                sum.r += p.r * t.weight;
                sum.g += p.g * t.weight;
                sum.b += p.b * t.weight;
            }
            out[x0 + x] = over(sum, out[x0 + x]);
        }
    }
}

} // namespace platform::gdi

GpStatus GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics)
{
    if (!graphics)
        return InvalidParameter;
    *graphics = nullptr;
    GdiplusState& s = gdiplusState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!gdiplusStarted(s))
        return GdiplusNotInitialized;
    if (!image || !s.images.count(image))
        return InvalidParameter;
    auto* g = new GraphicsObject;
    // The graphics keeps a plain pointer to the bitmap and does not own it; checkGraphics looks
    // the target up again on later calls.
    g->target = bitmapOf(image);
    s.graphics.insert(g);
    *graphics = g;
    return Ok;
}

GpStatus GdipDeleteGraphics(GpGraphics* graphics)
{
    GdiplusState& s = gdiplusState();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!gdiplusStarted(s))
            return GdiplusNotInitialized;
        // Erasing under the lock decides which caller deletes: a second call for the same pointer
        // finds nothing and returns InvalidParameter without touching the object.
        if (!graphics || !s.graphics.erase(graphics))
            return InvalidParameter;
    }
    delete static_cast<GraphicsObject*>(graphics);
    return Ok;
}

GpStatus GdipSetInterpolationMode(GpGraphics* graphics, InterpolationMode mode)
{
    if (GpStatus s = checkGraphics(graphics); s != Ok)
        return s;
    if (mode < InterpolationModeDefault || mode > InterpolationModeHighQualityBicubic)
        return InvalidParameter;
    static_cast<GraphicsObject*>(graphics)->mode = mode;
    return Ok;
}

GpStatus GdipDrawImageRectI(GpGraphics* g, GpImage* picture, INT x, INT y, INT width, INT height)
{
    if (GpStatus s = checkGraphics(g); s != Ok)
        return s;
    GraphicsObject* graphics = static_cast<GraphicsObject*>(g);
    BitmapObject* image = nullptr;
    {
        GdiplusState& s = gdiplusState();
        // The lock is released before drawing, so the caller must not dispose or lock either
        // bitmap until the call returns.
        std::lock_guard<std::mutex> guard(s.lock);
        if (!picture || !s.images.count(picture))
            return InvalidParameter;
        image = bitmapOf(picture);
        // Locked pixels belong to whoever locked them.
        if (image->locked || graphics->target->locked)
            return ObjectBusy;
    }
    // Mirrored drawing is not offered here.
    if (width < 0 || height < 0)
        return NotImplemented;
    if (width == 0 || height == 0)
        return Ok;
    if (image == graphics->target) {
        // Drawing an image onto itself reads a copy.
        BitmapObject copy;
        copy.width = image->width;
        copy.height = image->height;
        // The copy has tightly packed rows from the top down, whatever the original's stride or
        // direction.
        copy.stride = image->width * 4;
        for (int r = 0; r < image->height; ++r)
            copy.owned.insert(copy.owned.end(), image->row(r), image->row(r) + image->width);
        // Set after the last insert, because a growing vector moves its storage and would leave an
        // earlier pointer dangling.
        copy.scan0 = reinterpret_cast<uint8_t*>(copy.owned.data());
        drawScaled(copy, *graphics->target, x, y, width, height, graphics->mode);
        return Ok;
    }
    drawScaled(*image, *graphics->target, x, y, width, height, graphics->mode);
    return Ok;
}
