// The default handling of messages that a window procedure passes on.

#include "platform/gdi/gdi.h"
#include "platform/user/cursor.h"
#include "platform/user/internal/windowSystem.h"
#include "platform/user/paint.h"

using namespace platform::user;
using platform::internal::systemLock;

namespace {

HWND childParent(HWND window)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    return w && w->isChild() ? w->parent : nullptr;
}

HCURSOR classCursor(HWND window)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    return w && w->windowClass ? w->windowClass->cursor : nullptr;
}

LRESULT setCursor(HWND window, WPARAM wParam, LPARAM lParam)
{
    // A parent may set the cursor for its children.
    if (HWND parent = childParent(window))
        if (sendMessage(parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
    // Over the client area the class cursor shows; a class without one leaves the cursor to the
    // window. Outside it (frames, nowhere) the arrow shows; an error or a see-through spot changes nothing.
    const SHORT hit = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
    if (hit == HTCLIENT) {
        if (HCURSOR c = classCursor(window))
            SetCursor(c);
    } else if (hit >= 0) {
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    }
    return FALSE;
}

LRESULT windowPosChanged(HWND window, const WINDOWPOS* pos)
{
    if (!pos)
        return 0;
    RECT rect;
    WPARAM kind;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w)
            return 0;
        rect = w->rect;
        kind = (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    }
    if (!(pos->flags & SWP_NOMOVE))
        sendMessage(window, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(rect.left), static_cast<WORD>(rect.top)));
    if (!(pos->flags & SWP_NOSIZE))
        sendMessage(window, WM_SIZE, kind,
                    MAKELPARAM(static_cast<WORD>(rect.right - rect.left), static_cast<WORD>(rect.bottom - rect.top)));
    return 0;
}

LRESULT eraseBackground(HWND window, HDC dc)
{
    HBRUSH brush;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w || !w->windowClass)
            return 0;
        brush = w->windowClass->background;
    }
    if (!brush)
        return 0;
    RECT client;
    GetClientRect(window, &client);
    return FillRect(dc, &client, brush) ? 1 : 0;
}

LRESULT icons(HWND window, UINT message, WPARAM kind, LPARAM lParam)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w)
        return 0;
    HICON& slot = kind == ICON_BIG ? w->icon : w->iconSmall;
    const HICON old = slot;
    if (message == WM_SETICON)
        slot = reinterpret_cast<HICON>(lParam);
    return reinterpret_cast<LRESULT>(old);
}

} // namespace

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // A name below 0x10000 is a resource number, not a text.
        if (cs && reinterpret_cast<uintptr_t>(cs->lpszName) >= 0x10000)
            defaultTextMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(cs->lpszName));
        return TRUE;
    }
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        return defaultTextMessage(window, message, wParam, lParam);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return eraseBackground(window, reinterpret_cast<HDC>(wParam));
    case WM_WINDOWPOSCHANGED:
        return windowPosChanged(window, reinterpret_cast<const WINDOWPOS*>(lParam));
    case WM_NCHITTEST: {
        // Windows have no frame here: their whole rectangle is client area.
        RECT r;
        if (!GetWindowRect(window, &r))
            return HTNOWHERE;
        const LONG x = GET_X_LPARAM(lParam);
        const LONG y = GET_Y_LPARAM(lParam);
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom ? HTCLIENT : HTNOWHERE;
    }
    case WM_SETCURSOR:
        return setCursor(window, wParam, lParam);
    case WM_MOUSEWHEEL:
        // Unhandled wheel turns climb to the parent.
        if (HWND parent = childParent(window))
            return sendMessage(parent, message, wParam, lParam);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(window))
            SetFocus(window);
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4 && (lParam & (1 << 29))) // Alt+F4 closes the top-level window
            PostMessageW(GetAncestor(window, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            sendMessage(window, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(window, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(window, SW_MAXIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(window, SW_RESTORE);
            break;
        default:
            break;
        }
        return 0;
    case WM_GETICON:
    case WM_SETICON:
        return icons(window, message, wParam, lParam);
    default:
        return 0;
    }
}
