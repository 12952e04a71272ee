/*
 * Holds appendNumber and appendPadded against vcore::str::sprintf, with text already in the output
 * so that replacing it instead of appending would fail.
 */
#include "kelvo/app/textAppend.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

// The appended text is what the framework's formatter writes for the same format.
TEST(TextAppend, NumbersAndPaddedTextsAsTheFormatsWriteThem)
{
    // The values stay within int, because the formatter's side casts them for %d.
    const int64_t numbers[] = {0, 7, 12, 999, -1, -42, 123456, INT_MAX, INT_MIN};
    for (int64_t n : numbers) {
        for (uint32_t width : {0u, 2u, 3u, 8u}) {
            SCOPED_TRACE(std::to_string(n) + " width " + std::to_string(width));
            vcore::str expected;
            // The sign counts towards the width: -42 at width 8 gives "ab-0000042".
            expected.sprintf(u"ab%0*d", static_cast<int>(width), static_cast<int>(n));
            vcore::str out(u"ab");
            kelvo::app::appendNumber(out, n, width);
            EXPECT_EQ(std::u16string(out.getWCStr()), std::u16string(expected.getWCStr()));
        }
    }
    const char16_t* const texts[] = {u"", u"calc", u"judge13", u"a longer sender"};
    for (const char16_t* t : texts) {
        for (uint32_t width : {0u, 6u, 8u}) {
            vcore::str expected;
            // Padding goes on the left, "[  calc]" at width 6, and a longer text such as "judge13"
            // is not cut.
            expected.sprintf(u"[%*s]", static_cast<int>(width), t);
            vcore::str out(u"[");
            kelvo::app::appendPadded(out, t, width);
            out += u"]";
            EXPECT_EQ(std::u16string(out.getWCStr()), std::u16string(expected.getWCStr()));
        }
    }
}
