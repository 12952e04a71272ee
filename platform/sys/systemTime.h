#pragma once

// The wall clock and calendar conversions: UTC and local time as calendar fields (SYSTEMTIME)
// and as 100-nanosecond ticks since 1601-01-01 (FILETIME).
//
// The wall clock is one seam, platform::SystemClock: the programs read it here and set it from
// clock messages, and tests replace it by a fake, so no test ever changes the machine's clock.
// Timed waits and the tick count never use it (kernel.h): they run on the monotonic clock.

#include "platform/export.h"
#include "platform/types.h"

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth; // 1-12
    WORD wDayOfWeek; // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME*;

namespace platform {

// The machine's wall clock. The real one reads and sets CLOCK_REALTIME; tests install a fake.
class SystemClock {
public:
    virtual ~SystemClock() = default;
    // UTC in 100-nanosecond ticks since 1601-01-01.
    virtual ULONGLONG now() = 0;
    // Sets the clock to UTC `ticks`; false (with the last error set) when the system refuses.
    virtual bool set(ULONGLONG ticks) = 0;
};

// Makes `clock` the process's wall clock and answers the one it replaces; null puts the
// machine's own clock back. `clock` is borrowed and must outlive its installation.
PLATFORM_API SystemClock* installSystemClock(SystemClock* clock);

} // namespace platform

PLATFORM_API void GetSystemTime(LPSYSTEMTIME utc);
PLATFORM_API void GetLocalTime(LPSYSTEMTIME local);
PLATFORM_API void GetSystemTimeAsFileTime(LPFILETIME utc);

// Calendar fields to ticks: FALSE (ERROR_INVALID_PARAMETER) for a field out of range, a date that
// does not exist or a year outside 1601-30827. The day of the week is not looked at.
PLATFORM_API BOOL SystemTimeToFileTime(const SYSTEMTIME* time, LPFILETIME ticks);
// Ticks to calendar fields, the day of the week included; FALSE from 2^63 ticks on.
PLATFORM_API BOOL FileTimeToSystemTime(const FILETIME* ticks, LPSYSTEMTIME time);
// Between UTC and local time with the zone rules in force at that instant (the system's time
// zone, TZ), daylight saving included.
PLATFORM_API BOOL FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local);
PLATFORM_API BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc);

// Set the wall clock through the installed SystemClock. Without the right to set the time the
// machine's clock answers FALSE with ERROR_PRIVILEGE_NOT_HELD.
PLATFORM_API BOOL SetSystemTime(const SYSTEMTIME* utc);
PLATFORM_API BOOL SetLocalTime(const SYSTEMTIME* local);
