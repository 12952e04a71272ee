#pragma once

#include <cstdint>

// The monotonic millisecond clock with which Hexley times a recording (the tick count, which
// wraps after 49 days). Tests install a clock of their own.
class tickClock {
public:
    virtual ~tickClock() = default;
    virtual uint32_t now() = 0;

    // The installed clock's reading; the system's tick count when none is installed.
    static uint32_t ticks();
    // Makes `clock` (borrowed; it must outlive its installation) the clock and answers the one it
    // replaces; null puts the system's tick count back.
    static tickClock* install(tickClock* clock);
};
