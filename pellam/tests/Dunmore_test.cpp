// The DV engine over the real DV library with the platform's cameras, in the test's own process;
// and the host window that chooses it, reports its camera and swaps it by F6.

#include "pellam/Dunmore.h"

#include "pellam/ZevedAdirirIV.h"
#include "pellam/pellamEngines.h"
#include "pellam/tests/dvStation.h"
#include "pellam/tests/linkController.h"
#include "pellam/tests/pellamTest.h"
#include "pellam/vr.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using pellamtest::dvFunction;
using pellamtest::pump;
using pellamtest::pumpUntil;

namespace {

constexpr UINT kDrainMessage = WM_USER + 21;

uint64_t playedFrame()
{
    auto f = reinterpret_cast<uint64_t (*)()>(dvFunction("dvReplay_playedFrame"));
    return f ? f() : ~0ull;
}

double librarySpeed()
{
    auto f = reinterpret_cast<double (*)()>(dvFunction("dvReplay_speed"));
    return f ? f() : -1;
}

struct Box {
    int x, y, w, h;
    bool operator==(const Box& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

std::ostream& operator<<(std::ostream& out, const Box& b)
{
    return out << b.w << " x " << b.h << " at (" << b.x << ", " << b.y << ")";
}

// The innermost window inside `window` (the library's video), relative to `window`'s client area.
Box pictureIn(HWND window)
{
    HWND inner = window;
    while (HWND child = GetWindow(inner, GW_CHILD))
        inner = child;
    RECT r{};
    GetWindowRect(inner, &r);
    POINT corner{r.left, r.top};
    ScreenToClient(window, &corner);
    return {corner.x, corner.y, r.right - r.left, r.bottom - r.top};
}

// A video window as the host's, on the test's thread: the engine starts in it before the host
// lays it out.
class videoWindow : public vwin::vWidget {
public:
    videoWindow() : vwin::vWidget(u"Video", 0, nullptr)
    {
        setEraseColor(0);
        show();
    }
};

// The info drain as a caller keeps it: the record the library overwrites, and a window of the
// test's thread whose messages take a copy of it as it was when each was posted.
class drainWindow : public vwin::vWidget {
public:
    drainWindow() : vwin::vWidget(u"Drain", 0, nullptr) {}

    play_info record;
    play_info last;

protected:
    bool userEvent(int n, WPARAM, LPARAM lParam) override
    {
        if (n != static_cast<int>(kDrainMessage - WM_USER) || !lParam)
            return false;
        last = *reinterpret_cast<const play_info*>(lParam);
        return true;
    }
};

class DvEngine : public testing::Test {
protected:
    void start(const char* cameras)
    {
        station = std::make_unique<pellamtest::dvStation>(cameras);
        engine = std::make_unique<Dunmore>(video);
        // The host's first layout.
        video.resize(320, 240);
        engine->resize(320, 240, 0);
        pump();
    }
    ~DvEngine() override
    {
        engine.reset();
        station.reset();
        pump();
    }

    // Records until the record file holds `frames` frames.
    void recordFrames(uint64_t frames)
    {
        ASSERT_TRUE(engine->record(vcore::str(u"x")));
        ASSERT_TRUE(pumpUntil([&] { return pellamtest::recordedBytes() >= frames * 144384; }));
    }

    videoWindow video;
    std::unique_ptr<pellamtest::dvStation> station;
    std::unique_ptr<Dunmore> engine;
};

} // namespace

TEST_F(DvEngine, CoversTheVideoWindowWithA4By3Picture)
{
    start("synthetic:pal");
    ASSERT_TRUE(engine->started());
    struct Row {
        int width, height;
        Box picture;
    };
    const Row rows[] = {
        {320, 240, {0, 0, 320, 240}},
        {640, 480, {0, 0, 640, 480}},
        // Wider than 4:3: as wide as the area, cropped at top and bottom.
        {400, 240, {0, -30, 400, 300}},
        // Narrower: as high as the area, cropped at the sides.
        {300, 240, {-10, 0, 320, 240}},
        {320, 240, {0, 0, 320, 240}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        video.resize(row.width, row.height);
        EXPECT_TRUE(engine->resize(row.width, row.height, 1));
        pump();
        EXPECT_EQ(pictureIn(video.winId()), row.picture);
    }
}

TEST_F(DvEngine, ReplaysSecondsAsFramesStepsAndPauses)
{
    start("synthetic:pal");
    ASSERT_TRUE(engine->started());
    recordFrames(200);
    EXPECT_TRUE(engine->isRecording());
    EXPECT_TRUE(engine->stopRecord());
    EXPECT_FALSE(engine->isRecording());

    // The range as the library took it: frames 50 to 162 at 25 frames a second.
    drainWindow reports;
    auto drain = reinterpret_cast<HWND (*)(HWND, UINT, play_info*)>(dvFunction("dvReplay_setInfoDrain"));
    ASSERT_NE(drain, nullptr);
    drain(reports.winId(), kDrainMessage, &reports.record);
    ASSERT_TRUE(engine->play(vcore::str(u"x"), 2.0, 6.5));
    EXPECT_TRUE(engine->isPlaying());
    ASSERT_TRUE(pumpUntil([&] { return reports.last.loop; }));
    EXPECT_EQ(reports.last.inFrame, 50u);
    EXPECT_EQ(reports.last.outFrame, 162u);
    drain(nullptr, 0, nullptr);
    ASSERT_TRUE(pumpUntil([] { return playedFrame() >= 50 && playedFrame() <= 162; }));

    // Pause twice: the speed the replay had comes back.
    ASSERT_TRUE(engine->speed(2.0));
    ASSERT_TRUE(engine->pause());
    EXPECT_EQ(librarySpeed(), 0.0);
    ASSERT_TRUE(engine->pause());
    EXPECT_EQ(librarySpeed(), 2.0);

    struct Row {
        double seconds;
        int frames;
    };
    // At least one frame, in the step's direction.
    const Row steps[] = {{0.04, 1}, {0.01, 1}, {-0.01, -1}, {-0.04, -1}, {0.2, 5}};
    const auto seek = reinterpret_cast<int (*)(uint64_t)>(dvFunction("dvReplay_seekPosition"));
    ASSERT_NE(seek, nullptr);
    for (const Row& row : steps) {
        SCOPED_TRACE(row.seconds);
        // Paused well inside the range, so the step does not wrap.
        engine->speed(0);
        seek(100);
        ASSERT_TRUE(pumpUntil([] { return playedFrame() == 100; })) << playedFrame();
        ASSERT_TRUE(engine->step(row.seconds));
        ASSERT_TRUE(pumpUntil([&] { return playedFrame() != 100; })) << playedFrame();
        EXPECT_EQ(static_cast<int64_t>(playedFrame()), 100 + row.frames);
        // The position is the played frame at 25 frames a second.
        EXPECT_DOUBLE_EQ(engine->getposition(), static_cast<double>(playedFrame()) / 25);
    }
    // A step while playing pauses first.
    ASSERT_TRUE(engine->speed(1.0));
    ASSERT_TRUE(engine->step(0.04));
    EXPECT_EQ(librarySpeed(), 0.0);

    EXPECT_TRUE(engine->stopReplay());
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_FALSE(engine->zoom(2.0));
    EXPECT_FALSE(engine->midposition(0.5, 0.5));
}

TEST_F(DvEngine, StartsOnlyOverACameraThatDelivers)
{
    struct Row {
        const char* cameras;
        bool started;
    };
    const Row rows[] = {
        {"synthetic:pal", true},
        // No first frame ever comes.
        {"synthetic:silent", false},
        {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cameras);
        engine.reset();
        station.reset();
        start(row.cameras);
        EXPECT_EQ(engine->started(), row.started);
    }
}

TEST_F(DvEngine, IsPluggedWhileTheCameraDelivers)
{
    pellamtest::testCamera camera;
    start("");
    ASSERT_TRUE(engine->started());
    EXPECT_TRUE(pumpUntil([&] { return engine->plugged(); }));
    camera.stopDelivering();
    // Frames still on their way may count once more.
    EXPECT_TRUE(pumpUntil([&] { return !engine->plugged(); }));
    for (int i = 0; i < 3; ++i) {
        pump();
        EXPECT_FALSE(engine->plugged()) << "a silent camera delivers nothing, however often it is asked";
    }
}

namespace {

class DvHost : public testing::Test {
protected:
    ~DvHost() override
    {
        host.reset();
        station.reset();
        pump();
    }

    void start(const char* cameras)
    {
        station = std::make_unique<pellamtest::dvStation>(cameras);
        host = std::make_unique<vr>(vcore::str(u""), engines, controller.port());
        pump();
    }

    // The lines the host sent, waited for in order from `from` on.
    bool sent(const std::string& line, size_t from = 0)
    {
        return pumpUntil([&] {
            const std::vector<std::string> lines = controller.linesFrom(from);
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        });
    }

    pellamtest::linkController controller;
    pellamEngines engines;
    std::unique_ptr<pellamtest::dvStation> station;
    std::unique_ptr<vr> host;
};

} // namespace

TEST_F(DvHost, ReportsTheCameraPluggedInAndPulled)
{
    pellamtest::testCamera camera;
    start("");
    ASSERT_NE(dynamic_cast<Dunmore*>(host->engine()), nullptr);
    ASSERT_TRUE(sent("plugged in"));
    const size_t before = controller.lines().size();
    camera.stopDelivering();
    EXPECT_TRUE(sent("!plugged off!", before));
}

// A machine too busy for the camera's pace delays its frames; only a second without any is a
// camera unplugged, and that is told once.
TEST_F(DvHost, ACameraDelayedByALoadedMachineStaysPluggedAndASilentOneIsToldOnce)
{
    pellamtest::testCamera camera;
    start("");
    ASSERT_NE(dynamic_cast<Dunmore*>(host->engine()), nullptr);
    ASSERT_TRUE(sent("plugged in"));
    const size_t before = controller.lines().size();
    camera.setGap(std::chrono::milliseconds(150));
    // Twenty frames at that pace: three seconds with many a 100 ms without a frame.
    const uint64_t from = camera.delivered();
    ASSERT_TRUE(pumpUntil([&] { return camera.delivered() >= from + 20; }));
    EXPECT_EQ(controller.linesFrom(before), std::vector<std::string>{}) << "a delayed camera counted as unplugged";

    camera.stopDelivering();
    const auto silent = std::chrono::steady_clock::now();
    ASSERT_TRUE(sent("!plugged off!", before));
    // A second and a half without frames, the host's reports running all the time.
    pumpUntil([&] { return std::chrono::steady_clock::now() - silent >= std::chrono::milliseconds(1500); });
    EXPECT_EQ(controller.linesFrom(before), std::vector<std::string>{"!plugged off!"});
}

TEST_F(DvHost, F6TwiceComesBackToTheDvEngineOnANewLinkEachTime)
{
    start("synthetic:pal");
    ASSERT_NE(dynamic_cast<Dunmore*>(host->engine()), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return controller.connected() && !host->freeFloating(); }));
    for (int swap = 1; swap <= 2; ++swap) {
        SCOPED_TRACE(swap);
        const int connections = controller.connections();
        SendMessageW(host->winId(), WM_KEYDOWN, VK_F6, 0);
        EXPECT_TRUE(pumpUntil([&] { return controller.connections() == connections + 1 && controller.connected(); }));
        ASSERT_NE(host->engine(), nullptr) << "the new engine stays, started or not";
        // The plug-in engine on "Varnell.dll", which is not here, then the DV engine again.
        EXPECT_EQ(dynamic_cast<Dunmore*>(host->engine()) != nullptr, swap == 2);
        EXPECT_EQ(host->engine()->started(), swap == 2);
    }
}

TEST_F(DvHost, StaysHiddenWithoutACameraAndWithoutThePlugIn)
{
    start("");
    EXPECT_EQ(host->engine(), nullptr);
    EXPECT_FALSE(host->isVisible());
    EXPECT_FALSE(host->hostLink().opened());
    pump();
    EXPECT_EQ(controller.connections(), 0);
}
