/*
 * Writes session logs under a fixed clock and compares the resulting file byte for byte, then
 * checks the copy of each line that goes out as a datagram. A log is opened, written to and closed
 * before its file is read, because closing adds the blank lines that end a session.
 */
#include "brisco/cutterLog.h"

#include "brisco/tests/linkFixture.h"
#include "tests/support/fakeSystemClock.h"
#include "tests/support/tempDir.h"
#include "tests/support/timeZone.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Stamps are expected as literal text, so the time zone is pinned to UTC and the clock is set to
// 06:04:37.005 until a test moves it.
struct SessionLog : testing::Test {
    vtest::TimeZone zone{"UTC0"};
    vtest::FakeSystemClock clock{vtest::FakeSystemClock::ticks(2021, 11, 8, 6, 4, 37, 5)};
};

TEST_F(SessionLog, LinesAreStampedAndAppended)
{
    ASSERT_TRUE(vtest::writeFile("Brisco.log", "earlier\r\n"));
    {
        cutterLog log(true);
        ASSERT_TRUE(log.open());
        log.write(u"state", vcore::str(u"setMenu = 1"));
        clock.setNow(vtest::FakeSystemClock::ticks(2021, 11, 8, 16, 54, 40, 123));
        log.write(u"in", vcore::str(u"E01K\u00F6nig\r"));
        log.close();
    }
    // The event is right-aligned in seven columns after the time: two blanks before "state", five
    // before "in". The message keeps its own CR ahead of the line's CR LF, hence \r\r\n, and
    // U+00F6 becomes the single byte F6.
    EXPECT_EQ(vtest::readFile("Brisco.log"), "earlier\r\n"
                                             "---------- 08.11.2021 06:04 ---------- \r\n"
                                             "06:04:37.005  state - setMenu = 1\r\n"
                                             "16:54:40.123     in - E01K\xF6nig\r\r\n"
                                             "\r\n\r\n");
}

TEST_F(SessionLog, WithoutLoggingOnlyTheSessionIsMarked)
{
    cutterLog log(false);
    ASSERT_TRUE(log.open());
    log.write(u"out", vcore::str(u"XR"));
    log.close();
    EXPECT_EQ(vtest::readFile("Brisco.log"), "---------- 08.11.2021 06:04 ---------- \r\n\r\n\r\n");
}

TEST_F(SessionLog, LinesAreMirroredInAFieldOfThirtyCharacters)
{
    btest::DatagramCatcher catcher;
    vnet::netPort mirror;
    // The high byte 0x7F is 127, so the broadcast stays in the loopback range.
    mirror.broadcastAddress() = 0x7FFFFFFF;
    ASSERT_TRUE(mirror.open(u"", true, true, catcher.port(), false, false));
    cutterLog log(true);
    ASSERT_TRUE(log.open());
    log.setMirror(&mirror);
    log.write(u"action", vcore::str(u"REC termination"));
    log.write(u"in", vcore::str(u"E05 a name far longer than the field"));
    ASSERT_TRUE(catcher.waitCount(2));
    // The thirty characters include the event and its colon: 7 for "action:" leave 23 for the
    // text, so the 15 of "REC termination" are padded with 8 blanks and the next message is cut
    // after 23.
    EXPECT_EQ(catcher.datagrams()[0], "action:REC termination         - 06:04:37.005");
    EXPECT_EQ(catcher.datagrams()[1], "    in:E05 a name far longer t - 06:04:37.005");
    // The log was given the port's address, so it is taken back before the port closes.
    log.setMirror(nullptr);
    mirror.close();
}

} // namespace
