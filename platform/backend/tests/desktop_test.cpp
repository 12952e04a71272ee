// The window system on a real X server of the test's own, as on a desk that has a window manager:
// a small one from Debian (jwm) frames, stacks and activates the windows, and the test presses
// its keys and clicks as the user's keyboard and mouse do. What the window system made of it is
// what the test program writes (desktopChild.cpp).

#include "tests/support/rinkStation.h"
#include "tests/support/virtualDisplay.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using vtest::RinkStation;
using vtest::VirtualDisplay;

// A program on the server starts slowly in the sanitizer build on a busy machine.
constexpr std::chrono::seconds kStartDeadline{60};

// X key codes of the server's keyboard.
constexpr uint8_t kAltLeft = 64;
constexpr uint8_t kTab = 23;

// jwm on the display, its focus following clicks and Alt+Tab going to the next window, with no
// panel of its own; ended with the test.
class WindowManager {
public:
    explicit WindowManager(const VirtualDisplay& display)
    {
        char here[4096] = {};
        if (!::getcwd(here, sizeof here))
            return;
        std::ofstream(std::string(here) + "/.jwmrc")
            << "<?xml version=\"1.0\"?>\n<JWM>\n  <FocusModel>click</FocusModel>\n"
               "  <Key mask=\"A\" key=\"Tab\">nextstacked</Key>\n</JWM>\n";
        const std::string displayVar = "DISPLAY=" + display.name();
        const std::string homeVar = std::string("HOME=") + here;
        const char* env[] = {displayVar.c_str(), homeVar.c_str(), "PATH=/usr/bin:/bin", nullptr};
        const char* argv[] = {"jwm", nullptr};
        if (::posix_spawnp(&_pid, "jwm", nullptr, nullptr, const_cast<char* const*>(argv),
                           const_cast<char* const*>(env)) != 0)
            _pid = -1;
    }
    ~WindowManager()
    {
        if (_pid <= 0)
            return;
        ::kill(_pid, SIGTERM);
        int status = 0;
        ::waitpid(_pid, &status, 0);
    }
    bool started() const { return _pid > 0; }

private:
    pid_t _pid = -1;
};

// The child program on the display, writing what the window system did, in a directory of its
// own (`name`).
class Child {
public:
    Child(VirtualDisplay& display, const std::string& what, const std::string& name)
        : station(name, "platform_desktop_child")
    {
        station.setArguments({what});
        station.setDisplay(display.name());
        station.setEnvironment("VDEBUG", "activation");
    }
    // How often the line `line` was written so far.
    size_t lines(const std::string& line) const { return countOf(station.output(), line + "\n"); }
    bool waitLines(const std::string& line, size_t n) const
    {
        return vtest::waitFor([&] { return lines(line) >= n; }, kStartDeadline);
    }

    RinkStation station;

private:
    static size_t countOf(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
};

// The middle of a shown window.
std::pair<int, int> middleOf(VirtualDisplay& display, uint32_t window)
{
    for (const VirtualDisplay::Window& w : display.shownWindows())
        if (w.id == window)
            return {w.x + w.width / 2, w.y + w.height / 2};
    return {-1, -1};
}

} // namespace

// A desktop that does not activate a tool window it maps never sends the echo the window system
// awaits for the map. The awaited echo is forgotten after a short bound, so what the user does
// next on the desktop, Alt+Tab or a click on another window, still activates that window.
TEST(Desktop, AltTabAndClicksActivateAfterAnEchoThatNeverCame)
{
    VirtualDisplay display(1024, 768);
    ASSERT_TRUE(display.ready());
    WindowManager wm(display);
    ASSERT_TRUE(wm.started());
    ASSERT_TRUE(vtest::waitFor([&] { return display.programs() >= 1; })) << "the window manager runs";

    Child child(display, "activation", "activation");
    ASSERT_TRUE(child.station.start());
    uint32_t first = 0;
    uint32_t tool = 0;
    ASSERT_TRUE(vtest::waitFor([&] { return (first = display.findWindow("First")) && (tool = display.findWindow("Tool")); },
                               kStartDeadline));
    ASSERT_TRUE(child.waitLines("active Tool", 1));
    ASSERT_TRUE(vtest::waitFor([&] { return display.inputFocus() == tool; }));
    ASSERT_TRUE(vtest::waitFor([&] { return child.station.file("stderr.txt").find("did not come: forgotten") !=
                                            std::string::npos; },
                               kStartDeadline))
        << "the echo of the tool window's map never came";

    struct Step {
        const char* name;
        std::function<bool()> act;
        uint32_t window;
        std::string line;
        size_t times;
    };
    const Step steps[] = {
        {"Alt+Tab", [&] { return display.pressKeys({kAltLeft, kTab}); }, first, "active First", 2},
        {"a click on the tool window",
         [&] {
             const auto [x, y] = middleOf(display, tool);
             return display.click(x, y);
         },
         tool, "active Tool", 2},
        {"a click on the first window",
         [&] {
             const auto [x, y] = middleOf(display, first);
             return display.click(x, y);
         },
         first, "active First", 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(step.act());
        ASSERT_TRUE(vtest::waitFor([&] { return display.inputFocus() == step.window; })) << "the desktop moved the focus";
        EXPECT_TRUE(child.waitLines(step.line, step.times)) << "the window system activated it too:\n"
                                                             << child.station.output();
    }
}

// The property frame is a window of its own on the server, titled with its caption, at the point
// of its owner it was given, kept above its owner, which stays disabled until OK or Cancel closes
// it. No window manager here: the frame stands exactly where the window system put it.
TEST(Desktop, PropertyFrameShowsOverItsOwnerUntilOkOrCancel)
{
    for (const char* button : {"ok", "cancel"}) {
        SCOPED_TRACE(button);
        VirtualDisplay display(1024, 768);
        ASSERT_TRUE(display.ready());
        Child child(display, "propertyFrame", button);
        ASSERT_TRUE(child.station.start());
        std::string report;
        ASSERT_TRUE(vtest::waitFor(
            [&] {
                const std::string out = child.station.output();
                const size_t at = out.find("frame ");
                if (at == std::string::npos || out.find('\n', at) == std::string::npos)
                    return false;
                report = out.substr(at, out.find('\n', at) - at);
                return true;
            },
            kStartDeadline));
        int x = 0, y = 0, okX = 0, okY = 0, cancelX = 0, cancelY = 0, ownerEnabled = -1;
        ASSERT_EQ(std::sscanf(report.c_str(), "frame %d %d ok %d %d cancel %d %d owner %d", &x, &y, &okX, &okY,
                              &cancelX, &cancelY, &ownerEnabled),
                  7)
            << report;
        EXPECT_EQ(ownerEnabled, 0) << "the owner is disabled while the frame shows";

        uint32_t frame = 0;
        ASSERT_TRUE(vtest::waitFor([&] { return (frame = display.findWindow("Camera")) != 0; }, kStartDeadline));
        const uint32_t owner = display.findWindow("Owner");
        ASSERT_NE(owner, 0u);
        EXPECT_EQ(display.transientFor(frame), owner) << "kept above its owner";
        bool placed = false;
        for (const VirtualDisplay::Window& w : display.shownWindows())
            if (w.id == frame)
                placed = w.x == x && w.y == y;
        EXPECT_TRUE(placed) << "at the point of the owner's client area it was given";

        const bool ok = std::string(button) == "ok";
        ASSERT_TRUE(display.click(ok ? okX : cancelX, ok ? okY : cancelY));
        EXPECT_TRUE(child.waitLines("result 00000000", 1)) << child.station.output();
        EXPECT_TRUE(vtest::waitFor([&] { return display.findWindow("Camera") == 0; })) << "the frame is gone";
        EXPECT_EQ(child.station.waitExit(kStartDeadline), 0);
    }
}

// The X server goes away while a program paints text on its main thread, as a station may at
// any moment: Qt ends the process from the window system's own thread. The program ends with Qt's
// status before any global made since its windows came up is taken down (Qt's own, which the
// painting thread still uses, are made then too), and leaves no crash report. The moment the
// display goes falls differently each round.
TEST(Desktop, AProgramThatPaintsEndsWithQtsStatusWhenTheDisplayGoes)
{
    constexpr int kRounds = 3;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        VirtualDisplay display(640, 480);
        ASSERT_TRUE(display.ready()) << "Xvfb could not be started";
        Child child(display, "painting", "painting" + std::to_string(round));
        ASSERT_TRUE(child.station.start());
        ASSERT_TRUE(child.waitLines("painting", 1)) << child.station.file("stderr.txt");
        display.kill();
        const std::optional<int> code = child.station.waitExit(vtest::kDefaultDeadline);
        ASSERT_TRUE(code.has_value()) << "ended by a signal or still runs; " << child.station.file("stderr.txt");
        EXPECT_EQ(*code, 1);
        const std::string errors = child.station.file("stderr.txt");
        EXPECT_EQ(errors.find("a global was taken down"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    }
}
