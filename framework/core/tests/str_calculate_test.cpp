/*
 * Checks the arithmetic evaluator of str, which applies operators in reading order without
 * precedence, so 1+2*3 becomes 3*3 = 9, and leaves the text it read unchanged.
 */
#include "framework/core/str.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vcore;

TEST(StrCalculate, EvaluatesStrictlyFromLeftToRight)
{
    // Evaluation keeps the value reached so far when it cannot go on: "1 + 2" stays 1 at the
    // blank, 10/0 stays 10 and "(1+2)*3" stays 3 after the bracket. Comparisons yield 1 or 0.
    struct Row {
        const char16_t* text;
        double value;
    } rows[] = {
        {u"1+2*3", 9.0},
        {u"1 + 2", 1.0},
        {u"10/0", 10.0},
        {u"2*-3", 6.0},
        {u"(1+2)", 3.0},
        {u"(1+2)*3", 3.0},
        {u"0x10+1", 17.0},
        {u"1,5*2", 3.0},
        {u"3>=3", 1.0},
        {u"3>3", 0.0},
        {u"2<=1", 0.0},
        {u"2<3", 1.0},
        {u"4==4", 1.0},
        {u"4!=4", 0.0},
        {u"4!=5", 1.0},
        {u"5=7", 7.0},
        {u"5!7", 7.0},
        {u"abc", 0.0},
        {u"", 0.0},
        {u"  [ 2.5 ]  ", 2.5},
        {u"-2.9", -2.9},
        {u"8-3-2", 3.0},
        {u"9/3/3", 1.0},
        {u"1+", 1.0},
        {u"1+x", 1.0},
        {u"2*.5", 1.0},
        {u"1E3+1", 1001.0},
        {u"0x7FFFFFFF+1", 2147483648.0},
        {u"7 ", 7.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(str(row.text).getStr()));
        const str s(row.text);
        EXPECT_DOUBLE_EQ(s.calculate(), row.value);
        EXPECT_EQ(std::u16string(s.getWCStr()), row.text);
    }
}
