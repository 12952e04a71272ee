#pragma once

#include "framework/core/export.h"
#include "platform/types.h"

#include <cstdint>

namespace vcore {

// A system mutex that remembers which thread took it. Re-entrant like every system mutex.
// Waits take milliseconds; -1 (all bits set) waits without limit. On a framework thread
// (winthread.h) a lock also fails, as on a time-out, when the thread is asked to stop.
//
// A copy refers to the same mutex without owning it; only the original closes it.
class V_EXPORT mutex {
public:
    mutex();
    mutex(const mutex& other);
    mutex& operator=(const mutex& other);
    // Releases the mutex once (in case this thread still holds it) and closes it.
    ~mutex();

    // True when the mutex was taken within `ms`; the calling thread is then the owner.
    bool lock(int ms);
    // The same wait while the calling thread's window messages are handled; `ms` is one
    // deadline for the whole wait, messages included.
    bool msglock(int ms);
    void unlock();
    // True when the calling thread could take the mutex now: it is free or already this thread's.
    // False only while another thread holds it (the opposite sense of semaphore::isLocked).
    bool isLocked();

    uint32_t owner() const { return _owner; }
    void* handle() const { return _handle; }
    operator void*() const { return _handle; }

private:
    bool _taken(DWORD waitResult);
    void _release();

    void* _handle = nullptr;
    volatile uint32_t _owner = 0;
    bool _owns = true;
};

// A spin lock on the holder's thread id, for very short critical sections (one link of a signal
// list). Re-entry by the holder succeeds but is not counted: the first unlock frees it.
class V_EXPORT mutex2 {
public:
    mutex2() = default;
    mutex2(const mutex2&) : mutex2() {}
    mutex2& operator=(const mutex2&) { return *this; }

    // Spins until the lock is free or already the caller's; always true.
    bool lock();
    // Gives up once `ms` milliseconds have passed since the call; -1 waits without limit.
    bool lock(int ms);
    // Frees the lock whoever holds it.
    void unlock();

private:
    bool _tryLock(LONG self);

    volatile LONG _word = 0;
};

} // namespace vcore
