// The real program, started as a station starts it: a process of its own with the test layout in
// its working directory. Qt's offscreen platform keeps a program's pixels inside that program and
// takes no input from outside, so the program runs on an X server of the test's own, which shows
// it and closes it as a desktop would. The program carries nothing for the test.

#include "tests/support/virtualDisplay.h"
#include "tests/support/programFolder.h"
#include "tests/support/rinkStation.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>
#include <string>

namespace {

// How many pixels of the picture have exactly that colour, and where they lie.
struct Area {
    size_t count = 0;
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
};

Area areaOf(const vtest::VirtualDisplay::Picture& p, uint32_t color)
{
    Area a;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.at(x, y) == color) {
                ++a.count;
                a.left = std::min(a.left, x);
                a.top = std::min(a.top, y);
                a.right = std::max(a.right, x + 1);
                a.bottom = std::max(a.bottom, y + 1);
            }
    return a;
}

// The colours of the test layout's panels.
constexpr uint32_t kMainPanel = 0x1E3250;
constexpr uint32_t kInnerPanel = 0x3C5A82;
constexpr uint32_t kSecondPanel = 0x402A58;

} // namespace

TEST(KelvoProgram, ShowsTheTestLayoutAndEndsWhenItsWindowIsClosed)
{
    const std::string layout = vtest::readFile(vtest::programFolder() + "/test.xml");
    ASSERT_FALSE(layout.empty()) << "the build puts test.xml beside the program";
    vtest::VirtualDisplay display(1280, 800);
    ASSERT_TRUE(display.ready()) << "Xvfb could not be started";
    vtest::RinkStation kelvo("kelvo", "Kelvo");
    ASSERT_TRUE(kelvo.writeFile("test.xml", layout));
    kelvo.setArguments({"t"});
    kelvo.setDisplay(display.name());
    ASSERT_TRUE(kelvo.start());

    uint32_t window = 0;
    // A program built with the sanitizers starts slowly on a busy machine.
    ASSERT_TRUE(vtest::waitFor([&] { return !kelvo.running() || (window = display.findWindow("Kelvo")) != 0; },
                               std::chrono::seconds(60)));
    ASSERT_TRUE(kelvo.running()) << "the program ended before it showed its window";

    // The main panel fills the window's client area, with the inner panel in its lower left;
    // the second panel is not shown.
    Area mainPanel, inner, second;
    const bool shown = vtest::waitFor([&] {
        const auto picture = display.capture();
        if (!picture)
            return false;
        mainPanel = areaOf(*picture, kMainPanel);
        inner = areaOf(*picture, kInnerPanel);
        second = areaOf(*picture, kSecondPanel);
        return mainPanel.count > 100000 && inner.count > 10000;
    });
    ASSERT_TRUE(shown) << "main panel pixels: " << mainPanel.count << ", inner panel pixels: " << inner.count;
    EXPECT_EQ(second.count, 0u);
    const int mainWidth = mainPanel.right - mainPanel.left;
    const int mainHeight = mainPanel.bottom - mainPanel.top;
    EXPECT_GE(mainWidth, 1000);
    EXPECT_NEAR(inner.right - inner.left, 0.45 * mainWidth, 3);
    EXPECT_NEAR(inner.bottom - inner.top, 0.5 * mainHeight, 3);
    EXPECT_NEAR(inner.left - mainPanel.left, 0.03 * mainWidth, 3);
    EXPECT_GT(inner.top - mainPanel.top, mainHeight / 3);

    EXPECT_NE(kelvo.messageLog().find(" ----------------- \r\n"), std::string::npos)
        << "the message log of the layout writes in the working directory";

    ASSERT_TRUE(display.requestClose(window));
    EXPECT_EQ(kelvo.waitExit(vtest::kDefaultDeadline), std::optional<int>(0)) << kelvo.file("stderr.txt");
}
