#pragma once

// Device contexts: where drawing goes and with what state. Window contexts come from BeginPaint
// and GetDC (platform/user/paint.h) and draw into their top-level window's pixels, clipped to the
// part of the window that shows; memory contexts draw into the bitmap selected into them (at
// first a stock 1 x 1 monochrome bitmap, as on the platform).
//
// Logical coordinates become device pixels through the world transform (advanced graphics mode
// only), then the window and viewport origins and extents of the mapping mode. Only
// transforms that scale and translate are taken: a world transform that rotates or shears is
// refused. Device pixels are rounded to the nearest whole pixel.

#include "platform/export.h"
#include "platform/types.h"

// A memory context whose bitmaps match the screen's format. `dc` may be null or any context.
PLATFORM_API HDC CreateCompatibleDC(HDC dc);
// A context on a whole display, drawing onto its screen: `driver` or `device` names the display
// as EnumDisplayDevicesW does ("\\.\DISPLAY2"), or `driver` is "DISPLAY" for the primary one.
// Null (ERROR_INVALID_PARAMETER) for any other device. `output` and `mode` are not used.
PLATFORM_API HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* mode);
PLATFORM_API HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* mode);
// Deletes a memory or display context; window contexts are given back with ReleaseDC or EndPaint.
PLATFORM_API BOOL DeleteDC(HDC dc);
// The window a window context draws on; null for other contexts.
PLATFORM_API HWND WindowFromDC(HDC dc);

// Saves the state (objects, colours, modes, mapping, clip region) on a stack; answers the new
// depth, 0 on failure. RestoreDC takes a depth (positive) or a count back from the top (negative).
PLATFORM_API int SaveDC(HDC dc);
PLATFORM_API BOOL RestoreDC(HDC dc, int saved);

// Drawing is immediate, so there is never anything to flush or cancel.
PLATFORM_API BOOL GdiFlush();
PLATFORM_API BOOL CancelDC(HDC dc);

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

PLATFORM_API COLORREF SetTextColor(HDC dc, COLORREF color); // the previous one; CLR_INVALID on failure
PLATFORM_API COLORREF GetTextColor(HDC dc);
PLATFORM_API COLORREF SetBkColor(HDC dc, COLORREF color);
PLATFORM_API COLORREF GetBkColor(HDC dc);
PLATFORM_API int SetBkMode(HDC dc, int mode); // the previous one; 0 on failure
PLATFORM_API int GetBkMode(HDC dc);

constexpr int BLACKONWHITE = 1; // a shrinking stretch keeps dark pixels (AND of the pixels merged)
constexpr int WHITEONBLACK = 2; // ... keeps light pixels (OR)
constexpr int COLORONCOLOR = 3; // ... drops pixels (nearest pixel)
constexpr int HALFTONE = 4;     // ... averages them
constexpr int STRETCH_ANDSCANS = BLACKONWHITE;
constexpr int STRETCH_ORSCANS = WHITEONBLACK;
constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
constexpr int STRETCH_HALFTONE = HALFTONE;
PLATFORM_API int SetStretchBltMode(HDC dc, int mode);
PLATFORM_API int GetStretchBltMode(HDC dc);

constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;
PLATFORM_API int SetPolyFillMode(HDC dc, int mode);
PLATFORM_API int GetPolyFillMode(HDC dc);

// Hatched brushes repeat from the brush origin (device coordinates).
PLATFORM_API BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous);
PLATFORM_API BOOL GetBrushOrgEx(HDC dc, LPPOINT origin);

PLATFORM_API BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
PLATFORM_API BOOL GetCurrentPositionEx(HDC dc, LPPOINT position);

constexpr int MM_TEXT = 1;
constexpr int MM_LOMETRIC = 2;  // 0.1 mm, y upwards
constexpr int MM_HIMETRIC = 3;  // 0.01 mm, y upwards
constexpr int MM_LOENGLISH = 4; // 0.01 inch, y upwards
constexpr int MM_HIENGLISH = 5; // 0.001 inch, y upwards
constexpr int MM_TWIPS = 6;     // 1/1440 inch, y upwards
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;

// The previous mode; 0 on failure. The metric modes take the screen's size in millimetres.
PLATFORM_API int SetMapMode(HDC dc, int mode);
PLATFORM_API int GetMapMode(HDC dc);
PLATFORM_API BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT previous);
PLATFORM_API BOOL GetWindowOrgEx(HDC dc, LPPOINT origin);
PLATFORM_API BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, LPPOINT previous);
PLATFORM_API BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous);
PLATFORM_API BOOL GetViewportOrgEx(HDC dc, LPPOINT origin);
PLATFORM_API BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous);
// Extents count only in MM_ISOTROPIC and MM_ANISOTROPIC (elsewhere setting them does nothing and
// succeeds); MM_ISOTROPIC then shrinks one viewport extent so both axes scale alike. Zero
// extents are refused.
PLATFORM_API BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous);
PLATFORM_API BOOL GetWindowExtEx(HDC dc, SIZE* extent);
PLATFORM_API BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous);
PLATFORM_API BOOL GetViewportExtEx(HDC dc, SIZE* extent);

constexpr int GM_COMPATIBLE = 1;
constexpr int GM_ADVANCED = 2;
PLATFORM_API int SetGraphicsMode(HDC dc, int mode);
PLATFORM_API int GetGraphicsMode(HDC dc);

struct XFORM {
    float eM11;
    float eM12;
    float eM21;
    float eM22;
    float eDx;
    float eDy;
};
constexpr DWORD MWT_IDENTITY = 1;
constexpr DWORD MWT_LEFTMULTIPLY = 2;
constexpr DWORD MWT_RIGHTMULTIPLY = 3;
// Only in GM_ADVANCED; FALSE for a transform that rotates, shears or has a zero scale.
PLATFORM_API BOOL SetWorldTransform(HDC dc, const XFORM* transform);
PLATFORM_API BOOL ModifyWorldTransform(HDC dc, const XFORM* transform, DWORD mode);
PLATFORM_API BOOL GetWorldTransform(HDC dc, XFORM* transform);

PLATFORM_API BOOL LPtoDP(HDC dc, LPPOINT points, int count);
PLATFORM_API BOOL DPtoLP(HDC dc, LPPOINT points, int count);

constexpr int DRIVERVERSION = 0;
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4; // millimetres
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8; // pixels
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMBRUSHES = 16;
constexpr int NUMPENS = 18;
constexpr int NUMFONTS = 22;
constexpr int NUMCOLORS = 24;
constexpr int ASPECTX = 40;
constexpr int ASPECTY = 42;
constexpr int ASPECTXY = 44;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int COLORRES = 108;
constexpr int RASTERCAPS = 38;
constexpr int VREFRESH = 116;
constexpr int DESKTOPVERTRES = 117;
constexpr int DESKTOPHORZRES = 118;
constexpr int SHADEBLENDCAPS = 120;

constexpr int DT_RASDISPLAY = 1;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_BITMAP64 = 0x0008;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_DIBTODEV = 0x0200;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_STRETCHDIB = 0x2000;
constexpr int SB_CONST_ALPHA = 0x0001;
constexpr int SB_PIXEL_ALPHA = 0x0002;

// Every context answers for the primary screen, at 96 pixels per inch and 32 bits per pixel,
// except BITSPIXEL of a memory context holding a monochrome bitmap (1), and the sizes of a
// display context, which are its display's.
PLATFORM_API int GetDeviceCaps(HDC dc, int index);
