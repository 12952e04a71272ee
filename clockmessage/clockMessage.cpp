/*
 * Reads a date and time from a message and sets the system clock when it is far enough off. The
 * parser is driven by a table whose rows are taken in order while one pointer moves through the
 * text, so the order of the rows is the format. syncClock drops the prefix, parses the rest,
 * measures the difference, and only then converts to UTC and sets the clock. Each failing step
 * ends it with false, before anything is printed.
 */
#include "clockmessage/clockMessage.h"

#include "framework/core/daytime.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace kelvo::scoring {

namespace {

struct field {
    char16_t separator;
    WORD SYSTEMTIME::*member;
    int32_t low;
    int32_t high;
    bool required;
};

const field kFields[] = {
    {u'-', &SYSTEMTIME::wYear, 1601, 30827, true}, {u'-', &SYSTEMTIME::wMonth, 1, 12, true},
    {u'T', &SYSTEMTIME::wDay, 1, 31, true},        {u':', &SYSTEMTIME::wHour, 0, 23, true},
    {u':', &SYSTEMTIME::wMinute, 0, 59, true},     {u'.', &SYSTEMTIME::wSecond, 0, 59, true},
    {u'+', &SYSTEMTIME::wMilliseconds, 0, 999, false},
};

} // namespace

std::optional<SYSTEMTIME> readClockMessage(const vcore::str& text)
{
    SYSTEMTIME t{};
    const char16_t* p = text.getWCStr();
    const char16_t* end = p + text.len();
    for (const field& f : kFields) {
        const char16_t* stop = p;
        while (stop < end && *stop != f.separator)
            ++stop;
        int32_t value = 0;
        int digits = 0;
        for (const char16_t* d = p; d < stop && *d >= u'0' && *d <= u'9'; ++d) {
            // More digits than any field holds: out of range, whatever follows.
            if (++digits > 5)
                return std::nullopt;
            // At most five digits get here, so value stays at or below 99999 and cannot overflow.
            value = value * 10 + (*d - u'0');
        }
        if (digits == 0) {
            if (f.required)
                return std::nullopt;
        } else if (value < f.low || value > f.high) {
            return std::nullopt;
        } else {
            t.*f.member = static_cast<WORD>(value);
        }
        // Without a separator p lands on end and the later fields find no digits: a required one
        // then fails, while milliseconds stay 0.
        p = stop < end ? stop + 1 : end;
    }
    FILETIME check{};
    // The table allows day 31 in every month; this conversion refuses dates such as 30 February.
    if (!SystemTimeToFileTime(&t, &check))
        return std::nullopt;
    return t;
}

bool syncClock(const vcore::str& message)
{
    const vcore::str text(message.len() > 2 ? message.getWCStr() + 2 : u"");
    const std::optional<SYSTEMTIME> wanted = readClockMessage(text);
    if (!wanted)
        return false;
    const vcore::daytime reference;
    vcore::daytime next;
    static_cast<SYSTEMTIME&>(next) = *wanted;
    if (!next.updateFileTime())
        return false;
    // Measured before toUTC changes next.
    const double d = vcore::daytime::diff_secs(reference, next);
    if (std::fabs(d) <= 1.0)
        return false;
    if (!next.toUTC() || !next.setSystemTime())
        return false;
    vcore::str shown(message);
    std::printf("sync system time: %s diff: %.1fs\n", shown.getStr(), d);
    std::fflush(stdout);
    return true;
}

} // namespace kelvo::scoring
