// The cursor and synthetic mouse input.

#include "framework/win/app.h"

#include "platform/user/cursor.h"
#include "platform/user/input.h"
#include "platform/user/window.h"

namespace vwin {

namespace {

// A button's bit is looked up in the old and the new mask alike. `xbutton` is 0 for the buttons
// that have messages of their own.
struct ButtonMessages {
    int bit;
    UINT down;
    UINT up;
    WORD xbutton;
};

// The order in which changed buttons are reported.
constexpr ButtonMessages kButtons[] = {
    {MK_LBUTTON, WM_LBUTTONDOWN, WM_LBUTTONUP, 0},
    {MK_RBUTTON, WM_RBUTTONDOWN, WM_RBUTTONUP, 0},
    {MK_MBUTTON, WM_MBUTTONDOWN, WM_MBUTTONUP, 0},
    {MK_XBUTTON1, WM_XBUTTONDOWN, WM_XBUTTONUP, XBUTTON1},
    {MK_XBUTTON2, WM_XBUTTONDOWN, WM_XBUTTONUP, XBUTTON2},
};

} // namespace

void beginWaitCursor()
{
    // A null module loads the system's own cursor. The shape holds until the next SetCursor, such
    // as a window's answer to WM_SETCURSOR.
    SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
}

void endWaitCursor()
{
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

POINT cursorPos()
{
    POINT p{0, 0};
    GetCursorPos(&p);
    return p;
}

POINT cursorGlobalPos()
{
    CURSORINFO info{};
    // GetCursorInfo fails unless the size is set; the zeroed structure then gives the point 0, 0.
    info.cbSize = sizeof info;
    GetCursorInfo(&info);
    return info.ptScreenPos;
}

void emulateMouse(int x, int y, int buttons, int previousButtons, bool moveCursor)
{
    const POINT screen{x, y};
    HWND target = WindowFromPoint(screen);
    if (moveCursor) {
        // GetCapture sees only the calling thread's capture.
        if (HWND captured = GetCapture())
            target = captured;
        SetCursorPos(x, y);
    }
    if (!target)
        return;
    POINT client = screen;
    ScreenToClient(target, &client);
    // The point may lie left of or above a capture window: a client x of -5 is packed as 0xFFFB,
    // which GET_X_LPARAM reads back as -5.
    const LPARAM point = MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y));
    const WORD keys = static_cast<WORD>(buttons);
    if (buttons == previousButtons) {
        SendMessageW(target, WM_MOUSEMOVE, keys, point);
        return;
    }
    // From MK_LBUTTON (1) to MK_RBUTTON (2) the masks differ by 3: a left up, then a right down,
    // both carrying the new state 2.
    for (const ButtonMessages& b : kButtons) {
        if (((buttons ^ previousButtons) & b.bit) == 0)
            continue;
        // The extra buttons share their messages: the high word says which one it is.
        SendMessageW(target, (buttons & b.bit) ? b.down : b.up, MAKEWPARAM(keys, b.xbutton), point);
    }
}

} // namespace vwin
