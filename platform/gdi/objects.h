#pragma once

// Drawing objects: pens, brushes, the stock objects, and what every kind of object answers
// (type, description, selection into a device context, deletion). Bitmaps, fonts and regions
// are made in bitmaps.h, text.h and regions.h.

#include "platform/export.h"
#include "platform/types.h"

constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_FONT = 6;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_REGION = 8;
constexpr DWORD OBJ_MEMDC = 10;

// Pen styles. Dashes and dots apply to pens one pixel wide; wider pens draw them solid.
constexpr UINT PS_SOLID = 0;
constexpr UINT PS_DASH = 1;       // 18 on, 6 off
constexpr UINT PS_DOT = 2;        // 3 on, 3 off
constexpr UINT PS_DASHDOT = 3;    // 9 on, 6 off, 3 on, 6 off
constexpr UINT PS_DASHDOTDOT = 4; // 9 on, 3 off, 3 on, 3 off, 3 on, 3 off
constexpr UINT PS_NULL = 5;
constexpr UINT PS_INSIDEFRAME = 6; // solid, kept inside the shape's bounding box
constexpr UINT PS_STYLE_MASK = 0x0F;

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth; // x is the width; y is not used
    COLORREF lopnColor;
};

constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;
constexpr UINT BS_HATCHED = 2;

// Hatches repeat every 8 pixels from the brush origin; the pixels between the lines take the
// background colour when the background mode is OPAQUE and are left alone when it is TRANSPARENT.
constexpr int HS_HORIZONTAL = 0;
constexpr int HS_VERTICAL = 1;
constexpr int HS_FDIAGONAL = 2; // top left to bottom right
constexpr int HS_BDIAGONAL = 3; // bottom left to top right
constexpr int HS_CROSS = 4;
constexpr int HS_DIAGCROSS = 5;

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
};

// Stock objects: shared by everyone, never deleted (DeleteObject answers TRUE and keeps them).
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

PLATFORM_API HGDIOBJ GetStockObject(int index);

PLATFORM_API HPEN CreatePen(int style, int width, COLORREF color);
PLATFORM_API HPEN CreatePenIndirect(const LOGPEN* pen);
PLATFORM_API HBRUSH CreateSolidBrush(COLORREF color);
PLATFORM_API HBRUSH CreateHatchBrush(int hatch, COLORREF color);
PLATFORM_API HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);

// FALSE for a bitmap that is still selected into a device context (as the platform does); a
// pen, brush or font may be deleted while selected: the context keeps drawing with its own copy.
PLATFORM_API BOOL DeleteObject(HGDIOBJ object);
// OBJ_* of a drawing object or device context; 0 for anything else.
PLATFORM_API DWORD GetObjectType(HGDIOBJ object);
// Copies the object's description (LOGPEN, LOGBRUSH, LOGFONTW, BITMAP or DIBSECTION) into
// `buffer`, at most `size` bytes; answers the bytes written, or the size needed when `buffer` is
// null; 0 on failure. GetObjectA differs only for fonts (LOGFONTA).
PLATFORM_API int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
PLATFORM_API int GetObjectA(HGDIOBJ object, int size, LPVOID buffer);

// Selects a pen, brush, font or bitmap and answers the one it replaces; for a region, sets the
// clip region and answers its complexity. A bitmap may be selected into one memory context at a
// time. Null on failure (HGDI_ERROR for a region).
PLATFORM_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
PLATFORM_API HGDIOBJ GetCurrentObject(HDC dc, UINT type);
inline const HGDIOBJ HGDI_ERROR = reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(-1));
