// The pixmap's pixels: access by memory and picture rows, fills, alpha and colour correction.
// Every loop works straight on the bitmap's memory, cut to the bitmap.

#include "framework/win/vPixmap.h"

#include "platform/gdi/objects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vwin {

// Rows are counted in memory order, and y is widened to size_t before the multiplication so that a
// large picture cannot overflow int.
uint32_t* vPixmap::getPixel(int x, int y) const
{
    return inside(x, y) ? _pixels + static_cast<size_t>(y) * pixelWidth() + x : nullptr;
}

// Outside the picture the answer is 0, the same as a fully transparent black pixel, so a caller
// that must tell the two apart needs getPixel.
uint32_t vPixmap::getColor(int x, int y) const
{
    const uint32_t* p = getPixel(x, y);
    return p ? *p : 0;
}

// y counts from the other end of memory: in a picture 10 rows high, y = 0 reads memory row 9. A y
// out of range stays out of range after the flip.
uint32_t vPixmap::getColorFlip(int x, int y) const
{
    return getColor(x, pixelHeight() - 1 - y);
}

uint32_t* vPixmap::scanLine(int y) const
{
    return y >= 0 && y < pixelHeight() ? _pixels + static_cast<size_t>(y) * pixelWidth() : nullptr;
}

uint32_t* vPixmap::scanLineReverse(int y) const
{
    return scanLine(pixelHeight() - 1 - y);
}

// Refreshes the cached size and pixel pointer from the bitmap. GetObjectW fills a whole DIBSECTION
// only for a DIB section; another kind of bitmap gives a smaller size and so null, with the cached
// fields left as they were.
uint32_t* vPixmap::getPixels()
{
    DIBSECTION section{};
    if (!_bitmap || GetObjectW(_bitmap, sizeof section, &section) != static_cast<int>(sizeof section))
        return nullptr;
    _width = section.dsBm.bmWidth;
    _height = std::abs(section.dsBm.bmHeight);
    _pixels = static_cast<uint32_t*>(section.dsBm.bmBits);
    return _pixels;
}

bool vPixmap::setPixels(uint32_t* pixels, int compression)
{
    if (!_bitmap || !pixels)
        return false;
    // Room for the three colour masks of BI_BITFIELDS after the header.
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    // Without a buffer and with a bit count of 0, GetDIBits just fills in the header; the height
    // it reports is used for SetDIBits below.
    if (!GetDIBits(_dc, _bitmap, 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS))
        return false;
    // The pixmap's own pixels are already where they would go.
    if (pixels == _pixels)
        return true;
    info.header.biBitCount = 32;
    info.header.biCompression = static_cast<DWORD>(compression);
    info.masks[0] = 0xFF0000;
    info.masks[1] = 0x00FF00;
    info.masks[2] = 0x0000FF;
    SetDIBits(_dc, _bitmap, 0, static_cast<UINT>(std::abs(info.header.biHeight)), pixels,
              reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    return true;
}

void vPixmap::fillRect(const vRect& r, uint32_t color)
{
    const int w = pixelWidth();
    const int h = pixelHeight();
    const int left = std::max(0, static_cast<int>(r.left));
    const int top = std::max(0, static_cast<int>(r.top));
    if (left >= w || top >= h)
        return;
    const int right = std::min(w, static_cast<int>(r.right));
    const int bottom = std::min(h, static_cast<int>(r.bottom));
    if (right <= left)
        return;
    for (int y = top; y < bottom; ++y) {
        uint32_t* row = scanLineReverse(y);
        std::fill(row + left, row + right, color);
    }
}

void vPixmap::fillRect(int x, int y, int w, int h, uint32_t color)
{
    fillRect(vRect(x, y, w, h), color);
}

void vPixmap::setAlpha(double a)
{
    // Truncated, then its low byte; the clamp only keeps the conversion defined for wild values.
    const double scaled = std::isnan(a) ? 0.0 : std::clamp(a * 255.0, -2147483648.0, 2147483647.0);
    // 0.5 gives 127 and 1.0 gives 255, but 2.0 gives 510, whose low byte is 254: values above 1
    // wrap instead of stopping at opaque.
    const uint32_t alpha = (static_cast<uint32_t>(static_cast<int>(scaled)) & 0xFF) << 24;
    uint32_t* p = _pixels;
    for (size_t i = 0, n = pixelCount(); i < n; ++i)
        p[i] = (p[i] & 0x00FFFFFF) | alpha;
}

// The flag makes a second call do nothing; multiplying twice would darken the colours again.
void vPixmap::preMultiply()
{
    if (_premultiplied || !_pixels)
        return;
    uint32_t* p = _pixels;
    for (size_t i = 0, n = pixelCount(); i < n; ++i) {
        const uint32_t alpha = p[i] >> 24;
        // 255 must keep a channel whole, so alphas above the middle count one more.
        const uint32_t a = alpha > 128 ? alpha + 1 : alpha;
        // A channel of 200 stays 200 at alpha 255 (200 * 256 >> 8) and becomes 100 at alpha 128
        // (200 * 128 >> 8).
        const uint32_t r = (((p[i] >> 16) & 0xFF) * a) >> 8;
        const uint32_t g = (((p[i] >> 8) & 0xFF) * a) >> 8;
        const uint32_t b = ((p[i] & 0xFF) * a) >> 8;
        p[i] = (alpha << 24) | (r << 16) | (g << 8) | b;
    }
    _premultiplied = true;
}

bool vPixmap::correct(double gamma, double brightness, double contrast, int x, int y, int w, int h)
{
    if (gamma == 1.0 && brightness == 1.0 && contrast == 1.0)
        return true;
    const int pw = pixelWidth();
    const int ph = pixelHeight();
    // A negative size reaches to the far edge, as does one that is too large: with 100 rows, y =
    // 90 and h = 20 leave h = 10.
    if (h < 0 || y + h > ph)
        h = ph - y;
    if (w < 0 || x + w > pw)
        w = pw - x;
    if (!_pixels || pw == 0 || ph == 0 || w < 1 || h < 1)
        return false;
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) {
        // A gamma of 2 lifts entry 64 to 127 at neutral contrast and brightness; a brightness of
        // 1.2 adds about 51 to the result.
        const double v = 255.0 * std::pow(i / 255.0, 1.0 / gamma) * contrast + (brightness - 1.0) * 255.0;
        // std::clamp lets NaN through, and converting NaN to an integer is undefined.
        table[i] = static_cast<uint8_t>(std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 255.0));
    }
    // A rectangle reaching left of or above the picture is cut to it.
    const int left = std::max(0, x);
    const int right = std::min(pw, x + w);
    const int top = std::max(0, y);
    const int bottom = std::min(ph, y + h);
    for (int row = top; row < bottom; ++row) {
        uint32_t* p = scanLineReverse(row);
        for (int col = left; col < right; ++col) {
            const uint32_t c = p[col];
            p[col] = (c & 0xFF000000) | (uint32_t{table[(c >> 16) & 0xFF]} << 16) |
                     (uint32_t{table[(c >> 8) & 0xFF]} << 8) | table[c & 0xFF];
        }
    }
    return true;
}

} // namespace vwin
