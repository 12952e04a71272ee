// The DV panel's delay probe on loopback, with the replay objects' clock in the test's hand: the
// lines that start, read and clear the stopwatch, and a sender that never ends its line.

#include "kelvo/replay/videoDelayProbe.h"

#include "kelvo/replay/tests/fakeReplayClock.h"
#include "kelvo/replay/tests/standardOutput.h"
#include "kelvo/replay/videoStopwatch.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

class DelayProbe : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(probe.start(0));
        ASSERT_NE(probe.port(), 0u);
        ASSERT_TRUE(sender.valid());
    }

    void send(const std::string& bytes) { ASSERT_TRUE(sender.sendTo("127.0.0.1", probe.port(), bytes)); }
    bool sees(const std::function<bool()>& condition) { return vtest::waitFor(condition); }
    bool printed(const std::string& text)
    {
        return sees([&] { return output.text().find(text) != std::string::npos; });
    }

    vtest::FakeReplayClock clock;
    vtest::StandardOutput output;
    videoStopwatch stopwatch;
    videoDelayProbe probe{stopwatch};
    vtest::LoopbackPeer sender = vtest::LoopbackPeer::udp("127.0.0.1");
};

} // namespace

TEST_F(DelayProbe, MeasuresBetweenTwoLinesAndStartsAnewAfterTheClear)
{
    send("xr\n");
    ASSERT_TRUE(sees([&] { return stopwatch.running(); }));
    clock.advance(250);
    send("xr\n");
    ASSERT_TRUE(printed("---- Video Delay: 250 ms\n ------\n")) << output.text();
    // It runs on: a later line reads from the same start.
    clock.advance(50);
    send("xr\n");
    ASSERT_TRUE(printed("---- Video Delay: 300 ms")) << output.text();

    send("xs\n");
    ASSERT_TRUE(sees([&] { return !stopwatch.running(); }));
    // One datagram may hold several lines, and a line may come in pieces.
    send("x");
    clock.advance(1000);
    send("r\nxr");
    ASSERT_TRUE(sees([&] { return stopwatch.running(); }));
    clock.advance(40);
    send("\n");
    EXPECT_TRUE(printed("---- Video Delay: 40 ms")) << output.text();
}

TEST_F(DelayProbe, OnlyTheExactLowerCaseLinesCount)
{
    // Each of these is ignored; the "xr" after it then starts the stopwatch instead of reading it.
    for (const char* line : {"xr\r\n", "XR\n", " xr\n", "xrx\n", "\n", "xs\r\n"}) {
        SCOPED_TRACE(line);
        send(line);
        send("xr\n");
        ASSERT_TRUE(sees([&] { return stopwatch.running(); }));
        send("xs\n");
        ASSERT_TRUE(sees([&] { return !stopwatch.running(); }));
    }
    // Zero bytes are dropped.
    send(std::string("x\0r\n", 4));
    ASSERT_TRUE(sees([&] { return stopwatch.running(); }));
    EXPECT_EQ(output.text(), "");
}

TEST_F(DelayProbe, ALineWithoutEndStaysWithinItsBound)
{
    const std::string chunk(500, 'a');
    uint32_t most = 0;
    for (int i = 0; i < 40; ++i) {
        send(chunk);
        most = std::max(most, probe.pending());
    }
    send("\n");
    ASSERT_TRUE(sees([&] { return probe.pending() == 0; }));
    EXPECT_LE(most, videoDelayProbe::maxLine);

    // A line one character too long goes whole, up to its LF: its "xr" tail is no line of its
    // own, so the next "xr" starts the stopwatch rather than reading it.
    send(std::string(videoDelayProbe::maxLine, 'a'));
    send("xr\n");
    send("xr\n");
    ASSERT_TRUE(sees([&] { return stopwatch.running(); }));
    EXPECT_EQ(output.text(), "");
}
