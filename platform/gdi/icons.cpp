// Icons: made from bitmaps or images, described, drawn and destroyed.

#include "platform/gdi/icons.h"

#include "platform/gdi/bitmaps.h"
#include "platform/gdi/internal/drawing.h"
#include "platform/gdi/internal/icons.h"
#include "platform/gdi/internal/raster.h"
#include "platform/gdi/objects.h"
#include "platform/internal/rectList.h"
#include "platform/sys/errors.h"

#include <algorithm>
#include <cstring>

using namespace platform::gdi;

namespace platform::gdi {

// Makes icons from decoded images or pairs of bitmaps, gives out copies of their parts, and draws
// them. An icon holds one colour and one mask value for each pixel, rows top-down, where mask 1
// lets the background through. Creation also settles the alpha flag, by which DrawIconEx later
// chooses between blending and the mask. The icons live in the shared object table, so looking
// them up, adding and removing them happen under gdiState().lock.
Icon iconOf(const DecodedImage& image, int width, int height)
{
    Icon icon;
    // A size of 0 or less keeps that of the image.
    icon.width = width > 0 ? width : image.width;
    icon.height = height > 0 ? height : image.height;
    const size_t n = static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height);
    icon.color.resize(n);
    icon.mask.resize(n);
    bool anyAlpha = false;
    for (int y = 0; y < icon.height; ++y) {
        // Takes the source row under the centre of the target row. From 32 rows to 16, row 0 reads
        // 32 / 32 = 1 and row 15 reads 31. As 2 * y + 1 stays below 2 * icon.height, the result
        // stays inside the image.
        const int sy = static_cast<int>((2 * static_cast<int64_t>(y) + 1) * image.height / (2 * icon.height));
        for (int x = 0; x < icon.width; ++x) {
            const int sx = static_cast<int>((2 * static_cast<int64_t>(x) + 1) * image.width / (2 * icon.width));
            const size_t from = static_cast<size_t>(sy) * image.width + sx;
            const size_t to = static_cast<size_t>(y) * icon.width + x;
            uint32_t p = image.pixels[from];
            // Without an alpha channel the fourth byte has no meaning, so it is cleared and cannot
            // pass for opacity later.
            if (image.alpha == DecodedImage::Alpha::None)
                p &= 0x00FFFFFF;
            anyAlpha = anyAlpha || (p >> 24) != 0;
            icon.color[to] = p;
            // An image without its own mask gets one from its alpha channel: fully transparent
            // pixels become 1, the rest 0.
            icon.mask[to] = image.mask.empty() ? ((image.alpha == DecodedImage::Alpha::Channel && (p >> 24) == 0) ? 1 : 0)
                                               : image.mask[from];
        }
    }
    // A 32-bit image whose fourth bytes are all 0 is drawn by its mask.
    icon.alpha = image.alpha == DecodedImage::Alpha::Channel || (image.alpha == DecodedImage::Alpha::Stored && anyAlpha);
    return icon;
}

// Takes the state lock itself, so callers must have released it.
HICON addIcon(Icon icon)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    return static_cast<HICON>(addObject(std::move(icon)));
}

} // namespace platform::gdi

namespace {

// The pixels of a bitmap, rows top-down; nullopt for a handle that is no bitmap.
std::optional<std::vector<uint32_t>> pixelsOf(HBITMAP bitmap, int& width, int& height, bool& mono)
{
    // The caller must hold gdiState().lock, which keeps the bitmap from being removed meanwhile.
    // The surface's own lock is taken inside it, the same order as in DrawIconEx.
    const Bitmap* b = findObjectOf<Bitmap>(bitmap);
    if (!b)
        return std::nullopt;
    platform::internal::Surface& s = *b->surface;
    std::lock_guard<std::mutex> pixels(s.lock);
    width = s.width;
    height = s.height;
    mono = s.monochrome;
    std::vector<uint32_t> out;
    out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Copied row by row through row(y), so the result is packed tightly and stays good after the
    // locks are released.
    for (int y = 0; y < height; ++y)
        out.insert(out.end(), s.row(y), s.row(y) + width);
    return out;
}

} // namespace

HICON CreateIconIndirect(ICONINFO* info)
{
    if (!info || !info->hbmMask) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Icon icon;
    {
        std::lock_guard<std::mutex> guard(gdiState().lock);
        int mw = 0, mh = 0, cw = 0, ch = 0;
        bool mmono = false, cmono = false;
        const auto mask = pixelsOf(info->hbmMask, mw, mh, mmono);
        if (!mask) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        std::vector<uint32_t> color;
        if (info->hbmColor) {
            const auto c = pixelsOf(info->hbmColor, cw, ch, cmono);
            // The sizes are compared only if the lookup succeeded. The error below tells the cases
            // apart: a bad handle, or a colour bitmap that does not match the mask.
            if (!c || cw != mw || ch != mh) {
                SetLastError(c ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
                return nullptr;
            }
            color = *c;
        } else {
            // A monochrome icon: the mask's upper half is the mask, its lower half the image.
            if (mh % 2) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            // A mask of 32 by 64 makes a 32 by 32 icon, whose image starts at pixel 32 * 32 =
            // 1024.
            mh /= 2;
            color.assign(mask->begin() + static_cast<ptrdiff_t>(mw) * mh, mask->end());
            cmono = true;
        }
        icon.width = mw;
        icon.height = mh;
        icon.color.resize(color.size());
        // Sized by the colours, so for a monochrome icon the loop reads no further than the upper
        // half of the mask.
        icon.mask.resize(color.size());
        bool anyAlpha = false;
        for (size_t i = 0; i < color.size(); ++i) {
            icon.color[i] = cmono ? (color[i] & 0x00FFFFFF) : color[i];
            // The fourth byte is ignored here: a mask pixel counts as set if any of its colour
            // bits is.
            icon.mask[i] = ((*mask)[i] & 0x00FFFFFF) ? 1 : 0;
            anyAlpha = anyAlpha || (icon.color[i] >> 24) != 0;
        }
        // A colour bitmap whose fourth bytes are all 0 would vanish if blended, so it is drawn by
        // its mask.
        icon.alpha = !cmono && anyAlpha;
    }
    icon.isIcon = info->fIcon != 0;
    // An icon's hotspot is its centre, whatever info holds; a cursor brings its own.
    icon.hotspot = icon.isIcon ? POINT{icon.width / 2, icon.height / 2}
                               : POINT{static_cast<LONG>(info->xHotspot), static_cast<LONG>(info->yHotspot)};
    return addIcon(std::move(icon));
}

BOOL GetIconInfo(HICON handle, ICONINFO* info)
{
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Icon icon;
    {
        std::lock_guard<std::mutex> guard(gdiState().lock);
        const Icon* found = findObjectOf<Icon>(handle);
        if (!found) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Copied so that the lock can be released before the bitmaps are made.
        icon = *found;
    }
    // The mask rows as the monochrome bitmap takes them: 1 bit a pixel, rows padded to 2 bytes.
    const size_t stride = static_cast<size_t>((icon.width + 15) / 16) * 2;
    // Starts at 0, so just the set pixels need writing. A width of 17 gives (17 + 15) / 16 = 2
    // units, 4 bytes a row; pixel 10 is bit 0x20 of byte 1.
    std::vector<BYTE> maskBits(stride * static_cast<size_t>(icon.height), 0);
    for (int y = 0; y < icon.height; ++y)
        for (int x = 0; x < icon.width; ++x)
            if (icon.mask[static_cast<size_t>(y) * icon.width + x])
                maskBits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    HBITMAP mask = CreateBitmap(icon.width, icon.height, 1, 1, maskBits.data());
    HBITMAP color = CreateBitmap(icon.width, icon.height, 1, 32, icon.color.data());
    // If one of the two could not be made, the other is deleted, so a failed call leaves no bitmap
    // behind and info unchanged.
    if (!mask || !color) {
        DeleteObject(mask);
        DeleteObject(color);
        return FALSE;
    }
    info->fIcon = icon.isIcon ? TRUE : FALSE;
    info->xHotspot = static_cast<DWORD>(icon.hotspot.x);
    info->yHotspot = static_cast<DWORD>(icon.hotspot.y);
    // Both bitmaps are new ones that now belong to the caller, who has to delete them.
    info->hbmMask = mask;
    info->hbmColor = color;
    return TRUE;
}

BOOL DestroyIcon(HICON handle)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    const Icon* icon = findObjectOf<Icon>(handle);
    if (!icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A shared icon stays in the table, and the call still reports success.
    if (!icon->shared)
        gdiState().objects.remove(platform::internal::handleValue(handle));
    return TRUE;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON handle, int width, int height, UINT, HBRUSH, UINT flags)
{
    // Held until the drawing is done, because icon points into the object table.
    std::lock_guard<std::mutex> guard(gdiState().lock);
    std::optional<Drawing> d = beginDrawing(hdc);
    if (!d)
        return FALSE;
    const Icon* icon = findObjectOf<Icon>(handle);
    if (!icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A width of 0 means the standard side with DI_DEFAULTSIZE and the icon's own width without
    // it.
    if (width == 0)
        width = (flags & DI_DEFAULTSIZE) ? kIconSide : icon->width;
    if (height == 0)
        height = (flags & DI_DEFAULTSIZE) ? kIconSide : icon->height;
    // DI_NORMAL is DI_MASK and DI_IMAGE together, so this drops the other flags and leaves which
    // parts to draw.
    const UINT parts = flags & DI_NORMAL;
    const auto target = d->dc->target();
    // Having nothing to draw counts as success, not as an error.
    if (!parts || !target || width <= 0 || height <= 0)
        return TRUE;
    const POINT at = d->map.toDevice(x, y);
    const LONG w = d->map.width(width);
    const LONG h = d->map.height(height);
    const RECT box{at.x, at.y, at.x + w, at.y + h};
    const Region part = d->clip & Region(box);
    std::lock_guard<std::mutex> pixels(target->lock);
    for (const Region::Band& band : part.bands()) {
        for (LONG py = band.top; py < band.bottom; ++py) {
            // Measured from the top of the whole box, not of the clipped part, so a partly covered
            // icon shows the same pixels as an uncovered one. The source is sampled at pixel
            // centres, as in iconOf.
            const int64_t sy = (2 * int64_t{py - box.top} + 1) * icon->height / (2 * int64_t{h});
            uint32_t* row = target->row(static_cast<int>(py));
            for (const Region::Span& span : band.spans) {
                for (LONG px = span.left; px < span.right; ++px) {
                    const int64_t sx = (2 * int64_t{px - box.left} + 1) * icon->width / (2 * int64_t{w});
                    const size_t i = static_cast<size_t>(sy * icon->width + sx);
                    const uint32_t c = icon->color[i];
                    const bool through = icon->mask[i] != 0;
                    uint32_t& dst = row[px];
                    // The mask by itself is drawn white where the background would show through
                    // and black elsewhere.
                    if (parts == DI_MASK) {
                        dst = through ? 0x00FFFFFF : 0;
                    } else if (parts == DI_IMAGE) {
                        dst = c;
                    } else if (icon->alpha) {
                        const uint32_t a = c >> 24;
                        uint32_t out = 0;
                        for (int k = 0; k < 3; ++k) {
                            const uint32_t s = (c >> (8 * k)) & 0xFF;
                            const uint32_t under = (dst >> (8 * k)) & 0xFF;
                            // The 127 rounds to the nearest value. With s 200, a 128 and under
                            // 100: (25600 + 12700 + 127) / 255 = 150.
                            out |= ((s * a + under * (255 - a) + 127) / 255) << (8 * k);
                        }
                        const uint32_t da = dst >> 24;
                        // The opacities add up so that an opaque background stays opaque: a 128
                        // over 255 gives 128 + 127 = 255.
                        out |= (a + (da * (255 - a) + 127) / 255) << 24;
                        dst = out;
                    } else {
                        // The mask keeps what shows through, the image is laid over it.
                        dst = (through ? dst : 0) ^ c;
                    }
                    // Whichever branch wrote the pixel, a monochrome surface must end up with a
                    // value that monoOf gives.
                    if (target->monochrome)
                        dst = monoOf(dst);
                }
            }
        }
    }
    // Reports the clipped part, as nothing outside it was changed.
    markDirty(*d->dc, part.bounds());
    return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon)
{
    // Sizes of 0 together with DI_DEFAULTSIZE draw the icon kIconSide wide and high, whatever its
    // own size.
    return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}
