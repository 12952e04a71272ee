// The default handling of messages that a window procedure passes on.

#include "platform/gdi/gdi.h"
#include "platform/user/cursor.h"
#include "platform/user/internal/windowSystem.h"
#include "platform/user/paint.h"

using namespace platform::user;
using platform::internal::systemLock;

namespace {

// Gives the standard answer to messages a window procedure leaves alone, with DefWindowProcW
// choosing the handler by message. Helpers here cover cursor, position, background and icon
// messages; text, frame and printing go to shared default functions. The helpers copy what they
// need from the window record under systemLock and release it before they send messages or draw,
// since a window procedure may run in between. Some messages lead to others: a close command sends
// WM_CLOSE, whose default destroys the window.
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

// The parent is asked first, and a true answer ends the matter. If the parent also uses this
// default, it sets its own cursor and answers FALSE, and the child's choice then replaces it.
LRESULT setCursor(HWND window, WPARAM wParam, LPARAM lParam)
{
    // A parent may set the cursor for its children.
    if (HWND parent = childParent(window))
        if (sendMessage(parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
    // Over the client area the class cursor shows; a class without one leaves the cursor to the
    // window. Outside it (frames, nowhere) the arrow shows; an error or a see-through spot changes nothing.
    const SHORT hit = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
    // The hit code is read as a signed 16-bit value, so 0xFFFF becomes -1 and fails both tests,
    // leaving the cursor alone.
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
    // Both tell where the client area is: its corner in the parent's client coordinates (the
    // screen's for a top-level window) and its size.
    POINT corner;
    SIZE size;
    WPARAM kind;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w)
            return 0;
        // The client rectangle is relative to the window's corner: a window at 100 with a client
        // left of 8 gives 108.
        corner = POINT{w->rect.left + w->client.left, w->rect.top + w->client.top};
        size = SIZE{w->clientWidth(), w->clientHeight()};
        // The minimize bit is tested first, so a window with both bits set reports SIZE_MINIMIZED.
        kind = (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    }
    // Position and size come from the record; pos contributes just its flags. Negative coordinates
    // travel as 16-bit words, -5 as 0xFFFB, so a receiver must sign-extend them.
    if (!(pos->flags & SWP_NOMOVE))
        sendMessage(window, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(corner.x), static_cast<WORD>(corner.y)));
    if (!(pos->flags & SWP_NOSIZE))
        sendMessage(window, WM_SIZE, kind, MAKELPARAM(static_cast<WORD>(size.cx), static_cast<WORD>(size.cy)));
    return 0;
}

// Answers 1 when the class brush filled the client area. Without a window, class or brush it
// answers 0, which tells the sender that the background is not erased.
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
    // Any kind other than ICON_BIG uses the small icon's slot.
    HICON& slot = kind == ICON_BIG ? w->icon : w->iconSmall;
    // Read before the slot is written, so WM_SETICON answers the previous icon and WM_GETICON the
    // present one. Setting 0 clears the slot.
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
        // The first text is stored directly, without sending WM_SETTEXT, so the window's procedure
        // does not see such a message during creation.
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // A name below 0x10000 is a resource number, not a text.
        if (cs && reinterpret_cast<uintptr_t>(cs->lpszName) >= 0x10000)
            defaultTextMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(cs->lpszName));
        return TRUE;
    }
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SETTEXT: {
        const LRESULT set = defaultTextMessage(window, message, wParam, lParam);
        // The caption shows the text.
        SystemGuard guard(systemLock());
        // WS_CAPTION is made of two style bits, so a plain non-zero test would also accept a
        // window that has just a border.
        if (WindowRecord* w = findWindowLocked(window); w && (w->style & WS_CAPTION) == WS_CAPTION)
            invalidateFrameLocked(*w);
        return set;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        return defaultTextMessage(window, message, wParam, lParam);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Nothing is drawn here, but the pair marks the window as painted; without it WM_PAINT
        // would keep coming back.
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return eraseBackground(window, reinterpret_cast<HDC>(wParam));
    case WM_WINDOWPOSCHANGED:
        return windowPosChanged(window, reinterpret_cast<const WINDOWPOS*>(lParam));
    case WM_NCCALCSIZE:
        return defaultNcCalcSize(window, lParam);
    case WM_NCHITTEST:
        return defaultNcHitTest(window, lParam);
    case WM_NCPAINT:
        return defaultNcPaint(window);
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONUP:
    case WM_NCMBUTTONDBLCLK:
    case WM_NCXBUTTONDOWN:
    case WM_NCXBUTTONUP:
    case WM_NCXBUTTONDBLCLK:
        return defaultNcMouse(window, message, wParam, lParam);
    case WM_PRINT:
        return defaultPrint(window, reinterpret_cast<HDC>(wParam), static_cast<DWORD>(lParam));
    case WM_PRINTCLIENT:
        return defaultPrintClient(window, reinterpret_cast<HDC>(wParam));
    case WM_SETCURSOR:
        return setCursor(window, wParam, lParam);
    case WM_MOUSEWHEEL:
        // Unhandled wheel turns climb to the parent.
        if (HWND parent = childParent(window))
            return sendMessage(parent, message, wParam, lParam);
        return 0;
    case WM_ACTIVATE:
        // The low word holds the activation state. A minimized window is not given the focus.
        if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(window))
            SetFocus(window);
        return 0;
    case WM_SYSKEYDOWN:
        // Bit 29 is set while Alt is down. The command goes to the root window, so the keys work
        // with the focus in a child, and it is posted, so this key message finishes before the
        // closing starts.
        if (wParam == VK_F4 && (lParam & (1 << 29))) // Alt+F4 closes the top-level window
            PostMessageW(GetAncestor(window, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits are used by the system and must be masked off: 0xF063 is still
        // SC_CLOSE, 0xF060.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // Sent as a message rather than destroying the window here, so its procedure can ask
            // the user or refuse.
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
