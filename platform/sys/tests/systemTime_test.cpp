/*
 * Checks the calendar and clock calls by turning SYSTEMTIME values into 100-nanosecond FILETIME
 * ticks and back, and by reading and setting the time through a fake clock. Small helpers build
 * calendar values and join or split the two 32-bit halves of a tick count. Tests of local time
 * install a zone object first, because the expected hours depend on it. Fake clocks and zones are
 * scoped objects: what a test reads depends on which of them are alive at that moment.
 */
#include "platform/sys/errors.h"
#include "platform/sys/systemTime.h"
#include "tests/support/exitWhileWorking.h"
#include "tests/support/fakeSystemClock.h"
#include "tests/support/timeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The high half is widened before the shift, since shifting a 32-bit DWORD by 32 is undefined.
ULONGLONG ticksOf(const FILETIME& f)
{
    return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
}

// Inverse of ticksOf: the first cast keeps just the low 32 bits, the shift brings down the high
// ones.
FILETIME fileTime(ULONGLONG ticks)
{
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// The third member of SYSTEMTIME is the day of the week. It stays 0 here, so conversions to ticks
// must work from the date alone.
SYSTEMTIME calendar(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0)
{
    return SYSTEMTIME{y, mo, 0, d, h, mi, s, ms};
}

// Ticks from 1 January 1601 to 1 January 1970: 134774 days of 864000000000 ticks each.
constexpr ULONGLONG kUnixEpoch = 116444736000000000ull;

} // namespace

// Each row goes to ticks and back, so an error in one direction cannot hide behind the same error
// in the other: the tick count in the middle is fixed too.
TEST(SystemTime, CalendarAndTicksAgree)
{
    struct Row {
        const char* name;
        SYSTEMTIME time;
        ULONGLONG ticks;
        WORD dayOfWeek;
    };
    // The rows take the edges: tick 0, the Unix epoch, a day later (86400 s times 10000000 ticks),
    // a leap day with milliseconds, and the last millisecond before a new year.
    const Row rows[] = {
        {"FirstTick", calendar(1601, 1, 1), 0, 1},
        {"UnixEpoch", calendar(1970, 1, 1), kUnixEpoch, 4},
        {"OneDayLater", calendar(1970, 1, 2), kUnixEpoch + 864000000000ull, 5},
        {"LeapDay", calendar(2024, 2, 29, 12, 30, 15, 250), 133536834152500000ull, 4},
        {"LastMillisecondOfAYear", calendar(1999, 12, 31, 23, 59, 59, 999), 125911583999990000ull, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FILETIME f{};
        ASSERT_TRUE(SystemTimeToFileTime(&row.time, &f));
        EXPECT_EQ(ticksOf(f), row.ticks);
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&f, &back));
        EXPECT_EQ(back.wYear, row.time.wYear);
        EXPECT_EQ(back.wMonth, row.time.wMonth);
        EXPECT_EQ(back.wDay, row.time.wDay);
        EXPECT_EQ(back.wHour, row.time.wHour);
        EXPECT_EQ(back.wMinute, row.time.wMinute);
        EXPECT_EQ(back.wSecond, row.time.wSecond);
        EXPECT_EQ(back.wMilliseconds, row.time.wMilliseconds);
        // The input carried 0 as its weekday, so this value must have been worked out from the
        // ticks, for example 4 (Thursday) for 1 January 1970.
        EXPECT_EQ(back.wDayOfWeek, row.dayOfWeek);
    }
}

TEST(SystemTime, InvalidCalendarFieldsAreRefused)
{
    // Each row breaks one rule: a day past the month's end, month 13 or 0, day 0, hour 24, minute
    // or second 60, millisecond 1000. The last two are 1600, which lies before tick 0, and 29
    // February 1900, since a century year is a leap year only when 400 divides it.
    const SYSTEMTIME rows[] = {
        calendar(2023, 2, 29),  calendar(2024, 4, 31), calendar(2024, 13, 1),
        calendar(2024, 0, 1),   calendar(2024, 1, 0),  calendar(2024, 1, 1, 24),
        calendar(2024, 1, 1, 0, 60), calendar(2024, 1, 1, 0, 0, 60), calendar(2024, 1, 1, 0, 0, 0, 1000),
        calendar(1600, 12, 31), calendar(1900, 2, 29),
    };
    for (const SYSTEMTIME& t : rows) {
        SCOPED_TRACE(testing::Message() << t.wYear << "-" << t.wMonth << "-" << t.wDay << " "
                                        << t.wHour << ":" << t.wMinute << ":" << t.wSecond);
        FILETIME f{};
        EXPECT_FALSE(SystemTimeToFileTime(&t, &f));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    // With the top bit set the count would be negative as a signed 64-bit number; such times are
    // refused.
    const FILETIME tooLate = fileTime(0x8000000000000000ull);
    SYSTEMTIME out{};
    EXPECT_FALSE(FileTimeToSystemTime(&tooLate, &out));
}

TEST(SystemTime, LocalTimeFollowsTheZoneOfThatInstant)
{
    vtest::TimeZone zone(vtest::kCentralEurope);
    struct Row {
        const char* name;
        SYSTEMTIME utc;
        SYSTEMTIME local;
    };
    // Central Europe is one hour ahead of UTC in winter and two in summer, so 11:00 becomes 12:00
    // or 13:00. The last row also carries the hour into the next day, month and year.
    const Row rows[] = {
        {"Winter", calendar(2024, 1, 15, 11, 0, 0, 5), calendar(2024, 1, 15, 12, 0, 0, 5)},
        {"Summer", calendar(2024, 7, 15, 11, 0), calendar(2024, 7, 15, 13, 0)},
        {"AcrossMidnight", calendar(2024, 12, 31, 23, 30), calendar(2025, 1, 1, 0, 30)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FILETIME utc{};
        FILETIME local{};
        ASSERT_TRUE(SystemTimeToFileTime(&row.utc, &utc));
        // The local calendar value is turned into ticks as it stands, without any zone, which
        // gives the number the zone conversion has to reach.
        ASSERT_TRUE(SystemTimeToFileTime(&row.local, &local));
        FILETIME converted{};
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &converted));
        EXPECT_EQ(ticksOf(converted), ticksOf(local));
        // The way back must pick the offset from the local time it is given, again one hour or two
        // by season.
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &converted));
        EXPECT_EQ(ticksOf(converted), ticksOf(utc));
    }
}

TEST(SystemTime, LocalTimeFollowsAZoneChangeWithinTheSameSecond)
{
    // The zone's offset is looked up once a second, but a new zone is looked up at once.
    vtest::FakeSystemClock clock(vtest::FakeSystemClock::ticks(2024, 1, 15, 11, 0, 0, 100));
    SYSTEMTIME t{};
    {
        vtest::TimeZone zone(vtest::kCentralEurope);
        GetLocalTime(&t);
        EXPECT_EQ(t.wHour, 12);
    }
    {
        vtest::TimeZone zone("UTC0");
        // Still the same second, 100 ms against 900 ms. An offset remembered by the second alone
        // would give 12 here instead of 11.
        clock.setNow(vtest::FakeSystemClock::ticks(2024, 1, 15, 11, 0, 0, 900));
        GetLocalTime(&t);
        EXPECT_EQ(t.wHour, 11);
        EXPECT_EQ(t.wMilliseconds, 900);
    }
    // The clock has not moved since the last reading, so only the zone change can bring 12 back.
    vtest::TimeZone zone(vtest::kCentralEurope);
    GetLocalTime(&t);
    EXPECT_EQ(t.wHour, 12) << "the first zone again";
    // Now the zone stays and the clock jumps to July in another second, so the offset must be
    // looked up again and grow from one hour to two.
    clock.setNow(vtest::FakeSystemClock::ticks(2024, 7, 15, 11, 0, 1, 0));
    GetLocalTime(&t);
    EXPECT_EQ(t.wHour, 13) << "summer time, a second later";
}

TEST(SystemTime, ReadingsComeFromTheInstalledClock)
{
    vtest::TimeZone zone(vtest::kCentralEurope);
    // In early March the zone is still on winter time, so 08:07 UTC must read as 09:07 local time.
    vtest::FakeSystemClock clock(vtest::FakeSystemClock::ticks(2024, 3, 5, 8, 7, 2, 123));
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    EXPECT_EQ(utc.wYear, 2024);
    EXPECT_EQ(utc.wHour, 8);
    EXPECT_EQ(utc.wMilliseconds, 123);
    SYSTEMTIME local{};
    GetLocalTime(&local);
    EXPECT_EQ(local.wHour, 9);
    EXPECT_EQ(local.wMinute, 7);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    EXPECT_EQ(ticksOf(now), clock.now());
}

TEST(SystemTime, SettingGoesToTheInstalledClockAsUtc)
{
    vtest::TimeZone zone(vtest::kCentralEurope);
    vtest::FakeSystemClock clock(0);
    // 10:20:30 UTC and 12:20:30 local summer time are the same instant, so both calls must hand
    // the clock the same ticks.
    const SYSTEMTIME utc = calendar(2024, 5, 13, 10, 20, 30);
    ASSERT_TRUE(SetSystemTime(&utc));
    const SYSTEMTIME local = calendar(2024, 5, 13, 12, 20, 30); // summer time: UTC + 2
    ASSERT_TRUE(SetLocalTime(&local));
    const SYSTEMTIME bad = calendar(2024, 2, 30);
    EXPECT_FALSE(SetSystemTime(&bad));
    // Two entries, not three: the refused 30 February must not reach the clock.
    const std::vector<ULONGLONG> expected = {vtest::FakeSystemClock::ticks(2024, 5, 13, 10, 20, 30),
                                             vtest::FakeSystemClock::ticks(2024, 5, 13, 10, 20, 30)};
    EXPECT_EQ(clock.settings(), expected);
}

TEST(SystemTime, RemovingTheFakeBringsBackTheMachineClock)
{
    {
        // A clock standing at tick 0 cannot be mistaken for the machine's clock, and it goes away
        // with this block.
        vtest::FakeSystemClock clock(0);
        FILETIME f{};
        GetSystemTimeAsFileTime(&f);
        EXPECT_EQ(ticksOf(f), 0u);
    }
    FILETIME f{};
    GetSystemTimeAsFileTime(&f);
    // Any machine running these tests lives well after 2020.
    EXPECT_GT(ticksOf(f), vtest::FakeSystemClock::ticks(2020, 1, 1));
}

// The hosts end their process with players still stamping log lines: the machine's clock answers
// until the process is gone.
TEST(SystemTime, TheMachineClockAnswersWhileTheProcessEnds)
{
    // EXPECT_EXIT runs this in a child process and looks at its exit code. A wrong year leaves
    // with 3, and _Exit does so at once, without running exit handlers or static destructors.
    EXPECT_EXIT(vtest::exitWhileWorking([] {
                    SYSTEMTIME now{};
                    GetLocalTime(&now);
                    if (now.wYear < 2020)
                        std::_Exit(3);
                }),
                testing::ExitedWithCode(0), "");
}
