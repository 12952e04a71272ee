#pragma once

// The wait machinery shared by kernel objects and message queues. One lock guards the state of
// every waitable object, every message queue and every window record, so a wait can look at any
// set of them atomically: a wait for any object takes exactly one, a wait for all takes all or
// none. A blocked thread sleeps on its own condition variable and the objects it waits for wake it.

#include "platform/types.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <vector>

namespace platform::internal {

using Clock = std::chrono::steady_clock; // every timed wait runs on the monotonic clock

// The one lock. Never held while a window procedure, a timer procedure or the backend runs.
std::mutex& systemLock();
using SystemGuard = std::unique_lock<std::mutex>;

// One blocked thread.
struct Waiter {
    std::condition_variable cv; // waited on with systemLock(), by its one thread only
};

// What a thread keeps until it ends (its waiter, its record of mutexes owned, its message queue)
// is held under a key of the thread library, whose clean-up runs as the thread ends. Setting a
// key takes no lock. A thread_local object's clean-up is registered with the C library under the
// dynamic loader's lock instead, on the thread's first use of it; a thread that loads or unloads
// a library holds that lock while the library's constructors and destructors run, and those may
// wait for threads that make their records meanwhile, under locks of their own (a DV library
// stopping its capture graph and clock as it is unloaded). The main thread keeps its records
// until the process ends, when no key's clean-up runs for it.
pthread_key_t threadRecordKey(void (*end)(void*)); // a key whose records `end` ends
bool isMainThread();
// A platform thread ends its records before it counts as ended (threads.cpp), in this order.
void endThreadRecords();
void endThreadWaiterNow();
void endMutexOwnerRecordNow();
} // namespace platform::internal

namespace platform::user {
void endQueueRecordNow();
} // namespace platform::user

namespace platform::internal {

// The calling thread's waiter, the same for all its waits (a thread blocks in one wait at a time;
// a wait nested in a handler another wait runs shares it, and each wait looks again when woken).
// Shared, so that a wake-up handed out after systemLock() is released still finds it when the
// thread has ended meanwhile.
std::shared_ptr<Waiter> threadWaiter();

// Wake-ups collected under systemLock() and given once it is released: the woken thread then
// finds the lock free instead of waking only to wait for it at once.
class WakeAfterUnlock {
public:
    WakeAfterUnlock() = default;
    WakeAfterUnlock(const WakeAfterUnlock&) = delete;
    WakeAfterUnlock& operator=(const WakeAfterUnlock&) = delete;
    ~WakeAfterUnlock() { wake(); }

    // Under systemLock().
    void add(const std::shared_ptr<Waiter>& w);
    // Without systemLock(): wakes everyone collected.
    void wake();

private:
    // A message is posted to one queue, which one thread reads: one place without allocation is
    // the common case.
    std::shared_ptr<Waiter> first_;
    std::vector<std::shared_ptr<Waiter>> more_;
};

class Waitable {
public:
    virtual ~Waitable() = default;

    // Under systemLock(): thread tid could take the object now.
    virtual bool ready(DWORD tid) = 0;
    // Under systemLock(), right after ready(tid): takes the object for tid (an auto-reset event
    // resets, a semaphore counts down, a mutex gets its owner). True when it was abandoned.
    virtual bool take(DWORD tid) = 0;
    // Under systemLock(): when ready() may turn true with nobody signalling (a timer coming due).
    virtual std::optional<Clock::time_point> nextChange() { return std::nullopt; }
    // Under systemLock(), on the record of a thread the platform started: the thread is
    // suspended, so its own waits take nothing until it is resumed.
    virtual bool holdsItsWaits() { return false; }

    // Under systemLock(). A waiter added twice (nested waits of one thread) is removed once a time.
    void addWaiter(const std::shared_ptr<Waiter>& w) { waiters_.push_back(w); }
    void removeWaiter(const Waiter* w);
    // Under systemLock(): wakes every thread blocked on the object; each looks again. A waiter
    // is one thread, so each is woken alone, not broadcast to.
    void signalWaiters();
    // Under systemLock(): the same, with the wake-ups given by `later` once the lock is released.
    void signalWaiters(WakeAfterUnlock& later);

private:
    std::vector<std::shared_ptr<Waiter>> waiters_; // each waiter removes itself before it returns
};

// The record of the calling thread when the platform started it, else null. Its waits stop at
// holdsItsWaits() and wake when the record is signalled. Set by the thread itself.
Waitable* currentThreadRecord();
void setCurrentThreadRecord(Waitable* record);

// Waits under `guard` (which holds systemLock()) for one (all = false) or every (all = true) of
// `objects`, up to `ms` milliseconds (INFINITE: no limit). `extra`, when given, is one more object
// at index `count` that is never taken by an all-wait but must be ready for it too (the calling
// thread's message queue). Answers WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i or WAIT_TIMEOUT; the
// caller has checked the arguments. A suspended thread takes nothing and does not time out
// before it is resumed.
DWORD waitForObjects(SystemGuard& guard, Waitable* const* objects, size_t count, bool all, DWORD ms,
                     Waitable* extra);

// Under systemLock(): the waitable object of a kernel handle, or null for a stale or foreign one.
std::shared_ptr<Waitable> findKernelWaitable(HANDLE handle);

// The checks and the wait of WaitForMultipleObjects under `guard`, with the message queue as
// `extra` for the message waits. Sets the last error and answers WAIT_FAILED on bad arguments.
DWORD waitForHandles(SystemGuard& guard, DWORD count, const HANDLE* handles, bool all, DWORD ms,
                     Waitable* extra);

} // namespace platform::internal
