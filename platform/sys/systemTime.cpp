/*
 * Converts between calendar fields and ticks, and reads and sets the wall clock through one
 * replaceable object. Fields become a day count, then seconds, then ticks; the way back splits
 * ticks into seconds and a fraction before the day count becomes a date. Local time takes its zone
 * rules from the C library. The getters and setters reach the clock through wallClock(), which
 * picks an installed clock over the machine's.
 */
#include "platform/sys/systemTime.h"

#include "platform/sys/errors.h"
#include "platform/sys/internal/posixError.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksPerMillisecond = 10'000;
constexpr int64_t kSecondsPerDay = 86'400;
// 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochTicks = 116'444'736'000'000'000;
// Below 2^63 a tick count keeps its value when splitTicks casts it to a signed type. The limit
// falls in the year 30828, so the dates valid() accepts, up to the end of 30827, stay under it.
constexpr ULONGLONG kTickLimit = 0x8000000000000000ull;

ULONGLONG toTicks(const FILETIME& t)
{
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

FILETIME fromTicks(ULONGLONG ticks)
{
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before. 1970-01-01 becomes year 1969, era 4, year of era 369, day of year 306, day
    // of era 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Five months from March have 153 days, and the rounding spreads the 30s and 31s: April, one
    // month on, starts at (153 + 2) / 5 = 31.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. Day 135080 gives (135080 - 92 + 3 - 0) / 365
    // = 369; the last term keeps day 146096, the era's last, in year 399 instead of 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

bool isLeap(unsigned y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned daysInMonth(unsigned y, unsigned m)
{
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

bool valid(const SYSTEMTIME& t)
{
    // The month is tested before daysInMonth runs, because that indexes its table with the month
    // minus one.
    return t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= daysInMonth(t.wYear, t.wMonth) && t.wHour < 24 && t.wMinute < 60 &&
           t.wSecond < 60 && t.wMilliseconds < 1000;
}

ULONGLONG ticksOf(const SYSTEMTIME& t)
{
    // Needs fields that passed valid(). Dates before 1970 give negative days, which the epoch
    // offset lifts back: 1601-01-01 is day -134774 and ends at 0 ticks.
    const int64_t days = daysFromCivil(t.wYear, t.wMonth, t.wDay);
    const int64_t seconds = days * kSecondsPerDay + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
    return static_cast<ULONGLONG>(seconds * kTicksPerSecond + t.wMilliseconds * kTicksPerMillisecond +
                                  kUnixEpochTicks);
}

// Seconds since 1970 (rounded down) and the ticks within that second.
void splitTicks(ULONGLONG ticks, int64_t& seconds, int64_t& fraction)
{
    const int64_t t = static_cast<int64_t>(ticks) - kUnixEpochTicks;
    seconds = t / kTicksPerSecond;
    fraction = t % kTicksPerSecond;
    // Division rounds toward zero, so times before 1970 need a step down: one tick before the
    // epoch gives 0 and -1, corrected to second -1 and fraction 9,999,999.
    if (fraction < 0) {
        fraction += kTicksPerSecond;
        --seconds;
    }
}

class MachineClock : public platform::SystemClock {
public:
    ULONGLONG now() override
    {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<ULONGLONG>(static_cast<int64_t>(ts.tv_sec) * kTicksPerSecond +
                                      ts.tv_nsec / 100 + kUnixEpochTicks);
    }

    bool set(ULONGLONG ticks) override
    {
        int64_t seconds = 0;
        int64_t fraction = 0;
        splitTicks(ticks, seconds, fraction);
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(seconds);
        // The fraction is never negative here, so this stays within 0 to 999,999,900, as tv_nsec
        // requires.
        ts.tv_nsec = static_cast<long>(fraction * 100);
        if (::clock_settime(CLOCK_REALTIME, &ts) == 0)
            return true;
        if (errno == EPERM) {
            SetLastError(ERROR_PRIVILEGE_NOT_HELD);
            return false;
        }
        return platform::internal::failWithErrno(errno);
    }
};

// Never destroyed: other threads may still stamp their log lines while the process ends.
platform::SystemClock& machineClock()
{
    static MachineClock* clock = new MachineClock;
    return *clock;
}

// The clock a test installed; none stands for the machine's.
std::atomic<platform::SystemClock*> installedClock{nullptr};

platform::SystemClock& wallClock()
{
    // Loaded once, so the null test and the use see the same clock even if another thread swaps it
    // in between.
    platform::SystemClock* installed = installedClock.load();
    return installed ? *installed : machineClock();
}

} // namespace

namespace platform {

SystemClock* installSystemClock(SystemClock* clock)
{
    // A null answer means the machine's clock was in use, so passing the answer back later
    // restores either state.
    return installedClock.exchange(clock);
}

} // namespace platform

BOOL SystemTimeToFileTime(const SYSTEMTIME* time, LPFILETIME ticks)
{
    if (!time || !ticks || !valid(*time)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *ticks = fromTicks(ticksOf(*time));
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ticks, LPSYSTEMTIME time)
{
    if (!ticks || !time || toTicks(*ticks) >= kTickLimit) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t seconds = 0;
    int64_t fraction = 0;
    splitTicks(toTicks(*ticks), seconds, fraction);
    int64_t days = seconds / kSecondsPerDay;
    int64_t rest = seconds % kSecondsPerDay;
    // The same rounding down for days: second -1 becomes day -1 and 86399, which is 1969-12-31
    // 23:59:59.
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    int64_t y = 0;
    unsigned m = 0;
    unsigned d = 0;
    civilFromDays(days, y, m, d);
    time->wYear = static_cast<WORD>(y);
    time->wMonth = static_cast<WORD>(m);
    time->wDay = static_cast<WORD>(d);
    // 1970-01-01 was a Thursday.
    time->wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);
    time->wHour = static_cast<WORD>(rest / 3600);
    time->wMinute = static_cast<WORD>(rest / 60 % 60);
    time->wSecond = static_cast<WORD>(rest % 60);
    time->wMilliseconds = static_cast<WORD>(fraction / kTicksPerMillisecond);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local)
{
    if (!utc || !local) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t seconds = 0;
    int64_t fraction = 0;
    splitTicks(toTicks(*utc), seconds, fraction);
    // The C library is asked just for the zone's offset at this second. That offset is added to
    // the full tick count, which keeps the fraction; a negative one works through unsigned
    // wraparound.
    const time_t t = static_cast<time_t>(seconds);
    tm fields{};
    if (!::localtime_r(&t, &fields)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *local = fromTicks(toTicks(*utc) + static_cast<ULONGLONG>(fields.tm_gmtoff * kTicksPerSecond));
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc)
{
    SYSTEMTIME fields{};
    if (!local || !utc || !FileTimeToSystemTime(local, &fields)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    tm t{};
    t.tm_year = fields.wYear - 1900;
    t.tm_mon = fields.wMonth - 1;
    t.tm_mday = fields.wDay;
    t.tm_hour = fields.wHour;
    t.tm_min = fields.wMinute;
    t.tm_sec = fields.wSecond;
    t.tm_isdst = -1; // the zone's rules decide whether summer time applies
    // mktime also returns -1 for the valid second just before 1970, so errno, cleared first, tells
    // that from a failure.
    errno = 0;
    const time_t seconds = ::mktime(&t);
    if (seconds == static_cast<time_t>(-1) && errno != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // mktime knows whole seconds, so the part below a second is taken from the input and added
    // back.
    int64_t whole = 0;
    int64_t fraction = 0;
    splitTicks(toTicks(*local), whole, fraction);
    *utc = fromTicks(static_cast<ULONGLONG>(static_cast<int64_t>(seconds) * kTicksPerSecond + fraction +
                                            kUnixEpochTicks));
    return TRUE;
}

void GetSystemTimeAsFileTime(LPFILETIME utc)
{
    if (utc)
        *utc = fromTicks(wallClock().now());
}

void GetSystemTime(LPSYSTEMTIME utc)
{
    if (!utc)
        return;
    const FILETIME now = fromTicks(wallClock().now());
    FileTimeToSystemTime(&now, utc);
}

void GetLocalTime(LPSYSTEMTIME local)
{
    if (!local)
        return;
    const ULONGLONG now = wallClock().now();
    int64_t second = 0;
    int64_t fraction = 0;
    splitTicks(now, second, fraction);
    // The zone's offset holds for a whole second: the logs stamp many lines within one, and the
    // zone's rules need not be looked up for each. A new TZ value is a new zone.
    thread_local struct {
        bool known = false;
        int64_t second = 0;
        const char* zone = nullptr;
        int64_t offsetTicks = 0;
    } cached;
    const char* zone = std::getenv("TZ");
    if (!cached.known || cached.second != second || cached.zone != zone) {
        const FILETIME utc = fromTicks(now);
        FILETIME localNow{};
        cached.known = true;
        cached.second = second;
        cached.zone = zone;
        // The unsigned difference cast to signed gives a negative offset west of UTC: five hours
        // behind is -180,000,000,000 ticks. If the conversion fails the offset is 0 and UTC is
        // reported as local time.
        cached.offsetTicks = FileTimeToLocalFileTime(&utc, &localNow)
                                 ? static_cast<int64_t>(toTicks(localNow) - now)
                                 : 0;
    }
    // The offset is added to the fresh reading, so milliseconds keep moving while the cached
    // second lasts.
    const FILETIME localNow = fromTicks(now + static_cast<ULONGLONG>(cached.offsetTicks));
    FileTimeToSystemTime(&localNow, local);
}

BOOL SetSystemTime(const SYSTEMTIME* utc)
{
    FILETIME ticks{};
    if (!SystemTimeToFileTime(utc, &ticks))
        return FALSE;
    return wallClock().set(toTicks(ticks)) ? TRUE : FALSE;
}

BOOL SetLocalTime(const SYSTEMTIME* local)
{
    FILETIME localTicks{};
    FILETIME utc{};
    // Both conversions must succeed before the clock is touched; local time goes to ticks first
    // and then through the zone rules.
    if (!SystemTimeToFileTime(local, &localTicks) || !LocalFileTimeToFileTime(&localTicks, &utc))
        return FALSE;
    return wallClock().set(toTicks(utc)) ? TRUE : FALSE;
}
