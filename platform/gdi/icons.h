#pragma once

// Icons and image files. An icon is a colour image and a monochrome mask (1: the screen shows
// through, unless the colour image has an alpha channel, which then decides alone).

#include "platform/export.h"
#include "platform/types.h"

// Icons are drawn at 32 x 32 unless asked otherwise; small ones at 16 x 16 (GetSystemMetrics).
constexpr int kIconSide = 32;
constexpr int kSmallIconSide = 16;

struct ICONINFO {
    BOOL fIcon; // TRUE: an icon; FALSE: a cursor, with its hot spot
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;  // monochrome, the size of the icon
    HBITMAP hbmColor; // 32-bit; may be null when hbmMask is twice as high (its upper half the mask, its lower half the image)
};

// Copies the bitmaps; the caller keeps its own.
PLATFORM_API HICON CreateIconIndirect(ICONINFO* info);
// New copies of the icon's bitmaps, which the caller deletes.
PLATFORM_API BOOL GetIconInfo(HICON icon, ICONINFO* info);
// Shared icons (LR_SHARED, LoadIconW) stay: destroying them answers TRUE and does nothing.
PLATFORM_API BOOL DestroyIcon(HICON icon);

constexpr UINT DI_MASK = 0x0001;  // the mask, copied
constexpr UINT DI_IMAGE = 0x0002; // the image, copied
constexpr UINT DI_NORMAL = 0x0003; // the icon over what is there: by its alpha channel, else by its mask
constexpr UINT DI_COMPAT = 0x0004; // no effect
constexpr UINT DI_DEFAULTSIZE = 0x0008;
// Draws at width x height (0: the icon's own size, or 32 x 32 with DI_DEFAULTSIZE), scaled by the
// nearest pixel. DI_MASK alone draws the mask black (0) and white (1) whatever the context's
// colours. `step` and `flickerFree` are not used.
PLATFORM_API BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flickerFree,
                             UINT flags);
PLATFORM_API BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;

constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_MONOCHROME = 0x0001;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;
constexpr UINT LR_SHARED = 0x8000;

// The system's icons, for LoadIconW(null, ...) and LoadImageW(null, ..., IMAGE_ICON, ...).
constexpr WORD IDI_APPLICATION = 32512;
constexpr WORD IDI_HAND = 32513;
constexpr WORD IDI_ERROR = IDI_HAND;
constexpr WORD IDI_QUESTION = 32514;
constexpr WORD IDI_EXCLAMATION = 32515;
constexpr WORD IDI_WARNING = IDI_EXCLAMATION;
constexpr WORD IDI_ASTERISK = 32516;
constexpr WORD IDI_INFORMATION = IDI_ASTERISK;
constexpr WORD IDI_WINLOGO = 32517;
constexpr WORD IDI_SHIELD = 32518;

// Loads an image:
// - LR_LOADFROMFILE: `name` is a path; a BMP file as IMAGE_BITMAP, an ICO file as IMAGE_ICON
//   (the image nearest the size asked for, scaled to it). LR_CREATEDIBSECTION gives a DIB
//   section, otherwise a device bitmap of the same pixels. Pixels of a file without an alpha
//   channel get alpha 0.
// - a null module and one of the IDI_* numbers with IMAGE_ICON: the system's icon, always shared.
// - a module: its resource (platform/sys/resources.h) of that name, which holds the file as it
//   is: an ICO file under RT_GROUP_ICON, a CUR file under RT_GROUP_CURSOR, a BMP file under
//   RT_BITMAP. With LR_SHARED each resource is made once per size and form and handed out
//   again; shared icons are never destroyed.
// Width and height 0 mean the image's own size, or 32 x 32 with LR_DEFAULTSIZE.
// Files and resources whose headers are bad, that are cut short or larger than a bitmap may be
// are refused (ERROR_INVALID_DATA); a missing resource answers null with the error of
// FindResourceW.
PLATFORM_API HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int width, int height, UINT flags);
// The same with an 8-bit name (each byte one character U+0000 to U+00FF).
PLATFORM_API HANDLE LoadImageA(HINSTANCE module, LPCSTR name, UINT type, int width, int height, UINT flags);
PLATFORM_API HICON LoadIconW(HINSTANCE module, LPCWSTR name);
PLATFORM_API HICON LoadIconA(HINSTANCE module, LPCSTR name);
