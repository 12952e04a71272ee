/*
 * Checks the printf-like and date formatting of str, covering growth, clipping and the two
 * character widths. In a wide format %s takes 16-bit text and %S 8-bit text; an 8-bit argument
 * list swaps the two. Growable strings enlarge until the result fits, while fixed strings keep
 * what their capacity allows.
 */
#include "framework/core/str.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

using namespace vcore;

namespace {

std::u16string text(const str& s)
{
    return std::u16string(s.getWCStr(), s.len());
}

// Turns a variable argument list into the va_list that sprintfArgs expects. The flag must agree
// with the type of the %s arguments passed, since nothing here checks them.
void formatArgs(str& s, bool wide, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    s.sprintfArgs(format, args, wide);
    va_end(args);
}

} // namespace

TEST(StrFormat, GrowableStringsGrowUntilTheWholeTextFits)
{
    const std::u16string name(3000, u'n');
    str s;
    s.sprintf(u"%s;%d", name.c_str(), 7);
    EXPECT_EQ(text(s), name + u";7");
    EXPECT_GT(s.bufferSize(), s.len() + 1);

    str f;
    // The size 16 is merely the starting room for a growable string; all 3000 characters arrive.
    f.Format(16, u"%s", name.c_str());
    EXPECT_EQ(f.len(), 3000u);
}

TEST(StrFormat, WideFormatsTakeWideAndEightBitTexts)
{
    str s;
    s.sprintf(u"M%02d%02d%5s|%S|%-4s|", 3, 1, u"7.25", "caf\xE9", u"\u0141");
    EXPECT_EQ(text(s), u"M0301 7.25|caf\u00E9|\u0141   |");
    EXPECT_STREQ(s.getStr(), "M0301 7.25|caf\xE9|?   |");
}

TEST(StrFormat, ArgumentsMayPointIntoTheStringItself)
{
    str s(u"abc");
    // Both arguments point into the buffer being rewritten, so the old text has to stay readable
    // until formatting is done.
    s.sprintf(u"%s-%s", s.getWCStr(), s.getWCStr());
    EXPECT_EQ(text(s), u"abc-abc");
}

TEST(StrFormat, EightBitArgumentListsLeaveTheBytesCurrent)
{
    str s;
    formatArgs(s, false, u"%s %d %S", "open", 1010, u"x\u00E9");
    EXPECT_EQ(text(s), u"open 1010 x\u00E9");
    EXPECT_EQ(s.flags() & str::stale8, 0u);
    EXPECT_STREQ(s.getStr(), "open 1010 x\xE9");

    formatArgs(s, true, u"%s=%d", u"port", 1010);
    EXPECT_EQ(text(s), u"port=1010");
}

TEST(StrFormat, TimeWritesTheGivenMoment)
{
    // Months count from 0, so 1 is February, and years count from 1900. The weekday is set by hand
    // because %a reads tm_wday instead of working it out.
    struct tm moment {};
    moment.tm_year = 2026 - 1900;
    moment.tm_mon = 1;
    moment.tm_mday = 7;
    moment.tm_hour = 9;
    moment.tm_min = 5;
    moment.tm_sec = 3;
    moment.tm_wday = 6;
    str s;
    s.time(u"%d.%m.%Y %H:%M:%S \u00E4%%", &moment);
    EXPECT_EQ(text(s), u"07.02.2026 09:05:03 \u00E4%");
    s.time(u"%a %b", &moment);
    EXPECT_EQ(text(s), u"Sat Feb");

    // At most 127 characters, whatever the format asks.
    const std::u16string many(200, u'x');
    s.time(many.c_str(), &moment);
    EXPECT_EQ(s.len(), 127u);

    str fixedTime(8u, 0);
    // The full date has ten characters; capacity 8 keeps seven.
    fixedTime.time(u"%Y-%m-%d", &moment);
    EXPECT_EQ(text(fixedTime), u"2026-02");

    str now;
    // The current time is used when no moment is given, so just the length can be checked.
    now.time(u"%Y");
    EXPECT_EQ(now.len(), 4u);
}

// A fixed string keeps what fits; a format asking for a billion characters costs no more than that.
TEST(StrFormat, FixedStringsClipHugeFormatsWithoutMakingThem)
{
    // Of 16 units, sprintf keeps 14 characters, and Format below keeps 15. The 7 would come after
    // nearly a billion zeros and is never reached.
    str s(16u, 0);
    s.sprintf(u"%.999999999d", 7);
    EXPECT_EQ(text(s), std::u16string(14, u'0'));
    s.sprintf(u"%999999999s|", u"x");
    EXPECT_EQ(text(s), std::u16string(14, u' '));
    formatArgs(s, false, u"%.999999999f", 0.5);
    EXPECT_EQ(text(s), u"0.500000000000");
    str f(16u, 0);
    f.Format(16, u"%.999999999e", 0.5);
    EXPECT_EQ(text(f), u"5.0000000000000");
}
