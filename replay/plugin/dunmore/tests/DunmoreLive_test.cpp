// Dunmore over the real DV library with a synthetic camera, as the scoring client loads it.
#include "replay/plugin/dunmore/tests/dunmoreTest.h"
#include "replay/plugin/replayInterface.h"
#include "replay/plugin/tests/replayConformance.h"
#include "platform/dshow/syntheticDv.h"
#include "platform/user/capture.h"
#include "platform/user/messages.h"
#include "tests/support/configHome.h"
#include "tests/support/fakeVolumeFacts.h"
#include "tests/support/programFolder.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <dlfcn.h>
#include <sys/stat.h>

using dunmoretest::pluginHost;
using vtest::ReplayConformance;

namespace {

// A PAL camera and room on the disk, while the test runs.
struct station {
    // Runs after the config and volume members are built, and the destructor's body runs before
    // they go, so the camera is announced only while both exist.
    station() { setenv("VPLATFORM_DV_DEVICES", "synthetic:pal", 1); }
    ~station() { unsetenv("VPLATFORM_DV_DEVICES"); }
    vtest::ConfigHome config;
    vtest::FakeVolumeFacts volume{512};
};

// Hands the station out as an untyped owner: the camera stays announced until the last copy of the
// pointer goes, which then runs ~station().
std::shared_ptr<void> prepareStation()
{
    return std::make_shared<station>();
}

// The DV library's records in its default record file, "temp.dv" in the working directory.
constexpr uint64_t kPalRecord = 144384;
// Whole frames on the disk, from the file's size: the division drops a frame that is only partly
// written. A missing file counts as 0, which is how a test sees that the recording was removed.
uint64_t recordedFrames()
{
    struct stat st {};
    return ::stat("temp.dv", &st) == 0 ? static_cast<uint64_t>(st.st_size) / kPalRecord : 0;
}

// Waits up to 20 seconds for the condition and serves this thread's message queue meanwhile, as a
// host's message loop would. Windows made on this thread get their posted messages only while
// someone fetches them.
bool serveUntil(const std::function<bool()>& condition)
{
    return vtest::waitFor(condition, std::chrono::seconds(20), [] {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        // Sleeps at most 10 ms, less when a message arrives, so the wait neither spins nor holds
        // messages up.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    });
}

// RTLD_NOLOAD loads nothing and yields a handle only when the library is already in the process.
// That handle counts as one more reference, so it is closed again; otherwise the probe itself
// would keep the library loaded.
bool fenrowLoaded()
{
    const std::string file = vtest::programFolder() + "/fenrow_dv.so";
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

} // namespace

// The same conformance suite that Dunmore_test.cpp runs over the fake, here with prepareStation
// providing the camera.
INSTANTIATE_TEST_SUITE_P(Live, ReplayConformance,
                         testing::Values(dunmoretest::conformanceRow("DunmoreOverFenrow", prepareStation,
                                                                     {"fenrow.log"})),
                         vtest::replayPluginName);

// One session from start to clean-up: live picture, recording, replay of a stretch, step, speed,
// stop, and the unloading of the library.
TEST(DunmoreOverFenrow, RecordsAndReplaysTheCameraInTheHostsWindow)
{
    station s;
    pluginHost host;
    ASSERT_EQ(host.startup(), 1);
    EXPECT_TRUE(fenrowLoaded());
    ASSERT_EQ(host.entry<replay::resizeFunction>(replay::resizeName)(320, 240, 1), 1);
    // Empty when the window cannot be captured or its picture holds no readable bar code, so a
    // value means that the camera's picture really reached the host's window.
    const auto shown = [&]() -> std::optional<uint32_t> {
        const std::optional<platform::Pixels> pixels = platform::captureWindow(host.window());
        return pixels ? platform::readDvBarCode(*pixels) : std::nullopt;
    };
    ASSERT_TRUE(serveUntil([&] { return shown().has_value(); })) << "the camera is live in the host's window";

    ASSERT_EQ(host.entry<replay::recordFunction>(replay::recordName)("Competitor01.mpg"), 1);
    // The stretch replayed next ends at frame 100 (4.0 s at 25 frames per second), so the
    // recording must have passed it first.
    ASSERT_TRUE(serveUntil([&] { return recordedFrames() >= 110; }));
    // Frames 50 to 100 of the recording.
    ASSERT_EQ(host.entry<replay::playFunction>(replay::playName)(nullptr, 2.0, 4.0), 1);
    const auto position = [&] {
        // Starts outside the range waited for, so a failed call cannot pass for a position.
        double seconds = -1;
        host.entry<replay::getpositionFunction>(replay::getpositionName)(&seconds);
        return seconds;
    };
    EXPECT_TRUE(serveUntil([&] { return position() >= 2.0 && position() <= 4.0; }));
    ASSERT_EQ(host.entry<replay::stepFunction>(replay::stepName)(0.04), 1);
    // The step before this paused the replay; this sets it running again.
    ASSERT_EQ(host.entry<replay::speedFunction>(replay::speedName)(1.0), 1);

    // Stopping ends the recording too.
    ASSERT_EQ(host.entry<replay::stopFunction>(replay::stopName)(), 1);
    // Counted right after the stop. Waiting for the live picture gives a recording that still ran
    // time to grow, which the comparison below would show.
    const uint64_t recorded = recordedFrames();
    ASSERT_TRUE(serveUntil([&] { return shown().has_value(); }));
    EXPECT_EQ(recordedFrames(), recorded);

    EXPECT_EQ(host.cleanup(), 1);
    EXPECT_FALSE(fenrowLoaded()) << "the DV library goes with the instance";
    EXPECT_EQ(recordedFrames(), 0u) << "the default recording goes with the library";
}

// Cleans up without a stop first, so ending the recording and the replay is left to
// replay_cleanup(). The next round then has to load and start the library afresh.
TEST(DunmoreOverFenrow, StartsAndCleansUpAgainAndAgainWhileRecordingAndReplaying)
{
    station s;
    pluginHost host;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(host.startup(), 1);
        ASSERT_EQ(host.entry<replay::recordFunction>(replay::recordName)(nullptr), 1);
        ASSERT_TRUE(serveUntil([&] { return recordedFrames() >= 10; }));
        // 0.3 s at 25 frames per second truncates to frame 7, within the 10 frames already
        // recorded.
        ASSERT_EQ(host.entry<replay::playFunction>(replay::playName)(nullptr, 0.0, 0.3), 1);
        ASSERT_EQ(host.cleanup(), 1);
        EXPECT_FALSE(fenrowLoaded());
    }
}
