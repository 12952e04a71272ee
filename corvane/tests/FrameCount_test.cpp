/*
 * Checks how frameToTime turns a frame number counted from 1 into minutes, seconds and hundredths,
 * using the rate held in the shared currentFps, which both tests set before they call it.
 */
#include "corvane/FrameCount.h"

#include "corvane/tests/corvaneTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameToTime, MinutesSecondsAndTruncatedHundredths)
{
    struct Row {
        const char* name;
        double fps;
        FrameCount frame;
        const char* text;
    };
    // The time is (frame - 1) / fps, cut to hundredths: frame 1235 at 29.97 is 1234 / 29.97 =
    // 41.1745 s, shown as 00:41.17.
    const Row rows[] = {
        {"no frame", 25, 0, ""},
        {"first frame", 25, 1, "00:00.00"},
        {"one second at 25", 25, 26, "00:01.00"},
        {"one minute at 25", 25, 1501, "01:00.00"},
        {"past an hour keeps counting minutes", 25, 61 * 60 * 25 + 1, "61:00.00"},
        {"hundred minutes", 30, 100 * 60 * 30 + 1, "100:00.00"},
        {"a third of a hundredth is cut off", 30, 2, "00:00.03"},
        {"whole milliseconds are cut off", 29.97, 1235, "00:41.17"},
        {"no rate counts as 30", 0, 31, "00:01.00"},
        {"a negative rate counts as 30", -5, 31, "00:01.00"},
    };
    corvanetest::FrameCounterGuard counters;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        currentFps = row.fps;
        EXPECT_EQ(frameToTime(row.frame).toStdString(), row.text);
    }
}

TEST(FrameToTime, TheInvalidFrameGivesTheLargestTimeInsteadOfOverflowing)
{
    corvanetest::FrameCounterGuard counters;
    currentFps = 25;
    // 35791 minutes and 23.64 seconds is 2147483647 ms, the largest 32-bit signed value, cut to
    // hundredths.
    EXPECT_EQ(frameToTime(kInvalidFrame).toStdString(), "35791:23.64");
}

} // namespace
