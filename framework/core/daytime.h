#pragma once

#include "framework/core/export.h"
#include "platform/sys/systemTime.h"

#include <cstdint>

namespace vcore {

class str;

// A date and time: the calendar fields (the SYSTEMTIME this class is) kept together with the
// tick form, 100-nanosecond units since 1601-01-01. The value carries no zone: it is local time
// or UTC as it was made. update() brings the calendar form in step with the ticks,
// updateFileTime() the ticks with the calendar form; comparisons look at the ticks only.
//
// "Now" is the wall clock of the platform (systemTime.h), which tests replace.
class V_EXPORT daytime : public SYSTEMTIME {
public:
    // The current local time.
    daytime();
    // Only the tick form unless `fill`; then the calendar form follows from it.
    daytime(uint64_t ticks, bool fill);
    // fromStr(text, false, false).
    daytime(const char16_t* text);
    // Today's local date with each of day (1-31), month (not 0) and year (not 0) that is in
    // range, repaired as by updateFileTime; midnight.
    daytime(uint16_t day, uint16_t month, uint16_t year);

    daytime& getLocal();
    daytime& getUTC();

    // Calendar form from the ticks.
    bool update();
    // Ticks from the calendar form, after repairing a day or month out of range and stepping
    // back a day that the month does not have (not below the 28th). False, ticks unchanged,
    // when no valid time results.
    bool updateFileTime();
    // Take the value as UTC and make it local time, or the other way round.
    bool toLocal();
    bool toUTC();

    // Set the computer's clock (through the platform's clock setter): to the ticks as local
    // time plus the milliseconds that passed since `tick` (a GetTickCount reading taken when
    // this time was known; 0 adds nothing), or to the calendar form as UTC.
    bool setLocal(int tick);
    bool setSystemTime();

    // "05.03.2024 09:07:02", "09:07:02", "20240305_090702".
    str& toStr(str& out) const;
    str& timeToStr(str& out) const;
    str& toStrShort(str& out) const;
    // From the current local time, the numbers of `text` replace day, month, year (year, month,
    // day when either flag is set), hour, minute, second, millisecond in turn; see daytime.cpp.
    bool fromStr(const str& text, bool yearFirst, bool isoSeparators);
    // Today at the time of day in `text`: hours, minutes, seconds and a fraction of a second.
    bool timeFromStr(const str& text);

    operator uint64_t&() { return _t.ticks; }
    operator const uint64_t&() const { return _t.ticks; }
    operator FILETIME*() { return &_t.file; }
    operator const FILETIME*() const { return &_t.file; }
    uint64_t ticks() const { return _t.ticks; }

    bool operator==(const daytime& o) const { return _t.ticks == o._t.ticks; }
    bool operator!=(const daytime& o) const { return _t.ticks != o._t.ticks; }
    bool operator<(const daytime& o) const { return _t.ticks < o._t.ticks; }
    bool operator<=(const daytime& o) const { return _t.ticks <= o._t.ticks; }
    bool operator>(const daytime& o) const { return _t.ticks > o._t.ticks; }
    bool operator>=(const daytime& o) const { return _t.ticks >= o._t.ticks; }

    // (b - a) in whole days, truncated towards zero.
    static int diff_days(uint64_t a, uint64_t b);
    // (b - a) in seconds, negative when b is earlier.
    static double diff_secs(uint64_t a, uint64_t b);
    // Whole seconds since 1970-01-01 00:00:00 in the value's own reckoning, truncated.
    int64_t timestamp() const;

private:
    union ticksForm {
        uint64_t ticks;
        FILETIME file;
    };
    ticksForm _t;
};

} // namespace vcore
