// Reading, posting, sending and dispatching messages, and the waits that watch the queue.

#include "platform/user/messages.h"

#include "platform/sys/errors.h"
#include "platform/sys/kernel.h"
#include "platform/user/internal/windowSystem.h"

#include <chrono>
#include <functional>
#include <memory>

using namespace platform::user;
using platform::internal::systemLock;
using platform::internal::WakeAfterUnlock;

namespace {

// A filter value, not a window: it selects messages without a window, and it has to be kept away
// from window lookups.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
// A poster waiting for room asks this often whether to give up; room itself wakes it at once.
constexpr std::chrono::milliseconds kRoomWait{50};

// Both ends belong to the range, and the pair 0, 0 stands for no limit.
bool inRange(UINT message, UINT first, UINT last)
{
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

// A null filter accepts window and thread messages alike.
bool matches(const MSG& m, HWND filter, UINT first, UINT last)
{
    if (filter == kThreadMessagesOnly) {
        if (m.hwnd)
            return false;
    } else if (filter && m.hwnd != filter) {
        return false;
    }
    return inRange(m.message, first, last);
}

// Double-click messages count as presses, and the non-client forms are listed as well, so a click
// on a frame activates its window too.
bool isButtonDown(UINT m)
{
    return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_XBUTTONDOWN ||
           m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK || m == WM_XBUTTONDBLCLK ||
           m == WM_NCLBUTTONDOWN || m == WM_NCRBUTTONDOWN || m == WM_NCMBUTTONDOWN || m == WM_NCXBUTTONDOWN ||
           m == WM_NCLBUTTONDBLCLK || m == WM_NCRBUTTONDBLCLK || m == WM_NCMBUTTONDBLCLK ||
           m == WM_NCXBUTTONDBLCLK;
}

// The caller holds the system lock. Time and cursor position are taken now, when the message is
// made, not when it is read.
MSG generated(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const POINT cursor = windowSystemLocked().cursor;
    return MSG{window, message, wParam, lParam, GetTickCount(), cursor};
}

// Quit is kept apart from Message because GetMessageW answers it with FALSE while PeekMessageW
// answers TRUE.
enum class Got { Message, Quit, Nothing };

struct ReadResult {
    Got got = Got::Nothing;
    bool mouse = false; // a mouse message left the queue: it still needs its hit test
};

// Under guard: the next message in reading order, runs sent messages and tasks on the way.
ReadResult readQueue(SystemGuard& guard, ThreadQueue& q, MSG* out, HWND filter, UINT first, UINT last,
                     bool remove)
{
    // Each pass looks at sent messages, posted messages, quit, input, painting and timers, in that
    // order. Whenever a step may have let the lock go or added something, the pass starts again
    // from the top, since iterators and window records may be stale and something more urgent may
    // have arrived.
    for (;;) {
        // Reading counts as having seen what arrived so far, so GetQueueStatus later reports only
        // newer arrivals.
        q.changed = 0;
        if (runOneSentLocked(guard, q))
            continue;
        // Searches past messages that the filter refuses; they stay in the queue in their order.
        for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
            if (!matches(*it, filter, first, last))
                continue;
            *out = *it;
            if (remove) {
                // The message was copied to *out first, because the iterator is invalid after the
                // erase.
                q.posted.erase(it);
                leftQueueLocked(q);
            }
            return {Got::Message};
        }
        // Quit is a flag on the queue, not an entry in it. It is reported once no posted message
        // matches the filter, so messages posted before or after PostQuitMessage are still read
        // first.
        if (q.quit && inRange(WM_QUIT, first, last)) {
            *out = generated(nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0);
            if (remove)
                q.quit = false;
            return {Got::Quit};
        }
        for (auto it = q.input.begin(); it != q.input.end(); ++it) {
            if (!matches(*it, filter, first, last))
                continue;
            *out = *it;
            ReadResult r{Got::Message};
            if (remove) {
                q.input.erase(it);
                leftQueueLocked(q);
                noteInputReadLocked(q, *out);
                // Set only for a message that was removed: one merely looked at stays queued and
                // gets its hit test when it is taken. The wheel message is left out.
                r.mouse = out->message >= WM_MOUSEFIRST && out->message <= WM_MOUSELAST &&
                          out->message != WM_MOUSEWHEEL;
            }
            return r;
        }
        // WM_PAINT is made from the state of the windows rather than taken from a list, so there
        // is nothing to erase and `remove` plays no part.
        if (filter != kThreadMessagesOnly && inRange(WM_PAINT, first, last)) {
            if (HWND p = findPaintWindowLocked(q, filter)) {
                WindowRecord* w = findWindowLocked(p);
                if (w && needsOnlyFramePaintLocked(*w)) {
                    // A frame alone is painted here: the window's WM_PAINT would repaint the
                    // whole client area for it.
                    guard.unlock();
                    // Painted without the lock. Afterwards w must not be used again, which the new
                    // pass ensures.
                    paintFrameNow(p);
                    guard.lock();
                    continue;
                }
                *out = generated(p, WM_PAINT, 0, 0);
                return {Got::Message};
            }
        }
        if (inRange(WM_TIMER, first, last)) {
            const Clock::time_point now = Clock::now();
            // Picks the timer that has been due longest among those that match; of two due at the
            // same moment the earlier in the list wins. A thread timer has no window, so the
            // thread-only filter looks for a null one.
            Timer* due = nullptr;
            for (Timer& t : q.timers) {
                const bool windowMatches = filter == kThreadMessagesOnly ? t.window == nullptr
                                                                         : !filter || t.window == filter;
                if (windowMatches && t.due <= now && (!due || t.due < due->due))
                    due = &t;
            }
            if (due) {
                *out = generated(due->window, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc));
                if (remove) {
                    // Counted from now and not from the missed moment, so late reading does not
                    // cause a burst: with a period of 100, a timer due at 1000 and read at 1250
                    // gives one message and is next due at 1350. Without removal it stays due and
                    // is found again.
                    due->due = now + std::chrono::milliseconds(due->period);
                    due->reported = false;
                }
                return {Got::Message};
            }
        }
        // When this returns true the pass is repeated instead of returning a message from here, so
        // the filter and reading order still apply.
        if (postDueHoverLocked(q))
            continue;
        return {};
    }
}

BOOL getOrPeek(LPMSG msg, HWND filter, UINT first, UINT last, bool remove, bool block)
{
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // GetMessageW has to tell an error from WM_QUIT, which is FALSE, hence -1. PeekMessageW
        // has only FALSE for both an error and an empty queue.
        return block ? -1 : FALSE;
    }
    SystemGuard guard(systemLock());
    if (filter && filter != kThreadMessagesOnly && !findWindowLocked(filter)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return block ? -1 : FALSE;
    }
    ThreadQueue& q = currentQueueLocked();
    for (;;) {
        ReadResult r = readQueue(guard, q, msg, filter, first, last, remove);
        if (r.got != Got::Nothing) {
            // GetMessageTime and GetMessagePos describe the last message taken out; a mere look
            // leaves them alone.
            if (remove) {
                q.messageTime = msg->time;
                q.messagePos = msg->pt;
            }
            // The calls below work on the caller's copy and run without the lock. The hit test
            // comes first, because the button test reads the message as it stands afterwards.
            guard.unlock();
            if (r.mouse) {
                hitTestMouseMessage(*msg);
                if (isButtonDown(msg->message))
                    activateOnClick(msg->hwnd);
            }
            return r.got == Got::Quit ? (block ? FALSE : TRUE) : TRUE;
        }
        if (!block)
            return FALSE;
        // The mask is set for the length of the wait only. Waking does not promise a message that
        // passes the filter, so the loop reads the whole queue again and may wait once more.
        q.wakeMask = QS_ALLINPUT;
        q.inputAvailableCounts = false;
        platform::internal::waitForObjects(guard, nullptr, 0, false, INFINITE, &q);
        q.wakeMask = 0;
    }
}

} // namespace

BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax)
{
    return getOrPeek(msg, window, filterMin, filterMax, true, true);
}

BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT remove)
{
    // Of the flags only PM_REMOVE is looked at.
    return getOrPeek(msg, window, filterMin, filterMax, (remove & PM_REMOVE) != 0, false);
}

LRESULT DispatchMessageW(const MSG* msg)
{
    if (!msg)
        return 0;
    // Handled before the check for a null window, because a thread timer's message has no window
    // but still has a procedure to call.
    if (msg->message == WM_TIMER && msg->lParam) {
        const auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        {
            // Only a procedure that a live timer of this thread holds is called: the message may
            // have been posted by anyone.
            SystemGuard guard(systemLock());
            ThreadQueue& q = currentQueueLocked();
            bool known = false;
            for (const Timer& t : q.timers)
                known = known || (t.window == msg->hwnd && t.id == msg->wParam && t.proc == proc);
            if (!known)
                return 0;
        }
        // Called after the inner block has released the lock, so the procedure can use
        // window-system calls itself. It gets the current tick count, not the message's time.
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    WNDPROC proc;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(msg->hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // A window procedure runs on the thread that owns the window, so a message for another
        // thread's window is refused here instead of being passed over.
        if (w->queue.get() != &currentQueueLocked()) {
            SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
            return 0;
        }
        // Copied under the lock and called after it is released, so the procedure does not hold up
        // other threads and w is not touched again.
        proc = w->proc;
    }
    return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

void PostQuitMessage(int exitCode)
{
    SystemGuard guard(systemLock());
    ThreadQueue& q = currentQueueLocked();
    // Calling this again before the quit is read does not add a second one; the later exit code
    // replaces the earlier.
    q.quit = true;
    q.quitCode = exitCode;
    q.arrived(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
}

LONG GetMessageTime()
{
    SystemGuard guard(systemLock());
    return static_cast<LONG>(currentQueueLocked().messageTime);
}

DWORD GetMessagePos()
{
    SystemGuard guard(systemLock());
    const POINT p = currentQueueLocked().messagePos;
    // x goes into the low word and y into the high word. Negative coordinates are cut to 16 bits,
    // -1 becoming 0xFFFF, so a caller must read each half as signed.
    return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Without a window this becomes a message to the calling thread itself.
    if (!window)
        return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
    // Made before the guard, so it wakes the reader after the guard has let the lock go.
    WakeAfterUnlock later;
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return postLocked(*w->queue, generated(window, message, wParam, lParam), later);
}

BOOL platform::postWaitingForRoom(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                  const std::function<bool()>& giveUp)
{
    WakeAfterUnlock later; // wakes the reader after the guard has let the lock go
    SystemGuard guard(systemLock());
    // Each round looks the window up again, because it may have been destroyed while the lock was
    // free. Unlike in PostMessageW, a null window is an error here.
    for (;;) {
        WindowRecord* w = window ? findWindowLocked(window) : nullptr;
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Held through the wait: the thread may end meanwhile, and then its queue says so.
        const std::shared_ptr<ThreadQueue> q = w->queue;
        if (postLocked(*q, generated(window, message, wParam, lParam), later))
            return TRUE;
        // The window's own thread is the one that empties its queue: it never waits for room.
        if (GetLastError() != ERROR_NOT_ENOUGH_QUOTA || q->threadId == GetCurrentThreadId())
            return FALSE;
        // Asked without the lock: the answer may take window-system calls of its own.
        guard.unlock();
        // An empty giveUp never stops the waiting.
        const bool stop = giveUp && giveUp();
        guard.lock();
        if (stop) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return FALSE;
        }
        // Returns after kRoomWait at the latest, so giveUp is asked again even if no room appears.
        waitForRoomLocked(guard, *q, kRoomWait);
    }
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    WakeAfterUnlock later; // wakes the reader after the guard has let the lock go
    SystemGuard guard(systemLock());
    // The caller's own queue is taken directly, while another thread's has to be looked up, and
    // the call fails if that thread has none.
    std::shared_ptr<ThreadQueue> q = threadId == GetCurrentThreadId() ? currentQueueShared()
                                                                      : queueOfThreadLocked(threadId);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return postLocked(*q, generated(nullptr, message, wParam, lParam), later);
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return sendMessage(window, message, wParam, lParam);
}

BOOL SendNotifyMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A window of the calling thread is served at once, before this returns, with the lock
    // released for its procedure. Another thread's window gets the message in its sent list and
    // nobody waits for the answer; the result is dropped in both cases.
    if (w->queue.get() == &currentQueueLocked()) {
        guard.unlock();
        callProcedure(window, message, wParam, lParam);
        return TRUE;
    }
    if (!w->queue->alive)
        return FALSE;
    w->queue->sent.push_back(std::make_shared<SentMessage>(SentMessage{window, message, wParam, lParam}));
    // Comes after the push, so the message is already in place when the thread is told of it.
    w->queue->arrived(QS_SENDMESSAGE);
    return TRUE;
}

BOOL InSendMessage()
{
    SystemGuard guard(systemLock());
    return currentQueueLocked().sendDepth > 0;
}

DWORD GetQueueStatus(UINT flags)
{
    SystemGuard guard(systemLock());
    ThreadQueue& q = currentQueueLocked();
    // These bits describe what is waiting now, while `arrived` holds what came since the last
    // reading. A message seen earlier but still queued shows up in the high word alone.
    const UINT now = q.currentBits() & flags;
    const UINT arrived = q.changed & flags;
    // Clears all the change bits, including those that flags did not ask for.
    q.changed = 0;
    return MAKELONG(static_cast<WORD>(arrived), static_cast<WORD>(now));
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask)
{
    return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask,
                                       waitAll ? MWMO_WAITALL : 0);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags)
{
    SystemGuard guard(systemLock());
    ThreadQueue& q = currentQueueLocked();
    // Both settings belong to the queue and not to this call, so they are put back after the wait
    // whatever its result, or they would carry over into the thread's later waits.
    q.wakeMask = wakeMask;
    // With this flag, input that was already waiting before the call can end the wait, not just
    // new arrivals.
    q.inputAvailableCounts = (flags & MWMO_INPUTAVAILABLE) != 0;
    const DWORD result = platform::internal::waitForHandles(guard, count, handles,
                                                            (flags & MWMO_WAITALL) != 0, milliseconds, &q);
    q.wakeMask = 0;
    q.inputAvailableCounts = false;
    return result;
}
