#pragma once

#include "framework/core/export.h"
#include "framework/win/forward.h"
#include "framework/win/vPainter.h"
#include "framework/win/vRegion.h"
#include "platform/gdi/bitmaps.h"
#include "platform/types.h"

#include <cstdint>

struct GpBitmap;
struct IStream;

namespace vwin {

// The framework's picture: a 32-bit bitmap selected into a memory context of its own, drawn on
// with every painter operation and read and written pixel by pixel at the same time.
//
// Pixels are 0xAARRGGBB words (bytes blue, green, red, alpha in memory), width x 4 bytes a
// row, rows bottom-up: memory row 0 is the picture's bottom row. The pixel calls say which rows
// they count: memory rows (y = 0 at the bottom) or picture rows (y = 0 at the top, as the
// painter's drawing counts them).
//
// The pixmap owns its context, its bitmap and its pixels. A copy made by the copy constructor
// shares them without owning them (it must not outlive the original); assignment copies the
// pixels; a move hands everything on.
class V_EXPORT vPixmap : public vPainter {
public:
    // create(w, h, bpp); the defaults leave the pixmap empty.
    vPixmap(int w = -1, int h = -1, int bpp = 32);
    // load(module, name, w, h).
    vPixmap(HINSTANCE module, const char16_t* name, int w, int h);
    // load(path).
    explicit vPixmap(const char16_t* path);
    // Empty: the stream is not read.
    explicit vPixmap(IStream* stream);
    vPixmap(const vPixmap& other);
    vPixmap& operator=(const vPixmap& other);
    // A moved pixmap hands on its bitmap, pixels and context (take).
    vPixmap(vPixmap&& other) noexcept;
    vPixmap& operator=(vPixmap&& other) noexcept;
    vPixmap& operator=(HBITMAP bitmap);
    ~vPixmap() override;

    // Writes the colour, its top byte included, straight into the pixels (picture rows), cut
    // to the pixmap.
    void fillRect(const vRect& r, uint32_t color) override;
    void fillRect(int x, int y, int w, int h, uint32_t color);
    bool initialized() const override { return _bitmap != nullptr; }

    // Nothing happens when a bitmap of exactly w x h exists. Otherwise the old one goes and a
    // new one is made, all pixels 0, when w, h and bpp are above 0 (only 32 bits per pixel can
    // be made). True when a bitmap exists.
    virtual bool create(int w, int h, int bpp);
    virtual bool resize(int w, int h);
#ifdef V_FRAMEWORK_CLASSIC
    // Only empties the pixmap, false: this build copies no device-independent bitmaps.
#else
    // The pixels of a device-independent bitmap (header, colour table and bits), through GDI+.
    // True when the pixmap holds them afterwards.
#endif
    virtual bool copy(BITMAPINFOHEADER* header, void* bits);
    // The bitmap's pixels at its size; a bitmap whose pixels cannot be read is drawn at this
    // pixmap's size instead. True when this pixmap holds a bitmap afterwards.
    virtual bool copy(HBITMAP bitmap);
    // All pixels at the other's size (not its premultiplied mark); an empty other empties this.
    virtual bool copy(const vPixmap& other);
    // Captures w x h of the window from (x, y) into a pixmap with a margin around it (see
    // vPixmap_capture.cpp); alpha 0 to 1 sets every alpha byte, a negative alpha keeps them.
    virtual bool copy(HWND window, bool printWindow, int w, int h, int x, int y, float alpha, int border, int margin);
    // Takes over the other's bitmap, context and pixels, which leaves it empty.
    virtual bool take(vPixmap& other);
    // Every pixel, its top byte included.
    virtual bool fill(uint32_t color);
    // Releases the bitmap, its pixels and the context.
    virtual void done();
    void destroy() { done(); }

    // Hands the bitmap out, no longer selected here; the pixmap is empty of pixels afterwards.
    HBITMAP detachBitmap();
    operator HBITMAP() const { return _bitmap; }
    uint32_t* pixels() const { return _pixels; }
    const BITMAPINFO& bitmapInfo() const { return _info; }
    bool isPreMultiplied() const { return _premultiplied; }

    // Pixel access. Memory rows: the pixel at column x of memory row y; null (or 0) outside.
    uint32_t* getPixel(int x, int y) const;
    uint32_t getColor(int x, int y) const;
    // Picture rows.
    uint32_t getColorFlip(int x, int y) const;
    uint32_t* scanLine(int y) const;
    uint32_t* scanLineReverse(int y) const;
    // The pixmap's own pixels, its size read anew from the bitmap; null without a bitmap.
    uint32_t* getPixels();
    // Writes all rows from 32-bit pixels, `compression` being the header's (0 for plain
    // pixels); false without a bitmap or pixels.
    bool setPixels(uint32_t* pixels, int compression);

    // Every alpha byte becomes a x 255 (truncated); colours stay.
    void setAlpha(double a);
    // Colours multiplied by their alpha, as alpha blending takes them; once only.
    void preMultiply();
    // Gamma, brightness and contrast over the rectangle (picture rows); alpha stays.
    bool correct(double gamma, double brightness, double contrast, int x, int y, int w, int h);

    // Upside down, in place or from a source.
    bool flip(const vPixmap* src = nullptr);
    // The w x h part of the source (this pixmap without one) from column x and memory row y;
    // what lies outside the source is 0.
    bool crop(int x, int y, int w, int h, vPixmap* src = nullptr);
    // Quarter turns: 90 counter-clockwise, 270 clockwise, 180 half a turn; other angles count
    // down to a multiple of 90.
    bool rotate(int degrees, vPixmap* src = nullptr);
    // The region of every pixel that differs from the colour (alpha included), memory rows as
    // region rows, so the picture comes out upside down.
    vRegion maskColor(uint32_t color) const;

    // Area-averaging resize of the source (this pixmap's own picture without one) to w x h,
    // each source pixel cut into 256 steps. A size no bitmap can have (a negative one) keeps
    // the picture and, with a source, stretches the source into it instead. The last argument
    // is not used.
    bool scale(int w, int h, vPixmap* src = nullptr, int mode = 0);
    // The same without the stretching: a size no bitmap can have only answers false.
    bool scaleOld(int w, int h, vPixmap* src = nullptr);
    // Width and height times the factor, truncated.
    bool scale(float factor, vPixmap* src = nullptr, int mode = 0);
    // Half size, each pixel the average of a 2 x 2 block; an odd last column or row is left out.
    bool scaleHalf(const vPixmap& src);
    // Scaling for interlaced video: every output row mixes two neighbouring source rows, each
    // filtered across three columns with `centreWeight` (in 32nds) on the middle one.
    bool scaleDeinterlacedFast(int w, int h, vPixmap* src, float centreWeight, float mix, bool simpleSecondRow);
    // Blends every row with the one below it in memory, the lower one weighing t (0 to 1).
    void deinterlace(double t);
    // Composites src's (sx, sy) over the background's (x, y) into this pixmap's (x, y), w x h,
    // picture rows; the background is this pixmap without one, made opaque by orMask
    // 0xFF000000. The rectangle is cut to all three pictures.
    void merge(int x, int y, int w, int h, const vPixmap& src, int sx, int sy, vPixmap* background = nullptr,
               int orMask = 0);
    // Composites src over this pixmap with its alpha scaled by `alpha` (0 to 1).
    void blend(int x, int y, int w, int h, const vPixmap& src, int sx, int sy, double alpha);
    // Text blended into the pixels with the alpha of the 0xAARRGGBB colour.
    void drawTextAlpha(const vRect& r, uint32_t flags, const char16_t* text, uint32_t color);
    void drawTextAlpha(int x, int y, int w, int h, uint32_t flags, const char16_t* text, uint32_t color);
    // Grows the picture by 2 pixels on each side and puts a glow of the colour around its
    // opaque parts.
    void outline(uint32_t color, float strength, float radius);

#ifndef V_FRAMEWORK_CLASSIC
    // Smooth (bicubic) resize through GDI+; false without GDI+ or for a size of 0, leaving the
    // picture as it was.
    bool scaleSmooth(int w, int h);
#endif

    // Loading and saving; see vPixmap_load.cpp and vPixmap_tga.cpp.
    bool load(const void* data, uint32_t size);
    bool load(HINSTANCE module, const char16_t* name, int w, int h);
    bool load(const char16_t* path);
    bool load_tga(const char16_t* path);
    bool save_tga(const char16_t* path) const;
    // Only TGA files are written (by the extension ".tga", any case); false for every other.
    bool save(const char16_t* path, int quality) const;

private:
    // The bitmap's own size: the painter's width and height follow the mapping mode, and pixel
    // loops must never take those for the bitmap's.
    int pixelWidth() const { return _pixels ? _info.bmiHeader.biWidth : 0; }
    int pixelHeight() const { return _pixels ? _info.bmiHeader.biHeight : 0; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < pixelWidth() && y < pixelHeight(); }
    size_t pixelCount() const { return static_cast<size_t>(pixelWidth()) * static_cast<size_t>(pixelHeight()); }
    // Forgets everything without releasing it.
    void forget();
#ifndef V_FRAMEWORK_CLASSIC
    // The GDI+ bitmap's pixels at its size, its rows reversed or as they are; see
    // vPixmap_gdiplus.cpp. The loaders answer false without GDI+.
    bool copyFromGdiplus(GpBitmap* bitmap, bool reverseRows);
    bool loadGdiplusFile(const char16_t* path);
    bool loadGdiplusResource(HINSTANCE module, const char16_t* name);
#endif

    HBITMAP _bitmap = nullptr;
    uint32_t* _pixels = nullptr;
    BITMAPINFO _info{};
    bool _premultiplied = false;
    HBITMAP _previous = nullptr;
};

} // namespace vwin
