#pragma once

// Bitmaps. Every colour bitmap here holds 32-bit pixels 0xAARRGGBB (bytes blue, green, red,
// alpha in memory); monochrome bitmaps hold one bit per pixel as far as callers can tell.
// A DIB section's rows lie in the memory it hands out: bottom row first for a positive height,
// top row first for a negative one, width x 4 bytes each, readable and writable at any time.

#include "platform/export.h"
#include "platform/types.h"

struct BITMAP {
    LONG bmType; // 0
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits; // a DIB section's pixels; null for other bitmaps
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // positive: bottom row first; negative: top row first
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1]; // with BI_BITFIELDS: the red, green and blue masks as three DWORDs
};

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;

constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;

// Largest bitmap side and area: a bad header or size asks for a failure, not for gigabytes.
constexpr LONG kMaxBitmapSide = 32768;
constexpr int64_t kMaxBitmapPixels = 64 * 1024 * 1024;

// A 32-bit DIB section (BI_RGB, or BI_BITFIELDS with the masks 0xFF0000, 0xFF00, 0xFF) of
// biWidth x |biHeight| pixels, all 0. `bits` receives the pixels; `section` must be null.
PLATFORM_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                      DWORD offset);
// A device bitmap: planes 1 and 1 bit per pixel (rows of `bits` padded to 2 bytes, bit 1 white)
// or 32 bits per pixel (0xAARRGGBB, rows top-down, not padded). `bits` may be null (all 0).
PLATFORM_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// A bitmap of the format of the bitmap selected into `dc` (so monochrome for a fresh memory
// context, as on the platform), 32-bit for any other context.
PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);

// Reads rows of a bitmap. With `bits` null and biBitCount 0 it fills in the header (32 bits, or
// 1 for a monochrome bitmap, BI_RGB, positive height) and answers nonzero. Otherwise it writes
// `lines` rows from row `start` (counted in the order the header's height sign gives) as 32- or
// 24-bit pixels (24-bit rows padded to 4 bytes) and answers the rows written; 0 on failure.
PLATFORM_API int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info,
                           UINT usage);
// Writes rows of a bitmap from 32-bit (BI_RGB or standard BI_BITFIELDS) or 24-bit pixels; the
// rows written, 0 on failure.
PLATFORM_API int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                           UINT usage);
