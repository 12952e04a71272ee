// Running a widget: closing, the modal run, tab order, timers and the events other threads
// post or send.

#include "framework/win/vWidget.h"

#include "framework/win/app.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"

#include <optional>
#include <vector>

namespace vwin {

namespace {

// Messages for other windows that a modal run still lets through: painting, activation, the
// leave notification and what the program posts itself.
bool passesModalRun(UINT message)
{
    return message == WM_PAINT || message == WM_ACTIVATE || message == WM_ACTIVATEAPP ||
           message == WM_ERASEBKGND || message == WM_MOUSELEAVE || message == WM_NCHITTEST || message >= WM_USER;
}

// A press of a mouse button or a key: what a user does to get a window's attention.
bool isPress(UINT message)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return true;
    default:
        return false;
    }
}

bool hasTabStop(HWND w)
{
    return (GetWindowLongW(w, GWL_STYLE) & WS_TABSTOP) != 0;
}

// The next window along the siblings in the direction, round from the end to the start.
HWND stepRound(HWND from, bool forward)
{
    HWND next = GetWindow(from, forward ? GW_HWNDNEXT : GW_HWNDPREV);
    return next ? next : GetWindow(from, forward ? GW_HWNDFIRST : GW_HWNDLAST);
}

// Where a modal window stands: the shown top-level windows above it, the top first, and the
// active window.
struct Stacking {
    HWND window = nullptr;
    std::vector<HWND> above;
    HWND active = nullptr;

    bool operator==(const Stacking& o) const { return window == o.window && above == o.above && active == o.active; }
    bool operator!=(const Stacking& o) const { return !(*this == o); }
};

Stacking stackingOf(HWND window)
{
    Stacking s;
    s.window = window;
    s.active = GetActiveWindow();
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w && w != window; w = GetWindow(w, GW_HWNDNEXT))
        if (IsWindowVisible(w))
            s.above.push_back(w);
    return s;
}

} // namespace

bool vWidget::close()
{
    HWND h = winId();
    if (!h)
        return true;
    SendMessageW(h, WM_CLOSE, 0, 0);
    // A main window that stays open still ends the loop; one that closed has done so already.
    if (winId() && winId() == mainWidget())
        quit(0);
    return true;
}

HWND vWidget::nextTabWidget(bool forward)
{
    HWND own = winId();
    if (!own)
        return nullptr;
    if (GetAncestor(own, GA_PARENT) != GetDesktopWindow()) {
        for (HWND s = stepRound(own, forward); s && s != own; s = stepRound(s, forward))
            if (hasTabStop(s))
                return s;
    }
    HWND first = GetWindow(own, GW_CHILD);
    if (!first || hasTabStop(first))
        return first;
    for (HWND c = stepRound(first, forward); c && c != first; c = stepRound(c, forward))
        if (hasTabStop(c))
            return c;
    return first;
}

int vWidget::startTimer(char id, int ms)
{
    HWND h = winId();
    if (id == 0 || !h)
        return 0;
    return static_cast<int>(SetTimer(h, static_cast<unsigned char>(id), static_cast<UINT>(ms), nullptr));
}

bool vWidget::killTimer(char id)
{
    HWND h = winId();
    return h && KillTimer(h, static_cast<unsigned char>(id));
}

void vWidget::killTimers()
{
    HWND h = winId();
    if (!h)
        return;
    for (UINT_PTR id = 1; id <= 254; ++id)
        KillTimer(h, id);
}

bool vWidget::postUserEvent(int n, WPARAM wParam, LPARAM lParam)
{
    HWND h = winId();
    return h && PostMessageW(h, WM_USER + static_cast<UINT>(n), wParam, lParam);
}

bool vWidget::sendUserEvent(int n, WPARAM wParam, LPARAM lParam)
{
    // A window that is gone, or whose thread is, answers 0.
    HWND h = winId();
    return h && SendMessageW(h, WM_USER + static_cast<UINT>(n), wParam, lParam) != 0;
}

bool vWidget::postEvent(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND h = winId();
    return h && PostMessageW(h, message, wParam, lParam);
}

LRESULT vWidget::sendEvent(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND h = winId();
    return h ? SendMessageW(h, message, wParam, lParam) : 0;
}

int vWidget::showModal(bool topMost, bool exclusive)
{
    ReleaseCapture();
    HWND own = winId();
    if (own && topMost)
        SetWindowPos(own, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    show(true);
    if (own)
        SetFocus(own);
    _modalResult = -2;
    MSG m{};
    // Where the window stood when it last came to the top; none before the first time.
    std::optional<Stacking> stood;
    while (_modalResult < -1) {
        if (GetMessageW(&m, nullptr, 0, 0) <= 0) {
            // The quit was meant for the thread's loop: it goes back, so the program still ends.
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        own = winId();
        bool ours = false;
        for (HWND w = m.hwnd; w && !ours; w = GetParent(w))
            ours = w == own;
        if (!ours && exclusive) {
            const bool passes = passesModalRun(m.message);
            // A press on another window is dropped, but the window system activated that window
            // for it, and a desktop may have raised it: the modal window comes back to the top
            // with the keyboard at once, so the user's next key or tap reaches it. What else
            // passes brings it back only when the stacking changed since it last came back (a
            // handler showed, raised or activated another window): a burst of posted work while
            // a question is open asks nothing of the desktop.
            if (own && (isPress(m.message) || (passes && stood != stackingOf(own)))) {
                BringWindowToTop(own);
                stood = stackingOf(own);
            }
            if (!passes)
                continue;
        }
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    if (_parentWindow)
        parent().invalidate();
    return _modalResult;
}

} // namespace vwin
