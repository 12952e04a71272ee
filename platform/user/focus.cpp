// Keyboard focus, activation, the foreground thread and mouse capture.

#include "platform/sys/errors.h"
#include "platform/sys/kernel.h"
#include "platform/user/internal/windowSystem.h"

#include <algorithm>

using namespace platform::user;
using platform::internal::systemLock;

namespace platform::user {

// Keeps track of each thread's active and focused window, and of the foreground thread and mouse
// capture that all threads share. Focus and active window live in the thread's queue, the rest in
// WindowSystem, all guarded by systemLock. State is changed under the lock but messages go out
// after it is released, since a window procedure may call back in. SetFocus first activates the
// target's top-level window, and SetActiveWindow stores the new active window before moving the
// focus into it, so the two do not call each other endlessly.
void forgetWindowLocked(WindowRecord& w)
{
    WindowSystem& ws = windowSystemLocked();
    if (w.queue) {
        if (w.queue->focus == w.handle)
            w.queue->focus = nullptr;
        if (w.queue->active == w.handle)
            w.queue->active = nullptr;
    }
    if (ws.capture == w.handle)
        ws.capture = nullptr;
    if (ws.tracking.leave == w.handle)
        ws.tracking.leave = nullptr;
    if (ws.tracking.hover == w.handle)
        ws.tracking.hover = nullptr;
    if (ws.lastClick.window == w.handle)
        ws.lastClick = LastClick{};
}

// The caller holds the system lock, so the WM_ACTIVATEAPP notices are only collected in `after`.
// The caller must run them once the lock is released, or the windows never hear of the change.
void setForegroundThreadLocked(DWORD threadId, std::vector<std::function<void()>>& after)
{
    WindowSystem& ws = windowSystemLocked();
    const DWORD old = ws.foregroundThread;
    if (old == threadId)
        return;
    ws.foregroundThread = threadId;
    // Every top-level window of both threads hears that its application changed state.
    for (HWND h : desktopLocked()->children) {
        WindowRecord* t = findWindowLocked(h);
        if (!t || !t->queue)
            continue;
        // Each notice carries the other thread's id: going from thread 5 to thread 8, windows of 5
        // get FALSE with 8 and windows of 8 get TRUE with 5.
        if (t->queue->threadId == old)
            after.push_back([h, threadId] { SendNotifyMessageW(h, WM_ACTIVATEAPP, FALSE, threadId); });
        else if (t->queue->threadId == threadId)
            after.push_back([h, old] { SendNotifyMessageW(h, WM_ACTIVATEAPP, TRUE, old); });
    }
}

void activateOnClick(HWND window)
{
    HWND top;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w)
            return;
        WindowRecord* t = topLevelLocked(*w);
        if (t->queue.get() != &currentQueueLocked() || t->queue->active == t->handle ||
            (t->exStyle & WS_EX_NOACTIVATE) || (t->style & WS_DISABLED))
            return;
        top = t->handle;
    }
    SetActiveWindow(top);
}

// Passes activation to the first window in the desktop's child order that shares the thread and is
// visible, enabled, not minimised and open to activation. If there is none, the thread is left
// without an active window.
void activateAnotherWindow(HWND hidden)
{
    HWND next = nullptr;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(hidden);
        if (!w || w->queue->active != hidden)
            return;
        if (w->queue.get() != &currentQueueLocked()) {
            // SetActiveWindow works on the calling thread's queue, so the owner must do this. The
            // task repeats the checks above and does nothing if `hidden` is no longer active by
            // then.
            postTaskLocked(*w->queue, [hidden] { activateAnotherWindow(hidden); });
            return;
        }
        for (HWND h : desktopLocked()->children) {
            WindowRecord* t = findWindowLocked(h);
            if (t && h != hidden && t->queue == w->queue && (t->style & WS_VISIBLE) &&
                !(t->style & (WS_DISABLED | WS_MINIMIZE)) && !(t->exStyle & WS_EX_NOACTIVATE)) {
                next = h;
                break;
            }
        }
    }
    SetActiveWindow(next);
}

} // namespace platform::user

// The order is activation, WM_KILLFOCUS to the old window, storing the focus, then WM_SETFOCUS, so
// GetFocus already names the new window while it handles that message. Null takes the focus away
// and leaves activation alone.
HWND SetFocus(HWND window)
{
    HWND old;
    HWND top = nullptr;
    {
        SystemGuard guard(systemLock());
        ThreadQueue& me = currentQueueLocked();
        old = me.focus;
        if (window) {
            WindowRecord* w = findWindowLocked(window);
            if (!w) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            if (w->queue.get() != &me) {
                SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
                return nullptr;
            }
            WindowRecord* t = topLevelLocked(*w);
            if (me.active != t->handle)
                top = t->handle;
        }
    }
    if (old == window)
        return old;
    if (top) {
        SetActiveWindow(top); // its default handling may focus the top-level window meanwhile
        SystemGuard guard(systemLock());
        // Activation may have moved the focus, so the value read earlier could name the wrong
        // window for WM_KILLFOCUS.
        old = currentQueueLocked().focus;
        if (old == window)
            return old;
    }
    if (old && IsWindow(old))
        sendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    {
        SystemGuard guard(systemLock());
        if (window && !findWindowLocked(window))
            return nullptr; // gone while the old window let go
        currentQueueLocked().focus = window;
    }
    if (window)
        sendMessage(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus()
{
    SystemGuard guard(systemLock());
    return currentQueueLocked().focus;
}

// A child window stands for its top-level window. The old window hears WA_INACTIVE before the new
// state is stored, and the new one hears WA_ACTIVE after it. Null only deactivates.
HWND SetActiveWindow(HWND window)
{
    HWND old;
    std::vector<std::function<void()>> after;
    {
        SystemGuard guard(systemLock());
        ThreadQueue& me = currentQueueLocked();
        old = me.active;
        if (window) {
            WindowRecord* w = findWindowLocked(window);
            if (!w) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            if (w->queue.get() != &me) {
                SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
                return nullptr;
            }
            window = topLevelLocked(*w)->handle;
        }
        if (old == window)
            return old;
        if (window) {
            WindowSystem& ws = windowSystemLocked();
            // A background thread may change its own active window without taking the foreground;
            // it is claimed here only while no thread has it.
            if (ws.foregroundThread == 0 || ws.foregroundThread == me.threadId)
                setForegroundThreadLocked(me.threadId, after);
        }
    }
    if (old && IsWindow(old)) {
        sendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(window));
        HWND focus = GetFocus();
        if (focus && (focus == old || IsChild(old, focus)))
            SetFocus(nullptr);
    }
    {
        SystemGuard guard(systemLock());
        // The old window's handlers ran without the lock and may have destroyed the new window;
        // the thread then has no active window.
        if (window && !findWindowLocked(window))
            window = nullptr;
        currentQueueLocked().active = window;
        // Captions and sizing frames show whether their window is active.
        for (HWND h : {old, window})
            if (WindowRecord* w = findWindowLocked(h))
                invalidateFrameLocked(*w);
    }
    for (auto& f : after)
        f();
    if (window) {
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        platform::backend::activateSurface(window);
        sendMessage(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(window) ? 1 : 0),
                    reinterpret_cast<LPARAM>(old));
        // The window system gives the keys to the window it activated, whether or not its
        // procedure left WM_ACTIVATE to the default handling; a focus inside it stays.
        const HWND focus = GetFocus();
        // The WM_ACTIVATE handler may have activated another window, so the state is read again.
        // SetFocus finds the active window already stored and does not activate it a second time.
        if (GetActiveWindow() == window && !IsIconic(window) && focus != window && !IsChild(window, focus))
            SetFocus(window);
    }
    return old;
}

HWND GetActiveWindow()
{
    SystemGuard guard(systemLock());
    return currentQueueLocked().active;
}

// The foreground switches at once, but another thread's window is activated by a task posted to
// that thread, so TRUE can be returned while the activation is still pending.
BOOL SetForegroundWindow(HWND window)
{
    std::vector<std::function<void()>> after;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        HWND top = topLevelLocked(*w)->handle;
        setForegroundThreadLocked(w->queue->threadId, after);
        if (w->queue.get() != &currentQueueLocked()) {
            postTaskLocked(*w->queue, [top] { SetActiveWindow(top); });
            window = nullptr;
        } else {
            window = top;
        }
    }
    for (auto& f : after)
        f();
    if (window)
        SetActiveWindow(window);
    return TRUE;
}

HWND GetForegroundWindow()
{
    SystemGuard guard(systemLock());
    std::shared_ptr<ThreadQueue> q = queueOfThreadLocked(windowSystemLocked().foregroundThread);
    return q ? q->active : nullptr;
}

// A thread can give the mouse only to its own windows, but may take it from another thread's.
// Setting the same window again sends no message.
HWND SetCapture(HWND window)
{
    HWND old;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if (w->queue.get() != &currentQueueLocked()) {
            SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
            return nullptr;
        }
        old = windowSystemLocked().capture;
        windowSystemLocked().capture = window;
    }
    if (old && old != window)
        SendNotifyMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    return old;
}

// Returns TRUE even with nothing to release, and leaves another thread's capture alone. The field
// is cleared before WM_CAPTURECHANGED goes out, so the old holder's handler already sees no
// capture.
BOOL ReleaseCapture()
{
    HWND old;
    {
        SystemGuard guard(systemLock());
        WindowSystem& ws = windowSystemLocked();
        WindowRecord* w = findWindowLocked(ws.capture);
        if (!w || w->queue.get() != &currentQueueLocked())
            return TRUE;
        old = ws.capture;
        ws.capture = nullptr;
    }
    SendNotifyMessageW(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(windowSystemLocked().capture);
    return w && w->queue.get() == &currentQueueLocked() ? w->handle : nullptr;
}
