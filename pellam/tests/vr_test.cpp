// The host window in the test's own process on an offscreen screen, its link to the test as
// controller: the engine it chooses, the message bands, the time display, the timers, the
// window commands, the link's hand-over, the mouse, the wheel and the keys.

#include "pellam/vr.h"

#include "framework/core/lib.h"
#include "pellam/ZevedAdirirIV.h"
#include "pellam/tests/linkController.h"
#include "pellam/tests/pellamTest.h"
#include "platform/user/capture.h"
#include "platform/user/inbound.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/replay/replayCalls.h"
#include "tests/support/rtsp/rtspTestServer.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using pellamtest::linkController;
using pellamtest::pump;
using pellamtest::pumpUntil;
namespace inbound = platform::inbound;

namespace {

using Lines = std::vector<std::string>;

// An engine of the test's own, as the DV engine would be: it notes what the host asks of it.
class fakeEngine : public VideoReplayBase {
public:
    explicit fakeEngine(bool started) { m_started = started; }

    bool stop() override { return note("stop"); }
    bool stopReplay() override
    {
        m_playing = false;
        return note("stopReplay");
    }
    bool stopRecord() override
    {
        m_recording = false;
        return note("stopRecord");
    }
    bool record(const vcore::str& file) override
    {
        m_recording = true;
        return note("record " + std::string(vcore::str(file).getStr()));
    }
    bool play(const vcore::str& file, double from, double to) override
    {
        m_playing = true;
        return note("play " + std::string(vcore::str(file).getStr()) + " " + std::to_string(from) + " " +
                    std::to_string(to));
    }
    bool pause() override { return note("pause"); }
    bool step(double seconds) override { return note("step " + std::to_string(seconds)); }
    bool speed(double v) override { return note("speed " + std::to_string(v)); }
    bool zoom(double z) override
    {
        m_zoom = std::max(1.0, z);
        return note("zoom " + std::to_string(z));
    }
    bool midposition(double x, double y) override
    {
        return note("midposition " + std::to_string(x) + " " + std::to_string(y));
    }
    double getposition() override { return position; }
    bool resize(int width, int height, int keepAspect) override
    {
        return note("resize " + std::to_string(width) + " " + std::to_string(height) + " " +
                    std::to_string(keepAspect));
    }
    bool plugged() override { return pluggedIn; }

    double position = 0;
    bool pluggedIn = false;
    Lines calls;

private:
    bool note(const std::string& call)
    {
        calls.push_back(call);
        return true;
    }
};

// The engines the host asks for, noted; the plug-in engine is always the recording fake.
class testEngines : public vrEngines {
public:
    std::unique_ptr<VideoReplayBase> dvEngine(vwin::vWidget&) override
    {
        asked.push_back("DV");
        // A camera slow to start holds the host as long.
        std::this_thread::sleep_for(dvStartTime);
        if (!dvStarts.has_value())
            return nullptr;
        auto engine = std::make_unique<fakeEngine>(*dvStarts);
        dv = engine.get();
        return engine;
    }
    std::unique_ptr<VideoReplayBase> pluginEngine(const char16_t* file, vwin::vWidget& video,
                                                  vnet::netPort& port) override
    {
        asked.push_back(vcore::str(file).getStr());
        return std::make_unique<ZevedAdirirIV>(u"vtestreplay.dll", video, port);
    }

    // Unset: no DV engine at all.
    std::optional<bool> dvStarts;
    std::chrono::milliseconds dvStartTime{0};
    Lines asked;
    // The last DV engine made (owned by the host).
    fakeEngine* dv = nullptr;
};

void cleanUpTheFake()
{
    vcore::lib library(u"vtestreplay.dll", true);
    if (auto cleanup = reinterpret_cast<replay::cleanupFunction>(library.symbol(replay::cleanupName)))
        cleanup();
}

int red(uint32_t c)
{
    return (c >> 16) & 0xFF;
}
int green(uint32_t c)
{
    return (c >> 8) & 0xFF;
}
int blue(uint32_t c)
{
    return c & 0xFF;
}
int distance(uint32_t a, uint32_t b)
{
    return std::abs(red(a) - red(b)) + std::abs(green(a) - green(b)) + std::abs(blue(a) - blue(b));
}

class HostWindow : public testing::Test {
protected:
    ~HostWindow() override
    {
        host.reset();
        cleanUpTheFake();
        pump();
    }

    void start(const char* options = "", uint16_t port = 0)
    {
        host.reset();
        cleanUpTheFake();
        host = std::make_unique<vr>(vcore::str(options), engines, port ? port : controller.port());
        pump();
    }
    // The controller may not yet have noticed that the last host's connection closed: what counts
    // is a connection made after this host came.
    void startConnected(const char* options = "")
    {
        const int before = controller.connections();
        start(options);
        ASSERT_TRUE(pumpUntil([&] {
            return controller.connections() > before && controller.connected() && !host->freeFloating();
        }));
    }
    fakeEngine& dv() { return *engines.dv; }

    // The lines the host sends from now until the reply to an "offset" the test sends after
    // `action`, which comes after everything before it. The mark's offset is far beyond any
    // start reference of the tests.
    Lines linesUntilMark(const std::function<void()>& action = {})
    {
        const size_t before = controller.lines().size();
        if (action)
            action();
        controller.send("offset;" + std::to_string(1000000 + ++m_marks));
        const auto isMark = [](const std::string& line) {
            return line.rfind("diffenrence;", 0) == 0 && std::atof(line.c_str() + 12) < -900000;
        };
        Lines lines;
        pumpUntil([&] {
            lines = controller.linesFrom(before);
            return std::find_if(lines.begin(), lines.end(), isMark) != lines.end();
        });
        const auto end = std::find_if(lines.begin(), lines.end(), isMark);
        if (end == lines.end())
            return {"(no mark)"};
        return Lines(lines.begin(), end);
    }

    // Sends the lines and waits until the host executed them.
    void sendAndWait(const Lines& lines)
    {
        linesUntilMark([&] {
            for (const std::string& line : lines)
                controller.send(line);
        });
    }

    platform::Pixels shown()
    {
        pump();
        return platform::captureWindow(host->winId()).value_or(platform::Pixels{});
    }

    linkController controller;
    testEngines engines;
    std::unique_ptr<vr> host;

private:
    int m_marks = 0;
};

} // namespace

TEST_F(HostWindow, TheEngineFollowsTheWorkingDirectory)
{
    struct Row {
        const char* name;
        bool settings; // "rtsp.ini" is there
        std::optional<bool> dvStarts;
        const char* pluginAnswer; // the recording fake's answer to _startup@4
        Lines asked;
        bool engine;
    };
    const Row rows[] = {
        {"no settings, no DV engine", false, std::nullopt, "1", {"DV", "Varnell.dll"}, true},
        {"no settings, a DV engine that starts", false, true, "1", {"DV"}, true},
        {"no settings, a DV engine that does not", false, false, "1", {"DV", "Varnell.dll"}, true},
        {"no settings, nothing starts", false, false, "-1", {"DV", "Varnell.dll"}, false},
        {"settings", true, true, "1", {"Halsted.dll"}, true},
        {"settings, the plug-in does not start", true, true, "-1", {"Halsted.dll"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host.reset();
        std::remove("rtsp.ini");
        if (row.settings)
            vtest::writeFile("rtsp.ini", "[rtsp]\n");
        vtest::writeFile("vtestreplay.answers", std::string("_startup@4 ") + row.pluginAnswer + "\n");
        engines.asked.clear();
        engines.dvStarts = row.dvStarts;
        const int connections = controller.connections();
        start();
        EXPECT_EQ(engines.asked, row.asked);
        EXPECT_EQ(host->engine() != nullptr, row.engine);
        if (row.engine) {
            EXPECT_TRUE(pumpUntil([&] { return controller.connections() > connections && host->isVisible(); }));
        } else {
            // Hidden, and nothing connects.
            EXPECT_FALSE(host->hostLink().opened());
            EXPECT_FALSE(host->isVisible());
        }
    }
}

TEST_F(HostWindow, TwoMessageLinesMakeBandsUnderTheVideo)
{
    engines.dvStarts = true;
    start();
    // At the top right of the primary screen.
    EXPECT_EQ(host->screenX(), GetSystemMetrics(SM_CXSCREEN) - 320);
    EXPECT_EQ(host->screenY(), 0);
    ASSERT_EQ(host->width(), 320);
    ASSERT_EQ(host->height(), 240);
    struct Row {
        const char* text;
        uint32_t band;
        uint32_t text_;
    };
    const Row rows[] = {
        {"Judges panel is locked.", 0x00FF00, 0x000000},
        {"Time is up!", 0xFF0000, 0xFFFF00},
        {"Please Check element 3", 0xE06000, 0xFFFFFF},
        {"CHECK!", 0xFF0000, 0xFFFF00},
    };
    for (size_t i = 0; i + 1 < std::size(rows); ++i) {
        const Row* band[2] = {&rows[i], &rows[i + 1]};
        SCOPED_TRACE(std::string(band[0]->text) + " / " + band[1]->text);
        dv().calls.clear();
        host->execute(vcore::str((std::string("window_message;") + band[0]->text + ";" + band[1]->text).c_str()));
        EXPECT_EQ(host->lineCount(), 2);
        EXPECT_EQ(host->video().width(), 320);
        EXPECT_EQ(host->video().height(), 192);
        EXPECT_EQ(dv().calls, (Lines{"resize 320 192 0"}));
        const platform::Pixels p = shown();
        ASSERT_EQ(p.height, 240);
        for (int b = 0; b < 2; ++b) {
            const int top = 192 + 24 * b;
            // The band's edges are its colour; its text somewhere inside.
            for (int y : {top, top + 23})
                for (int x : {0, 319})
                    EXPECT_EQ(p.at(x, y), band[b]->band) << "band " << b << " at " << x << "," << y;
            bool textSeen = false;
            for (int y = top; y < top + 24; ++y)
                for (int x = 0; x < 320; ++x)
                    textSeen = textSeen || distance(p.at(x, y), band[b]->text_) < 60;
            EXPECT_TRUE(textSeen) << "band " << b;
        }
        // The video window keeps the rest.
        EXPECT_NE(p.at(160, 191), band[0]->band);
    }
}

TEST_F(HostWindow, AMessageWithoutTextRemovesTheBand)
{
    engines.dvStarts = true;
    start();
    for (const char* line : {"window_message", "window_message;"}) {
        SCOPED_TRACE(line);
        host->execute(vcore::str(u"window_message;one;two;three"));
        ASSERT_EQ(host->lineCount(), 3);
        host->execute(vcore::str(line));
        EXPECT_EQ(host->lineCount(), 0);
        EXPECT_EQ(host->video().height(), 240);
        const platform::Pixels p = shown();
        ASSERT_EQ(p.height, 240);
        EXPECT_NE(p.at(0, 239), 0x00FF00u);
    }
    // More lines than the window has room for: nine, and the video keeps a tenth.
    host->execute(vcore::str(u"window_message;1;2;3;4;5;6;7;8;9;10;11"));
    EXPECT_EQ(host->lineCount(), 9);
    EXPECT_EQ(host->video().height(), 240 - 9 * 24);
    // Never below one pixel, however small the window.
    host->setGeometry(0, 0, 40, 5);
    pump();
    EXPECT_EQ(host->video().height(), 5);
    host->setGeometry(0, 0, 40, 0);
    pump();
    EXPECT_GE(host->video().height(), 1);
}

TEST_F(HostWindow, AspectAnywhereInTheOptionsReachesTheEnginesResize)
{
    struct Row {
        const char* options;
        int keep;
    };
    const Row rows[] = {{"", 0}, {"ASPECT", 1}, {"-xASPECTy", 1}, {"aspect", 0}, {"ASPEC", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options);
        vtest::clearReplayCalls();
        start(row.options);
        ASSERT_NE(host->engine(), nullptr);
        const std::string resize = "_resize@12(320,240," + std::to_string(row.keep) + ")=1";
        const Lines calls = vtest::replayCalls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), resize), calls.end()) << ::testing::PrintToString(calls);
    }
}

// Timer 2 runs when the test posts it, before its own second is up: what happened before it
// decides. Replies to "offset" mark what came before.
TEST_F(HostWindow, AliveOnlyWhenNothingWasSentOrPressedBeforeTheFirstSecond)
{
    struct Row {
        const char* name;
        std::optional<bool> dvStarts; // none: the plug-in engine, which reports "plugged in"
        bool keyPressed;
        Lines lines;
    };
    const Row rows[] = {
        {"nothing happened", true, false, {"alive"}},
        {"a key was pressed", true, true, {}},
        {"plugged in was sent", std::nullopt, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engines.dvStarts = row.dvStarts;
        const size_t before = controller.lines().size();
        startConnected();
        // The plug-in engine's source is there from the start.
        if (!row.dvStarts) {
            ASSERT_TRUE(pumpUntil([&] { return controller.linesFrom(before) == Lines{"plugged in"}; }));
        }
        const Lines lines = linesUntilMark([&] {
            if (row.keyPressed)
                SendMessageW(host->winId(), WM_KEYDOWN, 'A', 0);
            PostMessageW(host->winId(), WM_TIMER, 2, 0);
        });
        EXPECT_EQ(lines, row.lines);
    }
}

TEST_F(HostWindow, ACameraSlowToStartIsNoTimeWithoutAStation)
{
    engines.dvStarts = true;
    engines.dvStartTime = std::chrono::milliseconds(vr::kUnservedTime + 1000);
    startConnected();
    // The station's check comes while its connection is younger than a refusal would be.
    PostMessageW(host->winId(), WM_TIMER, 4, 0);
    pump();
    ASSERT_NE(host->engine(), nullptr) << "the host ended although its station had just connected";
    EXPECT_NE(linesUntilMark(), Lines{"(no mark)"});
}

TEST_F(HostWindow, TheCamerasStateReachesAStationThatComesAfterTheFirstReport)
{
    // Nothing listens on the host's port yet: its link keeps connecting.
    const uint16_t port = vtest::closedPort();
    ASSERT_NE(port, 0);
    engines.dvStarts = true;
    start("", port);
    dv().pluggedIn = true;
    // The report timer runs while no station is there.
    for (int tick = 0; tick < 3; ++tick) {
        PostMessageW(host->winId(), WM_TIMER, 1, 0);
        pump();
    }
    linkController station(port);
    ASSERT_EQ(station.port(), port);
    ASSERT_TRUE(pumpUntil([&] { return !station.lines().empty(); }));
    EXPECT_EQ(station.lines().front(), "plugged in");
}

TEST_F(HostWindow, WhilePlayingTheHostReportsThePositionAndShowsTheTime)
{
    engines.dvStarts = true;
    vtest::writeFile("video.ini", "[video]\nosd = 1\n");
    startConnected();
    dv().position = 3.5;
    sendAndWait({"play;x;2.000;4.000", "start;0.500"});
    dv().position = 5.0;
    Lines reports;
    ASSERT_TRUE(pumpUntil([&] {
        const Lines lines = controller.lines();
        return std::find(lines.begin(), lines.end(), "pos;5.000;1.500;2.000;4.000") != lines.end();
    }));
    // 1.5 s past the reference, past the offset of 0.5: blue.
    ASSERT_TRUE(pumpUntil([&] { return host->timeLabel().isVisible(); }));
    bool blueSeen = false;
    pumpUntil([&] {
        const platform::Pixels p = shown();
        for (int y = 0; y < 20 && !blueSeen; ++y)
            for (int x = 100; x < 220 && !blueSeen; ++x)
                blueSeen = distance(p.at(x, y), 0x7070FF) < 40;
        return blueSeen;
    });
    EXPECT_TRUE(blueSeen);
    // Not playing: the reports end and the time goes.
    sendAndWait({"live"});
    EXPECT_TRUE(pumpUntil([&] { return !host->timeLabel().isVisible(); }));
    dv().position = 7.0;
    // A tick of the reports' timer, posted ahead of the mark.
    EXPECT_EQ(linesUntilMark([&] { PostMessageW(host->winId(), WM_TIMER, 1, 0); }), Lines{});
}

TEST_F(HostWindow, StartAndOffsetAnswerWithTheEnginesPosition)
{
    engines.dvStarts = true;
    startConnected();
    dv().position = 3.2;
    EXPECT_EQ(linesUntilMark([&] { controller.send("start;12.500"); }), (Lines{"started;12.500;3.200"}));
    EXPECT_EQ(linesUntilMark([&] { controller.send("offset;1.000"); }), (Lines{"diffenrence;2.200"}));
    // A recording starts the reference again.
    EXPECT_EQ(linesUntilMark([&] {
                  controller.send("record;x");
                  controller.send("offset;1,5");
              }),
              (Lines{"diffenrence;-1.500"}));
}

TEST_F(HostWindow, TheLinkCarriesTheCommandsToTheEngineInOrder)
{
    engines.dvStarts = true;
    startConnected();
    dv().calls.clear();
    sendAndWait({"record;L\xE4ufer", "stopRecord", "play;x;1.000;3.000", "pause", "speed;0,5", "step;-0.080", "zoom;2",
                 "midpos;0.25;0.75", "midpos;0.1", "seek;4.000", "window_parent;1234", "unknown;1",
                 "play;x;5.000;5.000", "play;x;-1.000;2.000", "live", "stop"});
    EXPECT_EQ(dv().calls,
              (Lines{"record L\xE4ufer", "stopRecord", "play x 1.000000 3.000000", "pause", "speed 0.500000",
                     "step -0.080000", "zoom 2.000000", "midposition 0.250000 0.750000",
                     "midposition 0.500000 0.500000", "stopReplay", "stopReplay", "stopReplay", "stopRecord"}));
    // Every line is in the log with its time of arrival.
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().rfind("Pellam_", 0) == 0)
            log = vtest::readFile(entry.path().string());
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d: record;L\xE4ufer\r\n)"))) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d: unknown;1\r\n)"))) << log;
}

TEST_F(HostWindow, TheRecordingMarkShowsWhileTheEngineRecords)
{
    engines.dvStarts = true;
    startConnected();
    const auto markShown = [&] {
        const platform::Pixels p = shown();
        int redPixels = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 320 - 17; x < 320; ++x)
                redPixels += distance(p.at(x, y), 0xFF0000) < 60;
        return redPixels > 0;
    };
    EXPECT_FALSE(host->recordMark().isVisible());
    sendAndWait({"record;x"});
    EXPECT_TRUE(pumpUntil([&] { return host->recordMark().isVisible() && markShown(); }));
    sendAndWait({"stopRecord"});
    EXPECT_TRUE(pumpUntil([&] { return !host->recordMark().isVisible() && !markShown(); }));
}

TEST_F(HostWindow, ALineTooLongIsDroppedWholeAndTheNextOneRuns)
{
    engines.dvStarts = true;
    startConnected();
    dv().calls.clear();
    const std::string tail = ";window_message;a tail that must not show\n";
    controller.sendRaw(std::string(2000 - tail.size() + 1, 'x') + tail);
    sendAndWait({"pause"});
    EXPECT_EQ(dv().calls, (Lines{"pause"}));
    EXPECT_EQ(host->lineCount(), 0);
}

TEST_F(HostWindow, WindowCommandsPlaceShowAndHideTheWindow)
{
    engines.dvStarts = true;
    startConnected();
    sendAndWait({"window_geometry;100;50;400;300"});
    EXPECT_EQ(host->screenX(), 100);
    EXPECT_EQ(host->screenY(), 50);
    EXPECT_EQ(host->width(), 400);
    EXPECT_EQ(host->height(), 300);
    EXPECT_EQ(host->video().width(), 400);
    // Without a size it only moves; "0x10" is 16.
    sendAndWait({"window_geometry;0x10;20;0;0"});
    EXPECT_EQ(host->screenX(), 16);
    EXPECT_EQ(host->screenY(), 20);
    EXPECT_EQ(host->width(), 400);
    EXPECT_EQ(host->height(), 300);

    dv().calls.clear();
    sendAndWait({"window_show;0"});
    EXPECT_TRUE(pumpUntil([&] { return !host->isVisible(); }));
    EXPECT_EQ(dv().calls, (Lines{"stopReplay"}));
    sendAndWait({"window_show;1"});
    EXPECT_TRUE(pumpUntil([&] { return host->isVisible(); }));

    // A lost link hides the window; the host connects again and is shown when told.
    controller.drop();
    EXPECT_TRUE(pumpUntil([&] { return !host->isVisible(); }));
    EXPECT_TRUE(pumpUntil([&] { return controller.connections() == 2 && controller.connected(); }));
    sendAndWait({"window_show;1"});
    EXPECT_TRUE(pumpUntil([&] { return host->isVisible(); }));
}

// Numbers from the link are bounded before the window is placed: its place within ±32768 of
// the screen's origin, its size within the screen's.
TEST_F(HostWindow, TheWindowsPlaceAndSizeAreBounded)
{
    engines.dvStarts = true;
    startConnected();
    const int screenW = GetSystemMetrics(SM_CXSCREEN);
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    struct Row {
        const char* line;
        int x, y, w, h;
    };
    const Row rows[] = {
        {"window_geometry;2000000000;0;2000000000;100", 32768, 0, screenW, 100},
        {"window_geometry;-2147483649;-5;30000;30000", -32768, -5, screenW, screenH},
        {"window_geometry;10;20;-5;-2147483648", 10, 20, 1, 1},
        {"window_geometry;0x7FFFFFFF;1e999;320;240", 32768, 1, 320, 240},
        // Without a size it only moves, within the same bounds.
        {"window_geometry;99999999999;-99999999999;0;0", 32768, -32768, 320, 240},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        sendAndWait({row.line});
        EXPECT_EQ(host->screenX(), row.x);
        EXPECT_EQ(host->screenY(), row.y);
        EXPECT_EQ(host->width(), row.w);
        EXPECT_EQ(host->height(), row.h);
        EXPECT_EQ(host->video().width(), row.w);
    }
}

TEST_F(HostWindow, DoneDeletesTheEngineAndEndsTheLoop)
{
    engines.dvStarts = true;
    startConnected();
    controller.send("done");
    // The loop's end is the quit message, which the test's own pump takes.
    MSG m{};
    bool quit = false;
    ASSERT_TRUE(vtest::waitFor([&] {
        while (!quit && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            quit = m.message == WM_QUIT;
            if (!quit)
                DispatchMessageW(&m);
        }
        if (!quit)
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        return quit;
    }));
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_EQ(host->engine(), nullptr);
}

TEST_F(HostWindow, F6SwapsTheEngineAndConnectsAgainAndF7EndsTheLoop)
{
    struct Row {
        const char* name;
        std::optional<bool> dvStarts;
        Lines asked;
    };
    const Row rows[] = {
        {"a DV engine", true, {"DV", "Varnell.dll", "DV"}},
        // One that did not start stays after F6.
        {"a DV engine that does not start", false, {"DV", "Varnell.dll", "Varnell.dll", "DV"}},
        // Without one, its side is the plug-in engine's, as at start-up.
        {"no DV engine", std::nullopt, {"DV", "Varnell.dll", "Varnell.dll", "DV", "Varnell.dll"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engines.dvStarts = row.dvStarts;
        engines.asked.clear();
        const int connections = controller.connections();
        startConnected();
        for (int swap = 1; swap <= 2; ++swap) {
            SCOPED_TRACE(swap);
            SendMessageW(host->winId(), WM_KEYDOWN, VK_F6, 0);
            EXPECT_TRUE(pumpUntil(
                [&] { return controller.connections() == connections + 1 + swap && controller.connected(); }));
        }
        EXPECT_EQ(engines.asked, row.asked);
        EXPECT_NE(host->engine(), nullptr);
    }
    SendMessageW(host->winId(), WM_KEYDOWN, VK_F7, 0);
    MSG m{};
    EXPECT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(HostWindow, TheUsersMouseAndWheelActOnlyUnderControl)
{
    engines.dvStarts = true;
    startConnected();
    const int x = host->screenX();
    const int y = host->screenY();
    const auto click = [&](inbound::MouseButton button) {
        inbound::mouseButton(x + 80, y + 60, button, inbound::Press::Down);
        inbound::mouseButton(x + 80, y + 60, button, inbound::Press::Up);
        pump();
        // Far from the last click, so that the next one is no double click.
        inbound::mouseMove(x + 300, y + 200);
        pump();
    };
    const auto wheel = [&](int delta) {
        host->setFocus();
        inbound::mouseWheel(x + 80, y + 60, delta);
        pump();
    };
    dv().calls.clear();
    click(inbound::MouseButton::Left);
    wheel(120);
    EXPECT_EQ(dv().calls, Lines{}) << "without control";

    sendAndWait({"control;1"});
    click(inbound::MouseButton::Left);
    click(inbound::MouseButton::Right);
    wheel(120);
    wheel(-120);
    inbound::key(VK_CONTROL, inbound::Press::Down);
    wheel(120);
    inbound::key(VK_CONTROL, inbound::Press::Up);
    pump();
    // Zoomed in: the middle button pans.
    inbound::mouseButton(x + 160, y + 48, inbound::MouseButton::Middle, inbound::Press::Down);
    inbound::mouseButton(x + 160, y + 48, inbound::MouseButton::Middle, inbound::Press::Up);
    pump();
    EXPECT_EQ(dv().calls, (Lines{"pause", "pause", "step 0.040000", "step -0.040000", "zoom 2.000000",
                                 "midposition 0.500000 0.200000"}));
}

TEST_F(HostWindow, AFreeFloatingWindowFollowsTheDraggingMouse)
{
    engines.dvStarts = true;
    // Nobody listens: the window floats.
    start("", vtest::unusedPort());
    ASSERT_TRUE(host->freeFloating());
    const int x = host->screenX();
    const int y = host->screenY();
    inbound::mouseButton(x + 160, y + 120, inbound::MouseButton::Left, inbound::Press::Down);
    inbound::mouseMove(x + 100, y + 140);
    pump();
    EXPECT_EQ(host->screenX(), x + 100 - 160);
    EXPECT_EQ(host->screenY(), y + 140 - 120);
    inbound::mouseButton(x + 100, y + 140, inbound::MouseButton::Left, inbound::Press::Up);
    pump();
}
