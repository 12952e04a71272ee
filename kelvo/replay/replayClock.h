#pragma once

#include <cstdint>

// The monotonic millisecond clock with which the replay objects time a recording and how long a
// participant's content was open. It never follows the wall clock, which the stations set from
// messages during a performance. Tests install a clock of their own.
class replayClock {
public:
    virtual ~replayClock() = default;
    virtual uint64_t now() = 0;

    // The installed clock's reading; the system's monotonic milliseconds when none is installed.
    static uint64_t milliseconds();
    // Makes `clock` (borrowed; it must outlive its installation) the clock and answers the one it
    // replaces; null puts the system's clock back. Main thread only.
    static replayClock* install(replayClock* clock);
};
