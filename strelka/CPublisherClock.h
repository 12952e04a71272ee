#pragma once

// The time a picture publisher runs on: a high-resolution counter, short waits, and the
// periodic timer whose ticks publish. Tests replace it to drive ticks and lateness by hand.

#include "platform/sys/timerQueue.h"

#include <cstdint>

class CPublisherClock {
public:
    virtual ~CPublisherClock() = default;

    // Counter ticks and ticks per second.
    virtual int64_t counter() = 0;
    virtual int64_t frequency() = 0;
    virtual void sleepMs(unsigned milliseconds) = 0;

    // A periodic timer calling tick(parameter) every `period` ms, the first time after
    // `dueTime` ms. False when it cannot be created.
    virtual bool createTimer(HANDLE* timer, WAITORTIMERCALLBACK tick, void* parameter,
                             DWORD dueTime, DWORD period) = 0;
    // Stops the timer, waiting for a running tick unless called from that tick.
    virtual bool deleteTimer(HANDLE timer) = 0;

    // The machine's clock and timer queue; lives as long as the library.
    static CPublisherClock& system();
};
