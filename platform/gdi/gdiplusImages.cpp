// GDI+ start-up and bitmaps: made from files, device-independent bitmaps, resources and memory,
// and their pixels locked.

#include "platform/gdi/gdiplus.h"

#include "platform/gdi/internal/gdiplusState.h"
#include "platform/gdi/internal/imageReaders.h"
#include "platform/gdi/pictures.h"
#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/sys/resources.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

using namespace platform::gdi;

namespace platform::gdi {

// Makes GDI+ bitmaps from picture files, device-independent bitmaps, resources or the caller's
// memory, and lends out their pixels. A creation call first asks check whether GDI+ is started,
// then obtains the pixels and hands them to newBitmap, which enters the object in the shared
// images set. Later calls use that set to tell a live image from a disposed one, and
// GdipDisposeImage takes the entry out before deleting the object. One mutex in the state guards
// the start-up count, the tokens, the set and the locked flags.
GdiplusState& gdiplusState()
{
    // Never destroyed: bitmaps may be disposed while the process ends.
    static auto* s = new GdiplusState;
    return *s;
}

// Takes no lock itself: check and GdipDisposeImage call it with s.lock held, so the count cannot
// change in the middle of their test.
bool gdiplusStarted(const GdiplusState& s)
{
    return s.startups > 0;
}

// Takes s.lock to register the bitmap, so it must not be called with that lock held: std::mutex is
// not recursive.
BitmapObject* newBitmap(int width, int height, std::vector<uint32_t> pixels, bool alpha)
{
    auto* b = new BitmapObject;
    b->width = width;
    b->height = height;
    b->stride = width * 4;
    b->owned = std::move(pixels);
    // Taken after the move, since it points into the vector's own storage. Anything that later
    // makes owned reallocate would leave scan0 dangling.
    b->scan0 = reinterpret_cast<uint8_t*>(b->owned.data());
    b->alpha = alpha;
    GdiplusState& s = gdiplusState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.images.insert(b);
    return b;
}

} // namespace platform::gdi

namespace {

// Picture files larger than this are not read: no picture a station shows comes near it.
constexpr uint64_t kMaxPictureFile = 256ull * 1024 * 1024;

// Whether GDI+ is started; the image, when given, must be a live one.
GpStatus check(const GpImage* image = nullptr)
{
    GdiplusState& s = gdiplusState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!gdiplusStarted(s))
        return GdiplusNotInitialized;
    // Compares the pointer with the set and does not follow it, so an image already disposed is
    // refused without touching freed memory.
    if (image && !s.images.count(image))
        return InvalidParameter;
    return Ok;
}

// Turns an empty decoding result into a status. On failure *bitmap is not written; the callers
// here have set it to null beforehand.
GpStatus fromPicture(const std::optional<platform::Picture>& picture, GpBitmap** bitmap)
{
    if (!picture)
        return UnknownImageFormat;
    *bitmap = newBitmap(picture->width, picture->height, picture->pixels, picture->alpha);
    return Ok;
}

std::optional<std::vector<uint8_t>> readFile(const WCHAR* path, GpStatus& failure)
{
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        // Read straight after the failed open, before another call can replace the thread's last
        // error.
        const DWORD error = GetLastError();
        failure = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileNotFound : Win32Error;
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    LARGE_INTEGER size{};
    // Set ahead of the size test, so an empty, oversized or unreadable file is reported this way.
    // A successful read leaves the same value behind, so failure means something only when nullopt
    // comes back.
    failure = UnknownImageFormat;
    // The sign is tested before the cast to unsigned. The upper limit also keeps the byte count
    // passed to ReadFile within a DWORD.
    if (GetFileSizeEx(f, &size) && size.QuadPart > 0 && static_cast<uint64_t>(size.QuadPart) <= kMaxPictureFile) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        size_t got = 0;
        DWORD n = 0;
        // ReadFile may deliver less than was asked for, so reading goes on until the buffer is
        // full, a call fails or 0 bytes arrive at the end of the file.
        while (got < bytes.size() &&
               ReadFile(f, bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &n, nullptr) && n > 0)
            got += n;
        // Cuts the buffer to what really arrived, so the decoder never takes the zero filling for
        // file content.
        bytes.resize(got);
    }
    CloseHandle(f);
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}

// Bytes in a row padded to a multiple of 4. For 3 pixels of 24 bits: 72 + 31 = 103, 103 / 32 = 3,
// and 3 * 4 = 12 bytes.
size_t strideOfBits(int64_t width, int bits)
{
    return static_cast<size_t>(((width * bits + 31) / 32) * 4);
}

// Writes the low 16 bits of v, low byte first, as BMP headers want them: 0x1234 becomes 34 12. The
// caller must have sized b for at + 2 bytes.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    put16(b, at, v);
    put16(b, at + 2, v >> 16);
}

} // namespace

GpStatus GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output)
{
    if (!token || !input)
        return InvalidParameter;
    if (input->GdiplusVersion != 1)
        return UnsupportedGdiplusVersion;
    // Nothing runs in the background here, so there are no hooks to hand out.
    if (input->SuppressBackgroundThread && !output)
        return InvalidParameter;
    if (output)
        *output = GdiplusStartupOutput{nullptr, nullptr};
    GdiplusState& s = gdiplusState();
    std::lock_guard<std::mutex> guard(s.lock);
    // Start-ups are counted, so GDI+ stays started until as many shutdowns have followed.
    ++s.startups;
    *token = s.nextToken++;
    return Ok;
}

void GdiplusShutdown(ULONG_PTR token)
{
    GdiplusState& s = gdiplusState();
    std::lock_guard<std::mutex> guard(s.lock);
    // The token is tested for 0 but not matched with those handed out. The count stops at 0, so a
    // surplus shutdown cannot make it negative.
    if (token != 0 && s.startups > 0)
        --s.startups;
}

GpStatus GdipCreateBitmapFromFile(const WCHAR* path, GpBitmap** bitmap)
{
    if (!path || !bitmap)
        return InvalidParameter;
    *bitmap = nullptr;
    if (GpStatus s = check(); s != Ok)
        return s;
    GpStatus failure = Ok;
    const std::optional<std::vector<uint8_t>> bytes = readFile(path, failure);
    if (!bytes)
        return failure;
    return fromPicture(platform::decodePicture(bytes->data(), bytes->size()), bitmap);
}

GpStatus GdipCreateBitmapFromGdiDib(const BITMAPINFO* info, void* bits, GpBitmap** bitmap)
{
    if (!info || !bits || !bitmap)
        return InvalidParameter;
    *bitmap = nullptr;
    if (GpStatus s = check(); s != Ok)
        return s;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // A negative height means rows stored top-down and is allowed; a negative width is not. The
    // height is negated in 64 bits because the lowest 32-bit value has no positive counterpart.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 1024 || h.biWidth <= 0 || h.biHeight == 0 ||
        !sizeWithinLimits(h.biWidth, h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight))
        return InvalidParameter;
    // The header, its masks and its colour table as they follow one another in memory.
    size_t tableBytes = 0;
    // With 8 bits or fewer, a colour count of 0 means a full table: 4 bits give 16 entries, 64
    // bytes. Above 8 bits the table is optional, so 0 means there is none.
    if (h.biBitCount <= 8)
        tableBytes = 4 * (h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount));
    else
        tableBytes = 4 * static_cast<size_t>(std::min<DWORD>(h.biClrUsed, 256));
    // After a plain BITMAPINFOHEADER the three 4-byte colour masks follow separately; longer
    // headers carry them inside.
    if (h.biCompression == BI_BITFIELDS && h.biSize == sizeof(BITMAPINFOHEADER))
        tableBytes += 12;
    const int64_t rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    // Run-length coded rows have no fixed length, so their size can come from biSizeImage alone.
    // Other formats use the padded stride times the rows.
    const size_t pixelBytes = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4
                                  ? h.biSizeImage
                                  : strideOfBits(h.biWidth, h.biBitCount) * static_cast<size_t>(rows);
    // Also catches run-length data whose header leaves biSizeImage at 0, for which there is no
    // other way to learn the length.
    if (pixelBytes == 0 || h.biBitCount == 0 || h.biBitCount > 32)
        return InvalidParameter;
    // As a BMP file, so the drawing stand-in's reader checks every field of it.
    const size_t headerBytes = h.biSize + tableBytes;
    std::vector<uint8_t> file(14 + headerBytes + pixelBytes);
    file[0] = 'B';
    file[1] = 'M';
    put32(file, 2, static_cast<uint32_t>(file.size()));
    // Offset of the pixels from the start of the file. A 40-byte header without table or masks
    // gives 14 + 40 = 54.
    put32(file, 10, static_cast<uint32_t>(14 + headerBytes));
    std::memcpy(file.data() + 14, info, headerBytes);
    std::memcpy(file.data() + 14 + headerBytes, bits, pixelBytes);
    std::optional<platform::Picture> picture = platform::decodePicture(file.data(), file.size());
    if (!picture)
        return InvalidParameter;
    // A bitmap of the drawing calls has no alpha channel, whatever its fourth bytes hold.
    for (uint32_t& p : picture->pixels)
        p |= 0xFF000000u;
    // Goes with the loop above: the pixels are opaque, and GdipGetImageFlags must not report an
    // alpha channel for them.
    picture->alpha = false;
    return fromPicture(picture, bitmap);
}

GpStatus GdipCreateBitmapFromResource(HINSTANCE module, const WCHAR* name, GpBitmap** bitmap)
{
    if (!name || !bitmap)
        return InvalidParameter;
    *bitmap = nullptr;
    if (GpStatus s = check(); s != Ok)
        return s;
    HRSRC resource = FindResourceW(module, name, RT_BITMAP);
    if (!resource)
        return InvalidParameter;
    const void* data = LockResource(LoadResource(module, resource));
    const DWORD size = SizeofResource(module, resource);
    if (!data || size == 0)
        return InvalidParameter;
    std::optional<platform::Picture> picture = platform::decodePicture(data, size);
    // A resource holding another picture format is refused even when it could be decoded.
    if (!picture || picture->format != platform::PictureFormat::Bmp)
        return InvalidParameter;
    return fromPicture(picture, bitmap);
}

GpStatus GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                   GpBitmap** bitmap)
{
    if (!bitmap)
        return InvalidParameter;
    *bitmap = nullptr;
    if (GpStatus s = check(); s != Ok)
        return s;
    if (format != PixelFormat32bppARGB || !sizeWithinLimits(width, height))
        return InvalidParameter;
    // Without caller memory the bitmap owns its pixels, all 0 and so fully transparent; the stride
    // argument is ignored.
    if (!scan0) {
        *bitmap = newBitmap(width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, 0), true);
        return Ok;
    }
    // The stride may be negative, for rows that run upwards in memory, but its size must cover a
    // row: 10 pixels need at least 40 bytes. Padding beyond that is accepted.
    if (stride == 0 || (stride > 0 ? stride : -static_cast<int64_t>(stride)) < static_cast<int64_t>(width) * 4)
        return InvalidParameter;
    // The bitmap borrows the caller's memory: owned stays empty, and the stride and scan0 set by
    // newBitmap are replaced. The caller must keep the memory alive as long as the bitmap is used.
    BitmapObject* b = newBitmap(width, height, {}, true);
    b->stride = stride;
    b->scan0 = scan0;
    *bitmap = b;
    return Ok;
}

GpStatus GdipDisposeImage(GpImage* image)
{
    GdiplusState& s = gdiplusState();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!gdiplusStarted(s))
            return GdiplusNotInitialized;
        // The erase is test and removal in one step under the lock, so of two calls for the same
        // image one gets past here and the object is deleted once.
        if (!image || !s.images.erase(image))
            return InvalidParameter;
    }
    delete bitmapOf(image);
    return Ok;
}

GpStatus GdipGetImageWidth(GpImage* image, UINT* width)
{
    if (!width)
        return InvalidParameter;
    if (GpStatus s = check(image); s != Ok)
        return s;
    *width = static_cast<UINT>(bitmapOf(image)->width);
    return Ok;
}

GpStatus GdipGetImageHeight(GpImage* image, UINT* height)
{
    if (!height)
        return InvalidParameter;
    if (GpStatus s = check(image); s != Ok)
        return s;
    *height = static_cast<UINT>(bitmapOf(image)->height);
    return Ok;
}

GpStatus GdipGetImageFlags(GpImage* image, UINT* flags)
{
    if (!flags)
        return InvalidParameter;
    if (GpStatus s = check(image); s != Ok)
        return s;
    *flags = bitmapOf(image)->alpha ? ImageFlagsHasAlpha : 0;
    return Ok;
}

GpStatus GdipBitmapLockBits(GpBitmap* image, const GpRect* rect, UINT flags, PixelFormat format, BitmapData* data)
{
    if (!data || !(flags & (ImageLockModeRead | ImageLockModeWrite)))
        return InvalidParameter;
    if (GpStatus s = check(image); s != Ok)
        return s;
    BitmapObject* bitmap = bitmapOf(image);
    if (format != PixelFormat32bppARGB)
        return NotImplemented;
    const GpRect whole{0, 0, bitmap->width, bitmap->height};
    const GpRect r = rect ? *rect : whole;
    // Written with a subtraction because r.X + r.Width could overflow. In a bitmap 100 wide, X 90
    // with Width 20 fails, as 90 > 80.
    if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.X > bitmap->width - r.Width ||
        r.Y > bitmap->height - r.Height)
        return InvalidParameter;
    GdiplusState& s = gdiplusState();
    std::lock_guard<std::mutex> guard(s.lock);
    // One lock at a time for the whole bitmap, even if the rectangles do not overlap.
    if (bitmap->locked)
        return WrongState;
    bitmap->locked = true;
    data->Width = static_cast<UINT>(r.Width);
    data->Height = static_cast<UINT>(r.Height);
    // The stride of the whole bitmap, not of the rectangle: adding it to Scan0 leads to the same
    // column one row on.
    data->Stride = bitmap->stride;
    data->PixelFormat = format;
    // Points straight into the bitmap's pixels, with no copy made, so writes take effect at once
    // and unlocking has nothing to copy back.
    data->Scan0 = bitmap->row(r.Y) + r.X;
    data->Reserved = 0;
    return Ok;
}

GpStatus GdipBitmapUnlockBits(GpBitmap* image, BitmapData* data)
{
    if (!data)
        return InvalidParameter;
    if (GpStatus s = check(image); s != Ok)
        return s;
    BitmapObject* bitmap = bitmapOf(image);
    GdiplusState& s = gdiplusState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!bitmap->locked)
        return WrongState;
    // Of data just the pointer was tested; ending the lock means clearing this flag so that the
    // next lock can succeed.
    bitmap->locked = false;
    return Ok;
}
