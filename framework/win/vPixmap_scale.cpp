// The pixmap's resampling: area-averaging scale, half size, the fast scaler for interlaced
// pictures and the in-place field blend. Every loop runs over the pixel memory.

#include "framework/win/vPixmap.h"

#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vwin {

namespace {

// 64-bit product, quotient rounded half away from zero, as the platform's MulDiv.
int64_t mulDiv(int64_t a, int64_t b, int64_t c)
{
    const int64_t p = a * b;
    const int64_t q = (p >= 0 ? p + c / 2 : p - c / 2) / c;
    return q;
}

// One source pixel's share in a destination pixel.
struct Piece {
    int index;       // source pixel along the axis
    uint32_t weight; // of 255
};

// For each destination index along an axis, the source pixels it covers with their weights:
// destination i covers [a, b] in 1/256 of a source pixel, cut at the source pixel borders.
std::vector<std::vector<Piece>> pieceTable(int s, int d)
{
    std::vector<std::vector<Piece>> table(static_cast<size_t>(d));
    const int64_t span = 256 * static_cast<int64_t>(s);
    for (int i = 0; i < d; ++i) {
        const int64_t a = mulDiv(i, span, d);
        const int64_t b = mulDiv(i + 1, span, d) - 1;
        const int64_t total = b - a + 1;
        for (int64_t p = a; p < b;) {
            const int64_t length = (p >> 8) == (b >> 8) ? b - p + 1 : 256 - (p & 255);
            table[static_cast<size_t>(i)].push_back(
                Piece{static_cast<int>(p >> 8), static_cast<uint32_t>(length * 255 / total)});
            p += length;
        }
    }
    return table;
}

// The weighted mix of the pixels at `at(k)` for the pieces: colours are averaged by their
// opacity, so transparent pixels do not darken the edges of opaque ones.
template <typename At>
uint32_t combine(const std::vector<Piece>& pieces, At at)
{
    if (pieces.empty())
        return 0;
    const uint32_t first = at(pieces[0].index);
    if (pieces.size() == 1)
        return first;
    bool samePixel = true;
    bool sameAlpha = true;
    bool sameColour = true;
    for (const Piece& piece : pieces) {
        const uint32_t p = at(piece.index);
        samePixel = samePixel && p == first;
        sameAlpha = sameAlpha && (p >> 24) == (first >> 24);
        sameColour = sameColour && (p & 0x00FFFFFFu) == (first & 0x00FFFFFFu);
    }
    if (samePixel)
        return first;
    uint64_t w = 0;
    uint64_t a = 0;
    uint64_t r = 0;
    uint64_t g = 0;
    uint64_t b = 0;
    if (sameAlpha) {
        for (const Piece& piece : pieces) {
            const uint32_t p = at(piece.index);
            w += piece.weight;
            r += ((p >> 16) & 0xFF) * piece.weight;
            g += ((p >> 8) & 0xFF) * piece.weight;
            b += (p & 0xFF) * piece.weight;
        }
        if (w == 0)
            return first & 0xFF000000u;
        return (first & 0xFF000000u) | static_cast<uint32_t>((r / w) << 16 | (g / w) << 8 | b / w);
    }
    if (sameColour) {
        for (const Piece& piece : pieces) {
            w += piece.weight;
            a += (at(piece.index) >> 24) * piece.weight;
        }
        // Every weight 0 (a reduction by more than 255 times) leaves nothing to divide by.
        if (w == 0)
            return first & 0x00FFFFFFu;
        return static_cast<uint32_t>((a / w) << 24) | (first & 0x00FFFFFFu);
    }
    for (const Piece& piece : pieces) {
        const uint32_t p = at(piece.index);
        const uint64_t aw = (p >> 24) * static_cast<uint64_t>(piece.weight);
        w += piece.weight;
        a += aw;
        r += ((p >> 16) & 0xFF) * aw;
        g += ((p >> 8) & 0xFF) * aw;
        b += (p & 0xFF) * aw;
    }
    if (a == 0)
        return 0;
    return static_cast<uint32_t>((a / w) << 24 | (r / a) << 16 | (g / a) << 8 | b / a);
}

// Rows of `sh` pixels of width `sw` (stride in pixels) to `dw` pixels, each row alone.
void horizontalPass(const uint32_t* src, int sw, int sh, uint32_t* dst, int dw)
{
    const std::vector<std::vector<Piece>> table = pieceTable(sw, dw);
    for (int y = 0; y < sh; ++y) {
        const uint32_t* in = src + static_cast<size_t>(y) * sw;
        uint32_t* out = dst + static_cast<size_t>(y) * dw;
        for (int x = 0; x < dw; ++x)
            out[x] = combine(table[static_cast<size_t>(x)], [in](int i) { return in[i]; });
    }
}

// Columns of `sh` pixels to `dh`, the rows `w` pixels wide.
void verticalPass(const uint32_t* src, int w, int sh, uint32_t* dst, int dh)
{
    const std::vector<std::vector<Piece>> table = pieceTable(sh, dh);
    for (int y = 0; y < dh; ++y) {
        uint32_t* out = dst + static_cast<size_t>(y) * w;
        const std::vector<Piece>& pieces = table[static_cast<size_t>(y)];
        for (int x = 0; x < w; ++x)
            out[x] = combine(pieces, [src, w, x](int i) { return src[static_cast<size_t>(i) * w + x]; });
    }
}

// The area-average resampler from sw x sh to dw x dh, rows in memory order.
void resample(const uint32_t* src, int sw, int sh, uint32_t* dst, int dw, int dh)
{
    if (!src || !dst || sw <= 0 || sh <= 0 || dw < 0 || dh < 0)
        return;
    if (sw == dw && sh == dh) {
        std::memcpy(dst, src, static_cast<size_t>(sw) * sh * sizeof(uint32_t));
    } else if (sw == dw) {
        verticalPass(src, sw, sh, dst, dh);
    } else if (sh == dh) {
        horizontalPass(src, sw, sh, dst, dw);
    } else {
        std::vector<uint32_t> between(static_cast<size_t>(dw) * sh);
        horizontalPass(src, sw, sh, between.data(), dw);
        verticalPass(between.data(), dw, sh, dst, dh);
    }
}

uint32_t channel(uint32_t p, int shift)
{
    return (p >> shift) & 0xFF;
}

} // namespace

bool vPixmap::scale(int w, int h, vPixmap* src, int)
{
    if (w == 0 || h == 0)
        return false;
    vPixmap own;
    own.take(*this);
    // Scaling into itself reads the picture just moved aside.
    vPixmap* source = !src || src == this ? &own : src;
    if (create(w, h, 32)) {
        resample(source->_pixels, source->pixelWidth(), source->pixelHeight(), _pixels, w, h);
        return true;
    }
    take(own);
    if (!src)
        return false;
    // The source is drawn from a copy when it is this very pixmap: a context cannot stretch
    // onto itself without reading what it has just written.
    vPixmap copyOfSelf;
    if (src == this) {
        if (!copyOfSelf.copy(*this))
            return false;
        src = &copyOfSelf;
    }
    SetStretchBltMode(_dc, COLORONCOLOR);
    return StretchBlt(_dc, 0, 0, w, h, *src, 0, 0, src->pixelWidth(), src->pixelHeight(), SRCCOPY) != FALSE;
}

bool vPixmap::scaleOld(int w, int h, vPixmap* src)
{
    if (w == 0 || h == 0)
        return false;
    vPixmap own;
    own.take(*this);
    vPixmap* source = !src || src == this ? &own : src;
    if (!create(w, h, 32)) {
        // The picture stays when no new one can be made.
        take(own);
        return false;
    }
    resample(source->_pixels, source->pixelWidth(), source->pixelHeight(), _pixels, w, h);
    return true;
}

bool vPixmap::scale(float factor, vPixmap* src, int mode)
{
    const vPixmap* source = src ? src : this;
    const int w = static_cast<int>(factor * static_cast<float>(source->pixelWidth()));
    const int h = static_cast<int>(static_cast<float>(source->pixelHeight()) * factor);
    return scale(w, h, src, mode);
}

bool vPixmap::scaleHalf(const vPixmap& src)
{
    vPixmap own;
    const vPixmap* source = &src;
    // Halving itself reads the picture moved aside.
    if (&src == this || (src._pixels && src._pixels == _pixels)) {
        own.take(*this);
        source = &own;
    }
    const int sw = source->pixelWidth();
    const int sh = source->pixelHeight();
    if (!create(sw / 2, sh / 2, 32)) {
        if (source == &own)
            take(own);
        return false;
    }
    const int w = sw / 2;
    const int h = sh / 2;
    for (int r = 0; r < h; ++r) {
        const uint32_t* top = source->scanLine(2 * r);
        const uint32_t* bottom = source->scanLine(2 * r + 1);
        uint32_t* out = scanLine(r);
        for (int c = 0; c < w; ++c) {
            const uint32_t p[4] = {top[2 * c], top[2 * c + 1], bottom[2 * c], bottom[2 * c + 1]};
            // Two channels at a time: four bytes sum to at most 10 bits, so neighbours never meet.
            uint32_t even = 0;
            uint32_t odd = 0;
            for (uint32_t q : p) {
                even += q & 0x00FF00FFu;
                odd += (q >> 8) & 0x00FF00FFu;
            }
            out[c] = ((even >> 2) & 0x00FF00FFu) | (((odd >> 2) & 0x00FF00FFu) << 8);
        }
    }
    return true;
}

bool vPixmap::scaleDeinterlacedFast(int w, int h, vPixmap* src, float centreWeight, float mix, bool simpleSecondRow)
{
    if (w == 0 || h == 0)
        return false;
    const int k = static_cast<int>(centreWeight * 32);
    // The three taps share the divisor 32 + k: a weight of -1 would divide by zero.
    if (32 + k == 0)
        return false;
    // Checked before the picture is moved aside, so a missing source costs it nothing.
    const vPixmap* given = src && src != this ? src : nullptr;
    if (given ? !given->_pixels : !_pixels)
        return false;
    vPixmap own;
    own.take(*this);
    if (!create(w, h, 32)) {
        take(own);
        return false;
    }
    const vPixmap& source = given ? *given : own;
    const int sw = source.pixelWidth();
    const int sh = source.pixelHeight();
    if (mix <= 0 && sw == w && sh == h) {
        for (size_t i = 0, n = pixelCount(); i < n; ++i)
            _pixels[i] = source._pixels[i] | 0xFF000000u;
        return true;
    }
    const int divisor = 32 + k;
    auto tap = [&](const uint32_t* row, int left, int centre, int right, int f, int shift) {
        return (static_cast<int>(channel(row[left], shift)) * (32 - f) + static_cast<int>(channel(row[centre], shift)) * k +
                static_cast<int>(channel(row[right], shift)) * f) /
               divisor;
    };
    for (int r = 0; r < h; ++r) {
        const int sy = static_cast<int>(((128 + static_cast<int64_t>(r) * sh * 256) / h) / 256);
        const uint32_t* rowA = source.scanLine(std::clamp(sy - 1, 0, sh - 1));
        const uint32_t* rowB = source.scanLine(std::clamp(sy, 0, sh - 1));
        uint32_t* out = scanLine(r);
        for (int c = 0; c < w; ++c) {
            const int x32 = static_cast<int>((static_cast<int64_t>(c) * sw * 32) / w);
            const int sx = std::min(x32 / 32, sw - 1);
            const int f = x32 % 32;
            const int left = std::max(sx - 1, 0);
            const int right = std::min(sx + 1, sw - 1);
            uint32_t pixel = 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int a = tap(rowA, left, sx, right, f, shift);
                const int b = simpleSecondRow
                                  ? (static_cast<int>(channel(rowB[left], shift)) * (256 - 8 * f) +
                                     static_cast<int>(channel(rowB[sx], shift)) * 8 * f) >>
                                        8
                                  : tap(rowB, left, sx, right, f, shift);
                pixel |= (static_cast<uint32_t>((a + b) >> 1) & 0xFF) << shift;
            }
            out[c] = pixel;
        }
    }
    return true;
}

void vPixmap::deinterlace(double t)
{
    const int w = pixelWidth();
    const int h = pixelHeight();
    if (w < 1 || h < 2 || !_pixels)
        return;
    // A weight outside 0 to 1 would give negative weights and colours past their bytes.
    t = std::clamp(t, 0.0, 1.0);
    for (int r = 0; r + 1 < h; ++r) {
        uint32_t* row = scanLine(r);
        const uint32_t* below = scanLine(r + 1);
        for (int c = 0; c < w; ++c) {
            const uint32_t p = row[c];
            const uint32_t q = below[c];
            const uint32_t wq = static_cast<uint32_t>((q >> 24) * t);
            const uint32_t wp = static_cast<uint32_t>((1 - t) * (p >> 24));
            const uint32_t s = wp + wq;
            const uint32_t w8 = s ? (wq * 256) / s : 0;
            uint32_t mixed = s << 24;
            for (int shift = 0; shift <= 16; shift += 8)
                mixed |= ((channel(p, shift) * (256 - w8) + channel(q, shift) * w8) >> 8) << shift;
            row[c] = mixed;
        }
    }
}

} // namespace vwin
