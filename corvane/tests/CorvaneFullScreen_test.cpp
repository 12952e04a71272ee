// The cutter's window on a real X server without a window manager, as a station runs it: with
// the default full-screen setting it covers the whole screen, whatever the screen's size, and
// its QUIT button stands whole at the right of its title row.

#include "tests/support/loopbackPeer.h"
#include "tests/support/rinkStation.h"
#include "tests/support/virtualDisplay.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace {

using vtest::RinkStation;
using vtest::VirtualDisplay;

// A program built with the sanitizers starts slowly on a busy machine.
constexpr std::chrono::milliseconds kStartDeadline{60000};
const char kTitle[] = "Corvane 3.9.02";
// The background of the START and QUIT buttons.
constexpr uint32_t kButtonRed = 0xC00000;

// The longest run of QUIT's red in the top tenth of the screen that reaches into its right
// tenth: the QUIT button, as the screen shows it.
int quitWidth(const VirtualDisplay::Picture& screen)
{
    int widest = 0;
    for (int y = 0; y < screen.height / 10; ++y) {
        int run = 0;
        for (int x = 0; x < screen.width; ++x) {
            run = screen.at(x, y) == kButtonRed ? run + 1 : 0;
            if (run > widest && x >= screen.width * 9 / 10)
                widest = run;
        }
    }
    return widest;
}

TEST(CorvaneFullScreen, TheWindowCoversTheWholeScreenWithoutAWindowManager)
{
    struct Row {
        int width;
        int height;
    };
    for (const Row& row : {Row{1280, 1024}, Row{1920, 1080}}) {
        const std::string size = std::to_string(row.width) + "x" + std::to_string(row.height);
        SCOPED_TRACE(size);
        VirtualDisplay display(row.width, row.height);
        ASSERT_TRUE(display.ready()) << "Xvfb could not be started";
        RinkStation cutter("cutter-" + size, "CorvaneTouch");
        // "gui/fullscreen" as shipped: not set, so true.
        ASSERT_TRUE(cutter.writeFile("dvcutter.ini", "[zav]\nip=127.0.0.1\nport=" +
                                                         std::to_string(vtest::unusedPort()) +
                                                         "\n"));
        cutter.setDisplay(display.name());
        ASSERT_TRUE(cutter.start());

        VirtualDisplay::Window shown;
        int quit = 0;
        const bool covered = vtest::waitFor(
            [&] {
                for (const VirtualDisplay::Window& w : display.shownWindows()) {
                    if (w.title == kTitle)
                        shown = w;
                }
                const std::optional<VirtualDisplay::Picture> screen = display.capture();
                quit = screen ? quitWidth(*screen) : 0;
                return shown.x == 0 && shown.y == 0 && shown.width == row.width &&
                       shown.height == row.height && quit >= row.width / 30;
            },
            kStartDeadline);
        EXPECT_TRUE(covered) << "the window \"" << shown.title << "\" at " << shown.x << ","
                             << shown.y << " " << shown.width << "x" << shown.height
                             << ", QUIT " << quit << " pixels wide; "
                             << cutter.file("stderr.txt");
    }
}

} // namespace
