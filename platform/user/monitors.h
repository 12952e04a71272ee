#pragma once

// Displays and monitors: one display device with one monitor per screen of the desktop, the
// primary screen first, named "\\.\DISPLAY1", "\\.\DISPLAY2", ... in that order. A display
// context on a device (CreateDCW, platform/gdi/dc.h) draws onto its screen.

#include "platform/export.h"
#include "platform/types.h"

constexpr DWORD DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x1;
constexpr DWORD DISPLAY_DEVICE_MULTI_DRIVER = 0x2;
constexpr DWORD DISPLAY_DEVICE_PRIMARY_DEVICE = 0x4;
constexpr DWORD DISPLAY_DEVICE_MIRRORING_DRIVER = 0x8;

struct DISPLAY_DEVICEW {
    DWORD cb; // the caller sets it to the structure's size
    WCHAR DeviceName[32];
    WCHAR DeviceString[128]; // the windowing system's name of the screen
    DWORD StateFlags;
    WCHAR DeviceID[128];
    WCHAR DeviceKey[128];
};

// With a null device: display device `index`; with a device name: its monitor `index` (there is
// one). FALSE past the last.
PLATFORM_API BOOL EnumDisplayDevicesW(LPCWSTR device, DWORD index, DISPLAY_DEVICEW* out, DWORD flags);

constexpr DWORD MONITOR_DEFAULTTONULL = 0x00000000;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 0x00000001;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 0x00000002;

constexpr DWORD MONITORINFOF_PRIMARY = 0x1;
constexpr int CCHDEVICENAME = 32;

struct MONITORINFO {
    DWORD cbSize; // sizeof(MONITORINFO) or sizeof(MONITORINFOEXW)
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};

using LPMONITORINFO = MONITORINFO*;

struct MONITORINFOEXW : MONITORINFO {
    WCHAR szDevice[CCHDEVICENAME];
};

PLATFORM_API HMONITOR MonitorFromPoint(POINT point, DWORD flags);
// The monitor that shares the most area with the rectangle.
PLATFORM_API HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags);
PLATFORM_API HMONITOR MonitorFromWindow(HWND window, DWORD flags);

using MONITORENUMPROC = BOOL (*)(HMONITOR monitor, HDC dc, LPRECT rect, LPARAM data);

// Calls `proc` for every monitor in display order with its rectangle in virtual-screen
// coordinates (cut to `clip` when given; monitors outside it are left out), until it answers
// FALSE. `dc` must be null: only the desktop's monitors are enumerated.
PLATFORM_API BOOL EnumDisplayMonitors(HDC dc, LPCRECT clip, MONITORENUMPROC proc, LPARAM data);
// FALSE for a monitor that is no longer there.
PLATFORM_API BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);

constexpr UINT SPI_GETWORKAREA = 0x0030;
// SPI_GETWORKAREA: the primary monitor's work area into the RECT at `param`. Other actions are
// refused.
PLATFORM_API BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID param, UINT winIni);

namespace platform {

// For tests on a windowing system with one screen: screens that it does not have, placed after
// its own, with the given bounds (work area the same). They count everywhere screens count;
// what is drawn on them is kept but shown nowhere. A count of 0 removes them.
PLATFORM_API void setExtraScreens(const RECT* bounds, int count);

} // namespace platform
