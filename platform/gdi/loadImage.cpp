// LoadImage and LoadIcon: image files, module resources and the system's icons.

#include "platform/gdi/icons.h"

#include "platform/gdi/bitmaps.h"
#include "platform/gdi/internal/gdiState.h"
#include "platform/gdi/internal/icons.h"
#include "platform/gdi/internal/imageReaders.h"
#include "platform/gdi/internal/raster.h"
#include "platform/gdi/internal/text8.h"
#include "platform/gdi/objects.h"
#include "platform/sys/debugLog.h"
#include "platform/sys/errors.h"
#include "platform/sys/internal/resources.h"
#include "platform/sys/osText.h"
#include "platform/sys/resources.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

using namespace platform::gdi;

namespace {

// Image files larger than this are not read: no icon or bitmap a program loads comes near it.
constexpr long kMaxFileSize = 256L * 1024 * 1024;

// Reads the whole file into memory. An empty file is a success with an empty vector, so nullopt
// always means failure.
std::optional<std::vector<uint8_t>> readFile(const char16_t* path)
{
    const std::string name = platform::toOsText(path);
    // The unique_ptr closes the file on each of the returns below.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(name.c_str(), "rb"), &std::fclose);
    if (!f) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    if (std::fseek(f.get(), 0, SEEK_END) != 0)
        return std::nullopt;
    const long size = std::ftell(f.get());
    // ftell answers -1 on failure, which the cast to size_t below would turn into an enormous
    // allocation, so the sign is tested first. The seek back to the start belongs to the same test
    // because the size was found by moving to the end.
    if (size < 0 || size > kMaxFileSize || std::fseek(f.get(), 0, SEEK_SET) != 0) {
        SetLastError(ERROR_INVALID_DATA);
        return std::nullopt;
    }
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (size > 0 && std::fread(data.data(), 1, data.size(), f.get()) != data.size()) {
        SetLastError(ERROR_INVALID_DATA);
        return std::nullopt;
    }
    return data;
}

// Makes a bitmap of the decoded image, stretched or shrunk to the size asked for; a side of 0
// takes the image's own length on that axis, without regard to the other axis. The caller owns the
// handle.
HBITMAP bitmapOf(const DecodedImage& image, int width, int height, UINT flags)
{
    const int w = width > 0 ? width : image.width;
    const int h = height > 0 ? height : image.height;
    HBITMAP bitmap = nullptr;
    const bool mono = flags & LR_MONOCHROME;
    // Monochrome wins over LR_CREATEDIBSECTION: with both flags set the result is a plain one-bit
    // bitmap.
    if ((flags & LR_CREATEDIBSECTION) && !mono) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    } else {
        bitmap = CreateBitmap(w, h, 1, mono ? 1 : 32, nullptr);
    }
    if (!bitmap)
        return nullptr;
    // The handle is looked up again under the drawing lock because another thread could have
    // deleted the bitmap since its creation. The drawing lock is taken before the surface's own
    // lock; keep that order, as the reverse elsewhere could deadlock.
    std::lock_guard<std::mutex> guard(gdiState().lock);
    Bitmap* b = findObjectOf<Bitmap>(bitmap);
    if (!b)
        return nullptr;
    platform::internal::Surface& s = *b->surface;
    std::lock_guard<std::mutex> lock(s.lock);
    for (int y = 0; y < h; ++y) {
        // Picks the source row under the centre of each target row. Shrinking 4 rows to 2 gives (1
        // * 4) / 4 = 1 and (3 * 4) / 4 = 3. The largest numerator is (2h - 1) * height, so the
        // result stays below image.height. The product is taken in 64 bits to keep it from
        // overflowing; columns work the same way.
        const int sy = static_cast<int>((2 * static_cast<int64_t>(y) + 1) * image.height / (2 * h));
        uint32_t* row = s.row(y);
        for (int x = 0; x < w; ++x) {
            const int sx = static_cast<int>((2 * static_cast<int64_t>(x) + 1) * image.width / (2 * w));
            uint32_t p = image.pixels[static_cast<size_t>(sy) * image.width + sx];
            // A file without alpha makes the pixels a bitmap drawn by colour would hold.
            if (image.alpha == DecodedImage::Alpha::None)
                p &= 0x00FFFFFF;
            // For a monochrome target the channel sum decides: 0x808080 sums to 384 and becomes
            // white, 0x7F7F7F sums to 381 and becomes black.
            row[x] = mono ? monoOf(p) : p;
        }
    }
    return bitmap;
}

// Zero passes, since it stands for a default size further on. The upper limit bounds the
// allocation and the arithmetic in bitmapOf.
bool sizeAllowed(int width, int height)
{
    return width >= 0 && height >= 0 && width <= platform::kMaxPictureSide && height <= platform::kMaxPictureSide;
}

// An image file's bytes as the image asked for, from a file or a resource.
HANDLE loadFromBytes(const uint8_t* data, size_t size, UINT type, int width, int height, UINT flags)
{
    if (type == IMAGE_BITMAP) {
        const std::optional<DecodedImage> image = readBmpFile(data, size);
        if (!image) {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        return bitmapOf(*image, width, height, flags);
    }
    const std::optional<IconFile> file = readIconDirectory(data, size);
    // Icon and cursor files share one reader, so the kind found must match the kind asked for: a
    // cursor file requested as IMAGE_ICON fails.
    if (!file || file->cursor != (type == IMAGE_CURSOR)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // A side of 0 counts as kIconSide only for choosing the entry; iconOf below still receives the
    // 0.
    const IconEntry& entry = bestIconEntry(*file, width ? width : kIconSide, height ? height : kIconSide);
    const std::optional<DecodedImage> image = readIconImage(data + entry.offset, entry.size);
    if (!image) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    Icon icon = iconOf(*image, width, height);
    icon.isIcon = !file->cursor;
    // A cursor's hotspot is scaled with the image: x = 10 in a 32 pixel wide image loaded at 48
    // becomes 10 * 48 / 32 = 15. An icon gets its centre.
    icon.hotspot = file->cursor ? POINT{entry.hotspot.x * icon.width / image->width, entry.hotspot.y * icon.height / image->height}
                                : POINT{icon.width / 2, icon.height / 2};
    icon.shared = (flags & LR_SHARED) != 0;
    return addIcon(std::move(icon));
}

// The file's bytes are freed on return, so nothing made from them may keep pointers into them.
HANDLE loadFromFile(LPCWSTR path, UINT type, int width, int height, UINT flags)
{
    const std::optional<std::vector<uint8_t>> data = readFile(path);
    if (!data)
        return nullptr;
    return loadFromBytes(data->data(), data->size(), type, width, height, flags);
}

// Shared images of module resources, made once per resource, size and form: a window class
// takes its icon at every creation, and each load would otherwise leave an image behind. Kept
// under the resource table's registration, so an unloaded module's images are never answered.
struct SharedImages {
    // Guards `made`, and is held while a missing image is being loaded.
    std::mutex lock;
    std::map<std::tuple<uint64_t, HRSRC, UINT, int, int, UINT>, HANDLE> made;
};

// Allocated once and never freed, so the cache stays usable while other static objects are being
// destroyed at exit.
SharedImages& sharedImages()
{
    static auto* s = new SharedImages;
    return *s;
}

// Finds the resource first and consults the cache only for LR_SHARED; without that flag each call
// makes a new image.
HANDLE loadFromModule(HINSTANCE module, LPCWSTR name, UINT type, int width, int height, UINT flags)
{
    const LPCWSTR resourceType = type == IMAGE_BITMAP ? RT_BITMAP : type == IMAGE_ICON ? RT_GROUP_ICON : RT_GROUP_CURSOR;
    HRSRC resource = FindResourceW(module, name, resourceType);
    if (!resource)
        return nullptr;
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, resource)));
    const DWORD size = SizeofResource(module, resource);
    if (!data) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    if (!(flags & LR_SHARED))
        return loadFromBytes(data, size, type, width, height, flags);
    SharedImages& shared = sharedImages();
    // Only the two flags that change the form of a bitmap enter the key. LoadImageW has already
    // replaced default icon sizes, so LR_DEFAULTSIZE and an explicit kIconSide lead to the same
    // entry.
    const auto key = std::make_tuple(platform::internal::resourceTableSerial(resource), resource, type, width, height,
                                     flags & (LR_CREATEDIBSECTION | LR_MONOCHROME));
    // Held across the load, so two threads asking for the same image cannot both make it. Loading
    // a bitmap takes the drawing lock inside this one, so this function must not be entered with
    // the drawing lock held.
    std::lock_guard<std::mutex> guard(shared.lock);
    auto it = shared.made.find(key);
    // Shared icons are never destroyed, but a shared bitmap may have been deleted by its user.
    if (it != shared.made.end() && (type != IMAGE_BITMAP || GetObjectType(it->second) == OBJ_BITMAP))
        return it->second;
    // Failures are not stored, so the next call tries again. A deleted bitmap's stale handle is
    // overwritten by the new one.
    HANDLE image = loadFromBytes(data, size, type, width, height, flags);
    if (image)
        shared.made[key] = image;
    return image;
}

} // namespace

// Tries the sources in a fixed order: a file if LR_LOADFROMFILE is set, then the system's icons
// when there is no module, then the module's resources.
HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int width, int height, UINT flags)
{
    if (!name || type > IMAGE_CURSOR || !sizeAllowed(width, height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Bitmaps are left out because a size of 0 means their own size, which bitmapOf fills in.
    if ((flags & LR_DEFAULTSIZE) && type != IMAGE_BITMAP) {
        if (width == 0)
            width = kIconSide;
        if (height == 0)
            height = kIconSide;
    }
    if (flags & LR_LOADFROMFILE) {
        // An integer resource name is a small number in a pointer's place; reading it as a path
        // would dereference it.
        if (IS_INTRESOURCE(name)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return loadFromFile(name, type, width, height, flags);
    }
    if (!module && type == IMAGE_ICON && IS_INTRESOURCE(name)) {
        const int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
        if (HICON icon = systemIcon(id, width ? width : kIconSide, height ? height : kIconSide))
            return icon;
    }
    if (!module) {
        // Without a module only the system's images are meant, and it has no others.
        platform::debugLog("gdi", "no system image of that name");
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return loadFromModule(module, name, type, width, height, flags);
}

// Null and integer names are not text and pass through unconverted, leaving LoadImageW to judge
// them.
HANDLE LoadImageA(HINSTANCE module, LPCSTR name, UINT type, int width, int height, UINT flags)
{
    if (!name || IS_INTRESOURCE(name))
        return LoadImageW(module, reinterpret_cast<LPCWSTR>(name), type, width, height, flags);
    const std::u16string wide = widen8(name);
    return LoadImageW(module, wide.c_str(), type, width, height, flags);
}

// Being shared, repeated calls for the same module resource answer the same handle.
HICON LoadIconW(HINSTANCE module, LPCWSTR name)
{
    return static_cast<HICON>(LoadImageW(module, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

HICON LoadIconA(HINSTANCE module, LPCSTR name)
{
    return static_cast<HICON>(LoadImageA(module, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}
