/*
 * Drives a link's monitor port over loopback TCP in both directions: the lines it writes after
 * commands, and the clock settings and commands that follow from lines it reads. The fixture
 * builds the link on a free port; start() opens that port and returns a connected monitor, and
 * give() then pushes commands into the link. Output is read as an exact number of bytes, so an
 * unwanted line between two expected ones shows as a mismatch. Input is checked by waiting on the
 * fake clock's settings or on a command count.
 */
#include "kelvo/app/ZAVCommClient.h"

#include "kelvo/app/tests/stationWindow.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiUpdate.h"
#include "tests/support/fakeSystemClock.h"
#include "tests/support/hwmonTree.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/tempDir.h"
#include "tests/support/timeZone.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using vtest::FakeSystemClock;

namespace {

// A station whose link serves monitor programs, with its clock and its disks the test's own.
class MonitorPort : public vtest::StationWindow {
protected:
    void SetUp() override
    {
        vtest::StationWindow::SetUp();
        port = vtest::unusedPort();
        const std::string attributes = R"(type="expert" index="0" bindip="127.0.0.1" logport=")" +
                                       std::to_string(port) + "\"";
        // The iterator pair widens each char to one char16_t, which holds only while the
        // attributes stay ASCII.
        link = std::make_unique<ZAVCommClient>(root.get(), std::u16string(attributes.begin(), attributes.end()).c_str());
    }
    void TearDown() override
    {
        // The link was built on root, so it goes before the base class tears down.
        link.reset();
        vtest::StationWindow::TearDown();
    }

    // Opens the monitor port and connects a monitor program to it.
    vtest::LoopbackPeer start()
    {
        link->update(uiUpdate(u"completed"));
        vtest::LoopbackPeer monitor = vtest::LoopbackPeer::tcpClient("127.0.0.7", port);
        EXPECT_TRUE(monitor.valid());
        // A connected socket does not mean the link has counted its client yet; a command given
        // too early could miss the monitor.
        EXPECT_TRUE(vtest::waitFor([&] { return link->monitorPort().clientCount() == 1; }));
        return monitor;
    }

    void give(const char16_t* name, const char16_t* a = nullptr, const char16_t* b = nullptr)
    {
        uiCmd cmd{vcore::str(name)};
        if (a)
            cmd.addArg(a);
        if (b)
            cmd.addArg(b);
        link->command(&cmd);
    }

    vtest::TimeZone zone{"UTC0"};
    // The 123 milliseconds never show in a time line, but the settime tests expect them kept in
    // the new setting.
    FakeSystemClock clock{FakeSystemClock::ticks(2021, 12, 24, 9, 7, 2, 123)};
    vtest::HwmonTree disks;
    uint16_t port = 0;
    std::unique_ptr<ZAVCommClient> link;
};

} // namespace

TEST_F(MonitorPort, TimeLineCarriesTheDiskTemperatureWhenThereIsOne)
{
    // hwmon gives millidegrees, so 42000 is printed as 42.
    disks.add("hwmon4", "drivetemp", "42000");
    vtest::LoopbackPeer monitor = start();
    give(u"anim");
    EXPECT_EQ(monitor.receive(31), "time;24.12.2021 09:07:02 - 42\xba\n");

    disks.add("hwmon4", "drivetemp", "off");
    clock.setNow(FakeSystemClock::ticks(2021, 12, 24, 9, 7, 3));
    give(u"anim");
    EXPECT_EQ(monitor.receive(25), "time;24.12.2021 09:07:03\n");

    give(u"info", u"Pellam", u"playing");
    give(u"info", u"zav_connection", u"1");
    give(u"info", u"video", u"stopped");
    // Two lines of 19 bytes each: the zav_connection command between them writes nothing, or its
    // text would fall inside these 38 bytes.
    EXPECT_EQ(monitor.receive(38), "info;video playing\ninfo;video stopped\n");
}

TEST_F(MonitorPort, LogFileCountIsReportedWhenItChanges)
{
    vtest::LoopbackPeer monitor = start();
    // None: the first report has nothing to say.
    give(u"status");
    // Three of the four names count, since .logx is not .log. The repeated status adds no line, so
    // the next one is the count of 4.
    for (const char* name : {"Kelvo.log", "Pellam_20211224.log", "Brisco.log", "Kelvo_Port1010.logx"})
        vtest::writeFile(name, "x");
    give(u"status");
    give(u"status");
    vtest::writeFile("Hexley_20211224.log", "x");
    give(u"status");
    EXPECT_EQ(monitor.receive(36), "info;log files: 3\ninfo;log files: 4\n");
}

TEST_F(MonitorPort, SettimeSetsTheClockThroughTheSetter)
{
    vtest::LoopbackPeer monitor = start();
    struct Row {
        const char* name;
        std::string line;
        ULONGLONG set;
    } rows[] = {
        {"date and time", "settime;24.12.2021 18:30:00\n", FakeSystemClock::ticks(2021, 12, 24, 18, 30, 0, 123)},
        {"a date alone changes only the date", "SETTIME;25.12.2021\r\n",
         FakeSystemClock::ticks(2021, 12, 25, 18, 30, 0, 123)},
    };
    // Counts the settings checked so far. The rows build on each other: the second keeps the
    // 18:30:00 set by the first.
    size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(monitor.send(row.line));
        ASSERT_TRUE(vtest::waitFor([&] { return clock.settings().size() == n + 1; }));
        EXPECT_EQ(clock.settings()[n++], row.set);
    }

    // A field out of range sets nothing; the next good line shows the bad one was read.
    ASSERT_TRUE(monitor.send("settime;32.12.2021 10:00:00\nsettime;24.12.2021 25:00\nunknown;1\n"
                             "settime;26.12.2021\n"));
    ASSERT_TRUE(vtest::waitFor([&] { return clock.settings().size() == n + 1; }));
    // Here n is 2, so the third setting is already the 26th: the lines before it added none. Its
    // 18:30:00 still comes from the first row.
    EXPECT_EQ(clock.settings()[n], FakeSystemClock::ticks(2021, 12, 26, 18, 30, 0, 123));
}

TEST_F(MonitorPort, LineInTwoPiecesIsAppliedWhole)
{
    // A pause far longer than the test's between the pieces: the line waits for its end.
    link->setMonitorIdle(60000);
    vtest::LoopbackPeer monitor = start();
    ASSERT_TRUE(monitor.send("settime;24.12.2021 18:"));
    // A round trip to the station between the pieces, so they arrive apart.
    give(u"anim");
    // Still 09:07:02, so the first piece has not touched the clock.
    EXPECT_EQ(monitor.receive(25), "time;24.12.2021 09:07:02\n");
    ASSERT_TRUE(monitor.send("30:00\n"));
    ASSERT_TRUE(vtest::waitFor([&] { return clock.settings().size() == 1; }));
    EXPECT_EQ(clock.settings()[0], FakeSystemClock::ticks(2021, 12, 24, 18, 30, 0, 123));
}

TEST_F(MonitorPort, TextWithoutLineEndIsHandledAfterAPauseOrAtTheClose)
{
    vtest::LoopbackPeer monitor = start();
    ASSERT_TRUE(monitor.send("reinitvideo"));
    ASSERT_TRUE(waitCount(u"video_reinit", {}, 1));

    // With a long pause allowed, the close ends the line.
    link->setMonitorIdle(60000);
    vtest::LoopbackPeer second = vtest::LoopbackPeer::tcpClient("127.0.0.8", port);
    ASSERT_TRUE(second.valid());
    ASSERT_TRUE(second.send("reinitVideo"));
    {
        // Takes over the connection so that it closes at the end of this block, before the wait
        // below.
        vtest::LoopbackPeer gone(std::move(second));
    }
    ASSERT_TRUE(waitCount(u"video_reinit", {}, 2));
}
