/*
 * Reads a date and time field by field over a copy of the current time. kFields fixes the order of
 * the fields and their ranges, and each value is written into the copy through a member pointer.
 * The finished copy must also pass as a real calendar date.
 */
#include "kelvo/app/internal/monitorClock.h"

#include "framework/core/wtext.h"

namespace kelvo::app {

namespace {

const char16_t kSeparators[] = u":.,;- ";

struct field {
    WORD SYSTEMTIME::*member;
    int32_t low;
    int32_t high;
};

const field kFields[] = {
    {&SYSTEMTIME::wDay, 1, 31},        {&SYSTEMTIME::wMonth, 1, 12},   {&SYSTEMTIME::wYear, 1601, 30827},
    {&SYSTEMTIME::wHour, 0, 23},       {&SYSTEMTIME::wMinute, 0, 59},  {&SYSTEMTIME::wSecond, 0, 59},
    {&SYSTEMTIME::wMilliseconds, 0, 999},
};

} // namespace

std::optional<SYSTEMTIME> readMonitorTime(const vcore::str& text, const SYSTEMTIME& now)
{
    SYSTEMTIME t = now;
    const char16_t* s = text.getWCStr();
    const int length = static_cast<int>(text.len());
    int start = 0;
    for (const field& f : kFields) {
        if (start >= length)
            break;
        const char16_t* end = s + start;
        const int32_t value = vcore::wtext::toLong(s + start, &end, 10);
        // An end that has not moved means no digits: ".5" leaves the day alone and sets the month
        // to 5.
        if (end != s + start) {
            if (value < f.low || value > f.high)
                return std::nullopt;
            t.*f.member = static_cast<WORD>(value);
        }
        // The next field starts behind the first separator from here on.
        const int sep = text.findChar(kSeparators, start);
        if (sep < 0)
            break;
        start = sep + 1;
    }
    // The ranges let 31.2. through; this conversion refuses it. Its result is not used otherwise.
    FILETIME check{};
    if (!SystemTimeToFileTime(&t, &check))
        return std::nullopt;
    return t;
}

} // namespace kelvo::app
