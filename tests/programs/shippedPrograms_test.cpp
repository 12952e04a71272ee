// The shipped programs, not their test builds, started and ended as an operator does: each from a
// folder of its own holding only what it needs there, on an X server of its own with Qt's xcb
// platform and no window manager, with the rehearsal's stand-ins for the rink's hardware (the
// synthetic DV camera, the tests' RTSP server). The test waits for the program's first window
// and for what shows that it works, ends it through the X server with the user's taps and keys,
// and then finds exit code 0 and nothing the program started still running. Each test runs in a
// network of its own: the programs' shipped settings broadcast to the rink's network and listen on
// fixed ports.

#include "tests/programs/ownNetwork.h"
#include "tests/support/processGroup.h"
#include "tests/support/programFolder.h"
#include "tests/support/rinkStation.h"
#include "tests/support/rtsp/rtspTestServer.h"
#include "tests/support/tempDir.h"
#include "tests/support/virtualDisplay.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <dirent.h>

namespace {

using vtest::RinkStation;
using vtest::VirtualDisplay;

// A program built with the sanitizers, with its libraries and its camera or stream, starts,
// answers and ends slowly on a busy machine: the DV cutter with its camera takes seconds to show
// its question and to end even on a quiet one.
constexpr std::chrono::seconds kDeadline{90};

// X key code of the Return key (the server's standard key codes).
constexpr uint8_t kReturn = 36;

// The synthetic PAL camera of the platform's DV devices: pictures without a camera on the bus.
constexpr const char* kCamera = "synthetic:pal";

std::string joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += "\n  " + line;
    return all;
}

// The contents of the files in `folder` whose names begin with `prefix`, one after the other.
std::string filesBeginningWith(const std::string& folder, const std::string& prefix)
{
    std::string all;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return all;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind(prefix, 0) == 0)
            all += vtest::readFile(folder + "/" + name);
    }
    ::closedir(dir);
    return all;
}

class ShippedProgram : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string why = programs::enterOwnNetwork();
        if (!why.empty())
            GTEST_SKIP() << "the shipped settings would broadcast to this machine's network: " << why;
    }

    // The test's X server, w x h pixels.
    void openDisplay(int w, int h)
    {
        // Started in networks of their own, X servers all take display :0 (their abstract sockets
        // never meet) and compile their keymaps into the same file at once; started in the
        // machine's network each takes a number of its own. The programs reach it through its
        // socket file.
        ASSERT_TRUE(programs::inMachineNetwork([&] { display = std::make_unique<VirtualDisplay>(w, h); }))
            << "the test cannot return to the machine's network: " << std::strerror(errno);
        ASSERT_TRUE(display->ready()) << "Xvfb could not be started";
    }

    // Starts the program on the display and waits for its first shown window of that title (the
    // largest shown window when the title is empty).
    uint32_t startAndWaitForWindow(RinkStation& program, const std::string& title)
    {
        program.setDisplay(display->name());
        EXPECT_TRUE(program.start());
        uint32_t window = 0;
        const bool shown = vtest::waitFor(
            [&] {
                if (!title.empty()) {
                    window = display->findWindow(title);
                } else {
                    for (const VirtualDisplay::Window& w : display->shownWindows())
                        if (w.width >= 800 && w.title != "Pellam")
                            window = w.id;
                }
                return window != 0 || !program.running();
            },
            kDeadline);
        EXPECT_TRUE(shown && window != 0) << program.name() << " showed no window; its standard error:\n"
                                          << program.file("stderr.txt") << "its standard output:\n"
                                          << program.output();
        return window;
    }

    // Waits until the program has ended by itself, then expects code 0 and no process of its
    // process group (everything it started) still running.
    void expectEndsCleanly(RinkStation& program)
    {
        const pid_t pid = program.pid();
        ASSERT_GT(pid, 0) << program.name() << " ended too early; " << program.file("stderr.txt");
        ASSERT_TRUE(vtest::waitEnded(pid, kDeadline)) << program.name() << " still runs";
        const std::vector<std::string> left = vtest::runningMembers(pid);
        EXPECT_TRUE(left.empty()) << "still running after " << program.name() << " ended:" << joined(left);
        EXPECT_EQ(program.waitExit(vtest::kDefaultDeadline), std::optional<int>(0)) << program.file("stderr.txt");
    }

    std::unique_ptr<VirtualDisplay> display;
};

// Each layout shipped beside the client, chosen by the first letter of its argument.
struct ShippedLayout {
    const char* name;
    const char* argument;
    const char* file;
    // It holds a replay object, which starts the replay host Pellam.
    bool replay;
};

void PrintTo(const ShippedLayout& layout, std::ostream* out)
{
    *out << layout.file;
}

const ShippedLayout kLayouts[] = {
    {"Test", "t", "test.xml", false},
    {"Judge", "j", "ZAVJudgeGUI.xml", true},
    {"JudgeFiveComponents", "n", "ZAVJudgeGUI_5.xml", true},
    {"JudgeDistant", "d", "ZAVJudgeGUI_dist.xml", true},
    {"Expert", "e", "ZAVExpertGUI.xml", true},
};

class ShippedKelvo : public ShippedProgram, public testing::WithParamInterface<ShippedLayout> {};

// The client's main window has its client area at (0, 30), 1280 x 751, on a screen 1280 pixels
// wide: a point of the layout at fractions of that area.
int layoutX(double fx)
{
    return static_cast<int>(fx * 1280);
}
int layoutY(double fy)
{
    return 30 + static_cast<int>(fy * 751);
}

} // namespace

// The client with a shipped layout and, where the layout replays, the replay host it starts
// (Pellam from the program's folder, on the camera): the host connects, and the "Exit" of the
// first panel ends the client and its host. A layout without a first panel's "Exit" ends by the
// window's close request.
TEST_P(ShippedKelvo, StartsWithItsReplayHostAndEndsWithIt)
{
    const ShippedLayout& layout = GetParam();
    ASSERT_NO_FATAL_FAILURE(openDisplay(1280, 800));
    RinkStation kelvo("station", "Kelvo");
    const std::string file = vtest::readFile(vtest::programFolder() + "/" + layout.file);
    ASSERT_FALSE(file.empty()) << "the build puts " << layout.file << " beside the program";
    ASSERT_TRUE(kelvo.writeFile(layout.file, file));
    kelvo.setArguments({layout.argument});
    // The replay host's DV engine starts only with a camera.
    kelvo.setEnvironment("VPLATFORM_DV_DEVICES", kCamera);
    const uint32_t window = startAndWaitForWindow(kelvo, "");
    ASSERT_NE(window, 0u);

    if (layout.replay) {
        EXPECT_TRUE(vtest::waitFor([&] { return kelvo.outputCount("connected to videoreplay") > 0; }, kDeadline))
            << "the replay host connected; " << kelvo.output();
        const std::vector<std::string> running = vtest::runningMembers(kelvo.pid());
        EXPECT_TRUE(std::any_of(running.begin(), running.end(),
                                [](const std::string& p) { return p.find(" Pellam") != std::string::npos; }))
            << "the replay host runs beside the client:" << joined(running);
        ASSERT_TRUE(display->click(layoutX(0.87), layoutY(0.875))); // "Exit"
    } else {
        ASSERT_TRUE(display->requestClose(window));
    }
    expectEndsCleanly(kelvo);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ShippedKelvo, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<ShippedLayout>& info) { return std::string(info.param.name); });

// The DV cutter on the synthetic camera with no settings file: it captures the camera's pictures,
// and EXIT PROGRAM with its question answered Yes ends it.
TEST_F(ShippedProgram, BriscoCapturesTheCameraAndEndsByItsExitQuestion)
{
    // The cutter's 1024 x 768 design lies in the middle of the screen, unscaled.
    ASSERT_NO_FATAL_FAILURE(openDisplay(1280, 1024));
    RinkStation brisco("cutter", "Brisco");
    brisco.setEnvironment("VPLATFORM_DV_DEVICES", kCamera);
    ASSERT_NE(startAndWaitForWindow(brisco, "Brisco 1.1.45"), 0u);

    const std::regex captured("init result: [1-9][0-9]* frames captured");
    EXPECT_TRUE(vtest::waitFor([&] { return std::regex_search(brisco.file("fenrow.log"), captured); }, kDeadline))
        << "the camera's pictures arrive; " << brisco.file("fenrow.log");

    // EXIT PROGRAM, 124 x 50 at the design's top left corner (128, 128).
    ASSERT_TRUE(display->click(128 + 62, 128 + 25));
    EXPECT_TRUE(vtest::waitFor([&] { return display->findWindow("Brisco") != 0; }, kDeadline))
        << "the exit question shows";
    ASSERT_TRUE(display->pressKeys({kReturn})); // "&Yes", its first button
    expectEndsCleanly(brisco);
}

// The RTSP cutter with the stream of the tests' RTSP server in its "rtsp.ini" and no other
// settings: it connects to the stream, and the window's close request with the quit question
// answered ends it.
TEST_F(ShippedProgram, CorvaneConnectsToTheStreamAndEndsByItsQuitQuestion)
{
    vtest::RtspTestServer server;
    ASSERT_TRUE(server.start()) << "the test RTSP server did not come up";
    ASSERT_NO_FATAL_FAILURE(openDisplay(1280, 800));
    RinkStation corvane("cutter", "Corvane");
    const std::string url = server.url("live");
    ASSERT_TRUE(corvane.writeFile("rtsp.ini", "[rtsp]\nstream1=" + url + "\n"));
    const uint32_t window = startAndWaitForWindow(corvane, "Corvane 3.9.02");
    ASSERT_NE(window, 0u);

    EXPECT_TRUE(vtest::waitFor(
        [&] {
            return filesBeginningWith(corvane.directory(), "Corvane_cmd_").find("Rtsp-Video successfully connected to " +
                                                                                url) != std::string::npos;
        },
        kDeadline))
        << "the stream connected; " << filesBeginningWith(corvane.directory(), "Corvane_cmd_");

    ASSERT_TRUE(display->requestClose(window));
    // The question's two buttons, in their own grey.
    constexpr uint32_t kQuestionButton = 0xC0C0C8;
    EXPECT_TRUE(vtest::waitFor([&] {
        const std::optional<VirtualDisplay::Picture> p = display->capture();
        return p && std::count(p->pixels.begin(), p->pixels.end(), kQuestionButton) > 1000;
    }, kDeadline)) << "the quit question shows";
    ASSERT_TRUE(display->pressKeys({kReturn})); // "Quit!"
    expectEndsCleanly(corvane);
}
