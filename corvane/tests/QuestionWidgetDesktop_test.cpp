// The cutter's quit question on a real X server without a window manager, as a station runs it:
// taps on the main window while the question is open leave it as the screen shows it, a tap on a
// window of another program over it reaches no answer, and it answers its own buttons. The test
// taps and types through the server as the operator's fingers and keyboard do, and reads the
// screen back.

#include "tests/support/loopbackPeer.h"
#include "tests/support/rinkStation.h"
#include "tests/support/virtualDisplay.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using vtest::RinkStation;
using vtest::VirtualDisplay;

// A program built with the sanitizers starts slowly on a busy machine.
constexpr std::chrono::milliseconds kStartDeadline{60000};
const char kTitle[] = "Corvane 3.9.02";
// The question's buttons' face, and the main window's QUIT button's.
constexpr uint32_t kQuestionButton = 0xC0C0C8;
constexpr uint32_t kButtonRed = 0xC00000;
// X key code of Escape.
constexpr uint8_t kEscape = 9;

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int x() const { return (left + right) / 2; }
    int y() const { return (top + bottom) / 2; }
};

// The areas of the colour, from left to right, as the columns holding it group them.
std::vector<Box> boxesOf(const VirtualDisplay::Picture& p, uint32_t colour)
{
    std::vector<Box> out;
    bool inside = false;
    for (int x = 0; x < p.width; ++x) {
        int top = -1, bottom = -1;
        for (int y = 0; y < p.height; ++y) {
            if (p.at(x, y) != colour)
                continue;
            if (top < 0)
                top = y;
            bottom = y + 1;
        }
        if (top < 0) {
            inside = false;
            continue;
        }
        if (!inside)
            out.push_back(Box{x, top, x + 1, bottom});
        inside = true;
        Box& b = out.back();
        b.right = x + 1;
        b.top = std::min(b.top, top);
        b.bottom = std::max(b.bottom, bottom);
    }
    return out;
}

// The screen but for its bottom tenth, where the window's status line tells the stream's state as
// it changes on its own.
bool sameAbove(const VirtualDisplay::Picture& a, const VirtualDisplay::Picture& b)
{
    const size_t rows = static_cast<size_t>(a.height) * 9 / 10;
    const size_t count = rows * static_cast<size_t>(a.width);
    return a.width == b.width && a.height == b.height &&
           std::equal(a.pixels.begin(), a.pixels.begin() + static_cast<std::ptrdiff_t>(count), b.pixels.begin());
}

// Waits until the screen stays the same between two looks; that picture.
std::optional<VirtualDisplay::Picture> settled(VirtualDisplay& display)
{
    std::optional<VirtualDisplay::Picture> last;
    std::optional<VirtualDisplay::Picture> now;
    if (!vtest::waitFor([&] {
            last = std::move(now);
            now = display.capture();
            return now && last && sameAbove(*now, *last);
        }))
        return std::nullopt;
    return now;
}

} // namespace

TEST(CorvaneQuestionDesktop, TheQuitQuestionStaysAsShownThroughTapsAndAnswersItsButtons)
{
    VirtualDisplay display(1280, 1024);
    ASSERT_TRUE(display.ready()) << "Xvfb could not be started";
    RinkStation cutter("cutter", "CorvaneTouch");
    ASSERT_TRUE(cutter.writeFile("dvcutter.ini",
                                 "[zav]\nip=127.0.0.1\nport=" + std::to_string(vtest::unusedPort()) + "\n"));
    cutter.setDisplay(display.name());
    ASSERT_TRUE(cutter.start());
    uint32_t window = 0;
    ASSERT_TRUE(vtest::waitFor([&] { return (window = display.findWindow(kTitle)) != 0 || !cutter.running(); },
                               kStartDeadline));
    ASSERT_TRUE(cutter.running()) << cutter.file("stderr.txt");
    // The window is painted once its QUIT button shows at the top right.
    ASSERT_TRUE(vtest::waitFor([&] {
        const std::optional<VirtualDisplay::Picture> p = display.capture();
        return p && p->at(p->width - 20, 20) == kButtonRed;
    }, kStartDeadline));
    const std::optional<VirtualDisplay::Picture> main = settled(display);
    ASSERT_TRUE(main);

    // The keys reach the window the pointer is over, as the server has it with no window manager.
    ASSERT_TRUE(display.pressKeys({kEscape}));
    std::vector<Box> buttons;
    ASSERT_TRUE(vtest::waitFor([&] {
        const std::optional<VirtualDisplay::Picture> p = display.capture();
        buttons = p ? boxesOf(*p, kQuestionButton) : std::vector<Box>{};
        return buttons.size() == 2;
    })) << "the question shows with two buttons";
    const std::optional<VirtualDisplay::Picture> question = settled(display);
    ASSERT_TRUE(question);
    const Box quit = buttons[0];
    const Box cancel = buttons[1];

    // Taps on what the main window shows under the question: its QUIT button at the top right,
    // and the middle of the screen.
    for (const auto& [x, y] : {std::pair<int, int>{main->width - 20, 20}, {main->width / 2, main->height / 2}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        ASSERT_TRUE(display.click(x, y));
        const std::optional<VirtualDisplay::Picture> now = settled(display);
        ASSERT_TRUE(now);
        EXPECT_TRUE(sameAbove(*now, *question)) << "the question shows as it did";
    }

    SCOPED_TRACE("a tap on another program's window over Quit!");
    const uint32_t cover = display.cover(quit.left, quit.top, quit.right - quit.left, quit.bottom - quit.top, 0x00FF00);
    ASSERT_NE(cover, 0u);
    ASSERT_TRUE(display.click(quit.x(), quit.y()));
    display.uncover(cover);

    SCOPED_TRACE("the question answered Cancel");
    ASSERT_TRUE(display.click(cancel.x(), cancel.y()));
    EXPECT_TRUE(vtest::waitFor([&] {
        const std::optional<VirtualDisplay::Picture> p = display.capture();
        return p && sameAbove(*p, *main);
    })) << "the main window shows as before the question";
    EXPECT_TRUE(cutter.running());
    EXPECT_NE(display.findWindow(kTitle), 0u);
}
