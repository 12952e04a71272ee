// The plug-in engine in the test's own process: on the recording fake and on Halsted (with the
// loopback RTSP server as its camera), its replies on a link to the test as controller.

#include "pellam/ZevedAdirirIV.h"

#include "framework/core/lib.h"
#include "framework/core/netPort.h"
#include "framework/win/vWidget.h"
#include "pellam/tests/linkController.h"
#include "pellam/tests/pellamTest.h"
#include "tests/support/replay/replayCalls.h"
#include "tests/support/rtsp/rtspTestServer.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using pellamtest::linkController;
using pellamtest::pumpUntil;

namespace {

using Lines = std::vector<std::string>;

struct Plugin {
    std::string name;
    const char16_t* file;
    // Halsted starts only with a camera; the fake notes its calls.
    bool camera;
};

std::string pluginName(const testing::TestParamInfo<Plugin>& info)
{
    return info.param.name;
}

// A host window with a video window, a link to the test as controller, and the engine.
class EngineHost {
public:
    EngineHost()
        : window(u"engine host", vwin::widgetFlag::popup | vwin::widgetFlag::visible, nullptr),
          video(&window, u"Video", 0x100000), port(u"link", controller.port(), vnet::netPort::connClient)
    {
        window.setGeometry(0, 0, 400, 300);
        video.setGeometry(0, 0, 400, 300);
        pellamtest::pump();
    }
    ~EngineHost()
    {
        engine.reset();
        port.close();
        // The host never cleans a plug-in up; the test does, so the next test finds none.
        if (file) {
            vcore::lib library(file, true);
            if (auto cleanup = reinterpret_cast<replay::cleanupFunction>(library.symbol(replay::cleanupName)))
                cleanup();
        }
        pellamtest::pump();
    }

    bool connect()
    {
        return port.open(u"127.0.0.1", false, false, static_cast<int>(controller.port()), false, false) &&
               vtest::waitFor([&] { return controller.connected() && port.connected(); });
    }
    void start(const char16_t* plugin)
    {
        file = plugin;
        engine = std::make_unique<ZevedAdirirIV>(plugin, video, port);
        pellamtest::pump();
    }

    // The lines the engine sends while `action` runs: everything up to a mark the test sends
    // after it on the same link.
    Lines repliesTo(const std::function<void()>& action)
    {
        const size_t before = controller.lines().size();
        action();
        const std::string mark = "--mark " + std::to_string(++m_marks);
        uint32_t done = 0;
        port.write((mark + "\n").c_str(), static_cast<uint32_t>(mark.size() + 1), &done);
        Lines replies;
        vtest::waitFor([&] {
            replies = controller.linesFrom(before);
            return !replies.empty() && replies.back() == mark;
        });
        if (replies.empty() || replies.back() != mark)
            return {"(no mark)"};
        replies.pop_back();
        return replies;
    }

    linkController controller;
    vwin::vWidget window;
    vwin::vWidget video;
    vnet::netPort port;
    std::unique_ptr<ZevedAdirirIV> engine;
    const char16_t* file = nullptr;

private:
    int m_marks = 0;
};

class PluginEngine : public testing::TestWithParam<Plugin> {
protected:
    void SetUp() override
    {
        if (GetParam().camera) {
            ASSERT_FALSE(pellamtest::cameraStream().empty()) << "the H.264 encoder is missing";
            ASSERT_TRUE(camera.start(pellamtest::cameraStream())) << "the test RTSP server did not come up";
            ASSERT_TRUE(vtest::writeFile("rtsp.ini", "[rtsp]\nstream1 = " + camera.url("file") + "\nfps = 25\n"));
        }
        host = std::make_unique<EngineHost>();
        ASSERT_TRUE(host->connect());
        host->start(GetParam().file);
        ASSERT_TRUE(host->engine->started());
    }
    void TearDown() override { host.reset(); }

    ZevedAdirirIV& engine() { return *host->engine; }
    bool fake() const { return !GetParam().camera; }

    // A recording "x" that a replay can play: for Halsted more than two seconds of the camera,
    // with its length (the live picture's number when it stopped) past the replays' ranges.
    // A recording needs the live stream, which a camera slow to answer starts only after the
    // plug-in's start returned.
    void awaitLivePicture()
    {
        if (!fake()) {
            ASSERT_TRUE(pumpUntil([&] { return engine().getposition() > 0; })) << "no live picture from the camera";
        }
    }
    void makeRecording()
    {
        awaitLivePicture();
        host->repliesTo([&] { ASSERT_TRUE(engine().record(vcore::str(u"x"))); });
        if (!fake()) {
            ASSERT_TRUE(
                pumpUntil([&] { return pellamtest::indexEntries("x.idx") >= 30 && engine().getposition() >= 2.0; }));
        }
        host->repliesTo([&] { ASSERT_TRUE(engine().stopRecord()); });
    }
    // A replay of the first second of "x". For Halsted, once one of its pictures in the range's
    // first half came: a step from there stays inside the range.
    void startReplay()
    {
        makeRecording();
        host->repliesTo([&] { ASSERT_TRUE(engine().play(vcore::str(u"x"), 0.0, 1.0)); });
        if (!fake()) {
            // The live position that stood before the replay lies beyond the range.
            ASSERT_TRUE(pumpUntil([&] { return engine().getposition() >= 0.2 && engine().getposition() <= 0.6; }));
        }
    }

    vtest::RtspTestServer camera;
    std::unique_ptr<EngineHost> host;
};

} // namespace

TEST_P(PluginEngine, RepliesAndCallsOfEachCommand)
{
    struct Row {
        const char* name;
        std::function<void()> setup;
        std::function<bool()> action;
        bool result;
        Lines replies;
        // What the fake notes during the action.
        Lines calls;
    };
    const vcore::str x(u"x");
    const vcore::str y(u"y");
    const Row rows[] = {
        {"record", [&] { awaitLivePicture(); }, [&] { return engine().record(y); }, true, {"recording;y"},
         {"_record@4(y)=1"}},
        {"play",
         [&] { makeRecording(); },
         [&] { return engine().play(x, 0.0, 1.0); },
         true,
         {"playing;x;0.000;1.000"},
         {"_play@20(x,0.000,1.000)=1"}},
        {"stop during a replay",
         [&] { startReplay(); },
         [&] { return engine().stop(); },
         true,
         {"zooming;1.000", "stopped"},
         {"_stop@0()=1"}},
        {"record during a replay",
         [&] { startReplay(); },
         [&] { return engine().record(y); },
         true,
         {"zooming;1.000", "stopped", "recording;y"},
         {"_stop@0()=1", "_record@4(y)=1"}},
        {"play during a recording",
         [&] {
             makeRecording();
             host->repliesTo([&] { engine().record(y); });
         },
         [&] { return engine().play(x, 0.0, 1.0); },
         true,
         {"zooming;1.000", "stopped", "playing;x;0.000;1.000"},
         {"_stop@0()=1", "_play@20(x,0.000,1.000)=1"}},
        {"stopRecord",
         [&] {
             awaitLivePicture();
             host->repliesTo([&] { engine().record(y); });
         },
         [&] { return engine().stopRecord(); },
         true,
         {"stopRecording"},
         {"_stopRecord@0()=1"}},
        {"stopReplay without its entry point",
         [&] { startReplay(); },
         [&] { return engine().stopReplay(); },
         true,
         {"zooming;1.000", "stopped"},
         {"_stop@0()=1"}},
        {"zoom below 1", [] {}, [&] { return engine().zoom(0.5); }, false, {"zooming;1.000"}, {}},
        {"zoom", [] {}, [&] { return engine().zoom(2.0); }, false, {"zooming;2.000"}, {"_zoom@8(2.000)=-1"}},
        {"midposition at zoom 1", [] {}, [&] { return engine().midposition(0.25, 0.75); }, false, {}, {}},
        {"midposition zoomed in",
         [&] { host->repliesTo([&] { engine().zoom(2.0); }); },
         [&] { return engine().midposition(0.25, 0.75); },
         false,
         {"midPos;0.250;0.750"},
         {"_midposition@16(0.250,0.750)=-1"}},
        {"pause during a replay",
         [&] { startReplay(); },
         [&] { return engine().pause(); },
         true,
         {},
         {"_speed@8(0.000)=1"}},
        {"speed during a replay",
         [&] { startReplay(); },
         [&] { return engine().speed(-2.0); },
         true,
         {},
         {"_speed@8(-2.000)=1"}},
        {"step during a replay",
         [&] { startReplay(); },
         [&] { return engine().step(0.04); },
         true,
         {},
         {"_step@8(0.040)=1"}},
        {"pause without a replay", [] {}, [&] { return engine().pause(); }, false, {}, {}},
        {"step without a replay", [] {}, [&] { return engine().step(0.04); }, false, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host.reset();
        host = std::make_unique<EngineHost>();
        ASSERT_TRUE(host->connect());
        host->start(GetParam().file);
        ASSERT_TRUE(host->engine->started());
        row.setup();
        vtest::clearReplayCalls();
        bool result = !row.result;
        EXPECT_EQ(host->repliesTo([&] { result = row.action(); }), row.replies);
        EXPECT_EQ(result, row.result);
        if (fake()) {
            EXPECT_EQ(vtest::replayCalls(), row.calls);
        }
    }
}

TEST_P(PluginEngine, PauseAndSpeedTakeUpTheLastSpeedAgain)
{
    startReplay();
    vtest::clearReplayCalls();
    EXPECT_TRUE(engine().speed(0.5));
    EXPECT_TRUE(engine().isPlaying());
    EXPECT_TRUE(engine().pause());
    EXPECT_TRUE(engine().isPaused());
    EXPECT_TRUE(engine().pause());
    EXPECT_FALSE(engine().isPaused());
    EXPECT_TRUE(engine().speed(0.0));
    EXPECT_TRUE(engine().isPaused());
    EXPECT_TRUE(engine().speed(1.0));
    if (fake()) {
        EXPECT_EQ(vtest::replayCalls(), (Lines{"_speed@8(0.500)=1", "_speed@8(0.000)=1", "_speed@8(0.500)=1",
                                               "_speed@8(0.000)=1", "_speed@8(1.000)=1"}));
    }
    // A stop ends the replay and with it the zoom.
    host->repliesTo([&] { engine().zoom(3.0); });
    EXPECT_EQ(engine().zoomFactor(), 3.0);
    host->repliesTo([&] { engine().stop(); });
    EXPECT_EQ(engine().zoomFactor(), 1.0);
    EXPECT_FALSE(engine().isPlaying());
    EXPECT_FALSE(engine().isPaused());
}

INSTANTIATE_TEST_SUITE_P(Plugins, PluginEngine,
                         testing::Values(Plugin{"RecordingFake", u"vtestreplay.dll", false},
                                         Plugin{"Halsted", u"Halsted.dll", true}),
                         pluginName);

TEST(PluginEngineEntries, AMissingEntryPointAnswersFalseAndSendsNothing)
{
    EngineHost host;
    ASSERT_TRUE(host.connect());
    host.start(u"vtestreplay_lean.dll");
    ASSERT_TRUE(host.engine->started());
    ZevedAdirirIV& engine = *host.engine;
    const vcore::str x(u"x");
    struct Row {
        const char* name;
        std::function<bool()> action;
    };
    const Row rows[] = {
        {"record", [&] { return engine.record(x); }},
        {"play", [&] { return engine.play(x, 0.0, 1.0); }},
        {"stop", [&] { return engine.stop(); }},
        {"stopRecord, which falls back to stop", [&] { return engine.stopRecord(); }},
        {"pause", [&] { return engine.pause(); }},
        {"speed", [&] { return engine.speed(1.0); }},
        {"step", [&] { return engine.step(0.04); }},
        {"midposition", [&] { return engine.midposition(0.5, 0.5); }},
        {"resize", [&] { return engine.resize(320, 240, 0); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vtest::clearReplayCalls();
        bool result = true;
        EXPECT_EQ(host.repliesTo([&] { result = row.action(); }), Lines{});
        EXPECT_FALSE(result);
        EXPECT_EQ(vtest::replayCalls(), Lines{});
    }
    // What it offers is used: its own end of a replay, after the zoom goes back to 1.
    vtest::setReplayAnswer("position", 2.5);
    EXPECT_EQ(engine.getposition(), 2.5);
    vtest::clearReplayCalls();
    EXPECT_EQ(host.repliesTo([&] { EXPECT_TRUE(engine.stopReplay()); }), (Lines{"zooming;1.000", "stopplaying"}));
    EXPECT_EQ(vtest::replayCalls(), (Lines{"_stopReplay@0()=1"}));
}

TEST(PluginEngineStart, TheVideoWindowTakesThePlugInsStartOrItsRefusal)
{
    struct Row {
        const char* name;
        const char16_t* file;
        const char* answers;
        bool started;
    };
    const Row rows[] = {
        {"started", u"vtestreplay.dll", "", true},
        {"refused", u"vtestreplay.dll", "_startup@4 -1\n", false},
        {"no such file", u"Varnell.dll", "", false},
        {"no start-up", u"libplatform.so", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vtest::writeFile("vtestreplay.answers", row.answers);
        vtest::clearReplayCalls();
        EngineHost host;
        // Too small for a plug-in: it is given 320 x 240.
        host.video.setGeometry(0, 0, 50, 40);
        host.video.hide();
        pellamtest::pump();
        host.start(row.file);
        EXPECT_EQ(host.engine->started(), row.started);
        if (row.file == std::u16string(u"vtestreplay.dll")) {
            EXPECT_EQ(vtest::replayCalls().at(0).rfind("_startup@4(window)=", 0), 0u);
            EXPECT_EQ(host.video.width(), 320);
            EXPECT_EQ(host.video.height(), 240);
            EXPECT_TRUE(pumpUntil([&] { return host.video.isVisible(); }));
            // A started plug-in covers the video window; a refused one leaves it black.
            EXPECT_EQ(host.video.eraseMode(), row.started ? 0 : 256);
        }
        if (row.started) {
            vtest::clearReplayCalls();
            EXPECT_TRUE(host.engine->resize(400, 300, 1));
            EXPECT_EQ(vtest::replayCalls(), (Lines{"_resize@12(400,300,1)=1"}));
        }
    }
}
