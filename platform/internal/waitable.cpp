/*
 * Blocks threads until the objects they wait for can be taken. Under the system lock a wait tries
 * to take, puts the thread's waiter on each object's list and sleeps; a wake-up is only a hint,
 * after which it tries again. Signalling goes through those lists, at once or through
 * WakeAfterUnlock when the lock is released. A thread's waiter is made on first use and ends
 * through its key's clean-up or endThreadRecords().
 */
#include "platform/internal/waitable.h"

#include "platform/sys/kernel.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include <sys/syscall.h>
#include <unistd.h>

namespace platform::internal {

std::mutex& systemLock()
{
    // Never destroyed: threads may still wait or signal while the process exits.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

namespace {
thread_local Waitable* threadRecord = nullptr;
}

Waitable* currentThreadRecord()
{
    return threadRecord;
}

void setCurrentThreadRecord(Waitable* record)
{
    threadRecord = record;
}

bool isMainThread()
{
    thread_local const bool main = static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
    return main;
}

namespace {
// Set once the thread's own waiter has gone: a wait in a later clean-up of the thread gets a
// waiter of its own.
thread_local bool threadWaiterGone = false;
thread_local std::shared_ptr<Waiter>* threadWaiterRecord = nullptr;

void endThreadWaiter(void* record)
{
    // Both are set before the delete, so that a later threadWaiter() on this thread makes a new
    // waiter instead of reading the freed record.
    threadWaiterRecord = nullptr;
    threadWaiterGone = true;
    delete static_cast<std::shared_ptr<Waiter>*>(record);
}

} // namespace

pthread_key_t threadRecordKey(void (*end)(void*))
{
    pthread_key_t key{};
    if (::pthread_key_create(&key, end) != 0)
        std::abort(); // the process's keys are counted: only a fault of ours uses them all up
    return key;
}

namespace {
pthread_key_t threadWaiterKey()
{
    static const pthread_key_t key = threadRecordKey(endThreadWaiter);
    return key;
}
} // namespace

std::shared_ptr<Waiter> threadWaiter()
{
    if (threadWaiterGone)
        return std::make_shared<Waiter>();
    if (!threadWaiterRecord) {
        threadWaiterRecord = new std::shared_ptr<Waiter>(std::make_shared<Waiter>());
        ::pthread_setspecific(threadWaiterKey(), threadWaiterRecord);
    }
    return *threadWaiterRecord;
}

void endThreadWaiterNow()
{
    // The key is emptied first, or its clean-up would delete the record again as the thread ends.
    if (std::shared_ptr<Waiter>* record = threadWaiterRecord) {
        ::pthread_setspecific(threadWaiterKey(), nullptr);
        endThreadWaiter(record);
    }
}

void endThreadRecords()
{
    user::endQueueRecordNow();
    endMutexOwnerRecordNow();
    endThreadWaiterNow();
}

void WakeAfterUnlock::add(const std::shared_ptr<Waiter>& w)
{
    // Adding A, B, A leaves A in first_ and B in more_, so each is notified once.
    if (!first_)
        first_ = w;
    else if (first_ != w && std::find(more_.begin(), more_.end(), w) == more_.end())
        more_.push_back(w);
}

void WakeAfterUnlock::wake()
{
    if (first_) {
        first_->cv.notify_one();
        first_.reset();
    }
    for (const std::shared_ptr<Waiter>& w : more_)
        w->cv.notify_one();
    more_.clear();
}

void Waitable::removeWaiter(const Waiter* w)
{
    // The latest registration: a nested wait of the same thread leaves the outer one's.
    for (auto it = waiters_.rbegin(); it != waiters_.rend(); ++it) {
        if (it->get() == w) {
            // A reverse iterator's base() is the element after it, so one step further gives the
            // element itself: in A, B, A the last A goes.
            waiters_.erase(std::next(it).base());
            return;
        }
    }
}

void Waitable::signalWaiters()
{
    for (const std::shared_ptr<Waiter>& w : waiters_)
        w->cv.notify_one();
}

void Waitable::signalWaiters(WakeAfterUnlock& later)
{
    for (const std::shared_ptr<Waiter>& w : waiters_)
        later.add(w);
}

namespace {

std::optional<DWORD> tryTake(Waitable* const* objects, size_t count, bool all, Waitable* extra,
                             DWORD tid)
{
    if (!all) {
        for (size_t i = 0; i < count; ++i) {
            // The lowest ready index wins and nothing else is taken: with 1 and 2 ready, only
            // object 1 is taken and the answer is WAIT_OBJECT_0 + 1, unless it was abandoned.
            if (objects[i]->ready(tid)) {
                const bool abandoned = objects[i]->take(tid);
                return (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
            }
        }
        if (extra && extra->ready(tid)) {
            extra->take(tid);
            return WAIT_OBJECT_0 + static_cast<DWORD>(count);
        }
        return std::nullopt;
    }
    // Everything is checked before anything is taken, so an all-wait that is not met yet takes
    // nothing.
    for (size_t i = 0; i < count; ++i)
        if (!objects[i]->ready(tid))
            return std::nullopt;
    if (extra && !extra->ready(tid))
        return std::nullopt;
    bool abandoned = false;
    // take() stands left of ||, so it runs for every object even after an abandoned one.
    for (size_t i = 0; i < count; ++i)
        abandoned = objects[i]->take(tid) || abandoned;
    if (extra)
        extra->take(tid);
    return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
}

} // namespace

DWORD waitForObjects(SystemGuard& guard, Waitable* const* objects, size_t count, bool all, DWORD ms,
                     Waitable* extra)
{
    const DWORD tid = GetCurrentThreadId();
    const bool limited = ms != INFINITE;
    // Fixed once, so that early wake-ups do not lengthen the wait.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limited ? ms : 0);

    const std::shared_ptr<Waiter> shared = threadWaiter();
    Waiter& waiter = *shared;
    bool registered = false;
    auto forEachObject = [&](auto&& f) {
        for (size_t i = 0; i < count; ++i)
            f(objects[i]);
        if (extra)
            f(extra);
    };

    // Suspension holds a thread at its waits, where it holds no lock of ours.
    Waitable* self = currentThreadRecord();
    bool selfRegistered = false;

    DWORD result;
    for (;;) {
        if (self && self->holdsItsWaits()) {
            if (!selfRegistered) {
                self->addWaiter(shared);
                selfRegistered = true;
            }
            waiter.cv.wait(guard);
            continue;
        }
        // Tried before the deadline is tested: with ms 0 a ready object is still taken, and a wait
        // gets one last try after its time is up.
        if (std::optional<DWORD> taken = tryTake(objects, count, all, extra, tid)) {
            result = *taken;
            break;
        }
        const Clock::time_point now = Clock::now();
        if (limited && now >= deadline) {
            result = WAIT_TIMEOUT;
            break;
        }
        std::optional<Clock::time_point> wakeAt;
        if (limited)
            wakeAt = deadline;
        // The sleep ends at the earliest of the deadline and the objects' own changes: with 500 ms
        // left and a change due in 20 ms, it tries again after 20 ms.
        forEachObject([&](Waitable* w) {
            if (std::optional<Clock::time_point> change = w->nextChange())
                wakeAt = wakeAt ? std::min(*wakeAt, *change) : *change;
        });
        // The lock is held from the failed try until the condition variable releases it to sleep,
        // so a signal given under the lock finds the waiter listed.
        if (!registered) {
            forEachObject([&](Waitable* w) { w->addWaiter(shared); });
            registered = true;
        }
        if (wakeAt)
            waiter.cv.wait_until(guard, *wakeAt);
        else
            waiter.cv.wait(guard);
    }
    if (registered)
        forEachObject([&](Waitable* w) { w->removeWaiter(&waiter); });
    if (selfRegistered)
        self->removeWaiter(&waiter);
    return result;
}

} // namespace platform::internal
