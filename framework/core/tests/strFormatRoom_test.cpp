// Compiled into both test programs: once against the newer framework build, once against the
// older one, whose formatting room differs.
#include "framework/core/str.h"

#include <gtest/gtest.h>

#include <string>

using namespace vcore;

namespace {

#if defined(V_FRAMEWORK_CLASSIC)
#define ROOM_SUITE StrFormatRoomClassic
// Small strings make room for 256 characters (capacity 512); the formatter has the whole buffer.
constexpr uint32_t kSmallGrowsTo = 512;
constexpr uint32_t kMediumGrowsTo = 100;
constexpr uint32_t kFixedKeeps = 7;
#else
#define ROOM_SUITE StrFormatRoom
// Strings below 1024 make room for 1024 characters (capacity 2048); one unit is held back.
constexpr uint32_t kSmallGrowsTo = 2048;
constexpr uint32_t kMediumGrowsTo = 1600;
constexpr uint32_t kFixedKeeps = 6;
#endif

} // namespace

TEST(ROOM_SUITE, SmallGrowableStringsGainTheBuildsRoom)
{
    str small;
    small.sprintf(u"%d", 5);
    EXPECT_EQ(small.bufferSize(), kSmallGrowsTo);
    EXPECT_EQ(std::u16string(small.getWCStr()), u"5");

    str medium(100u, 2);
    medium.sprintf(u"%d", 5);
    EXPECT_EQ(medium.bufferSize(), kMediumGrowsTo);
}

TEST(ROOM_SUITE, FixedStringsKeepWhatTheFormatterIsGiven)
{
    str fixed(8u, 0);
    fixed.sprintf(u"%s", u"abcdefghij");
    EXPECT_EQ(fixed.bufferSize(), 8u);
    EXPECT_EQ(fixed.len(), kFixedKeeps);
    EXPECT_EQ(std::u16string(fixed.getWCStr()), std::u16string(u"abcdefghij", kFixedKeeps));

    // Format gives the whole buffer in both builds.
    str whole(8u, 0);
    whole.Format(8, u"%s", u"abcdefghij");
    EXPECT_EQ(whole.len(), 7u);
}
