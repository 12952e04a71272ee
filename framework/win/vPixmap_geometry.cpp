// The pixmap's rearrangements: flip, crop, quarter turns, and the region of a colour's
// complement.

#include "framework/win/vPixmap.h"

#include "platform/gdi/objects.h"
#include "platform/gdi/regions.h"

#include <algorithm>
#include <cstring>

namespace vwin {

bool vPixmap::flip(const vPixmap* src)
{
    if (!src || src == this) {
        const int w = pixelWidth();
        const int h = pixelHeight();
        if (!_pixels || w == 0 || h == 0)
            return false;
        for (int r = 0; r < h / 2; ++r)
            std::swap_ranges(scanLine(r), scanLine(r) + w, scanLine(h - 1 - r));
        return true;
    }
    if (!src->_pixels || !create(src->pixelWidth(), src->pixelHeight(), 32))
        return false;
    const int h = pixelHeight();
    for (int r = 0; r < h; ++r)
        std::memcpy(scanLine(r), src->scanLine(h - 1 - r), static_cast<size_t>(pixelWidth()) * sizeof(uint32_t));
    return true;
}

bool vPixmap::crop(int x, int y, int w, int h, vPixmap* src)
{
    // Checked first, so that the pixmap keeps its picture when no new one can be made.
    if (w < 1 || h < 1)
        return false;
    vPixmap own;
    if (!src || src == this) {
        own.take(*this);
        src = &own;
    }
    if (!create(w, h, 32)) {
        take(own);
        return false;
    }
    const int sw = src->pixelWidth();
    const int sh = src->pixelHeight();
    // Columns of the source that exist; everything else stays 0.
    const int from = std::clamp(x, 0, sw);
    const int to = std::clamp(x + w, 0, sw);
    for (int r = 0; r < h; ++r) {
        uint32_t* out = scanLine(r);
        std::fill(out, out + w, 0u);
        const int sr = y + r;
        if (sr < 0 || sr >= sh || from >= to)
            continue;
        std::memcpy(out + (from - x), src->scanLine(sr) + from, static_cast<size_t>(to - from) * sizeof(uint32_t));
    }
    return true;
}

bool vPixmap::rotate(int degrees, vPixmap* src)
{
    const int angle = (((degrees / 90) % 4) + 4) % 4 * 90;
    vPixmap* picture = src ? src : this;
    const int sw = picture->pixelWidth();
    const int sh = picture->pixelHeight();
    if (sw == 0 || sh == 0 || !picture->_pixels)
        return false;
    if (angle == 0)
        return src && src != this ? copy(*src) : true;
    vPixmap own;
    if (!src || src == this) {
        own.take(*this);
        src = &own;
    }
    const bool quarter = angle != 180;
    if (!create(quarter ? sh : sw, quarter ? sw : sh, 32)) {
        if (own._pixels)
            take(own);
        return false;
    }
    // In picture coordinates: the source's (px, py) moves to
    //   90:  (py, sw - 1 - px)       counter-clockwise, the top-right corner to the top-left
    //   270: (sh - 1 - py, px)       clockwise, the top-left corner to the top-right
    //   180: (sw - 1 - px, sh - 1 - py)
    for (int py = 0; py < sh; ++py) {
        const uint32_t* in = src->scanLineReverse(py);
        for (int px = 0; px < sw; ++px) {
            int nx, ny;
            if (angle == 90)
                nx = py, ny = sw - 1 - px;
            else if (angle == 270)
                nx = sh - 1 - py, ny = px;
            else
                nx = sw - 1 - px, ny = sh - 1 - py;
            scanLineReverse(ny)[nx] = in[px];
        }
    }
    return true;
}

vRegion vPixmap::maskColor(uint32_t color) const
{
    const int w = pixelWidth();
    const int h = pixelHeight();
    HRGN working = nullptr;
    for (int r = 0; r < h; ++r) {
        const uint32_t* row = scanLine(r);
        for (int c = 0; c < w;) {
            if (row[c] == color) {
                ++c;
                continue;
            }
            const int first = c;
            while (c < w && row[c] != color)
                ++c;
            HRGN run = CreateRectRgn(first, r, c, r + 1);
            if (!working) {
                working = run;
                continue;
            }
            CombineRgn(working, working, run, RGN_OR);
            DeleteObject(run);
        }
    }
    if (!working)
        return vRegion();
    vRegion out(working);
    DeleteObject(working);
    return out;
}

} // namespace vwin
