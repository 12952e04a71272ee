#pragma once

#include <atomic>
#include <cstdint>

// The DV panel's stopwatch for the video delay: the first step starts it, every later step prints
// the milliseconds since the start and leaves it running; clear() stops it. Started and read on
// the main thread (the cutter's "XR" and "XS") and on the delay probe's thread (its "xr" and
// "xs" lines), so it is one atomic 32-bit reading of the replay objects' monotonic clock.
class videoStopwatch {
public:
    void step();
    void clear() { _start = 0; }
    bool running() const { return _start != 0; }

private:
    // 0: not running.
    std::atomic<uint32_t> _start{0};
};
