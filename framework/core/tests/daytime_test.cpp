/*
 * Checks daytime, which holds one time in two forms: the SYSTEMTIME calendar fields and a count of
 * 100 ns ticks. Much of the testing is whether the two agree after a constructor, a parse or
 * updateFileTime, and which one an operation reads. The fixture fixes the zone and the clock so
 * that defaults taken from the present are known values; tests that use given ticks alone do
 * without it. Tables of rows carry the parsing and repair cases, each traced by its name.
 */
#include "framework/core/daytime.h"
#include "framework/core/str.h"
#include "platform/sys/kernel.h"
#include "tests/support/fakeSystemClock.h"
#include "tests/support/timeZone.h"

#include <gtest/gtest.h>

#include <string>

using vcore::daytime;
using vcore::str;
using vtest::FakeSystemClock;

namespace {

// Everything here runs in Central European time, with "now" fixed at
// 5 March 2024 09:07:02.345 UTC, which is 10:07:02.345 local time.
class DaytimeTest : public testing::Test {
protected:
    vtest::TimeZone zone{vtest::kCentralEurope};
    FakeSystemClock clock{FakeSystemClock::ticks(2024, 3, 5, 9, 7, 2, 345)};
};

// Ordered day, month, year, as show() prints them. The SYSTEMTIME initializers further down run
// year, month, day of week, day instead.
struct Fields {
    int day, month, year, hour, minute, second, ms;
};

// Comparing texts makes a failure readable at once. The day of the week is left out, so a test
// that cares checks it separately.
std::string show(const SYSTEMTIME& t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d.%03d", t.wDay, t.wMonth, t.wYear,
                  t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    return buf;
}

std::string show(const Fields& f)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d.%03d", f.day, f.month, f.year,
                  f.hour, f.minute, f.second, f.ms);
    return buf;
}

// The ticks of a local calendar time, from the same reckoning the class uses.
uint64_t localTicks(const Fields& f)
{
    // Turns the day-first order of Fields into the year-first order ticks() takes.
    return FakeSystemClock::ticks(f.year, f.month, f.day, f.hour, f.minute, f.second, f.ms);
}

// Narrows each character to one byte, which is right for the ASCII digits and signs compared here.
std::string text(const str& s)
{
    std::string out;
    for (uint32_t i = 0; i < s.len(); ++i)
        out.push_back(static_cast<char>(s.getWCStr()[i]));
    return out;
}

} // namespace

TEST_F(DaytimeTest, DefaultIsTheLocalTimeNow)
{
    daytime now;
    EXPECT_EQ(show(now), show(Fields{5, 3, 2024, 10, 7, 2, 345}));
    EXPECT_EQ(now.wDayOfWeek, 2); // a Tuesday
    EXPECT_EQ(now.ticks(), localTicks({5, 3, 2024, 10, 7, 2, 345}));
    // Built from ticks 0, so the hour 9 can only come from getUTC, one hour behind the local 10.
    daytime utc(0, false);
    utc.getUTC();
    EXPECT_EQ(utc.wHour, 9);
}

TEST_F(DaytimeTest, DateConstructorRepairsDayAndMonth)
{
    struct Row {
        const char* name;
        uint16_t day, month, year;
        Fields expected;
    };
    // A day of 0 or above 31 takes today's 5 and year 0 takes 2024, but month 13 becomes 12 and
    // not the current March. Days up to 31 are lowered to the last of the month, as 31 February
    // 2023 to the 28th. The time of day is midnight in all rows.
    const Row rows[] = {
        {"ThirtyFirstOfFebruary", 31, 2, 2023, {28, 2, 2023, 0, 0, 0, 0}},
        {"LeapYear", 31, 2, 2024, {29, 2, 2024, 0, 0, 0, 0}},
        {"ThirtyFirstOfApril", 31, 4, 2024, {30, 4, 2024, 0, 0, 0, 0}},
        {"OutOfRangeKeepsToday", 0, 13, 0, {5, 12, 2024, 0, 0, 0, 0}},
        {"DayAboveThirtyOneKeepsToday", 40, 6, 2025, {5, 6, 2025, 0, 0, 0, 0}},
        {"PlainDate", 13, 5, 2024, {13, 5, 2024, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        daytime d(row.day, row.month, row.year);
        EXPECT_EQ(show(d), show(row.expected));
        EXPECT_EQ(d.ticks(), localTicks(row.expected));
    }
}

TEST_F(DaytimeTest, UpdateFileTimeRepairsTheCalendarForm)
{
    struct Row {
        const char* name;
        SYSTEMTIME fields;
        bool ok;
        Fields expected;
    };
    // Day and month are repaired, hours and milliseconds are not. In HourTwentyFive the day has
    // still gone from 31 to 28 although the update fails, so a failed call can leave changed
    // fields behind.
    const Row rows[] = {
        {"DayZero", {2024, 5, 0, 0, 8, 0, 0, 0}, true, {1, 5, 2024, 8, 0, 0, 0}},
        {"MonthZero", {2024, 0, 0, 10, 8, 0, 0, 0}, true, {10, 1, 2024, 8, 0, 0, 0}},
        {"MonthThirteen", {2024, 13, 0, 10, 8, 0, 0, 0}, true, {10, 12, 2024, 8, 0, 0, 0}},
        {"DayFortyInJune", {2024, 6, 0, 40, 8, 0, 0, 0}, true, {30, 6, 2024, 8, 0, 0, 0}},
        {"HourTwentyFive", {2024, 1, 0, 31, 25, 0, 0, 0}, false, {28, 1, 2024, 25, 0, 0, 0}},
        {"MillisecondThousand", {2024, 1, 0, 5, 0, 0, 0, 1000}, false, {5, 1, 2024, 0, 0, 0, 1000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // 12345 marks the ticks: finding it again after a failed update shows that they were left
        // alone.
        daytime d(12345, false);
        // Assigns the calendar part alone, so fields and ticks disagree until updateFileTime is
        // called.
        static_cast<SYSTEMTIME&>(d) = row.fields;
        EXPECT_EQ(d.updateFileTime(), row.ok);
        EXPECT_EQ(show(d), show(row.expected));
        EXPECT_EQ(d.ticks(), row.ok ? localTicks(row.expected) : 12345u);
    }
}

TEST_F(DaytimeTest, FromStrReadsNumbersIntoTheFieldsInTurn)
{
    struct Row {
        const char* name;
        const char16_t* text;
        bool yearFirst;
        bool iso;
        Fields expected;
    };
    // Fields the text does not reach keep the present local time, not the object's earlier value,
    // which was built from ticks 0. In "13;5,2024-7" the fourth number sets the hour to 7, while
    // 07:02.345 stays from the clock. The ISO rows read the year first although yearFirst is
    // false.
    const Row rows[] = {
        {"Empty", u"", false, false, {5, 3, 2024, 10, 7, 2, 345}},
        {"DateOnlyKeepsTheTimeOfDay", u"13.05.2024", false, false, {13, 5, 2024, 10, 7, 2, 345}},
        {"DateAndTime", u"13.05.2024 10:20:30", false, false, {13, 5, 2024, 10, 20, 30, 345}},
        {"AllSevenNumbers", u"1.2.2023 3:4:5.6", false, false, {1, 2, 2023, 3, 4, 5, 6}},
        {"YearFirst", u"2024-05-13 10:20:30", true, false, {13, 5, 2024, 10, 20, 30, 345}},
        {"IsoSeparators", u"2024-05-13T10:20:30Z", false, true, {13, 5, 2024, 10, 20, 30, 345}},
        {"IsoWithMilliseconds", u"2024-05-13T10:20:30.250Z", false, true, {13, 5, 2024, 10, 20, 30, 250}},
        {"OtherSeparators", u"13;5,2024-7", false, false, {13, 5, 2024, 7, 7, 2, 345}},
        {"HexadecimalNumber", u"0x0d.5.2024", false, false, {13, 5, 2024, 10, 7, 2, 345}},
        {"DayRepaired", u"31.02.2023 12:00", false, false, {28, 2, 2023, 12, 0, 2, 345}},
        {"TrailingSeparatorKeepsTheRest", u"13.05.", false, false, {13, 5, 2024, 10, 7, 2, 345}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        daytime d(0, false);
        EXPECT_TRUE(d.fromStr(str(row.text), row.yearFirst, row.iso));
        EXPECT_EQ(show(d), show(row.expected));
        EXPECT_EQ(d.ticks(), localTicks(row.expected));
    }
    daytime fromText(u"13.05.2024");
    EXPECT_EQ(show(fromText), show(Fields{13, 5, 2024, 10, 7, 2, 345}));
}

TEST_F(DaytimeTest, FromStrOfAnImpossibleTimeFails)
{
    daytime d(0, false);
    EXPECT_FALSE(d.fromStr(str(u"13.05.2024 25:00"), false, false));
    // The year is taken as 24, and a Windows file time cannot express years before 1601.
    EXPECT_FALSE(d.fromStr(str(u"13.05.24"), false, false)) << "two-digit years are years of the first century";
    // A blank behind a point is a separator of its own: the year is read twice, as the hour too.
    EXPECT_FALSE(d.fromStr(str(u"13.5. 2024"), false, false));
    EXPECT_EQ(d.wHour, 2024);
}

TEST_F(DaytimeTest, TimeFromStrReadsTheTimeOfDayToday)
{
    struct Row {
        const char* name;
        const char16_t* text;
        Fields expected;
    };
    // Parts missing from the text become 0 here, where fromStr keeps them from the clock; an empty
    // text still gives the present time. Digits after the seconds are a decimal fraction, so .5 is
    // 500 ms, .25 is 250 and .05 is 50.
    const Row rows[] = {
        {"Empty", u"", {5, 3, 2024, 10, 7, 2, 345}},
        {"HoursAndMinutes", u"07:05", {5, 3, 2024, 7, 5, 0, 0}},
        {"HourOnly", u"7", {5, 3, 2024, 7, 0, 0, 0}},
        {"Tenths", u"10:20:30.5", {5, 3, 2024, 10, 20, 30, 500}},
        {"Hundredths", u"10:20:30,25", {5, 3, 2024, 10, 20, 30, 250}},
        {"Milliseconds", u"10:20:30.125", {5, 3, 2024, 10, 20, 30, 125}},
        {"LeadingZeroHundredths", u"10:20:30.05", {5, 3, 2024, 10, 20, 30, 50}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        daytime d(0, false);
        EXPECT_TRUE(d.timeFromStr(str(row.text)));
        EXPECT_EQ(show(d), show(row.expected));
    }
}

TEST_F(DaytimeTest, TextForms)
{
    daytime d(5, 3, 2024);
    // Writing the fields does not move the ticks, so updateFileTime has to follow before both
    // forms agree.
    d.wHour = 9;
    d.wMinute = 7;
    d.wSecond = 2;
    ASSERT_TRUE(d.updateFileTime());
    // One string serves the three calls, which shows that each replaces the text of the one
    // before.
    str out;
    EXPECT_EQ(text(d.toStr(out)), "05.03.2024 09:07:02");
    EXPECT_EQ(text(d.timeToStr(out)), "09:07:02");
    EXPECT_EQ(text(d.toStrShort(out)), "20240305_090702");
}

TEST(Daytime, DifferencesAndTimestamps)
{
    const uint64_t a = FakeSystemClock::ticks(2024, 3, 5, 9, 0, 0);
    // A second has 10,000,000 ticks, so this is 1.5 seconds later. The differences are the second
    // argument minus the first.
    const uint64_t halfSecondLater = a + 15'000'000;
    EXPECT_DOUBLE_EQ(daytime::diff_secs(a, halfSecondLater), 1.5);
    EXPECT_DOUBLE_EQ(daytime::diff_secs(halfSecondLater, a), -1.5);
    // 86,400 seconds of 10,000,000 ticks. Two and a half of these days give 2 forwards and -2
    // backwards.
    const uint64_t day = 864'000'000'000;
    EXPECT_EQ(daytime::diff_days(a, a + 2 * day + day / 2), 2);
    EXPECT_EQ(daytime::diff_days(a + 2 * day + day / 2, a), -2) << "truncated towards zero";

    EXPECT_EQ(daytime(FakeSystemClock::ticks(1970, 1, 2), true).timestamp(), 86400);
    // Half a day before 1970 is -43,200 seconds, and the 500 ms bring it to -43,199.5. Dropping
    // the fraction towards zero gives -43199.
    EXPECT_EQ(daytime(FakeSystemClock::ticks(1969, 12, 31, 12, 0, 0, 500), true).timestamp(), -43199);
}

// The year 3000 goes into the fields of the smaller value without updateFileTime, so a comparison
// by fields would turn the order round.
TEST(Daytime, ComparisonsUseTheTicks)
{
    daytime early(100, false);
    daytime late(200, false);
    early.wYear = 3000; // the calendar form is not looked at
    EXPECT_TRUE(early < late);
    EXPECT_TRUE(early <= late);
    EXPECT_TRUE(late > early);
    EXPECT_TRUE(late >= early);
    EXPECT_TRUE(early != late);
    EXPECT_TRUE(early == daytime(100, false));
}

// In July the zone is two hours ahead of UTC, so 11:00 becomes 13:00. The fixed clock stands in
// March with one hour, so the offset must come from the date being converted.
TEST_F(DaytimeTest, ZoneConversions)
{
    daytime d(FakeSystemClock::ticks(2024, 7, 15, 11, 0, 0), true);
    ASSERT_TRUE(d.toLocal());
    EXPECT_EQ(show(d), show(Fields{15, 7, 2024, 13, 0, 0, 0}));
    ASSERT_TRUE(d.toUTC());
    EXPECT_EQ(show(d), show(Fields{15, 7, 2024, 11, 0, 0, 0}));
}

TEST_F(DaytimeTest, SettingTheClockGoesThroughTheClockSetter)
{
    daytime d(13, 5, 2024);
    d.wHour = 12;
    ASSERT_TRUE(d.updateFileTime());
    // With 0 no elapsed time is added. The local 12:00 is converted to 10:00 UTC, while
    // setSystemTime below passes the same fields on unconverted.
    ASSERT_TRUE(d.setLocal(0));
    ASSERT_TRUE(d.setSystemTime());
    const auto settings = clock.settings();
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_EQ(settings[0], FakeSystemClock::ticks(2024, 5, 13, 10, 0, 0)) << "local 12:00 in summer";
    EXPECT_EQ(settings[1], FakeSystemClock::ticks(2024, 5, 13, 12, 0, 0)) << "the fields taken as UTC";
}

TEST_F(DaytimeTest, SetLocalAddsTheTimeSinceTheTimeWasKnown)
{
    daytime d(13, 5, 2024);
    // Claims the time was known 1,500 ms ago, so at least 15,000,000 ticks must be added to it.
    const DWORD knownAt = GetTickCount() - 1500;
    ASSERT_TRUE(d.setLocal(static_cast<int>(knownAt)));
    const auto settings = clock.settings();
    ASSERT_EQ(settings.size(), 1u);
    // Local midnight on 13 May is 22:00 UTC the day before, two hours back in summer.
    const uint64_t base = FakeSystemClock::ticks(2024, 5, 12, 22, 0, 0);
    EXPECT_GE(settings[0], base + 15'000'000);
    // The upper bound of an hour leaves room for a slow run, as real time may pass between reading
    // the tick count and setting the clock.
    EXPECT_LT(settings[0], base + 3600ull * 10'000'000);
}
