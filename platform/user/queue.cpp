// Per-thread queues: what wakes a waiting thread, posting, and sending across threads.

#include "platform/user/internal/windowSystem.h"

#include "platform/sys/errors.h"

#include <algorithm>

namespace platform::user {

using internal::systemLock;

namespace {

// A thread that stopped reading its queue must not take the process's memory with it.
constexpr size_t kQueueLimit = 10000;

bool isKeyMessage(UINT m)
{
    return m >= WM_KEYFIRST && m <= WM_KEYLAST;
}

} // namespace

// Works out from the queue's contents what is there at this moment, whereas `changed` holds what
// has been reported as new. The caller holds the system lock.
UINT ThreadQueue::currentBits()
{
    UINT bits = 0;
    if (!posted.empty() || quit)
        bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    if (!sent.empty() || !tasks.empty())
        bits |= QS_SENDMESSAGE;
    // Input that is neither a key nor a mouse move counts as QS_MOUSEBUTTON, so a wheel message
    // does too.
    for (const MSG& m : input)
        bits |= isKeyMessage(m.message) ? QS_KEY : m.message == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON;
    if (findPaintWindowLocked(*this, nullptr))
        bits |= QS_PAINT;
    const Clock::time_point now = Clock::now();
    if (std::any_of(timers.begin(), timers.end(), [&](const Timer& t) { return t.due <= now; }))
        bits |= QS_TIMER;
    return bits;
}

// Tells whether a wait on this queue may end. With a mask of QS_KEY and a key that was queued
// earlier but is no longer in `changed`, the answer is true only if inputAvailableCounts is set.
bool ThreadQueue::ready(DWORD)
{
    postDueHoverLocked(*this);
    if (wakeMask & QS_TIMER) {
        const Clock::time_point now = Clock::now();
        for (Timer& t : timers) {
            // Each due timer is reported once; without the mark it would set QS_TIMER again at
            // every check.
            if (!t.reported && t.due <= now) {
                t.reported = true;
                changed |= QS_TIMER;
            }
        }
    }
    UINT bits = changed;
    if (inputAvailableCounts)
        bits |= currentBits();
    return (bits & wakeMask) != 0;
}

// The earliest moment at which time alone can make the queue ready; empty when no timer or hover
// is pending.
std::optional<Clock::time_point> ThreadQueue::nextChange()
{
    std::optional<Clock::time_point> next;
    if (wakeMask & QS_TIMER) {
        // Reported timers are left out, as their due time has passed and would end the wait at
        // once.
        for (const Timer& t : timers)
            if (!t.reported && (!next || t.due < *next))
                next = t.due;
    }
    const MouseTracking& tracking = windowSystemLocked().tracking;
    // The hover counts whatever the wake mask, because ready posts a due hover on each call. A
    // hover begun at 1000 ms with a time of 400 is due at 1400, ahead of a timer at 1500.
    if (WindowRecord* h = findWindowLocked(tracking.hover); h && h->queue.get() == this) {
        const Clock::time_point due = tracking.hoverStart + std::chrono::milliseconds(tracking.hoverTime);
        if (!next || due < *next)
            next = due;
    }
    return next;
}

namespace {

// Appends without waking anyone; both forms of postLocked signal the arrival themselves.
bool queueLocked(ThreadQueue& q, const MSG& msg)
{
    if (!q.alive) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return false;
    }
    // Posted messages and input share the limit: 9990 posted and 10 of input refuse the next post.
    if (q.posted.size() + q.input.size() >= kQueueLimit) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return false;
    }
    q.posted.push_back(msg);
    return true;
}

} // namespace

bool postLocked(ThreadQueue& q, const MSG& msg)
{
    if (!queueLocked(q, msg))
        return false;
    q.arrived(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
    return true;
}

bool postLocked(ThreadQueue& q, const MSG& msg, internal::WakeAfterUnlock& later)
{
    if (!queueLocked(q, msg))
        return false;
    q.arrived(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE, later);
    return true;
}

// To be called after messages are taken out, or threads in waitForRoomLocked sleep on until their
// time runs out.
void leftQueueLocked(ThreadQueue& q)
{
    if (q.roomWaiters > 0 && q.posted.size() + q.input.size() < kQueueLimit)
        q.room.notify_all();
}

// False means the time ran out. True also covers a queue that has died, so the caller must still
// expect the post to fail. The guard is released while waiting and held again on return.
bool waitForRoomLocked(SystemGuard& guard, ThreadQueue& q, std::chrono::milliseconds most)
{
    ++q.roomWaiters;
    const bool room = q.room.wait_for(guard, most, [&q] {
        return !q.alive || q.posted.size() + q.input.size() < kQueueLimit;
    });
    --q.roomWaiters;
    return room;
}

// Tasks are not subject to kQueueLimit, and one for a dead queue is dropped without an error.
void postTaskLocked(ThreadQueue& q, std::function<void()> task)
{
    if (!q.alive)
        return;
    q.tasks.push_back(std::move(task));
    q.arrived(QS_SENDMESSAGE);
}

LRESULT callProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // Only the pointer is read under the lock. The procedure runs without it, since it may
        // call functions that take it.
        proc = w->proc;
    }
    return proc ? proc(window, message, wParam, lParam) : 0;
}

// Runs one waiting item, a sent message before any task, and tells whether there was one. The
// guard is held on entry and on return but released while foreign code runs.
bool runOneSentLocked(SystemGuard& guard, ThreadQueue& q)
{
    if (!q.sent.empty()) {
        std::shared_ptr<SentMessage> sm = q.sent.front();
        // Taken out before it runs, so a handler that reads the queue itself does not run it a
        // second time.
        q.sent.pop_front();
        LRESULT result = 0;
        // The window may have gone since the message was sent: then the answer is 0.
        WindowRecord* w = findWindowLocked(sm->window);
        if (w && w->queue.get() == &q && sm->call) {
            ++q.sendDepth;
            guard.unlock();
            sm->call();
            guard.lock();
            --q.sendDepth;
            result = 1;
        } else if (w && w->queue.get() == &q && w->proc) {
            WNDPROC proc = w->proc;
            ++q.sendDepth;
            guard.unlock();
            result = proc(sm->window, sm->message, sm->wParam, sm->lParam);
            guard.lock();
            --q.sendDepth;
        }
        sm->result = result;
        // Set on every path, even when the window is gone; otherwise the sender would wait
        // forever.
        sm->done = true;
        if (sm->sender)
            sm->sender->cv.notify_all();
        return true;
    }
    if (!q.tasks.empty()) {
        std::function<void()> task = std::move(q.tasks.front());
        q.tasks.pop_front();
        guard.unlock();
        task();
        // Destroys what the task captured while the lock is still released, since those
        // destructors may need it.
        task = nullptr;
        guard.lock();
        return true;
    }
    return false;
}

namespace {

// Waits until the other thread has handled `sm`, answering meanwhile what others send us, so two
// threads sending to each other go on.
void waitForSent(SystemGuard& guard, ThreadQueue& me, ThreadQueue& target, const std::shared_ptr<SentMessage>& sm)
{
    const std::shared_ptr<internal::Waiter> waiter = internal::threadWaiter();
    sm->sender = waiter.get();
    // `target` is used only before the first wait; once the guard is released, its window and
    // queue may go away.
    target.sent.push_back(sm);
    target.arrived(QS_SENDMESSAGE);
    // Registered with our own queue as well, so a message sent to us wakes this wait and not only
    // the answer to ours.
    me.addWaiter(waiter);
    while (!sm->done) {
        if (!me.sent.empty()) {
            runOneSentLocked(guard, me); // sent messages only: tasks wait for the queue reader
            continue;
        }
        waiter->cv.wait(guard);
    }
    me.removeWaiter(waiter.get());
}

} // namespace

bool callOnWindowThread(HWND window, std::function<void()> call)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w || !w->queue || !w->queue->alive)
        return false;
    ThreadQueue& me = currentQueueLocked();
    // Waiting for our own queue would never end, so the call runs directly, without the lock.
    if (w->queue.get() == &me) {
        guard.unlock();
        call();
        return true;
    }
    // WM_NULL only fills the field: runOneSentLocked runs `call` in place of the window procedure.
    auto sm = std::make_shared<SentMessage>(SentMessage{window, WM_NULL, 0, 0});
    sm->call = std::move(call);
    // An answer of 1 says the call ran; a window or thread that went first leaves it 0.
    waitForSent(guard, me, *w->queue, sm);
    return sm->result != 0;
}

LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowOrDesktopLocked(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!w->queue)
        return 0; // the desktop has nothing to say
    ThreadQueue& me = currentQueueLocked();
    if (w->queue.get() == &me) {
        guard.unlock();
        return callProcedure(window, message, wParam, lParam);
    }
    // A queue that is no longer alive would not answer, so the result is 0 instead of a wait.
    if (!w->queue->alive)
        return 0;

    auto sm = std::make_shared<SentMessage>(SentMessage{window, message, wParam, lParam});
    waitForSent(guard, me, *w->queue, sm);
    return sm->result;
}

} // namespace platform::user
