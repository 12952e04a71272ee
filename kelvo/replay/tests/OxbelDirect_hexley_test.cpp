// The plug-in object with the real RTSP plug-in, Hexley, in one offscreen client: the loopback RTSP
// server is the camera, the cutter's messages come as the controller gives them.

#include "kelvo/replay/OxbelDirect.h"

#include "framework/core/lib.h"
#include "kelvo/app/uiClasses.h"
#include "kelvo/replay/tests/layoutReader.h"
#include "kelvo/replay/tests/replayCamera.h"
#include "kelvo/replay/tests/replayScreen.h"
#include "platform/user/capture.h"
#include "tests/support/rtsp/rtspTestServer.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

namespace {

// Streams and replays take seconds under the sanitizers; the waits end at the event.
constexpr std::chrono::milliseconds kStreamWait{60000};

class HexleyInTheClient : public vtest::ReplayScreen {
protected:
    // The plug-in's instance would otherwise live to the end of the process, as in the client;
    // the next test starts its own.
    ~HexleyInTheClient() override
    {
        if (auto cleanup = reinterpret_cast<int (*)()>(hexley().symbol(u"_cleanup@0")))
            cleanup();
        vtest::pumpScreen();
    }

    static vcore::lib hexley() { return vcore::lib(vcore::lib::module(u"Hexley.so")); }

    static bool pumpUntil(const std::function<bool()>& condition)
    {
        return vtest::waitFor(condition, kStreamWait, [] {
            vtest::pumpScreen();
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            vtest::pumpScreen();
        });
    }

    // The replay position the plug-in reports; -1 without one.
    static double position()
    {
        double seconds = -1;
        auto get = reinterpret_cast<int (*)(double*)>(hexley().symbol(u"_getposition@4"));
        return get && get(&seconds) == 1 ? seconds : -1;
    }

    int grey()
    {
        vtest::pumpScreen();
        return vtest::greyInTheMiddle(platform::captureWindow(direct->winId()).value_or(platform::Pixels{}));
    }

    vtest::RtspTestServer camera;
    OxbelDirect* direct = nullptr;
};

} // namespace

TEST_F(HexleyInTheClient, ShowsTheLivePictureThenReplaysTheMarkedElement)
{
    ASSERT_FALSE(vtest::replayCameraFile().empty()) << "no H.264 encoder";
    ASSERT_TRUE(camera.start(vtest::replayCameraFile())) << "the test RTSP server did not come up";
    ASSERT_TRUE(vtest::writeFile("rtsp.ini", "[rtsp]\nstream1 = " + camera.url("file") + "\nfps = 25\n"));
    direct = vtest::readElement<OxbelDirect>(
        u"OxbelDirect", screen.root.get(),
        u"name=\"video\" param=\"RTSP\" uix=\"0\" uiy=\"0\" uiwidth=\"320\" uiheight=\"180\" uishow=\"1\"");
    ASSERT_NE(direct, nullptr);

    // The live picture: the camera's greys follow each other.
    int first = -1;
    ASSERT_TRUE(pumpUntil([&] {
        const int g = grey();
        if (first < 0 && g > 20)
            first = g;
        return first >= 0 && g > 20 && g != first;
    })) << "no live picture";

    give({u"zav_message", u"XR"});
    ASSERT_TRUE(pumpUntil([] { return vtest::recordedPictures("test.mpeg.idx") >= 100; })) << "nothing recorded";
    give({u"zav_message", u"XN", u"25"});
    give({u"zav_message", u"XI", u"01", u"25"});
    give({u"zav_message", u"XO", u"01", u"75"});
    give({u"zav_message", u"XS"});
    EXPECT_TRUE(std::filesystem::exists("test.mpeg.h264"));

    give({u"video_play", u"1"});
    EXPECT_EQ(sentNamed(u"video_replay").size(), 1u);
    // The element runs from 1 to 3 seconds, in a loop.
    const auto inside = [](double p) { return p >= 0.9 && p <= 3.1; };
    ASSERT_TRUE(pumpUntil([&] { return inside(position()); })) << "no replayed picture";
    std::set<int> greys;
    std::set<int> tenths;
    bool stayedInside = true;
    EXPECT_TRUE(pumpUntil([&] {
        const double p = position();
        stayedInside = stayedInside && inside(p);
        tenths.insert(static_cast<int>(p * 10));
        const int g = grey();
        if (g >= 0)
            greys.insert(g);
        return greys.size() >= 5 && tenths.size() >= 5;
    })) << greys.size() << " greys, " << tenths.size() << " positions";
    EXPECT_TRUE(stayedInside) << "the replay left the element's range";
}
