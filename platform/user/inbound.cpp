// Input coming in from the backend or from tests, routed to the windows' queues; the cursor, key
// states, and leave and hover notifications.

#include "platform/user/inbound.h"

#include "platform/sys/debugLog.h"
#include "platform/sys/errors.h"
#include "platform/sys/kernel.h"
#include "platform/user/internal/windowSystem.h"

#include <cstdlib>
#include <vector>

using namespace platform::user;
using platform::inbound::MouseButton;
using platform::inbound::Press;
using platform::internal::systemLock;

namespace {

// Counted over posted and input messages together: once the two hold 10000, postInputLocked drops
// further input until the thread reads some.
constexpr size_t kInputLimit = 10000;
constexpr DWORD kDoubleClickTime = 500;
// Compared inclusively: after a press at x = 100, a second one from 98 to 102 is still close
// enough.
constexpr LONG kDoubleClickSlop = 2; // half of SM_CXDOUBLECLK
// Pointer drift up to and including this distance leaves a hover running; 3 pixels on either axis
// restart it.
constexpr LONG kHoverSlop = 2;

// `xbutton` is 0 for the left, right and middle buttons; for the X buttons, which share their
// messages, it tells which one it was and travels in the high word of wParam.
struct ButtonMessages {
    UINT vk;
    UINT down;
    UINT up;
    UINT doubleClick;
    WORD xbutton;
};

ButtonMessages messagesOf(MouseButton b)
{
    switch (b) {
    case MouseButton::Left:
        return {VK_LBUTTON, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, 0};
    case MouseButton::Right:
        return {VK_RBUTTON, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, 0};
    case MouseButton::Middle:
        return {VK_MBUTTON, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, 0};
    case MouseButton::X1:
        return {VK_XBUTTON1, WM_XBUTTONDOWN, WM_XBUTTONUP, WM_XBUTTONDBLCLK, XBUTTON1};
    case MouseButton::X2:
        break;
    }
    // X2 is returned after the switch rather than in its case, so every path out of the function
    // yields a value.
    return {VK_XBUTTON2, WM_XBUTTONDOWN, WM_XBUTTONUP, WM_XBUTTONDBLCLK, XBUTTON2};
}

LPARAM packPoint(POINT p)
{
    // Each coordinate keeps its low 16 bits, so a negative one survives as a signed word: (-5, 10)
    // packs to 0x000AFFFB, and readers must sign-extend both halves.
    return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

void postInputLocked(ThreadQueue& q, const MSG& m, UINT kind)
{
    if (!q.alive)
        return;
    // Moves not yet read are replaced by the newest one, so a busy thread is not flooded.
    if (m.message == WM_MOUSEMOVE && !q.input.empty() && q.input.back().message == WM_MOUSEMOVE &&
        q.input.back().hwnd == m.hwnd) {
        // Just the last entry is a candidate, so a press between two moves keeps both moves and
        // their order. Replacing does not lengthen the queue, hence it comes before the limit
        // check.
        q.input.back() = m;
        q.arrived(kind);
        return;
    }
    if (q.posted.size() + q.input.size() >= kInputLimit) {
        platform::debugLog("user", "input dropped: thread %u reads no input", q.threadId);
        return;
    }
    q.input.push_back(m);
    q.arrived(kind);
}

// The window mouse input goes to: the capture window, else the window under the cursor unless it
// (or its top-level window, as under a modal dialog) is disabled.
WindowRecord* mouseTargetLocked()
{
    WindowSystem& ws = windowSystemLocked();
    // Capture wins before the cursor and disabled checks, so a drag keeps its messages after the
    // pointer has left our surfaces.
    if (WindowRecord* c = findWindowLocked(ws.capture))
        return c;
    if (!ws.cursorInside)
        return nullptr;
    WindowRecord* w = windowFromPointLocked(ws.cursor);
    if (!w || (w->style & WS_DISABLED) || (topLevelLocked(*w)->style & WS_DISABLED))
        return nullptr;
    return w;
}

// Takes the position from ws.cursor, so moveCursorLocked must have run first. With the client
// origin at (250, 180), a cursor at (300, 200) gives lParam (50, 20), or (300, 200) if
// `screenPoint` is set; MSG::pt holds the screen position either way.
void postMouseLocked(WindowRecord& target, UINT message, WPARAM wParam, bool screenPoint)
{
    WindowSystem& ws = windowSystemLocked();
    POINT p = ws.cursor;
    if (!screenPoint) {
        const POINT o = clientOriginLocked(target);
        p.x -= o.x;
        p.y -= o.y;
    }
    const MSG m{target.handle, message, wParam, packPoint(p), GetTickCount(), ws.cursor};
    postInputLocked(*target.queue, m, message == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON);
}

void moveCursorLocked(int x, int y)
{
    WindowSystem& ws = windowSystemLocked();
    // Coming back at the very point where the pointer left still counts as a move, because
    // mouseLeft cleared cursorInside. A repeated report of the same point posts nothing.
    const bool moved = !ws.cursorInside || ws.cursor.x != x || ws.cursor.y != y;
    ws.cursor = POINT{x, y};
    ws.cursorInside = true;
    if (!moved)
        return;
    // Tracking and the target search both read ws.cursor and cursorInside, so these are stored
    // above. Tracking runs even when no window takes the move, or a leave would go unnoticed.
    updateMouseTrackingLocked();
    if (WindowRecord* target = mouseTargetLocked())
        postMouseLocked(*target, WM_MOUSEMOVE, mouseKeyStateLocked(), false);
}

void setKeyLocked(BYTE* keys, UINT vk, bool down)
{
    // Bit 0x80 means held, bit 0x01 is the toggle. Starting at 0x00, press, release, press,
    // release give 0x81, 0x01, 0x80, 0x00; an auto-repeated press finds 0x80 set and leaves the
    // toggle alone.
    BYTE& k = keys[vk & 0xFF];
    if (down) {
        if (!(k & 0x80))
            k ^= 0x01; // the toggle flips on each press
        k |= 0x80;
    } else {
        k &= static_cast<BYTE>(~0x80);
    }
}

// The generic key of a left or right one, which is what key messages carry.
UINT genericKey(UINT vk)
{
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return vk;
    }
}

UINT leftKey(UINT generic)
{
    switch (generic) {
    case VK_SHIFT:
        return VK_LSHIFT;
    case VK_CONTROL:
        return VK_LCONTROL;
    case VK_MENU:
        return VK_LMENU;
    default:
        // 0 means the key has no left and right forms; setKeyPairLocked then sets nothing more.
        return 0;
    }
}

// Keeps a generic key and its left or right one in step.
void setKeyPairLocked(BYTE* keys, UINT vk, bool down)
{
    const UINT generic = genericKey(vk);
    setKeyLocked(keys, generic, down);
    // VK_RSHIFT sets VK_SHIFT and itself; a bare VK_SHIFT is taken for the left key and sets
    // VK_LSHIFT too.
    if (generic != vk)
        setKeyLocked(keys, vk, down);
    else if (UINT left = leftKey(generic))
        setKeyLocked(keys, left, down);
}

// The code points of a text; a lone surrogate stands for itself.
std::vector<char32_t> codePoints(std::u16string_view text)
{
    std::vector<char32_t> out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // Each half gives ten bits above 0x10000: D83D DE00 becomes 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The extra increment below skips the second half.
            out.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// A key message for the focus window of the foreground thread (its active window when none has
// the focus), carrying the character the layout made of it.
void keyLocked(UINT virtualKey, Press press, char32_t layoutChar)
{
    WindowSystem& ws = windowSystemLocked();
    const UINT vk = virtualKey & 0xFF;
    const UINT generic = genericKey(vk);
    const bool down = press == Press::Down;
    // Must be read before setKeyPairLocked overwrites it; it becomes the previous-state bit of
    // lParam.
    const bool wasDown = (ws.asyncKeys[generic] & 0x80) != 0;
    // Recorded before a target is looked for, so the asynchronous state stays right even when no
    // window receives the key.
    setKeyPairLocked(ws.asyncKeys, vk, down);

    std::shared_ptr<ThreadQueue> q = queueOfThreadLocked(ws.foregroundThread);
    if (!q)
        return;
    WindowRecord* target = findWindowLocked(q->focus);
    const bool focused = target != nullptr;
    if (!target)
        target = findWindowLocked(q->active);
    if (!target)
        return;
    // These include the key being handled. Pressing Alt finds `alt` set; on its release `alt` is
    // already clear, so the test for VK_MENU itself keeps that message a system one. Ctrl with
    // Alt, as AltGr produces, stays an ordinary key unless another condition applies.
    const bool alt = (ws.asyncKeys[VK_MENU] & 0x80) != 0;
    const bool ctrl = (ws.asyncKeys[VK_CONTROL] & 0x80) != 0;
    // Alt combinations and F10 are system keys; so is every key while no window has the focus.
    const bool system = !focused || (alt && !ctrl) || generic == VK_F10 || (generic == VK_MENU && !ctrl);
    const UINT message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    // The repeat count is 1, since each auto-repeat is posted as its own message; the scan code
    // starts at bit 16.
    DWORD lParam = 1 | (scanCodeOf(vk) << 16);
    if (isExtendedKey(vk))
        lParam |= 1u << 24;
    if (alt && !ctrl)
        lParam |= 1u << 29;
    // Bit 30 says the key was down before: set on auto-repeats and on every release. Bit 31 below
    // marks the release, so a release carries 0xC0000000 besides its other bits.
    if (wasDown || !down)
        lParam |= 1u << 30;
    if (!down)
        lParam |= 1u << 31;
    MSG m{target->handle, message, generic, static_cast<LPARAM>(lParam), GetTickCount(), ws.cursor};
    if (down)
        m.layoutChar = layoutChar;
    postInputLocked(*target->queue, m, QS_KEY);
}

// Each character as a press and release of VK_PACKET.
void packetsLocked(const std::vector<char32_t>& characters, size_t from)
{
    // `from` skips characters already delivered: key() passes 1 because the first one travels with
    // the real key press, text() passes 0.
    for (size_t i = from; i < characters.size(); ++i) {
        keyLocked(VK_PACKET, Press::Down, characters[i]);
        keyLocked(VK_PACKET, Press::Up, 0);
    }
}

} // namespace

namespace platform::user {

WPARAM mouseKeyStateLocked()
{
    // Reads the state as of the newest input, not as of the message a thread is reading.
    // mouseButton updates it first, so a press message includes its own button's flag and a
    // release does not.
    const BYTE* k = windowSystemLocked().asyncKeys;
    WPARAM s = 0;
    if (k[VK_LBUTTON] & 0x80)
        s |= MK_LBUTTON;
    if (k[VK_RBUTTON] & 0x80)
        s |= MK_RBUTTON;
    if (k[VK_SHIFT] & 0x80)
        s |= MK_SHIFT;
    if (k[VK_CONTROL] & 0x80)
        s |= MK_CONTROL;
    if (k[VK_MBUTTON] & 0x80)
        s |= MK_MBUTTON;
    if (k[VK_XBUTTON1] & 0x80)
        s |= MK_XBUTTON1;
    if (k[VK_XBUTTON2] & 0x80)
        s |= MK_XBUTTON2;
    return s;
}

void updateMouseTrackingLocked()
{
    WindowSystem& ws = windowSystemLocked();
    MouseTracking& t = ws.tracking;
    WindowRecord* under = ws.cursorInside ? windowFromPointLocked(ws.cursor) : nullptr;
    // A leave request is used up by one notification: t.leave is cleared here and the window must
    // call TrackMouseEvent again for another.
    if (t.leave && (!under || under->handle != t.leave)) {
        if (WindowRecord* w = findWindowLocked(t.leave))
            postLocked(*w->queue, MSG{t.leave, WM_MOUSELEAVE, 0, 0, GetTickCount(), ws.cursor});
        // A hover on the window just left could no longer come true; one requested for a different
        // window stays.
        if (t.hover == t.leave)
            t.hover = nullptr;
        t.leave = nullptr;
    }
    if (t.hover) {
        // Distance is measured from where the wait last started, not from the previous move, so
        // slow drift adds up and restarts the wait too.
        if (std::labs(ws.cursor.x - t.hoverPoint.x) > kHoverSlop || std::labs(ws.cursor.y - t.hoverPoint.y) > kHoverSlop) {
            t.hoverStart = Clock::now();
            t.hoverPoint = ws.cursor;
            // The due time has moved, so whoever waits on that queue is signalled.
            if (WindowRecord* w = findWindowLocked(t.hover))
                w->queue->signalWaiters();
        }
    }
}

bool postDueHoverLocked(ThreadQueue& q)
{
    WindowSystem& ws = windowSystemLocked();
    MouseTracking& t = ws.tracking;
    WindowRecord* w = findWindowLocked(t.hover);
    // A hover on another thread's window is left pending for that thread's queue.
    if (!w || w->queue.get() != &q)
        return false;
    if (Clock::now() < t.hoverStart + std::chrono::milliseconds(t.hoverTime))
        return false;
    // Cleared before posting, so one request yields at most one WM_MOUSEHOVER.
    t.hover = nullptr;
    const POINT o = clientOriginLocked(*w);
    const POINT p{ws.cursor.x - o.x, ws.cursor.y - o.y};
    return postLocked(q, MSG{w->handle, WM_MOUSEHOVER, mouseKeyStateLocked(), packPoint(p), GetTickCount(), ws.cursor});
}

void noteInputReadLocked(ThreadQueue& q, const MSG& msg)
{
    // Brings the queue's own key table up to the message being read, while asyncKeys changed when
    // the input arrived. GetKeyState answers from the first, GetAsyncKeyState from the second.
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        setKeyPairLocked(q.keys, static_cast<UINT>(msg.wParam), true);
        return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        setKeyPairLocked(q.keys, static_cast<UINT>(msg.wParam), false);
        return;
    default:
        break;
    }
    // Non-client messages lie outside this range and the wheel is excepted. Once
    // hitTestMouseMessage has made a message non-client, its low word holds a hit code and no
    // button flags, so the state must be noted before that.
    if (msg.message < WM_MOUSEFIRST || msg.message > WM_MOUSELAST || msg.message == WM_MOUSEWHEEL)
        return;
    // The high word may hold an X button's number and is not part of the flags.
    const WPARAM s = LOWORD(msg.wParam);
    setKeyLocked(q.keys, VK_LBUTTON, (s & MK_LBUTTON) != 0);
    setKeyLocked(q.keys, VK_RBUTTON, (s & MK_RBUTTON) != 0);
    setKeyLocked(q.keys, VK_MBUTTON, (s & MK_MBUTTON) != 0);
    setKeyLocked(q.keys, VK_XBUTTON1, (s & MK_XBUTTON1) != 0);
    setKeyLocked(q.keys, VK_XBUTTON2, (s & MK_XBUTTON2) != 0);
}

void hitTestMouseMessage(MSG& msg)
{
    {
        SystemGuard guard(systemLock());
        if (findWindowLocked(windowSystemLocked().capture))
            return; // captured input needs no asking
    }
    const LPARAM screen = packPoint(msg.pt);
    HWND target = msg.hwnd;
    // Sent without the lock, since the window procedure may do anything, even destroy windows.
    // Hence `target` is looked up afresh in each locked block below.
    LRESULT hit = sendMessage(target, WM_NCHITTEST, 0, screen);
    // Each window beneath is asked in turn, as far as it belongs to this thread.
    for (int depth = 0; hit == HTTRANSPARENT && depth < 256; ++depth) {
        HWND next;
        {
            SystemGuard guard(systemLock());
            WindowRecord* w = findWindowLocked(target);
            WindowRecord* b = w ? beneathLocked(*w, msg.pt) : nullptr;
            // Leaving the loop here keeps `target` at the last window asked and `hit` at
            // HTTRANSPARENT, which is -1 and so is treated as the client area below.
            if (!b || b->queue.get() != &currentQueueLocked())
                break;
            next = b->handle;
        }
        target = next;
        hit = sendMessage(target, WM_NCHITTEST, 0, screen);
    }
    // Kept because msg.message may be rewritten, while WM_SETCURSOR reports the client form of the
    // message.
    const UINT clientMessage = msg.message;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(target);
        if (!w)
            return;
        msg.hwnd = target;
        // The two message ranges run in parallel: WM_LBUTTONDOWN, 0x201, becomes 0x201 - 0x200 +
        // 0xA0 = 0xA1, WM_NCLBUTTONDOWN. The high word of wParam is kept for the X button number.
        if (hit == HTNOWHERE || hit > HTCLIENT) {
            // Over the frame: the message's non-client form, with the part and the screen point.
            msg.message = clientMessage - WM_MOUSEFIRST + WM_NCMOUSEMOVE;
            msg.wParam = MAKEWPARAM(static_cast<WORD>(hit), HIWORD(msg.wParam));
            msg.lParam = packPoint(msg.pt);
        } else {
            // The message may have passed to a window beneath, so the point is computed again from
            // that window's own origin.
            const POINT o = clientOriginLocked(*w);
            msg.lParam = packPoint(POINT{msg.pt.x - o.x, msg.pt.y - o.y});
        }
    }
    sendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(clientMessage)));
}

} // namespace platform::user

namespace platform::inbound {

void mouseMove(int x, int y)
{
    SystemGuard guard(systemLock());
    moveCursorLocked(x, y);
}

void mouseButton(int x, int y, MouseButton button, Press press)
{
    SystemGuard guard(systemLock());
    WindowSystem& ws = windowSystemLocked();
    // Moving first posts any leave and move ahead of the button and sets the point by which the
    // target is chosen.
    moveCursorLocked(x, y);
    const ButtonMessages b = messagesOf(button);
    const bool down = press == Press::Down;
    setKeyLocked(ws.asyncKeys, b.vk, down);
    WindowRecord* target = mouseTargetLocked();
    if (!target)
        return;
    UINT message = down ? b.down : b.up;
    if (down) {
        const DWORD now = GetTickCount();
        const LastClick& last = ws.lastClick;
        const bool classWantsDoubleClicks = target->windowClass && (target->windowClass->style & CS_DBLCLKS);
        // The unsigned difference survives the tick counter's wrap: from 0xFFFFFF00 to 0x64 is
        // 0x164, or 356 ms. A class without CS_DBLCLKS gets a plain press each time.
        if (classWantsDoubleClicks && last.window == target->handle && last.button == b.down &&
            now - last.time <= kDoubleClickTime && std::labs(last.point.x - x) <= kDoubleClickSlop &&
            std::labs(last.point.y - y) <= kDoubleClickSlop) {
            message = b.doubleClick;
            ws.lastClick = LastClick{}; // a third click starts anew
        } else {
            ws.lastClick = LastClick{target->handle, b.down, now, POINT{x, y}};
        }
    }
    WPARAM wParam = mouseKeyStateLocked();
    if (b.xbutton)
        wParam = MAKEWPARAM(static_cast<WORD>(wParam), b.xbutton);
    postMouseLocked(*target, message, wParam, false);
}

void mouseWheel(int x, int y, int delta)
{
    SystemGuard guard(systemLock());
    WindowSystem& ws = windowSystemLocked();
    moveCursorLocked(x, y);
    // The wheel goes where the keys go: the focus window of the foreground thread, else its
    // active window; the window under the cursor only when the process has neither. The point
    // tells the receiver where the cursor is.
    WindowRecord* target = nullptr;
    if (std::shared_ptr<ThreadQueue> q = queueOfThreadLocked(ws.foregroundThread)) {
        target = findWindowLocked(q->focus);
        if (!target)
            target = findWindowLocked(q->active);
    }
    if (!target)
        target = mouseTargetLocked();
    if (!target)
        return;
    // Going through SHORT keeps the sign in the high word: -120 becomes 0xFF88.
    const WPARAM wParam = MAKEWPARAM(static_cast<WORD>(mouseKeyStateLocked()), static_cast<WORD>(static_cast<SHORT>(delta)));
    postMouseLocked(*target, WM_MOUSEWHEEL, wParam, true);
}

void mouseLeft()
{
    SystemGuard guard(systemLock());
    // The last position is kept and just the flag changes. It must be cleared before the tracking
    // update, which then finds no window under the cursor and posts a requested leave.
    windowSystemLocked().cursorInside = false;
    updateMouseTrackingLocked();
}

void key(UINT virtualKey, Press press, std::optional<std::u16string_view> text)
{
    SystemGuard guard(systemLock());
    // Absent text and empty text differ: the first passes 0, the second kNoLayoutChar, so the
    // reader can tell a press without layout information from one that makes no character.
    if (!text) {
        keyLocked(virtualKey, press, 0);
        return;
    }
    // A press carries one character; a layout that makes more of one press sends the rest after it.
    const std::vector<char32_t> characters = codePoints(*text);
    keyLocked(virtualKey, press, characters.empty() ? kNoLayoutChar : characters.front());
    // For a text of "ab", the press itself carries 'a' and 'b' follows as a VK_PACKET press and
    // release. Releases add nothing.
    if (press == Press::Down)
        packetsLocked(characters, 1);
}

void text(std::u16string_view committed)
{
    // The lock is held for the whole text, so no other input gets in between its characters.
    SystemGuard guard(systemLock());
    packetsLocked(codePoints(committed), 0);
}

void closeRequested(HWND window)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w || !w->topLevel)
        return;
    // Nothing is closed here: the window's own thread gets the request as a system command and its
    // procedure decides.
    postLocked(*w->queue, MSG{window, WM_SYSCOMMAND, SC_CLOSE, 0, GetTickCount(), windowSystemLocked().cursor});
}

void geometryChanged(HWND window, const RECT& rect)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w || !w->topLevel)
        return;
    // The task runs later on the queue's thread, when the caller's reference may be gone, so it
    // captures a copy.
    const RECT r = rect;
    postTaskLocked(*w->queue, [window, r] {
        RECT now;
        // Stops when the window has been destroyed meanwhile or already stands there, which keeps
        // a report of our own change from starting another SetWindowPos.
        if (!GetWindowRect(window, &now) ||
            (now.left == r.left && now.top == r.top && now.right == r.right && now.bottom == r.bottom))
            return;
        SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

void activated(HWND window)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w || !w->topLevel)
        return;
    postTaskLocked(*w->queue, [window] {
        // Checked when the task runs, not when it is posted, since the foreground may have changed
        // in between.
        if (GetForegroundWindow() != window)
            SetForegroundWindow(window);
    });
}

void deactivated(HWND window)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w || !w->topLevel)
        return;
    const DWORD thread = w->queue->threadId;
    postTaskLocked(*w->queue, [window, thread] {
        std::vector<std::function<void()>> after;
        {
            SystemGuard inner(systemLock());
            if (windowSystemLocked().foregroundThread != thread || currentQueueLocked().active != window)
                return; // overtaken: another window of ours is active by now
            // The callbacks gathered in `after` run below, once the block has released the lock.
            setForegroundThreadLocked(0, after);
        }
        for (auto& f : after)
            f();
        SetActiveWindow(nullptr);
    });
}

} // namespace platform::inbound

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track)
{
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SystemGuard guard(systemLock());
    WindowSystem& ws = windowSystemLocked();
    MouseTracking& t = ws.tracking;
    // A query is answered before hwndTrack is checked, so it needs no valid window. One tracking
    // state serves all windows; when leave and hover belong to different ones, the leave window is
    // named.
    if (track->dwFlags & TME_QUERY) {
        track->dwFlags = (t.leave ? TME_LEAVE : 0) | (t.hover ? TME_HOVER : 0);
        track->hwndTrack = t.leave ? t.leave : t.hover;
        track->dwHoverTime = t.hoverTime;
        return TRUE;
    }
    WindowRecord* w = findWindowLocked(track->hwndTrack);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (w->queue.get() != &currentQueueLocked()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Cancelling a request this window does not hold changes nothing and still succeeds.
    if (track->dwFlags & TME_CANCEL) {
        if ((track->dwFlags & TME_LEAVE) && t.leave == w->handle)
            t.leave = nullptr;
        if ((track->dwFlags & TME_HOVER) && t.hover == w->handle)
            t.hover = nullptr;
        return TRUE;
    }
    WindowRecord* under = ws.cursorInside ? windowFromPointLocked(ws.cursor) : nullptr;
    if (track->dwFlags & TME_LEAVE) {
        if (under != w) // already outside: the notification comes at once
            postLocked(*w->queue, MSG{w->handle, WM_MOUSELEAVE, 0, 0, GetTickCount(), ws.cursor});
        else
            t.leave = w->handle;
    }
    // With the cursor elsewhere the hover request is dropped, yet the call succeeds. Otherwise it
    // replaces any hover pending for another window.
    if ((track->dwFlags & TME_HOVER) && under == w) {
        t.hover = w->handle;
        t.hoverTime = track->dwHoverTime == HOVER_DEFAULT ? 400 : track->dwHoverTime;
        t.hoverStart = Clock::now();
        t.hoverPoint = ws.cursor;
        w->queue->signalWaiters();
    }
    return TRUE;
}

BOOL GetCursorPos(LPPOINT point)
{
    if (!point)
        return FALSE;
    SystemGuard guard(systemLock());
    *point = windowSystemLocked().cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    SystemGuard guard(systemLock());
    // Has the same effect as a reported move: it marks the cursor as inside, updates tracking and
    // may post WM_MOUSEMOVE.
    moveCursorLocked(x, y);
    return TRUE;
}

UINT GetDoubleClickTime()
{
    return kDoubleClickTime;
}

SHORT GetKeyState(int virtualKey)
{
    SystemGuard guard(systemLock());
    const BYTE k = currentQueueLocked().keys[virtualKey & 0xFF];
    // A held key makes the result negative: 0x81 in the table is returned as 0x8001, held and
    // toggled on.
    return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

SHORT GetAsyncKeyState(int virtualKey)
{
    SystemGuard guard(systemLock());
    return static_cast<SHORT>((windowSystemLocked().asyncKeys[virtualKey & 0xFF] & 0x80) ? 0x8000 : 0);
}

BOOL GetKeyboardState(BYTE* keys)
{
    if (!keys)
        return FALSE;
    SystemGuard guard(systemLock());
    const ThreadQueue& q = currentQueueLocked();
    // Copies the whole table, so the caller's buffer must be at least as large as q.keys.
    std::copy(std::begin(q.keys), std::end(q.keys), keys);
    return TRUE;
}
