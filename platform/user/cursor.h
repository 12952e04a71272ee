#pragma once

// The cursor's shape and whether it shows. The system's cursors are shared: loading one again
// gives the same handle, and they live as long as the process. The shape is one for the whole
// process; the next WM_SETCURSOR (sent when the mouse moves) lets the window under the cursor
// change it again, and DefWindowProcW sets the class cursor there.

#include "platform/export.h"
#include "platform/sys/resources.h"
#include "platform/types.h"

// The system cursors the programs name; any other system cursor loads by its number.
inline const LPCWSTR IDC_ARROW = MAKEINTRESOURCEW(32512);
inline const LPCWSTR IDC_APPSTARTING = MAKEINTRESOURCEW(32650);

// Only the system's cursors exist: `instance` must be null and `name` one of their numbers
// (null and ERROR_RESOURCE_NAME_NOT_FOUND otherwise).
PLATFORM_API HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
PLATFORM_API HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);

// Null takes the cursor off the screen. The answer is the cursor before; a handle that is no
// cursor changes nothing and answers null (ERROR_INVALID_CURSOR_HANDLE).
PLATFORM_API HCURSOR SetCursor(HCURSOR cursor);
PLATFORM_API HCURSOR GetCursor();

// Raises or lowers the display count; the cursor shows while it is 0 or more. Answers the new count.
PLATFORM_API int ShowCursor(BOOL show);

constexpr DWORD CURSOR_SHOWING = 0x00000001;

struct CURSORINFO {
    DWORD cbSize; // sizeof(CURSORINFO)
    DWORD flags;
    HCURSOR hCursor;
    POINT ptScreenPos;
};
using PCURSORINFO = CURSORINFO*;

PLATFORM_API BOOL GetCursorInfo(PCURSORINFO info);
