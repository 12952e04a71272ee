#pragma once

// Count-1 semaphores held as locks for one scope.

#include "framework/core/semaphore.h"
#include "platform/sys/kernel.h"

namespace vvideo::internal {

// Waits until it has the lock. A framework wait gives up at once on a framework thread that is
// asked to stop; this one then goes on with a plain wait, so the lock is always held and a
// count it never took is never given back.
inline void lockFully(vcore::semaphore& lock)
{
    if (!lock.lock(-1))
        WaitForSingleObject(lock.handle(), INFINITE);
}

// Held without a limit.
class semaphoreGuard {
public:
    explicit semaphoreGuard(vcore::semaphore& lock) : _lock(lock) { lockFully(_lock); }
    ~semaphoreGuard() { _lock.unlock(); }
    semaphoreGuard(const semaphoreGuard&) = delete;
    semaphoreGuard& operator=(const semaphoreGuard&) = delete;

private:
    vcore::semaphore& _lock;
};

// Held when it came within `ms`; only a lock it took is given back.
class boundedGuard {
public:
    boundedGuard(vcore::semaphore& lock, int ms) : _lock(lock), _held(lock.lock(ms)) {}
    ~boundedGuard() { release(); }
    boundedGuard(const boundedGuard&) = delete;
    boundedGuard& operator=(const boundedGuard&) = delete;

    bool held() const { return _held; }
    void release()
    {
        if (_held)
            _lock.unlock();
        _held = false;
    }

private:
    vcore::semaphore& _lock;
    bool _held;
};

} // namespace vvideo::internal
