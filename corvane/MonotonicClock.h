#pragma once

// Milliseconds of a clock that never goes back. The RTSP client's frame-rate measurement reads
// it; tests give the client one they advance by hand.

#include <QtGlobal>

class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    virtual qint64 milliseconds() const = 0;

    // The process's steady clock; lives as long as the process.
    static const MonotonicClock& steady();
};
