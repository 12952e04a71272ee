#pragma once

// A count-1 semaphore held as a lock for one scope, waited for without a limit.

#include "framework/core/semaphore.h"

namespace vvideo::internal {

class semaphoreGuard {
public:
    explicit semaphoreGuard(vcore::semaphore& lock) : _lock(lock) { _lock.lock(-1); }
    ~semaphoreGuard() { _lock.unlock(); }
    semaphoreGuard(const semaphoreGuard&) = delete;
    semaphoreGuard& operator=(const semaphoreGuard&) = delete;

private:
    vcore::semaphore& _lock;
};

} // namespace vvideo::internal
