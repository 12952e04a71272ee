// The default handling of presses on a window's frame: scroll bars scroll, caption boxes close,
// minimise and maximise, and the caption and sizing edges of a top-level window let the
// windowing system move and size it.

#include "platform/sys/kernel.h"
#include "platform/user/input.h"
#include "platform/user/internal/windowSystem.h"
#include "platform/user/scrollBars.h"

#include <algorithm>
#include <functional>

using namespace platform::user;
using platform::internal::rectContains;
using platform::internal::systemLock;

namespace {

// A held arrow or page part repeats after this long, then at the shorter pace.
constexpr DWORD kFirstRepeat = 400;
constexpr DWORD kRepeat = 50;

bool isMouseMessage(UINT m)
{
    return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCXBUTTONDBLCLK);
}

bool isLeftUp(UINT m)
{
    return m == WM_LBUTTONUP || m == WM_NCLBUTTONUP;
}

bool isMove(UINT m)
{
    return m == WM_MOUSEMOVE || m == WM_NCMOUSEMOVE;
}

// Runs while the left button stays down after a press on the window's frame: the window holds
// the mouse, mouse input goes to `moved` (screen points), and every other message is handled as
// usual. `repeat` runs whenever the mouse rests. Ends when the button goes up, the window loses
// the mouse or goes, or the thread is asked to quit (the quit message stays for its loop).
void holdButton(HWND window, POINT start, const std::function<void(POINT)>& moved,
                const std::function<void(POINT)>& repeat)
{
    SetCapture(window);
    POINT cursor = start;
    DWORD wait = kFirstRepeat;
    for (;;) {
        MSG m;
        if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(m.wParam));
                break;
            }
            if (isMouseMessage(m.message)) {
                cursor = m.pt;
                if (isLeftUp(m.message))
                    break;
                if (isMove(m.message) && moved)
                    moved(cursor);
                continue; // other buttons wait until this one is let go
            }
            TranslateMessage(&m);
            DispatchMessageW(&m);
            continue;
        }
        if (!IsWindow(window) || GetCapture() != window)
            break;
        if (MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_TIMEOUT) {
            if (repeat)
                repeat(cursor);
            wait = kRepeat;
        }
    }
    if (GetCapture() == window)
        ReleaseCapture();
}

// The layout of one of the window's bars now and where the window's corner lies on the screen.
struct BarNow {
    ScrollLayout layout;
    ScrollBar values;
    POINT origin{0, 0};
};

std::optional<BarNow> barNow(HWND window, int bar)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w)
        return std::nullopt;
    const FrameParts f = framePartsOf(w->style, w->exStyle, w->width(), w->height());
    const bool vertical = bar == SB_VERT;
    BarNow b;
    b.values = vertical ? w->vscroll : w->hscroll;
    b.layout = scrollLayoutOf(vertical ? f.vscroll : f.hscroll, vertical, b.values);
    b.origin = windowOriginLocked(*w);
    return b;
}

// Changes the bar's look while it is held; the frame repaints when the thread next reads its queue.
void setBarState(HWND window, int bar, int pressed, std::optional<int> trackPos)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w)
        return;
    ScrollBar& s = bar == SB_VERT ? w->vscroll : w->hscroll;
    s.pressed = pressed;
    s.tracking = trackPos.has_value();
    if (trackPos)
        s.trackPos = *trackPos;
    invalidateFrameLocked(*w);
}

WORD codeOf(ScrollPart part)
{
    switch (part) {
    case kLineUp:
        return SB_LINEUP;
    case kPageUp:
        return SB_PAGEUP;
    case kPageDown:
        return SB_PAGEDOWN;
    case kLineDown:
        return SB_LINEDOWN;
    default:
        return SB_ENDSCROLL;
    }
}

POINT local(POINT screen, POINT origin)
{
    return POINT{screen.x - origin.x, screen.y - origin.y};
}

// The position the thumb's leading edge at `lead` (window coordinates) stands for.
int thumbPosition(const BarNow& b, LONG lead)
{
    const ScrollLayout& l = b.layout;
    const LONG trackStart = l.vertical ? l.track.top : l.track.left;
    const LONG track = l.vertical ? l.track.bottom - l.track.top : l.track.right - l.track.left;
    const LONG thumb = l.vertical ? l.thumb.bottom - l.thumb.top : l.thumb.right - l.thumb.left;
    const int limit = scrollLimit(b.values);
    const LONG free = track - thumb;
    if (free <= 0 || limit <= b.values.min)
        return b.values.min;
    const long long offset = std::clamp<long long>(lead - trackStart, 0, free);
    return b.values.min + static_cast<int>((offset * (limit - b.values.min) + free / 2) / free);
}

void trackScrollBar(HWND window, int bar, POINT screen)
{
    std::optional<BarNow> start = barNow(window, bar);
    if (!start)
        return;
    const ScrollPart part = scrollPartAt(start->layout, local(screen, start->origin));
    if (part == kNoPart)
        return;
    const UINT message = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    auto send = [&](WORD code, int pos) {
        SendMessageW(window, message, MAKEWPARAM(code, static_cast<WORD>(pos)), 0);
    };

    if (part == kThumb) {
        const bool vertical = start->layout.vertical;
        const POINT p = local(screen, start->origin);
        const LONG grab = vertical ? p.y - start->layout.thumb.top : p.x - start->layout.thumb.left;
        int position = start->values.pos;
        setBarState(window, bar, kThumb, position);
        holdButton(
            window, screen,
            [&](POINT at) {
                const POINT q = local(at, start->origin);
                const int next = thumbPosition(*start, (vertical ? q.y : q.x) - grab);
                if (next == position)
                    return;
                position = next;
                setBarState(window, bar, kThumb, position);
                send(SB_THUMBTRACK, position);
            },
            nullptr);
        setBarState(window, bar, kNoPart, std::nullopt);
        send(SB_THUMBPOSITION, position);
        send(SB_ENDSCROLL, 0);
        return;
    }

    // An arrow or the track: the part acts at once and again while the mouse rests over it (a
    // page part stops once the thumb reaches the mouse).
    auto over = [&](POINT at) {
        std::optional<BarNow> now = barNow(window, bar);
        return now && scrollPartAt(now->layout, local(at, now->origin)) == part;
    };
    setBarState(window, bar, part, std::nullopt);
    send(codeOf(part), 0);
    holdButton(
        window, screen, [&](POINT at) { setBarState(window, bar, over(at) ? part : kNoPart, std::nullopt); },
        [&](POINT at) {
            if (over(at))
                send(codeOf(part), 0);
        });
    setBarState(window, bar, kNoPart, std::nullopt);
    send(SB_ENDSCROLL, 0);
}

// A caption box acts when the button goes up over it.
void trackBox(HWND window, LRESULT box, POINT screen)
{
    POINT released = screen;
    holdButton(window, screen, [&](POINT at) { released = at; }, nullptr);
    if (SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(released.x),
                                                         static_cast<WORD>(released.y))) != box)
        return;
    WPARAM command = SC_CLOSE;
    if (box == HTMINBUTTON)
        command = SC_MINIMIZE;
    else if (box == HTMAXBUTTON)
        command = IsZoomed(window) ? SC_RESTORE : SC_MAXIMIZE;
    SendMessageW(window, WM_SYSCOMMAND, command, MAKELPARAM(static_cast<WORD>(released.x), static_cast<WORD>(released.y)));
}

bool isTopLevel(HWND window)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    return w && w->topLevel;
}

} // namespace

namespace platform::user {

LRESULT defaultNcMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT hit = static_cast<SHORT>(LOWORD(wParam));
    const POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (message == WM_NCLBUTTONDBLCLK && hit == HTCAPTION) {
        const LONG style = GetWindowLongW(window, GWL_STYLE);
        if ((style & WS_MAXIMIZEBOX) && isTopLevel(window))
            SendMessageW(window, WM_SYSCOMMAND, IsZoomed(window) ? SC_RESTORE : SC_MAXIMIZE, lParam);
        return 0;
    }
    if (message != WM_NCLBUTTONDOWN && message != WM_NCLBUTTONDBLCLK)
        return 0;
    switch (hit) {
    case HTVSCROLL:
        trackScrollBar(window, SB_VERT, screen);
        return 0;
    case HTHSCROLL:
        trackScrollBar(window, SB_HORZ, screen);
        return 0;
    case HTCLOSE:
    case HTMINBUTTON:
    case HTMAXBUTTON:
        trackBox(window, hit, screen);
        return 0;
    case HTCAPTION:
        if (isTopLevel(window) && !IsZoomed(window))
            backend::beginSystemMove(window);
        return 0;
    case HTLEFT:
    case HTRIGHT:
    case HTTOP:
    case HTBOTTOM:
    case HTTOPLEFT:
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT:
        if (isTopLevel(window))
            backend::beginSystemResize(window, static_cast<int>(hit));
        return 0;
    default:
        return 0;
    }
}

} // namespace platform::user
