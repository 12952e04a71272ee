#pragma once

#include "framework/core/str.h"

#include <cstdint>

// What the time display shows: the time since the start reference as minutes, seconds and
// hundredths ("%02d:%02d.%02d", from the milliseconds truncated), in blue once it is past a
// known offset (0 or more), else in grey.
struct osdTime {
    static constexpr uint32_t pastOffset = 0xFF7070FF;
    static constexpr uint32_t plain = 0xFF707070;

    // `elapsed` and `offset` in seconds.
    osdTime(double elapsed, double offset);

    vcore::str text;
    uint32_t color;
};
