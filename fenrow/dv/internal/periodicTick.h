#pragma once

// The pace of the DV library's sources: the graph's reference clock releases a count-1
// semaphore once per frame period, and the pump waits for it between passes.

#include "framework/core/semaphore.h"
#include "platform/dshow/clock.h"

#include <cstdint>
#include <mutex>

namespace vvideo::internal {

class periodicTick {
public:
    periodicTick();
    ~periodicTick();
    periodicTick(const periodicTick&) = delete;
    periodicTick& operator=(const periodicTick&) = delete;

    // The clock to ask from now on (null for none), with a reference of its own; the advise on
    // the previous clock is cancelled and that clock released.
    void setClock(IReferenceClock* clock);
    // Cancels an earlier advise. With a period, a tick still pending is taken and the clock is
    // asked to tick every period from now + period on. False without a clock, or when the
    // clock refuses; true with a period of 0, which asks for nothing.
    bool start(int64_t period);
    void cancel();
    // The next tick within `ms`; on a framework thread also false once it is asked to stop.
    bool wait(int ms) { return _tick.lock(ms); }
    // One tick now, so a waiting pump looks at its stop flag.
    void wake() { _tick.unlock(); }

private:
    void _cancel();

    // Initial and maximum count 1: a tick the pump has not taken yet is not queued twice.
    vcore::semaphore _tick{1};
    std::mutex _lock; // guards the two below
    IReferenceClock* _clock = nullptr;
    DWORD_PTR _cookie = 0;
};

} // namespace vvideo::internal
