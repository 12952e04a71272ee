// The cutter's clock, set from "XT" by the judges' stations' rule, through the platform's clock
// setter (a recording fake here).

#include "brisco/tests/linkFixture.h"
#include "tests/support/fakeSystemClock.h"
#include "tests/support/timeZone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using vtest::FakeSystemClock;

// Checks which "XT" messages move a clock, with a fake one standing at 16:54:37.123 on 18 November
// 2021. One test feeds times from an expert station's connection and compares the fake's record of
// settings and the printed line; the other sends a valid, distant time by loop-back and to the
// mirror's port and expects no setting. The time zone is fixed to UTC, so a time without an offset
// reads the same on every machine. `now` must stay declared before `clock`, which is initialised
// from it.
struct Clock : btest::LinkTest {
    const ULONGLONG now = FakeSystemClock::ticks(2021, 11, 18, 16, 54, 37, 123);
    vtest::TimeZone zone{"UTC0"};
    FakeSystemClock clock{now};
};

TEST_F(Clock, OnlyAWholeTimeMoreThanASecondAwaySetsIt)
{
    start();
    vtest::LoopbackPeer peer = expert("127.0.0.2");
    struct Row {
        const char* name;
        std::string bytes;
        ULONGLONG set; // 0: the clock stays
        // Read only when `set` is not 0, so the refused rows leave it null.
        const char* printed;
    } rows[] = {
        {"half a second", "\x02XT2021-11-18T16:54:37.623+00:00\x03", 0, nullptr},
        {"two seconds", "\x02XT2021-11-18T16:54:39.123+00:00\x03", FakeSystemClock::ticks(2021, 11, 18, 16, 54, 39, 123),
         "sync system time: XT2021-11-18T16:54:39.123+00:00 diff: 2.0s\n"},
        {"no milliseconds", "\x02XT2021-11-18T16:54:40\x03", FakeSystemClock::ticks(2021, 11, 18, 16, 54, 40, 0),
         "sync system time: XT2021-11-18T16:54:40 diff: 2.9s\n"},
        {"relayed", "XT2021-11-18T16:54:34.123+00:00\r\n", FakeSystemClock::ticks(2021, 11, 18, 16, 54, 34, 123),
         "sync system time: XT2021-11-18T16:54:34.123+00:00 diff: -3.0s\n"},
        {"31 February", "\x02XT2021-02-31T16:54:40\x03", 0, nullptr},
        {"month 13", "\x02XT2021-13-18T16:54:40\x03", 0, nullptr},
        {"no seconds", "\x02XT2021-11-18T16:54\x03", 0, nullptr},
        {"a clip time of the other cutter", "\x02XT0400:01.0000:02.00\x03", 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clock.setNow(now);
        const size_t settings = clock.settings().size();
        // Refused times are handed to the owner too, so one more library call marks the end of
        // handling in every row, and "nothing was set" is not checked too early.
        const size_t before = owner.library.size();
        testing::internal::CaptureStdout();
        ASSERT_TRUE(peer.send(row.bytes));
        const bool handled = dispatched(before + 1);
        // The capture ends before `handled` is asserted, because a failed ASSERT leaves the test
        // at once.
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(handled);
        if (row.set == 0) {
            EXPECT_EQ(clock.settings().size(), settings);
            EXPECT_EQ(out.find("sync system time"), std::string::npos) << out;
        } else {
            // Fatal on purpose: `back()` on an empty list would be undefined.
            ASSERT_EQ(clock.settings().size(), settings + 1);
            EXPECT_EQ(clock.settings().back(), row.set);
            EXPECT_NE(out.find(row.printed), std::string::npos) << out;
        }
    }
}

TEST_F(Clock, LoopBackAndMirrorNeverSetIt)
{
    start();
    link->send(vcore::str(u"XT2021-11-18T17:00:00"));
    EXPECT_EQ(owner.library.size(), 1u) << "looped back and handed on";

    // A datagram to the mirror's port reaches the mirror as it reaches the catcher beside it.
    vnet::netPort sender;
    sender.broadcastAddress() = 0x7FFFFFFF;
    ASSERT_TRUE(sender.open(u"", true, false, static_cast<int>(link->mirrorPort().port()), false, false));
    ASSERT_TRUE(sender.writeTo(u"", vcore::str(u"XT2021-11-18T18:00:00")));
    // The catcher's copy proves the datagram went out; without it the unchanged count below would
    // prove nothing.
    ASSERT_TRUE(vtest::pumpUntil([&] {
        const std::vector<std::string> d = mirror.datagrams();
        return std::find(d.begin(), d.end(), "XT2021-11-18T18:00:00") != d.end();
    }));
    vtest::pump();
    EXPECT_EQ(owner.library.size(), 1u) << "the mirror is never read";
    EXPECT_TRUE(clock.settings().empty());
}

} // namespace
