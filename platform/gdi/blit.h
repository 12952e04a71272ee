#pragma once

// Copies between device contexts. Every copy clips to both sides: only pixels that exist in the
// source and may be drawn in the destination are touched; the rest of the destination is left
// as it was. Source and destination may be the same context, overlapping or not.

#include "platform/export.h"
#include "platform/types.h"

// Raster operations: bits 16-23 are the truth table of pattern (the brush), source and
// destination. Every one of the 256 is carried out.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
constexpr DWORD NOMIRRORBITMAP = 0x80000000;
constexpr DWORD CAPTUREBLT = 0x40000000;

PLATFORM_API BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sx, int sy,
                         DWORD rop);
// Negative extents mirror: an extent of -w at x covers x - w + 1 to x. Shrinking follows the
// destination's stretch mode; growing repeats pixels.
PLATFORM_API BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int sx, int sy,
                             int sourceWidth, int sourceHeight, DWORD rop);
// The brush (and the destination) only.
PLATFORM_API BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
// Copies the source rectangle onto the parallelogram whose upper-left, upper-right and lower-left
// corners are points[0..2], taking each destination pixel from the nearest source pixel. A mask
// is not taken: `mask` must be null.
PLATFORM_API BOOL PlgBlt(HDC destination, const POINT* points, HDC source, int sx, int sy, int width, int height,
                         HBITMAP mask, int maskX, int maskY);

struct BLENDFUNCTION {
    BYTE BlendOp;             // AC_SRC_OVER
    BYTE BlendFlags;          // 0
    BYTE SourceConstantAlpha; // scales the source, alpha included
    BYTE AlphaFormat;         // 0, or AC_SRC_ALPHA: the source holds premultiplied pixels with alpha
};
constexpr BYTE AC_SRC_OVER = 0x00;
constexpr BYTE AC_SRC_ALPHA = 0x01;

// These two are reached as functions of the built-in module "msimg32.dll" (platform/sys/modules.h).
//
// Source-over blending, stretching by the nearest pixel. Per channel c (alpha included), with
// S the source scaled by the constant alpha (S = s * ca / 255, rounded):
//   without AC_SRC_ALPHA: d = (s * ca + d * (255 - ca)) / 255, rounded;
//   with AC_SRC_ALPHA:    d = S + d * (255 - S.alpha) / 255, rounded, at most 255.
// FALSE for negative extents, a source rectangle reaching outside the source bitmap, or a blend
// function other than the one above; nothing is drawn then.
// Both have plain C names: the programs look them up by name in "msimg32.dll".
extern "C" PLATFORM_API BOOL AlphaBlend(HDC destination, int x, int y, int width, int height, HDC source, int sx, int sy,
                             int sourceWidth, int sourceHeight, BLENDFUNCTION blend);
// Copies, stretching by the nearest pixel, every source pixel whose colour (the alpha byte aside)
// is not `transparent`. FALSE for negative extents.
extern "C" PLATFORM_API BOOL TransparentBlt(HDC destination, int x, int y, int width, int height, HDC source, int sx, int sy,
                                 int sourceWidth, int sourceHeight, UINT transparent);
