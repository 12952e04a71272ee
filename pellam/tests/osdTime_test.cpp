// The time display's text and colour.

#include "pellam/osdTime.h"

#include <gtest/gtest.h>

#include <string>

TEST(OsdTime, TextAndColourOfTheTimeSinceTheStart)
{
    // An elapsed time and an offset, both in seconds, with the text and colour expected for them.
    struct Row {
        double elapsed;
        double offset;
        const char16_t* text;
        uint32_t color;
    };
    // The colour changes only when the elapsed time is strictly past an offset of zero or more:
    // equal values stay plain, and so does -1.0. Minutes do not roll over into hours: 3725 s is 62
    // * 60 + 5, shown as 62:05.00.
    const Row rows[] = {
        {0.0, -1.0, u"00:00.00", osdTime::plain},
        {2.25, -1.0, u"00:02.25", osdTime::plain},
        {2.25, 1.0, u"00:02.25", osdTime::pastOffset},
        {2.25, 3.0, u"00:02.25", osdTime::plain},
        {2.25, 2.25, u"00:02.25", osdTime::plain},
        {1.0, 0.0, u"00:01.00", osdTime::pastOffset},
        {65.5, 12.5, u"01:05.50", osdTime::pastOffset},
        // Truncated, not rounded.
        {3.0999, -1.0, u"00:03.09", osdTime::plain},
        {3725.0, -1.0, u"62:05.00", osdTime::plain},
        // Before the reference every field keeps the sign.
        {-4.5, -1.0, u"00:-4.-50", osdTime::plain},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.elapsed) + " past " + std::to_string(row.offset));
        const osdTime time(row.elapsed, row.offset);
        // Compared with == inside EXPECT_TRUE, so a failure prints the text converted by
        // vcore::str.
        EXPECT_TRUE(time.text == row.text) << vcore::str(time.text).getStr();
        EXPECT_EQ(time.color, row.color);
    }
}
