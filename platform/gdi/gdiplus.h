#pragma once

// The flat interface of GDI+ as far as the framework's pixmaps use it: bitmaps from files,
// device-independent bitmaps, module resources and memory, their pixels locked for reading and
// writing, and smooth drawing of one bitmap into another. Pictures are decoded by the drawing
// stand-in's readers (BMP, ICO, PNG, JPEG, GIF); drawing resamples with our own filters.
//
// Every call but GdiplusStartup answers GdiplusNotInitialized while no start-up is in force.
// Bitmaps, graphics and locks belong to the caller until disposed, deleted or unlocked; a
// pointer that was never handed out (or was disposed) is refused with InvalidParameter.

#include "platform/export.h"
#include "platform/gdi/bitmaps.h"
#include "platform/types.h"

enum GpStatus : int {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
};

using PixelFormat = INT;
// 32 bits a pixel, 0xAARRGGBB, colours not premultiplied: the only format of this stand-in.
constexpr PixelFormat PixelFormat32bppARGB = 0x26200A;

constexpr UINT ImageLockModeRead = 0x1;
constexpr UINT ImageLockModeWrite = 0x2;

// The picture carries an alpha channel (GdipGetImageFlags).
constexpr UINT ImageFlagsHasAlpha = 0x2;

enum InterpolationMode : int {
    InterpolationModeDefault = 0,
    InterpolationModeLowQuality = 1,
    InterpolationModeHighQuality = 2,
    InterpolationModeBilinear = 3,
    InterpolationModeBicubic = 4,
    InterpolationModeNearestNeighbor = 5,
    InterpolationModeHighQualityBilinear = 6,
    InterpolationModeHighQualityBicubic = 7,
};

struct GdiplusStartupInput {
    UINT GdiplusVersion = 1; // only 1
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};

struct GdiplusStartupOutput {
    void* NotificationHook;
    void* NotificationUnhook;
};

struct GpRect {
    INT X;
    INT Y;
    INT Width;
    INT Height;
};

// A locked part of a bitmap: Height rows of Width pixels, Scan0 the top row's first pixel and
// Stride the bytes from one row to the next (negative when rows run upwards in memory).
struct BitmapData {
    UINT Width;
    UINT Height;
    INT Stride;
    ::PixelFormat PixelFormat;
    void* Scan0;
    UINT_PTR Reserved;
};

// Objects known to callers by address only; a bitmap is an image.
struct GpImage {
protected:
    GpImage() = default;
};
struct GpBitmap : GpImage {
protected:
    GpBitmap() = default;
};
struct GpGraphics {
protected:
    GpGraphics() = default;
};

extern "C" {
// `token` receives a number that is never 0; each start-up is ended by one shutdown.
PLATFORM_API GpStatus GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
PLATFORM_API void GdiplusShutdown(ULONG_PTR token);

// A picture file; FileNotFound for a missing one, UnknownImageFormat for other data.
PLATFORM_API GpStatus GdipCreateBitmapFromFile(const WCHAR* path, GpBitmap** bitmap);
// A copy of a device-independent bitmap's pixels (1 to 32 bits a pixel, plain, bit fields or
// run-length); its 32-bit pixels count as opaque.
PLATFORM_API GpStatus GdipCreateBitmapFromGdiDib(const BITMAPINFO* info, void* bits, GpBitmap** bitmap);
// A bitmap resource of the module (null: the program).
PLATFORM_API GpStatus GdipCreateBitmapFromResource(HINSTANCE module, const WCHAR* name, GpBitmap** bitmap);
// Over the caller's pixels when `scan0` is given (they must outlive the bitmap), else over new
// pixels, all 0; `stride` as in BitmapData.
PLATFORM_API GpStatus GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                                GpBitmap** bitmap);
PLATFORM_API GpStatus GdipDisposeImage(GpImage* image);
PLATFORM_API GpStatus GdipGetImageWidth(GpImage* image, UINT* width);
PLATFORM_API GpStatus GdipGetImageHeight(GpImage* image, UINT* height);
PLATFORM_API GpStatus GdipGetImageFlags(GpImage* image, UINT* flags);
// One lock at a time (WrongState for a second); the part must lie within the bitmap.
PLATFORM_API GpStatus GdipBitmapLockBits(GpBitmap* bitmap, const GpRect* rect, UINT flags, PixelFormat format,
                                         BitmapData* data);
PLATFORM_API GpStatus GdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* data);

// Drawing into a bitmap; the bitmap must outlive the graphics.
PLATFORM_API GpStatus GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics);
PLATFORM_API GpStatus GdipDeleteGraphics(GpGraphics* graphics);
PLATFORM_API GpStatus GdipSetInterpolationMode(GpGraphics* graphics, InterpolationMode mode);
// The whole image scaled onto the rectangle, over what is there (source over). Nearest
// neighbour for InterpolationModeNearestNeighbor, bilinear for the low and bilinear modes,
// bicubic otherwise; shrinking widens the filter so every source pixel counts.
PLATFORM_API GpStatus GdipDrawImageRectI(GpGraphics* graphics, GpImage* image, INT x, INT y, INT width, INT height);
}
