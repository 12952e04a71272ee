#pragma once

// How the library starts its threads.

#include "framework/core/event.h"
#include "framework/core/winthread.h"

#include <cstdint>

namespace vvideo::internal {

// Starts a thread and returns once its run() has begun. A thread that is still starting
// registers its per-thread clean-ups under the loader's lock, and unloading the library holds
// that lock while it waits for the library's threads to end: none may be left half started.
class threadStart {
public:
    void start(vwin::winthread& thread)
    {
        _begun.reset();
        thread.start();
        _begun.wait(kStartWait);
    }
    // The thread's first step in run().
    void begun() { _begun.set(); }

private:
    // A thread that the system refused to start is not waited for long.
    static constexpr uint32_t kStartWait = 5000;
    vcore::event _begun{vcore::event::manualReset};
};

} // namespace vvideo::internal
