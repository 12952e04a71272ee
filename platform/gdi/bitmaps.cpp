// Bitmaps: DIB sections, device bitmaps, and reading and writing their rows.

#include "platform/gdi/bitmaps.h"

#include "platform/gdi/internal/gdiState.h"
#include "platform/gdi/internal/raster.h"
#include "platform/sys/debugLog.h"
#include "platform/sys/errors.h"

#include <cstring>
#include <new>

using namespace platform::gdi;
using platform::internal::Surface;

namespace {

// Takes 64-bit values so that a caller can negate a height before asking. The sides are checked
// before the product, and zero or negative sizes fail, so empty sizes and top-down heights must be
// dealt with first.
bool sizeAllowed(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
           width * height <= kMaxBitmapPixels;
}

// Each pixel takes one element, on a monochrome surface too, and starts as 0. When the pixels
// don't fit in memory, the last error is set and null returned, so callers just pass the null on.
std::shared_ptr<Surface> makeSurface(int width, int height, bool bottomUp, bool monochrome)
{
    auto s = std::make_shared<Surface>();
    try {
        s->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    s->width = width;
    s->height = height;
    s->bottomUp = bottomUp;
    s->monochrome = monochrome;
    return s;
}

// Takes the state lock itself, and that mutex is not recursive: a caller must have let go of it
// before coming here.
HBITMAP addBitmap(Bitmap b)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    return static_cast<HBITMAP>(addObject(std::move(b)));
}

// Whether a 32-bit header's pixels are plain 0xAARRGGBB words.
bool plain32(const BITMAPINFO* info)
{
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biCompression == BI_RGB)
        return true;
    if (h.biCompression != BI_BITFIELDS)
        return false;
    // The three masks follow the 40-byte header, or sit at that place in a larger one.
    DWORD masks[3];
    // Copied rather than read through a cast, so the header needs no particular alignment. With
    // BI_BITFIELDS the memory behind info must reach at least byte 52.
    std::memcpy(masks, reinterpret_cast<const BYTE*>(info) + 40, sizeof(masks));
    // Any other order of masks is refused, because rows are copied as they are, without
    // rearranging channels.
    return masks[0] == 0x00FF0000 && masks[1] == 0x0000FF00 && masks[2] == 0x000000FF;
}

// Bytes per row of a DIB of that depth.
size_t strideOf(int width, int bits)
{
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes for 15 of pixels.
    return ((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32) * 4;
}

// Called with the state lock held. The shared pointer returned keeps the pixels alive after the
// lock is released, even if the bitmap is deleted meanwhile.
std::shared_ptr<Surface> surfaceOf(HBITMAP bitmap)
{
    const Bitmap* b = findObjectOf<Bitmap>(bitmap);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return b->surface;
}

} // namespace

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD)
{
    // Cleared first, so that each failure below leaves the caller with a null pointer.
    if (bits)
        *bits = nullptr;
    // A null device context is accepted; one that is given must exist. The lock ends with this
    // block because addBitmap takes it again.
    if (dc) {
        std::lock_guard<std::mutex> guard(gdiState().lock);
        if (!findDC(dc)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
    }
    if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || section ||
        (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Widened before the sign is dropped: negating the lowest 32-bit value would overflow. A
    // negative height means the top row comes first.
    const int64_t height = h.biHeight;
    if (h.biPlanes != 1 || h.biBitCount != 32 || !plain32(info) || !sizeAllowed(h.biWidth, height < 0 ? -height : height)) {
        platform::debugLog("gdi", "DIB section refused: %d x %d, %u bits, compression %u", static_cast<int>(h.biWidth),
                           static_cast<int>(h.biHeight), h.biBitCount, h.biCompression);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Bitmap b;
    b.surface = makeSurface(h.biWidth, static_cast<int>(height < 0 ? -height : height), height > 0, false);
    if (!b.surface)
        return nullptr;
    b.dibSection = true;
    b.topDown = height < 0;
    // Fetched before b is moved away. The move hands over the pointer to the surface, not the
    // surface itself, so this address stays good for the program to draw through.
    void* pixels = b.surface->pixels.data();
    HBITMAP out = addBitmap(std::move(b));
    if (out && bits)
        *bits = pixels;
    return out;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    // An empty size creates nothing: the caller gets the shared default bitmap.
    if (width == 0 || height == 0) {
        std::lock_guard<std::mutex> guard(gdiState().lock);
        return gdiState().defaultBitmap;
    }
    if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32) || !sizeAllowed(width, height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool mono = bitsPerPixel == 1;
    Bitmap b;
    b.surface = makeSurface(width, height, false, mono);
    if (!b.surface)
        return nullptr;
    if (bits) {
        const auto* in = static_cast<const BYTE*>(bits);
        for (int y = 0; y < height; ++y) {
            uint32_t* row = b.surface->row(y);
            if (mono) {
                // Rows here are padded to 16 bits, not to the 32 of strideOf: a width of 10 takes
                // 2 bytes, a width of 17 takes 4.
                const BYTE* from = in + static_cast<size_t>(y) * (((width + 15) / 16) * 2);
                // The leftmost pixel is the highest bit: x = 10 tests 0x20 in byte 1. A set bit
                // becomes white, a clear one black.
                for (int x = 0; x < width; ++x)
                    row[x] = (from[x / 8] & (0x80 >> (x % 8))) ? 0x00FFFFFF : 0;
            } else {
                std::memcpy(row, in + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4);
            }
        }
    }
    return addBitmap(std::move(b));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height)
{
    bool mono = false;
    {
        std::lock_guard<std::mutex> guard(gdiState().lock);
        const DeviceContext* dc = findDC(hdc);
        if (!dc) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // Comes after the device context check, so a bad handle fails even for an empty size.
        if (width == 0 || height == 0)
            return gdiState().defaultBitmap;
        const auto& target = dc->target();
        // Only a memory context with a monochrome surface selected gives a monochrome bitmap;
        // otherwise the result has 32 bits.
        mono = dc->kind == DcKind::Memory && target && target->monochrome;
    }
    if (!sizeAllowed(width, height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Bitmap b;
    b.surface = makeSurface(width, height, false, mono);
    if (!b.surface)
        return nullptr;
    return addBitmap(std::move(b));
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT)
{
    std::shared_ptr<Surface> s;
    {
        // The state lock covers only the lookup. The copying below runs under the surface's own
        // lock, so other users of the state needn't wait for it.
        std::lock_guard<std::mutex> guard(gdiState().lock);
        if (!findDC(dc)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        s = surfaceOf(bitmap);
    }
    if (!s)
        return 0;
    if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFOHEADER& h = info->bmiHeader;
    // Without a buffer this is a question about the format. A bit count of 0 has the header filled
    // in; otherwise only the image size is worked out, from the caller's width and depth and the
    // bitmap's height.
    if (!bits) {
        if (h.biBitCount == 0) {
            h.biWidth = s->width;
            h.biHeight = s->height;
            h.biPlanes = 1;
            h.biBitCount = s->monochrome ? 1 : 32;
            h.biCompression = BI_RGB;
            h.biClrUsed = 0;
            h.biClrImportant = 0;
        }
        h.biSizeImage = static_cast<DWORD>(strideOf(h.biWidth, h.biBitCount) * static_cast<size_t>(s->height));
        return s->height;
    }
    // Nothing is scaled, so the widths must match. Of the header's height only the sign counts.
    if ((h.biBitCount != 32 && h.biBitCount != 24) || (h.biBitCount == 32 && !plain32(info)) ||
        (h.biBitCount == 24 && h.biCompression != BI_RGB) || h.biWidth != s->width) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool topDown = h.biHeight < 0;
    const size_t stride = strideOf(s->width, h.biBitCount);
    const UINT height = static_cast<UINT>(s->height);
    if (start >= height)
        return 0;
    const UINT count = std::min(lines, height - start);
    auto* out = static_cast<BYTE*>(bits);
    std::lock_guard<std::mutex> pixels(s->lock);
    for (UINT i = 0; i < count; ++i) {
        const UINT line = start + i;
        const uint32_t* row = s->row(static_cast<int>(topDown ? line : height - 1 - line));
        BYTE* to = out + static_cast<size_t>(i) * stride;
        if (h.biBitCount == 32) {
            std::memcpy(to, row, static_cast<size_t>(s->width) * 4);
        } else {
            for (int x = 0; x < s->width; ++x) {
                // Stored as blue, green, red. The top byte is dropped, and the padding at the
                // row's end is left untouched.
                to[3 * x] = static_cast<BYTE>(row[x]);
                to[3 * x + 1] = static_cast<BYTE>(row[x] >> 8);
                to[3 * x + 2] = static_cast<BYTE>(row[x] >> 16);
            }
        }
    }
    return static_cast<int>(count);
}

int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT)
{
    std::shared_ptr<Surface> s;
    {
        std::lock_guard<std::mutex> guard(gdiState().lock);
        // Unlike in GetDIBits, a null device context is allowed.
        if (dc && !findDC(dc)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        s = surfaceOf(bitmap);
    }
    if (!s)
        return 0;
    if (!bits || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if ((h.biBitCount != 32 && h.biBitCount != 24) || (h.biBitCount == 32 && !plain32(info)) ||
        (h.biBitCount == 24 && h.biCompression != BI_RGB) || h.biWidth != s->width || h.biHeight == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool topDown = h.biHeight < 0;
    const size_t stride = strideOf(s->width, h.biBitCount);
    const UINT height = static_cast<UINT>(s->height);
    if (start >= height)
        return 0;
    const UINT count = std::min(lines, height - start);
    const auto* in = static_cast<const BYTE*>(bits);
    std::lock_guard<std::mutex> pixels(s->lock);
    for (UINT i = 0; i < count; ++i) {
        const UINT line = start + i;
        uint32_t* row = s->row(static_cast<int>(topDown ? line : height - 1 - line));
        const BYTE* from = in + static_cast<size_t>(i) * stride;
        for (int x = 0; x < s->width; ++x) {
            uint32_t p;
            if (h.biBitCount == 32)
                std::memcpy(&p, from + 4 * x, 4);
            else
                p = from[3 * x] | (from[3 * x + 1] << 8) | (static_cast<uint32_t>(from[3 * x + 2]) << 16);
            // A monochrome surface must hold only what monoOf yields, so colours are reduced on
            // the way in. Otherwise a 32-bit pixel keeps its top byte, and a 24-bit one gets 0
            // there.
            row[x] = s->monochrome ? monoOf(p) : p;
        }
    }
    return static_cast<int>(count);
}
