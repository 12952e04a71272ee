// Showing, hiding, minimising, maximising and enabling windows.

#include "platform/sys/errors.h"
#include "platform/user/internal/windowSystem.h"
#include "platform/user/monitors.h"

using namespace platform::user;
using platform::internal::systemLock;

namespace {

enum class Placement { Normal, Minimized, Maximized };

// A copy of the facts ShowWindow decides on, taken under the lock so they can be used after it is
// released, while messages are being sent.
struct State {
    bool visible;
    Placement placement;
    bool topLevel;
};

std::optional<State> stateOf(HWND window)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w)
        return std::nullopt;
    // The minimise bit is tested first, so a window with both bits counts as minimised.
    const Placement p = (w->style & WS_MINIMIZE)   ? Placement::Minimized
                        : (w->style & WS_MAXIMIZE) ? Placement::Maximized
                                                   : Placement::Normal;
    return State{(w->style & WS_VISIBLE) != 0, p, w->topLevel};
}

// The work area of the monitor the window is on, or nearest to.
RECT workAreaOf(HWND window)
{
    // GetMonitorInfoW checks cbSize, so it is set before the call.
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info))
        return info.rcWork;
    return primaryWorkArea();
}

// Changes the placement; the new rectangle goes through SetWindowPos, so WM_SIZE follows.
void place(HWND window, Placement target, const RECT& workArea)
{
    RECT rect;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w)
            return;
        // The normal rectangle is saved only when leaving the normal state. A window at (100, 100,
        // 300, 200) that is maximised and then minimised still returns to that rectangle; saving
        // again at the second step would replace it with the maximised one.
        const bool wasPlaced = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) != 0;
        if (!wasPlaced && target != Placement::Normal)
            w->normalRect = w->rect;
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        switch (target) {
        case Placement::Normal:
            // Without a saved rectangle the window stays where it is. The saved one is dropped so
            // that the next minimise or maximise stores a fresh one.
            rect = w->normalRect.value_or(w->rect);
            w->normalRect.reset();
            break;
        case Placement::Minimized:
            // A minimised window keeps its rectangle; its surface shows only as the desktop's icon.
            w->style |= WS_MINIMIZE;
            rect = w->rect;
            break;
        case Placement::Maximized: {
            w->style |= WS_MAXIMIZE;
            // A top-level window fills the work area passed in, and a child fills its parent's
            // client area from (0, 0). A child whose parent isn't found keeps its own size.
            rect = w->topLevel ? workArea : RECT{0, 0, w->width(), w->height()};
            if (!w->topLevel)
                if (WindowRecord* p = parentLocked(*w))
                    rect = RECT{0, 0, p->clientWidth(), p->clientHeight()};
            break;
        }
        }
    }
    // A minimised window is told its new state even though its size stays.
    SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    if (target == Placement::Minimized) {
        RECT r;
        GetClientRect(window, &r);
        sendMessage(window, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(static_cast<WORD>(r.right), static_cast<WORD>(r.bottom)));
    }
}

} // namespace

BOOL ShowWindow(HWND window, int command)
{
    // Taken before any message goes out: the answer at the end is the visibility from before the
    // call.
    std::optional<State> s = stateOf(window);
    if (!s) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    bool show = true;
    bool activate = true;
    // Stays empty for SW_SHOW and SW_SHOWNA, which show the window without changing whether it is
    // minimised or maximised.
    std::optional<Placement> placement;
    switch (command) {
    case SW_HIDE:
        show = false;
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
        placement = Placement::Normal;
        break;
    case SW_SHOWNOACTIVATE:
        placement = Placement::Normal;
        activate = false;
        break;
    case SW_SHOW:
        break;
    case SW_SHOWNA:
        activate = false;
        break;
    case SW_SHOWMAXIMIZED:
        placement = Placement::Maximized;
        break;
    case SW_SHOWMINIMIZED:
        placement = Placement::Minimized;
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        placement = Placement::Minimized;
        activate = false;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    if (!show) {
        // Hiding a hidden window sends nothing and answers that it wasn't visible.
        if (!s->visible)
            return FALSE;
        sendMessage(window, WM_SHOWWINDOW, FALSE, 0);
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    }
    // WM_SHOWWINDOW announces a change, so a window already visible doesn't get it.
    if (!s->visible)
        sendMessage(window, WM_SHOWWINDOW, TRUE, 0);
    // Placed before it is shown, so a hidden window appears at its final rectangle. The work area
    // matters only for maximising; the other placements ignore the empty one.
    if (placement && *placement != s->placement)
        place(window, *placement, *placement == Placement::Maximized ? workAreaOf(window) : RECT{});
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (activate ? 0 : SWP_NOACTIVATE));
    // Every minimising command hands activation on, SW_SHOWMINIMIZED included, even when the
    // window was minimised before.
    if (placement == Placement::Minimized)
        activateAnotherWindow(window);
    // This is the earlier visibility and not a sign of success: showing a hidden window answers
    // FALSE.
    return s->visible;
}

BOOL ShowWindowAsync(HWND window, int command)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The task holds the handle and not the record, since the window may be gone when it runs;
    // ShowWindow looks it up again. TRUE means only that the task was queued.
    postTaskLocked(*w->queue, [window, command] { ShowWindow(window, command); });
    return TRUE;
}

BOOL IsWindowVisible(HWND window)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowOrDesktopLocked(window);
    return w && isVisibleLocked(*w);
}

BOOL IsIconic(HWND window)
{
    // An unknown window answers FALSE, with no error set here.
    std::optional<State> s = stateOf(window);
    return s && s->placement == Placement::Minimized;
}

BOOL IsZoomed(HWND window)
{
    std::optional<State> s = stateOf(window);
    return s && s->placement == Placement::Maximized;
}

BOOL EnableWindow(HWND window, BOOL enable)
{
    bool wasDisabled;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // True when the window is already in the state asked for: a disabled window (true) with
        // enable FALSE gives true == true. Nothing is sent then.
        if (wasDisabled == !enable)
            return wasDisabled;
        if (enable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
    }
    if (!enable) {
        // A disabled window takes no input: it gives up the focus and the mouse.
        HWND focus = GetFocus();
        // The focus may be on a descendant, which loses it along with the disabled window.
        if (focus && (focus == window || IsChild(window, focus)))
            SetFocus(nullptr);
        if (GetCapture() == window)
            ReleaseCapture();
    }
    // Sent with the lock released and the style already changed, so a handler that asks
    // IsWindowEnabled sees the new state.
    sendMessage(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    // Only the window's own style counts here; a disabled parent makes no difference.
    return w && !(w->style & WS_DISABLED);
}
