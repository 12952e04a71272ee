// The pixmap's members of the newer framework build that go through GDI+: device-independent
// bitmaps, picture files and bitmap resources, and smooth scaling. GDI+ hands its rows out top
// row first; the pixmap keeps them bottom row first.

#include "framework/win/vPixmap.h"

#include "framework/win/app.h"
#include "platform/gdi/gdiplus.h"

#include <cstring>

#ifndef V_FRAMEWORK_CLASSIC

namespace vwin {

namespace {

// A GDI+ bitmap, disposed with the guard.
struct GdiplusBitmap {
    ~GdiplusBitmap()
    {
        if (bitmap)
            GdipDisposeImage(bitmap);
    }
    GpBitmap* bitmap = nullptr;
};

// Its pixels locked for reading, unlocked with the guard.
struct ReadLock {
    explicit ReadLock(GpBitmap* b) : bitmap(b)
    {
        UINT w = 0;
        UINT h = 0;
        if (b && GdipGetImageWidth(b, &w) == Ok && GdipGetImageHeight(b, &h) == Ok && w > 0 && h > 0) {
            const GpRect all{0, 0, static_cast<INT>(w), static_cast<INT>(h)};
            locked = GdipBitmapLockBits(b, &all, ImageLockModeRead, PixelFormat32bppARGB, &data) == Ok;
        }
    }
    ~ReadLock()
    {
        if (locked)
            GdipBitmapUnlockBits(bitmap, &data);
    }
    const uint32_t* row(UINT y) const
    {
        return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(data.Scan0) +
                                                 static_cast<ptrdiff_t>(y) * data.Stride);
    }

    GpBitmap* bitmap;
    BitmapData data{};
    bool locked = false;
};

} // namespace

bool vPixmap::copyFromGdiplus(GpBitmap* bitmap, bool reverseRows)
{
    ReadLock lock(bitmap);
    if (!lock.locked)
        return false;
    const int w = static_cast<int>(lock.data.Width);
    const int h = static_cast<int>(lock.data.Height);
    if (!create(w, h, 32))
        return false;
    for (int y = 0; y < h; ++y)
        std::memcpy(scanLine(reverseRows ? h - 1 - y : y), lock.row(static_cast<UINT>(y)),
                    static_cast<size_t>(w) * sizeof(uint32_t));
    return true;
}

bool vPixmap::copy(BITMAPINFOHEADER* header, void* bits)
{
    done();
    if (!header && !bits)
        return false;
    GdiplusBitmap made;
    if (GdipCreateBitmapFromGdiDib(reinterpret_cast<const BITMAPINFO*>(header), bits, &made.bitmap) != Ok)
        return false;
    copyFromGdiplus(made.bitmap, true);
    return _bitmap != nullptr;
}

bool vPixmap::loadGdiplusFile(const char16_t* path)
{
    if (!gdiplusToken)
        return false;
    GdiplusBitmap made;
    if (GdipCreateBitmapFromFile(path, &made.bitmap) != Ok)
        return false;
    ReadLock lock(made.bitmap);
    if (!lock.locked)
        return false;
    const int w = static_cast<int>(lock.data.Width);
    const int h = static_cast<int>(lock.data.Height);
    if (!create(w, h, 32))
        return false;
    // Row y is the picture's row y from the top whichever way GDI+'s rows run in memory (a
    // negative stride keeps them bottom row first already): it is the pixmap's row h - 1 - y.
    for (int y = 0; y < h; ++y)
        std::memcpy(scanLine(h - 1 - y), lock.row(static_cast<UINT>(y)), static_cast<size_t>(w) * sizeof(uint32_t));
    UINT flags = 0;
    GdipGetImageFlags(made.bitmap, &flags);
    if (!(flags & ImageFlagsHasAlpha))
        for (size_t i = 0, n = pixelCount(); i < n; ++i)
            _pixels[i] |= 0xFF000000u;
    _premultiplied = false;
    return true;
}

bool vPixmap::loadGdiplusResource(HINSTANCE module, const char16_t* name)
{
    if (!gdiplusToken)
        return false;
    GdiplusBitmap made;
    if (GdipCreateBitmapFromResource(module, name, &made.bitmap) != Ok || !copyFromGdiplus(made.bitmap, true))
        return false;
    _premultiplied = false;
    return true;
}

bool vPixmap::scaleSmooth(int w, int h)
{
    if (w == 0 || h == 0 || !gdiplusToken)
        return false;
    const int sw = pixelWidth();
    const int sh = pixelHeight();
    // The pixmap's own rows as GDI+ sees them, bottom row on top: drawn and read back in the
    // same order, the picture comes out the right way up.
    GdiplusBitmap source;
    if (GdipCreateBitmapFromScan0(sw, sh, sw * 4, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(_pixels),
                                  &source.bitmap) != Ok)
        return false;
    GdiplusBitmap target;
    if (GdipCreateBitmapFromScan0(w, h, 0, PixelFormat32bppARGB, nullptr, &target.bitmap) != Ok)
        return false;
    GpGraphics* graphics = nullptr;
    if (GdipGetImageGraphicsContext(target.bitmap, &graphics) != Ok)
        return false;
    GdipSetInterpolationMode(graphics, InterpolationModeHighQualityBicubic);
    // Two pixels wider and higher: the source's last column and row fall just outside.
    const GpStatus drawn = GdipDrawImageRectI(graphics, source.bitmap, 0, 0, w + 2, h + 2);
    GdipDeleteGraphics(graphics);
    if (drawn != Ok)
        return false;
    // The source lies over the pixels about to go.
    GdipDisposeImage(source.bitmap);
    source.bitmap = nullptr;
    const bool premultiplied = _premultiplied;
    const bool copied = copyFromGdiplus(target.bitmap, false);
    _premultiplied = premultiplied;
    return copied;
}

} // namespace vwin

#endif
