/*
 * Runs readMonitorTime over a table of texts against one fixed current time. A row expects either
 * a full set of fields, where whatever the text leaves out comes from that time, or no result at
 * all. The current time is an argument, so the test does not depend on the machine's clock.
 */
#include "kelvo/app/internal/monitorClock.h"

#include <gtest/gtest.h>

#include <optional>

using kelvo::app::readMonitorTime;

namespace {

// The order is that of the texts, day first, and not that of SYSTEMTIME; the brace lists below
// rely on it.
struct Fields {
    WORD day, month, year, hour, minute, second, millisecond;
};

SYSTEMTIME timeOf(const Fields& f)
{
    SYSTEMTIME t{};
    t.wDay = f.day;
    t.wMonth = f.month;
    t.wYear = f.year;
    t.wHour = f.hour;
    t.wMinute = f.minute;
    t.wSecond = f.second;
    t.wMilliseconds = f.millisecond;
    return t;
}

} // namespace

TEST(MonitorClock, FieldsOfTheTextReplaceThoseOfNow)
{
    // Every field differs from those in the texts, so a kept value can be told from a replaced
    // one: "24.12.2021 18:30:00" must still end in 123 ms.
    const SYSTEMTIME now = timeOf({5, 3, 2024, 9, 7, 2, 123});
    struct Row {
        const char* name;
        const char16_t* text;
        std::optional<Fields> result;
    } rows[] = {
        {"date and time", u"24.12.2021 18:30:00", Fields{24, 12, 2021, 18, 30, 0, 123}},
        {"date alone changes only the date", u"24.12.2021", Fields{24, 12, 2021, 9, 7, 2, 123}},
        {"milliseconds too", u"24.12.2021 18:30:00.250", Fields{24, 12, 2021, 18, 30, 0, 250}},
        {"other separators", u"24-12-2021;18:30:00", Fields{24, 12, 2021, 18, 30, 0, 123}},
        {"nothing keeps everything", u"", Fields{5, 3, 2024, 9, 7, 2, 123}},
        {"a field without digits keeps its value", u"xx.12.2021", Fields{5, 12, 2021, 9, 7, 2, 123}},
        {"day out of range", u"32.12.2021 18:30:00", std::nullopt},
        {"day 0", u"0.12.2021", std::nullopt},
        {"month out of range", u"24.13.2021", std::nullopt},
        {"year before the calendar", u"24.12.1600", std::nullopt},
        {"hour out of range", u"24.12.2021 24:00:00", std::nullopt},
        {"minute out of range", u"24.12.2021 18:60:00", std::nullopt},
        {"second out of range", u"24.12.2021 18:30:61", std::nullopt},
        {"a day the month does not have", u"31.02.2021", std::nullopt},
        {"a negative day", u"-1.12.2021", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One bad field rejects the whole text. 31 is a possible day, yet "31.02.2021" gives
        // nothing, so the day is also checked against its month.
        const std::optional<SYSTEMTIME> t = readMonitorTime(vcore::str(row.text), now);
        // This has to be an ASSERT: a result where none was expected would otherwise lead to
        // reading an empty row.result below.
        ASSERT_EQ(t.has_value(), row.result.has_value());
        if (!t)
            continue;
        const Fields& f = *row.result;
        // The seven fields are compared one by one; the day of the week, which Fields lacks, is
        // left unchecked.
        EXPECT_EQ(t->wDay, f.day);
        EXPECT_EQ(t->wMonth, f.month);
        EXPECT_EQ(t->wYear, f.year);
        EXPECT_EQ(t->wHour, f.hour);
        EXPECT_EQ(t->wMinute, f.minute);
        EXPECT_EQ(t->wSecond, f.second);
        EXPECT_EQ(t->wMilliseconds, f.millisecond);
    }
}
