// The pixmap's compositing: one pixmap over another, alpha-blended text and the soft outline.

#include "framework/win/vPixmap.h"

#include "framework/win/blendColor.h"
#include "framework/win/internal/blend.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vwin {

namespace {

// The part of a copy from (sx, sy) of the source to (x, y) of the targets that lies inside all
// of them. Negative offsets on either side move both sides, so nothing is read or written
// outside a picture.
struct CopyArea {
    int x, y, w, h, sx, sy;

    void clip(int targetW, int targetH, int sourceW, int sourceH)
    {
        // Cutting 3 columns off the left of the target skips 3 in the source too: x = -3, w = 10,
        // sx = 0 becomes x = 0, w = 7, sx = 3.
        if (x < 0) {
            w += x;
            sx -= x;
            x = 0;
        }
        // Tested after x, since the step above may already have raised sx. This one only raises x,
        // so x cannot turn negative again.
        if (sx < 0) {
            w += sx;
            x -= sx;
            sx = 0;
        }
        if (y < 0) {
            h += y;
            sy -= y;
            y = 0;
        }
        if (sy < 0) {
            h += sy;
            y -= sy;
            sy = 0;
        }
        // Both offsets are at least 0 here, leaving the far edges. An offset beyond one gives a
        // size below 1, which empty() reports.
        w = std::min({w, targetW - x, sourceW - sx});
        h = std::min({h, targetH - y, sourceH - sy});
    }
    bool empty() const { return w < 1 || h < 1; }
};

} // namespace

void vPixmap::merge(int x, int y, int w, int h, const vPixmap& src, int sx, int sy, vPixmap* background, int orMask)
{
    // Without a background the source is blended onto this pixmap's own pixels, in place.
    const vPixmap& bottom = background ? *background : *this;
    if (!_pixels || !bottom._pixels || !src._pixels)
        return;
    CopyArea area{x, y, w, h, sx, sy};
    // The same x and y address background and output, so the smaller size sets the limit.
    area.clip(std::min(pixelWidth(), bottom.pixelWidth()), std::min(pixelHeight(), bottom.pixelHeight()),
              src.pixelWidth(), src.pixelHeight());
    if (area.empty())
        return;
    const uint32_t mask = static_cast<uint32_t>(orMask);
    for (int j = 0; j < area.h; ++j) {
        uint32_t* out = scanLineReverse(area.y + j) + area.x;
        const uint32_t* under = bottom.scanLineReverse(area.y + j) + area.x;
        const uint32_t* over = src.scanLineReverse(area.sy + j) + area.sx;
        for (int i = 0; i < area.w; ++i)
            out[i] = blendColor(under[i] | mask, over[i]);
    }
}

void vPixmap::blend(int x, int y, int w, int h, const vPixmap& src, int sx, int sy, double alpha)
{
    // Opacity in 256ths: 0.5 gives 128, turning a source alpha of 200 into 200 * 128 >> 8 = 100.
    // At 1.0 the factor is 256, so 255 stays 255.
    const int f = static_cast<int>(alpha * 256.0);
    if (!_pixels || !src._pixels)
        return;
    CopyArea area{x, y, w, h, sx, sy};
    area.clip(pixelWidth(), pixelHeight(), src.pixelWidth(), src.pixelHeight());
    if (area.empty())
        return;
    for (int j = 0; j < area.h; ++j) {
        uint32_t* out = scanLineReverse(area.y + j) + area.x;
        const uint32_t* over = src.scanLineReverse(area.sy + j) + area.sx;
        for (int i = 0; i < area.w; ++i) {
            // An opacity outside 0 to 1 would push the alpha past its byte: it counts as the
            // nearest end.
            const int ta = std::clamp((static_cast<int>(over[i] >> 24) * f) >> 8, 0, 255);
            out[i] = internal::blendWithAlpha(out[i], over[i], static_cast<uint32_t>(ta));
        }
    }
}

void vPixmap::drawTextAlpha(const vRect& r, uint32_t flags, const char16_t* text, uint32_t color)
{
    if (!_dc)
        return;
    const int w = pixelWidth();
    const int h = pixelHeight();
    // A mask needs a size; without one the text is drawn plainly and the colour argument goes
    // unused.
    if (w < 1 || h < 1) {
        vPainter::drawText(r, flags, text);
        return;
    }
    // The text's coverage, white on black, in a picture of the same size.
    vPixmap mask(w, h, 32);
    if (!mask._pixels)
        return;
    mask.setColor(0xFFFFFF);
    mask.setBkColor(0x000000);
    mask.setOpaque(true);
    // With no font set, the mask borrows the one selected in this device context.
    mask.setFont(_font ? _font : static_cast<HFONT>(GetCurrentObject(_dc, OBJ_FONT)));
    mask.vPainter::drawText(r, flags, text);
    mask.setFont(nullptr);
    const uint32_t a = color >> 24;
    const uint32_t rgb = color & 0x00FFFFFFu;
    for (size_t i = 0, n = pixelCount(); i < n; ++i) {
        // Both pictures have the same size, so index i is the same pixel in each. Where the mask
        // is 0 the picture stays untouched.
        const uint32_t m = mask._pixels[i] & 0xFF;
        if (m)
            _pixels[i] = blendColor(_pixels[i], rgb | ((((m * a) >> 8) | a) << 24));
    }
}

void vPixmap::drawTextAlpha(int x, int y, int w, int h, uint32_t flags, const char16_t* text, uint32_t color)
{
    drawTextAlpha(vRect(x, y, w, h), flags, text, color);
}

void vPixmap::outline(uint32_t color, float strength, float radius)
{
    // The negated tests also turn away NaN. Colour 0 means no outline, while 0xFF000000 gives a
    // black one.
    if (!(radius > 0) || !(strength > 0) || color == 0 || !_pixels)
        return;
    // create() replaces the pixels, so the glow and the picture are both read from this copy.
    vPixmap old;
    if (!old.copy(*this))
        return;
    const int ow = old.pixelWidth();
    const int oh = old.pixelHeight();
    if (!create(ow + 4, oh + 4, 32))
        return;
    float kernel[5][5];
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            // Weight falls with distance. Radius 2 and strength 0.5 give 1.0 at the centre, 0.5
            // one pixel away and 0 at two.
            const float k = (radius - std::sqrt(static_cast<float>(dx * dx + dy * dy))) * strength;
            kernel[dy + 2][dx + 2] = k > 0 ? k : 0;
        }
    auto oldAt = [&](int c, int r) { return c >= 0 && r >= 0 && c < ow && r < oh ? old._pixels[static_cast<size_t>(r) * ow + c] : 0u; };
    const uint32_t rgb = color & 0x00FFFFFFu;
    for (int r = 0; r < oh + 4; ++r) {
        uint32_t* out = scanLine(r);
        for (int c = 0; c < ow + 4; ++c) {
            float m = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    // The old picture sits 2 pixels in from each edge, hence the shift by 2.
                    const uint32_t alpha = oldAt(c - 2 + dx, r - 2 + dy) >> 24;
                    if (alpha)
                        m = std::max(m, static_cast<float>(alpha) * kernel[dy + 2][dx + 2]);
                }
            // Weights above 1 can exceed a byte, hence the clamp. Alpha 255 at weight 0.5 gives
            // 127.
            const uint32_t glow = static_cast<uint32_t>(std::clamp(m, 0.0f, 255.0f));
            out[c] = blendColor(rgb | (glow << 24), oldAt(c - 2, r - 2));
        }
    }
}

} // namespace vwin
