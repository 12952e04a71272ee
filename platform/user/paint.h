#pragma once

// Invalidation and painting. Invalidated areas of a window add up into its update area; the
// window's thread gets one WM_PAINT for all of it when nothing else is waiting, and BeginPaint
// hands out a device context clipped to that area and empties it.

#include "platform/export.h"
#include "platform/types.h"

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;   // the background still needs erasing (WM_ERASEBKGND answered 0)
    RECT rcPaint;  // bounding box of the area to paint, client coordinates
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

PLATFORM_API HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
PLATFORM_API BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// A null rectangle stands for the whole client area; a null window for every window.
PLATFORM_API BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
PLATFORM_API BOOL ValidateRect(HWND window, const RECT* rect);
PLATFORM_API BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
// Sends WM_PAINT at once when the window has something to paint.
PLATFORM_API BOOL UpdateWindow(HWND window);

constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_NOFRAME = 0x0800;

// Without RDW_ALLCHILDREN or RDW_NOCHILDREN, children are included unless the window clips them
// (WS_CLIPCHILDREN). A region, when given, takes the place of the rectangle (client
// coordinates).
PLATFORM_API BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);
PLATFORM_API BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase); // a null region: the whole client area
PLATFORM_API BOOL ValidateRgn(HWND window, HRGN region);
// Copies the update area into `region` (an existing region); answers its complexity, 0 on failure.
PLATFORM_API int GetUpdateRgn(HWND window, HRGN region, BOOL erase);

// A device context on the window's client area, clipped to the part that shows. Null stands for
// the screen, which nothing can draw on: such a context draws nowhere.
PLATFORM_API HDC GetDC(HWND window);
PLATFORM_API HDC GetWindowDC(HWND window);
PLATFORM_API int ReleaseDC(HWND window, HDC dc);

// WM_PRINT asks a window to draw itself into the device context in wParam, as lParam's PRF_ flags
// say, its top-left corner at the context's origin; WM_PRINTCLIENT asks for the client area
// alone, at the origin. By default WM_PRINT draws the frame, sends WM_ERASEBKGND and
// WM_PRINTCLIENT with the origin moved to the client area, and WM_PRINT to each shown child with
// the origin moved to it; WM_PRINTCLIENT copies what the client area shows on the screen.
constexpr DWORD PRF_CHECKVISIBLE = 0x00000001;
constexpr DWORD PRF_NONCLIENT = 0x00000002;
constexpr DWORD PRF_CLIENT = 0x00000004;
constexpr DWORD PRF_ERASEBKGND = 0x00000008;
constexpr DWORD PRF_CHILDREN = 0x00000010;
constexpr DWORD PRF_OWNED = 0x00000020;

constexpr UINT PW_CLIENTONLY = 0x0001;
// The window draws itself into `dc` at (0, 0), frame and children included (WM_PRINT), or its
// client area alone with PW_CLIENTONLY. A plain C name: programs look it up in "user32.dll" at
// run time.
extern "C" PLATFORM_API BOOL PrintWindow(HWND window, HDC dc, UINT flags);
