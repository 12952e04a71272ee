#pragma once

// Drawing: device contexts bound to pixel buffers, and solid brushes. A window's device context
// (BeginPaint, GetDC) draws into its top-level window's buffer, clipped to the part of the window
// that shows. Pixels are 32-bit words 0x00RRGGBB; colours are COLORREF 0x00BBGGRR.

#include "platform/export.h"
#include "platform/types.h"

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;

PLATFORM_API HBRUSH CreateSolidBrush(COLORREF color);
PLATFORM_API BOOL DeleteObject(HGDIOBJ object);
PLATFORM_API DWORD GetObjectType(HGDIOBJ object);

// Fills the rectangle (logical coordinates, right and bottom excluded) with the brush.
PLATFORM_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
PLATFORM_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
// CLR_INVALID outside the device context's visible part.
PLATFORM_API COLORREF GetPixel(HDC dc, int x, int y);
