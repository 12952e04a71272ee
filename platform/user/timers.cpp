// Window and thread timers. A timer is a record in its thread's queue; WM_TIMER is made when the
// thread reads its queue and the timer is due, so a late thread gets one WM_TIMER, not a backlog.

#include "platform/sys/errors.h"
#include "platform/user/internal/windowSystem.h"

#include <algorithm>

using namespace platform::user;
using platform::internal::systemLock;

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure)
{
    SystemGuard guard(systemLock());
    ThreadQueue& me = currentQueueLocked();
    if (window) {
        WindowRecord* w = findWindowLocked(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (w->queue.get() != &me) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    const UINT period = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    auto it = std::find_if(me.timers.begin(), me.timers.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == me.timers.end()) {
        if (!window) // a thread timer gets an id of its own unless it replaces one
            id = windowSystemLocked().nextThreadTimerId++;
        Timer t;
        t.window = window;
        t.id = id;
        me.timers.push_back(t);
        it = me.timers.end() - 1;
    }
    it->period = period;
    it->proc = procedure;
    it->due = Clock::now() + std::chrono::milliseconds(period);
    it->reported = false;
    me.signalWaiters(); // a wait may have to wake earlier now
    return window && id == 0 ? 1 : id;
}

BOOL KillTimer(HWND window, UINT_PTR id)
{
    SystemGuard guard(systemLock());
    ThreadQueue* q = &currentQueueLocked();
    if (window) {
        WindowRecord* w = findWindowLocked(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        q = w->queue.get();
    }
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == q->timers.end())
        return FALSE;
    q->timers.erase(it);
    return TRUE;
}
