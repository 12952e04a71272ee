// The host window with Halsted, in the test's own process, whose camera (the loopback RTSP server
// behind a stand-in) goes silent: it accepts connections and never answers. The way back to live
// after a replay starts the stream again, and the window goes on painting and executing the
// link's lines while the camera does not answer.

#include "pellam/pellamEngines.h"
#include "pellam/tests/cameraRelay.h"
#include "pellam/tests/linkController.h"
#include "pellam/tests/pellamTest.h"
#include "pellam/vr.h"
#include "framework/core/lib.h"
#include "platform/user/capture.h"
#include "replay/plugin/replayInterface.h"
#include "tests/support/rtsp/rtspTestServer.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using pellamtest::pump;
using pellamtest::pumpUntil;

namespace {

using Lines = std::vector<std::string>;

// Halsted's log as it stands.
std::string halstedLog()
{
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Halsted_", 0) == 0)
            return vtest::readFile(name);
    }
    return {};
}

class SilentCamera : public testing::Test {
protected:
    ~SilentCamera() override
    {
        host.reset();
        // The plug-in's instance outlives the engine: it ends with the test.
        vcore::lib library(u"Halsted.dll", true);
        if (auto cleanup = reinterpret_cast<replay::cleanupFunction>(library.symbol(replay::cleanupName)))
            cleanup();
        pump();
    }

    // The lines the host sends from now until its reply to an "offset" sent after `lines`.
    Lines repliesTo(const Lines& lines)
    {
        const size_t before = controller.lines().size();
        for (const std::string& line : lines)
            controller.send(line);
        controller.send("offset;" + std::to_string(1000000 + ++m_marks));
        const auto isMark = [](const std::string& line) { return line.rfind("diffenrence;-", 0) == 0; };
        Lines got;
        pumpUntil([&] {
            got = controller.linesFrom(before);
            return std::find_if(got.begin(), got.end(), isMark) != got.end();
        });
        const auto end = std::find_if(got.begin(), got.end(), isMark);
        if (end == got.end())
            return {"(no mark)"};
        Lines replies;
        std::copy_if(got.begin(), end, std::back_inserter(replies),
                     [](const std::string& l) { return l.rfind("pos;", 0) != 0; });
        return replies;
    }

    vtest::RtspTestServer camera;
    std::unique_ptr<pellamtest::cameraRelay> relay;
    pellamtest::linkController controller;
    pellamEngines engines;
    std::unique_ptr<vr> host;

private:
    int m_marks = 0;
};

} // namespace

TEST_F(SilentCamera, TheWindowGoesOnWhileTheCameraDoesNotAnswer)
{
    ASSERT_FALSE(pellamtest::cameraStream().empty()) << "the H.264 encoder is missing";
    ASSERT_TRUE(camera.start(pellamtest::cameraStream())) << "the test RTSP server did not come up";
    relay = std::make_unique<pellamtest::cameraRelay>(camera.port());
    ASSERT_NE(relay->port(), 0);
    ASSERT_TRUE(vtest::writeFile(
        "rtsp.ini", "[rtsp]\nstream1 = rtsp://127.0.0.1:" + std::to_string(relay->port()) + "/file\nfps = 25\n"));
    host = std::make_unique<vr>(vcore::str(u""), engines, controller.port());
    ASSERT_NE(host->engine(), nullptr) << halstedLog();
    ASSERT_TRUE(pumpUntil([&] { return controller.connected() && !controller.lines().empty(); }));

    EXPECT_EQ(repliesTo({"window_geometry;0;0;320;240", "window_show;1"}), Lines{});
    // A recording needs the live stream, which a camera slow to answer starts only after the
    // plug-in's start returned: it is refused, without a reply, until the first live picture.
    ASSERT_TRUE(pumpUntil([&] { return host->engine()->getposition() > 0; })) << "no live picture from the camera";
    EXPECT_EQ(repliesTo({"record;x"}), Lines{"recording;x"});
    ASSERT_TRUE(pumpUntil([&] { return pellamtest::indexEntries("x.idx") >= 50; }));
    EXPECT_EQ(repliesTo({"stopRecord"}), Lines{"stopRecording"});
    // A replay without a recording stops the live stream.
    EXPECT_EQ(repliesTo({"play;x;0.040;1.000"}), Lines{"playing;x;0.040;1.000"});

    // The camera goes silent; the way back to live starts the stream again on it.
    relay->silence();
    const Lines back = repliesTo({"live"});
    EXPECT_EQ(back, (Lines{"zooming;1.000", "stopped"}));
    ASSERT_TRUE(pumpUntil([&] { return relay->held() == 1; })) << "the stream was not started again";
    // The camera has not answered, nor has the library's wait for it ended: the window went on.
    // Only the lines from the last call on count: the plug-in's start connects before the
    // library's log is attached, and a camera slow to answer then logs the end of that first
    // call without its beginning.
    const std::string url = "connectToUrl(rtsp://127.0.0.1:" + std::to_string(relay->port()) + "/file)";
    EXPECT_TRUE(pumpUntil([&] {
        const std::string log = halstedLog();
        const size_t called = log.rfind(url + " called!");
        return called != std::string::npos && log.find(url + " finished!", called) == std::string::npos;
    })) << "the library's call to the silent camera, still waiting, never logged\n"
        << halstedLog();

    // Lines are executed and the window paints while the camera is silent.
    EXPECT_EQ(repliesTo({"window_message;Please check the camera"}), Lines{});
    EXPECT_EQ(host->lineCount(), 1);
    EXPECT_TRUE(pumpUntil([&] {
        const platform::Pixels p = platform::captureWindow(host->winId()).value_or(platform::Pixels{});
        return p.height == 240 && p.at(2, 239) == 0xE06000u;
    })) << "no band painted";
    EXPECT_EQ(relay->held(), 1) << "the camera answered meanwhile";
}
