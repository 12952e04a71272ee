// The pixmap's bitmap: making, copying, handing over and releasing it.

#include "framework/win/vPixmap.h"

#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace vwin {

vPixmap::vPixmap(int w, int h, int bpp) : vPainter(NoContext{})
{
    create(w, h, bpp);
}

vPixmap::vPixmap(HINSTANCE module, const char16_t* name, int w, int h) : vPainter(NoContext{})
{
    load(module, name, w, h);
}

vPixmap::vPixmap(const char16_t* path) : vPainter(NoContext{})
{
    load(path);
}

vPixmap::vPixmap(IStream*) : vPainter(NoContext{}) {}

// Only handles and pointers are copied, so drawing on either pixmap changes the other's picture.
vPixmap::vPixmap(const vPixmap& other)
    : vPainter(other), _bitmap(other._bitmap), _pixels(other._pixels), _info(other._info),
      _premultiplied(other._premultiplied), _previous(other._previous)
{
}

vPixmap::vPixmap(vPixmap&& other) noexcept : vPainter(NoContext{})
{
    take(other);
}

vPixmap& vPixmap::operator=(vPixmap&& other) noexcept
{
    // take() answers false for an empty source, and this pixmap is then emptied as well to match
    // it.
    if (this != &other && !take(other))
        done();
    return *this;
}

vPixmap& vPixmap::operator=(const vPixmap& other)
{
    copy(other);
    return *this;
}

vPixmap& vPixmap::operator=(HBITMAP bitmap)
{
    copy(bitmap);
    return *this;
}

vPixmap::~vPixmap()
{
    done();
}

bool vPixmap::create(int w, int h, int bpp)
{
    // The old pixels stay as they are here; they are not cleared to 0.
    if (_bitmap && pixelWidth() == w && pixelHeight() == h)
        return true;
    done();
    if (w <= 0 || h <= 0 || bpp <= 0)
        return false;
    if (!vPainter::create())
        return false;
    _info = BITMAPINFO{};
    BITMAPINFOHEADER& header = _info.bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = w;
    // A positive height makes the rows run bottom-up in memory.
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bpp);
    header.biCompression = BI_RGB;
    void* bits = nullptr;
    // The pixel memory belongs to the bitmap and goes when the bitmap is deleted.
    _bitmap = CreateDIBSection(_dc, &_info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!_bitmap) {
        done();
        return false;
    }
    _pixels = static_cast<uint32_t*>(bits);
    _width = w;
    _height = h;
    setGeometry(0, 0, w, h);
    // Kept because the bitmap must leave the context before it can be deleted; done() selects this
    // one back.
    _previous = static_cast<HBITMAP>(SelectObject(_dc, _bitmap));
    return true;
}

bool vPixmap::resize(int w, int h)
{
    if (_width == w && _height == h)
        return true;
    return create(w, h, 32);
}

#ifdef V_FRAMEWORK_CLASSIC
bool vPixmap::copy(BITMAPINFOHEADER*, void*)
{
    done();
    return false;
}
#endif

bool vPixmap::copy(HBITMAP bitmap)
{
    HDC temp = CreateCompatibleDC(_dc);
    HGDIOBJ previous = SelectObject(temp, bitmap);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // With no buffer and a bit count of 0, GetDIBits only fills in the header, which gives the
    // size.
    if (bitmap && GetDIBits(temp, bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS) && info.bmiHeader.biWidth > 0 &&
        info.bmiHeader.biHeight != 0) {
        const int w = info.bmiHeader.biWidth;
        // Asking for a positive height gives bottom-up rows, the order of this pixmap's own
        // memory, even for a top-down source.
        const int h = std::abs(info.bmiHeader.biHeight);
        info.bmiHeader.biHeight = h;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // Read into a buffer first: create() may drop the present bitmap, so it runs only once the
        // read has succeeded. A failed allocation leaves `read` false and the picture untouched.
        std::vector<uint32_t> rows;
        bool read = false;
        try {
            rows.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
            read = GetDIBits(temp, bitmap, 0, static_cast<UINT>(h), rows.data(), &info, DIB_RGB_COLORS) != 0;
        } catch (const std::bad_alloc&) {
        }
        if (previous)
            SelectObject(temp, previous);
        // Cleared so that the restoring after the branches does not run a second time.
        previous = nullptr;
        if (read && create(w, h, 32) && _pixels != rows.data())
            std::memcpy(_pixels, rows.data(), rows.size() * sizeof(uint32_t));
    } else if (_dc) {
        // A bitmap whose pixels cannot be read is drawn as it shows, at this pixmap's size.
        BitBlt(_dc, 0, 0, _width, _height, temp, 0, 0, SRCCOPY);
    }
    if (previous)
        SelectObject(temp, previous);
    DeleteDC(temp);
    return _bitmap != nullptr;
}

bool vPixmap::copy(const vPixmap& other)
{
    if (&other == this)
        return true;
    if (!other._bitmap) {
        done();
        return true;
    }
    if (!create(other.pixelWidth(), other.pixelHeight(), 32))
        return false;
    // A copy made by the copy constructor shares these very pixels.
    if (other._pixels && other._pixels != _pixels)
        std::memcpy(_pixels, other._pixels, pixelCount() * sizeof(uint32_t));
    return true;
}

bool vPixmap::take(vPixmap& other)
{
    if (!other._pixels)
        return false;
    // Pixels shared through the copy constructor move nothing: ownership stays where it was.
    if (other._pixels == _pixels)
        return true;
    done();
    _dc = other._dc;
    _ownsDC = other._ownsDC;
    _bitmap = other._bitmap;
    _previous = other._previous;
    _width = other._width;
    _height = other._height;
    _pixels = other._pixels;
    _info = other._info;
    _premultiplied = other._premultiplied;
    // pixelWidth() and pixelHeight() read _pixels and _info, so this follows their assignment.
    setGeometry(0, 0, pixelWidth(), pixelHeight());
    // Not done(): the handles live on here, and releasing them would destroy the bitmap just
    // taken.
    other.forget();
    return true;
}

bool vPixmap::fill(uint32_t color)
{
    if (!_pixels)
        return false;
    std::fill_n(_pixels, pixelCount(), color);
    return true;
}

void vPixmap::done()
{
    // Only an owner deletes: a copy sharing the handles skips this, or the bitmap would go from
    // under the original.
    if (_ownsDC) {
        if (_dc && _previous)
            SelectObject(_dc, _previous);
        if (_bitmap)
            DeleteObject(_bitmap);
    }
    release();
    // Last, as it clears the handles the steps above need; a second done() then finds no bitmap to
    // delete.
    forget();
}

void vPixmap::forget()
{
    _dc = nullptr;
    _ownsDC = false;
    _bitmap = nullptr;
    _previous = nullptr;
    _pixels = nullptr;
    _info = BITMAPINFO{};
    _premultiplied = false;
    _width = 0;
    _height = 0;
}

HBITMAP vPixmap::detachBitmap()
{
    HBITMAP bitmap = _bitmap;
    if (!bitmap)
        return nullptr;
    // Not selected here any more, so its new owner can use it; its pixels go with it.
    if (_dc && _previous)
        SelectObject(_dc, _previous);
    // Unlike in forget(), the context and its ownership stay, for a later done() to release. The
    // caller must delete the bitmap it gets.
    _bitmap = nullptr;
    _previous = nullptr;
    _pixels = nullptr;
    _info = BITMAPINFO{};
    _premultiplied = false;
    _width = 0;
    _height = 0;
    return bitmap;
}

} // namespace vwin
