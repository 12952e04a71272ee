// Dunmore over a fake DV library that notes its calls: the replay interface's conformance suite,
// and what each export asks of the library.
#include "replay/plugin/dunmore/tests/dunmoreTest.h"
#include "replay/plugin/replayInterface.h"
#include "replay/plugin/tests/replayConformance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using dunmoretest::answer;
using dunmoretest::calls;
using dunmoretest::clearCalls;
using dunmoretest::pluginHost;
using Calls = std::vector<std::string>;

using vtest::ReplayConformance;

// Runs the shared conformance suite over the fake; unlike the run over the real library, it passes
// no preparation function.
INSTANTIATE_TEST_SUITE_P(Fake, ReplayConformance,
                         testing::Values(dunmoretest::conformanceRow("DunmoreOverAFakeLibrary", nullptr,
                                                                     {"fenrow_dv.calls"})),
                         vtest::replayPluginName);

namespace {

// Dunmore started over the fake, its start-up's calls cleared.
class DunmoreOverAFake : public ::testing::Test {
protected:
    // Start-up itself leaves "init window" and "setPos 0 0" in the notes. They are cleared so that
    // a test's expected list begins with its own calls.
    void SetUp() override
    {
        ASSERT_EQ(host.startup(), 1);
        clearCalls();
    }

    template <typename F>
    F entry(const char16_t* name)
    {
        return host.entry<F>(name);
    }

    pluginHost host;
};

} // namespace

// Follows the one instance through its states: made, refused a second time, ended, failed to
// start, and made again.
TEST(Dunmore, StartupShowsTheVideoInTheHostsWindowOrMakesNoInstance)
{
    pluginHost host;
    testing::internal::CaptureStdout();
    EXPECT_EQ(host.startup(), 1);
    // The second start-up is refused because an instance exists. It prints its line before it
    // checks for one, so the output has two lines while the library saw a single init.
    EXPECT_EQ(host.startup(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Dunmore startup\r\nDunmore startup\r\n");
    EXPECT_EQ(calls(), (Calls{"init window", "setPos 0 0"}));
    EXPECT_EQ(host.cleanup(), 1);

    // A library whose init fails: no instance, and the next start-up tries again.
    answer("init 0\n");
    clearCalls();
    EXPECT_EQ(host.startup(), -1);
    // No "setPos" follows, since the video is placed only after a successful init.
    EXPECT_EQ(calls(), (Calls{"init window"}));
    EXPECT_EQ(host.cleanup(), -2) << "no instance was left";
    answer("");
    EXPECT_EQ(host.startup(), 1);
}

// stopRecord appears twice because replay_cleanup() calls stopRecord() and then stop(), which ends
// the recording once more before going live.
TEST_F(DunmoreOverAFake, CleanupEndsTheRecordingAndTheReplay)
{
    EXPECT_EQ(host.cleanup(), 1);
    EXPECT_EQ(calls(), (Calls{"stopRecord", "stopRecord", "live"}));
}

// Seconds times the frame rate, truncated toward zero. At 25 frames per second 6.5 s is 162.5 and
// gives 162; at 30 it is exactly 195. -0.05 s is -1.25 and gives -1, while 0.079 s is 1.975 and
// gives 1, so a negative start is passed on as it is. The file name never shows in the call.
TEST_F(DunmoreOverAFake, PlayTurnsSecondsIntoFramesOfThePlayFile)
{
    struct Row {
        const char* name;
        std::string answers;
        double from;
        double to;
        std::string call;
        int result;
    };
    const Row rows[] = {
        {"25 frames per second", "", 2.0, 6.5, "replay 50 162 null", 1},
        {"30 frames per second", "framesPerSecond 30\n", 2.0, 6.5, "replay 60 195 null", 1},
        {"truncated toward zero", "", -0.05, 0.079, "replay -1 1 null", 1},
        {"the library refuses", "replay 0\n", 1.0, 2.0, "replay 25 50 null", -1},
    };
    const auto play = entry<replay::playFunction>(replay::playName);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        answer(row.answers);
        clearCalls();
        EXPECT_EQ(play("ignored.mpg", row.from, row.to), row.result);
        EXPECT_EQ(calls(), Calls{row.call});
    }
    // Seconds that make no frame number are no stretch of a recording.
    clearCalls();
    // 1e12 s at 25 frames per second is 2.5e13, beyond int, so play() refuses before it calls the
    // library.
    EXPECT_EQ(play(nullptr, 0.0, 1e12), -1);
    EXPECT_EQ(calls(), Calls{});
}

// Starts from frame 100 in most rows and checks the pause, the target and their order. The pause
// must come before the seek, and it is left out when the library already reports speed 0.
TEST_F(DunmoreOverAFake, StepPausesAndMovesAtLeastOneFrame)
{
    struct Row {
        const char* name;
        std::string answers;
        double seconds;
        Calls calls;
    };
    // 0.01 s is 0.25 frame at 25 and 0.3 at 30; both truncate to 0 and are raised to one frame in
    // the step's direction. No time at all counts as forward. 0.1 s is 2.5 frames at 25, which
    // gives 2, and 3 frames at 30. A step back from frame 0 is passed on as -1, not held at 0.
    // 4294967396 is 2^32 + 100, so its low 32 bits are 100 and the target is 101.
    const Row rows[] = {
        {"0.01 s forward at 25", "playedFrame 100\n", 0.01, {"setSpeed 0", "seekPosition 101"}},
        {"0.01 s back at 25", "playedFrame 100\n", -0.01, {"setSpeed 0", "seekPosition 99"}},
        {"0.04 s back at 25", "playedFrame 100\n", -0.04, {"setSpeed 0", "seekPosition 99"}},
        {"no time at 25", "playedFrame 100\n", 0.0, {"setSpeed 0", "seekPosition 101"}},
        {"0.1 s forward at 25", "playedFrame 100\n", 0.1, {"setSpeed 0", "seekPosition 102"}},
        {"0.01 s forward at 30", "framesPerSecond 30\nplayedFrame 100\n", 0.01, {"setSpeed 0", "seekPosition 101"}},
        {"0.01 s back at 30", "framesPerSecond 30\nplayedFrame 100\n", -0.01, {"setSpeed 0", "seekPosition 99"}},
        {"0.04 s back at 30", "framesPerSecond 30\nplayedFrame 100\n", -0.04, {"setSpeed 0", "seekPosition 99"}},
        {"no time at 30", "framesPerSecond 30\nplayedFrame 100\n", 0.0, {"setSpeed 0", "seekPosition 101"}},
        {"0.1 s forward at 30", "framesPerSecond 30\nplayedFrame 100\n", 0.1, {"setSpeed 0", "seekPosition 103"}},
        {"already paused", "playedFrame 100\nspeed 0\n", 0.04, {"seekPosition 101"}},
        {"before frame 0", "playedFrame 0\nspeed 0\n", -0.04, {"seekPosition -1"}},
        // The played frame's low 32 bits, as a signed number.
        {"a frame past 32 bits", "playedFrame 4294967396\nspeed 0\n", 0.04, {"seekPosition 101"}},
    };
    const auto step = entry<replay::stepFunction>(replay::stepName);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        answer(row.answers);
        clearCalls();
        EXPECT_EQ(step(row.seconds), 1);
        EXPECT_EQ(calls(), row.calls);
    }
    // Here the frame is known and only the seek fails, so the -1 comes from the library's own
    // answer.
    answer("playedFrame 100\nseekPosition 0\n");
    EXPECT_EQ(step(0.04), -1) << "the library refused the seek";
}

// The recording has to end before the library goes live, and the order of the notes shows it.
TEST_F(DunmoreOverAFake, StopEndsARecordingAndGoesLive)
{
    ASSERT_EQ(entry<replay::recordFunction>(replay::recordName)("Competitor07.mpg"), 1);
    EXPECT_EQ(entry<replay::stopFunction>(replay::stopName)(), 1);
    EXPECT_EQ(calls(), (Calls{"startRecord null", "stopRecord", "live"}));
}

// The name given to the export appears in the printed line only; the library gets null each time.
// A null name prints as nothing, and the line is printed before the library is asked, so a refused
// recording shows it too.
TEST_F(DunmoreOverAFake, RecordingGoesToTheLibrarysOwnFile)
{
    const auto record = entry<replay::recordFunction>(replay::recordName);
    testing::internal::CaptureStdout();
    EXPECT_EQ(record("Competitor07.mpg"), 1);
    EXPECT_EQ(record(nullptr), 1);
    answer("startRecord 0\n");
    EXPECT_EQ(record("again.mpg"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "start record: Competitor07.mpg\nstart record: \nstart record: again.mpg\n");
    EXPECT_EQ(calls(), (Calls{"startRecord null", "startRecord null", "startRecord null"}));
    EXPECT_EQ(entry<replay::stopRecordFunction>(replay::stopRecordName)(), 1);
}

// Position, speed and size reach the library. The remaining exports here give fixed answers while
// an instance exists: seek -2, zoom and midposition -1, setcontrol and setFPS 1.
TEST_F(DunmoreOverAFake, TheOtherExports)
{
    answer("playedFrame 100\nspeed 0.5\n");
    double seconds = -1;
    EXPECT_EQ(entry<replay::getpositionFunction>(replay::getpositionName)(&seconds), 1);
    // Frame 100 at 25 frames per second; the speed of 0.5 plays no part in the position.
    EXPECT_DOUBLE_EQ(seconds, 4.0);
    // 4294967295 has all 32 low bits set, which is -1 as a signed number, so the position is one
    // frame before zero at 30 frames per second.
    answer("playedFrame 4294967295\nframesPerSecond 30\n");
    EXPECT_EQ(entry<replay::getpositionFunction>(replay::getpositionName)(&seconds), 1);
    EXPECT_DOUBLE_EQ(seconds, -1.0 / 30) << "the low 32 bits, signed";

    EXPECT_EQ(entry<replay::speedFunction>(replay::speedName)(-0.25), 1);
    EXPECT_EQ(entry<replay::speedFunction>(replay::speedName)(0), 1);
    EXPECT_EQ(entry<replay::resizeFunction>(replay::resizeName)(640, 360, 1), 1);
    EXPECT_EQ(entry<replay::seekFunction>(replay::seekName)(1.0), -2);
    EXPECT_EQ(entry<replay::zoomFunction>(replay::zoomName)(2.0), -1);
    EXPECT_EQ(entry<replay::midpositionFunction>(replay::midpositionName)(0.5, 0.5), -1);
    EXPECT_EQ(entry<replay::setcontrolFunction>(replay::setcontrolName)(0), 1);
    EXPECT_EQ(entry<replay::setFPSFunction>(replay::setFPSName)(30), 1);
    // Four notes for all the calls above: the fixed answers ask nothing of the library, and its
    // queries, such as the played frame, are not noted. Resizing also moves the video back to the
    // window's corner.
    EXPECT_EQ(calls(), (Calls{"setSpeed -0.25", "setSpeed 0", "setSize 640 360", "setPos 0 0"}));
    answer("setSpeed 0\n");
    EXPECT_EQ(entry<replay::speedFunction>(replay::speedName)(2.0), -1) << "the library refused";
}
