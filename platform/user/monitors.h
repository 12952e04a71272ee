#pragma once

// Monitors: the screens the desktop spans, each with its work area (the part its panels leave
// free). Handles stand for a screen's place in the list, the primary screen first; a handle that
// no screen has any more is refused.

#include "platform/export.h"
#include "platform/types.h"

constexpr DWORD MONITOR_DEFAULTTONULL = 0x00000000;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 0x00000001;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 0x00000002;

constexpr DWORD MONITORINFOF_PRIMARY = 0x00000001;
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
PLATFORM_API BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);

using MONITORENUMPROC = BOOL (*)(HMONITOR, HDC, LPRECT, LPARAM);
// Calls `callback` for each monitor in the list's order (no device context is given: `dc` and
// `clip` must be null) until it answers FALSE.
PLATFORM_API BOOL EnumDisplayMonitors(HDC dc, LPCRECT clip, MONITORENUMPROC callback, LPARAM data);

constexpr UINT SPI_GETWORKAREA = 0x0030;
// SPI_GETWORKAREA: the primary monitor's work area into the RECT at `param`. Other actions are
// refused.
PLATFORM_API BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID param, UINT winIni);
