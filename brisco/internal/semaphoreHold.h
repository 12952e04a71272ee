#pragma once

#include "framework/core/semaphore.h"

namespace brisco {

// The semaphore held for a scope, when it could be taken within the wait; a member that did not
// get it leaves everything it guards as it was.
class semaphoreHold {
public:
    semaphoreHold(vcore::semaphore& s, int ms) : _s(s), _taken(s.lock(ms)) {}
    semaphoreHold(const semaphoreHold&) = delete;
    semaphoreHold& operator=(const semaphoreHold&) = delete;
    ~semaphoreHold()
    {
        if (_taken)
            _s.unlock();
    }
    explicit operator bool() const { return _taken; }

private:
    vcore::semaphore& _s;
    bool _taken;
};

} // namespace brisco
