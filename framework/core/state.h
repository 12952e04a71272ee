#pragma once

#include "framework/core/export.h"
#include "platform/sys/interlocked.h"

#include <cstdint>

namespace vcore {

// A value that threads change atomically: a port's phase, a worker's request.
class V_EXPORT state {
public:
    state(int32_t v = 0) : _value(v) {}

    // Replaces the value by `to` only while it equals `from`; true when it did.
    bool changeState(int32_t from, int32_t to)
    {
        return InterlockedCompareExchange(&_value, to, from) == from;
    }

    // Plain reads: a snapshot that may be out of date by the time it is used.
    bool operator==(int32_t v) const { return _value == v; }
    bool operator!=(int32_t v) const { return _value != v; }

private:
    volatile LONG _value;
};

} // namespace vcore
