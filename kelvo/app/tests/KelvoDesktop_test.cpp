// The client on a real X server with no window manager, as a station runs it: what the server
// shows must be what the window system painted, window for window, and keys must type what the
// keyboard's layout says. The client's test build tells what it painted; the test reads the
// screen back, clicks and types through the server as a user's mouse and keyboard do, covers the
// windows with one of its own and sizes them as a desktop would.

#include "tests/support/virtualDisplay.h"
#include "tests/support/programFolder.h"
#include "tests/support/rinkStation.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vtest::RinkStation;
using vtest::VirtualDisplay;

// What the window system painted of one shown top-level window.
struct Painted {
    int left = 0, top = 0, width = 0, height = 0;
    std::string title;
    std::vector<uint32_t> pixels; // 0x00RRGGBB, rows top-down
};

// The test build's picture file: the topmost window first.
std::vector<Painted> readPictures(const std::string& bytes)
{
    std::vector<Painted> out;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            break;
        std::istringstream line(bytes.substr(at, end - at));
        std::string word;
        Painted p;
        line >> word >> p.left >> p.top >> p.width >> p.height;
        if (word != "window" || !line || p.width < 0 || p.height < 0)
            break;
        std::getline(line >> std::ws, p.title);
        at = end + 1;
        const size_t count = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
        if (bytes.size() - at < count * 4)
            break;
        p.pixels.resize(count);
        for (size_t i = 0; i < count; ++i, at += 4)
            p.pixels[i] = static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                          static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16;
        out.push_back(std::move(p));
    }
    return out;
}

// How the screen compares with the windows' own pictures where the windows are.
struct Comparison {
    std::vector<Painted> windows;
    size_t compared = 0;
    size_t differing = 0;
    int x = -1, y = -1; // the first point that differs
    uint32_t shown = 0, painted = 0;
    std::string misplaced; // a window whose X window is elsewhere or of another size

    bool agrees() const { return !windows.empty() && compared > 0 && differing == 0 && misplaced.empty(); }
    std::string describe() const
    {
        char text[256];
        std::snprintf(text, sizeof text, "%zu windows, %zu of %zu pixels differ, first at (%d, %d): shown %06X, painted %06X. %s",
                      windows.size(), differing, compared, x, y, shown, painted, misplaced.c_str());
        return text;
    }
};

// Holds the program's pictures against the screen and the X windows' places.
class Screen {
public:
    Screen(VirtualDisplay& display, RinkStation& program) : display_(display), program_(program) {}

    Comparison compare()
    {
        Comparison c;
        const std::string file = "pictures-" + std::to_string(++serial_) + ".bin";
        const std::string answer = "picture " + file + " ";
        if (!program_.send("picture " + file) ||
            !vtest::waitFor([&] { return program_.output().find(answer) != std::string::npos || !program_.running(); }))
            return c;
        c.windows = readPictures(program_.file(file));
        std::remove((program_.directory() + "/" + file).c_str());
        const std::optional<VirtualDisplay::Picture> screen = display_.capture();
        if (!screen)
            return c;
        for (const Painted& p : c.windows) {
            bool found = false;
            for (const VirtualDisplay::Window& w : display_.shownWindows())
                found = found || (w.title == p.title && w.x == p.left && w.y == p.top && w.width == p.width &&
                                  w.height == p.height);
            if (!found)
                c.misplaced += "no X window \"" + p.title + "\" at its place; ";
        }
        // The topmost window owns each point: later (lower) windows only fill what is left.
        std::vector<const uint32_t*> owner(static_cast<size_t>(screen->width) * screen->height, nullptr);
        for (const Painted& p : c.windows)
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) {
                    const int sx = p.left + x;
                    const int sy = p.top + y;
                    if (sx < 0 || sy < 0 || sx >= screen->width || sy >= screen->height)
                        continue;
                    const uint32_t*& o = owner[static_cast<size_t>(sy) * screen->width + sx];
                    if (!o)
                        o = &p.pixels[static_cast<size_t>(y) * p.width + x];
                }
        for (int y = 0; y < screen->height; ++y)
            for (int x = 0; x < screen->width; ++x) {
                const uint32_t* o = owner[static_cast<size_t>(y) * screen->width + x];
                if (!o)
                    continue;
                ++c.compared;
                if (screen->at(x, y) == (*o & 0xFFFFFF))
                    continue;
                if (c.differing++ == 0) {
                    c.x = x;
                    c.y = y;
                    c.shown = screen->at(x, y);
                    c.painted = *o & 0xFFFFFF;
                }
            }
        return c;
    }

    // Waits until the screen shows what the windows painted, with a window of that title among
    // them (any title when empty) and `count` windows in all.
    ::testing::AssertionResult agrees(size_t count, const std::string& title = "",
                                      std::chrono::milliseconds deadline = vtest::kDefaultDeadline)
    {
        Comparison last;
        const bool ok = vtest::waitFor([&] {
            last = compare();
            bool titled = title.empty();
            for (const Painted& p : last.windows)
                titled = titled || p.title == title;
            return last.agrees() && last.windows.size() == count && titled;
        }, deadline);
        if (ok)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << last.describe();
    }

    const Painted* window(const std::string& title)
    {
        windows_ = compare().windows;
        for (const Painted& p : windows_)
            if (p.title == title)
                return &p;
        return nullptr;
    }

private:
    VirtualDisplay& display_;
    RinkStation& program_;
    int serial_ = 0;
    std::vector<Painted> windows_;
};

// The judge's main window is placed with its client area at (0, 30), 1280 x 751, on a screen
// 1280 pixels wide: a point of the layout at fractions of that area.
int layoutX(double fx)
{
    return static_cast<int>(fx * 1280);
}
int layoutY(double fy)
{
    return 30 + static_cast<int>(fy * 751);
}

// A program built with the sanitizers starts slowly on a busy machine.
constexpr std::chrono::seconds kStartDeadline{60};

// X key codes of the keyboard's positions (the server's standard key codes).
constexpr uint8_t kShift = 50;
constexpr uint8_t kAltGr = 108;
constexpr uint8_t kReturn = 36;
constexpr uint8_t kF1 = 67;

} // namespace

// The seat choice, the judge screen and the Exit question (a topmost dialog owned by the main
// window, taking all input): each shows on the screen as painted, also after a window of another
// program covered them and went, after the desktop sized the main window and after the program
// sized it itself.
TEST(KelvoDesktop, TheScreenShowsWhatTheWindowsPainted)
{
    VirtualDisplay display(1280, 800);
    ASSERT_TRUE(display.ready()) << "Xvfb could not be started";
    RinkStation kelvo("judge");
    ASSERT_TRUE(kelvo.writeFile("ZAVJudgeGUI.xml", vtest::readFile(vtest::programFolder() + "/ZAVJudgeGUI.xml")));
    kelvo.setArguments({"j"});
    kelvo.setDisplay(display.name());
    ASSERT_TRUE(kelvo.start());
    Screen screen(display, kelvo);

    SCOPED_TRACE("the seat choice");
    ASSERT_TRUE(screen.agrees(1, "", kStartDeadline));

    SCOPED_TRACE("the judge screen");
    ASSERT_TRUE(display.click(layoutX(0.07), layoutY(0.33))); // "Judge 1", main
    ASSERT_TRUE(screen.agrees(1, "Judge 1 (v) "));

    SCOPED_TRACE("the Exit question");
    ASSERT_TRUE(display.click(layoutX(0.585), layoutY(0.93))); // "Exit"
    ASSERT_TRUE(screen.agrees(2, "Warning"));
    const Painted* dialog = screen.window("Warning");
    ASSERT_NE(dialog, nullptr);
    const Painted question = *dialog;

    SCOPED_TRACE("covered by another program's window and uncovered");
    const uint32_t cover = display.cover(question.left - 60, question.top - 40, question.width, question.height, 0x00FF00);
    ASSERT_NE(cover, 0u);
    display.uncover(cover);
    ASSERT_TRUE(screen.agrees(2, "Warning"));

    SCOPED_TRACE("the main window sized by the desktop");
    const uint32_t main = display.findWindow("Judge 1 (v) ");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(display.configure(main, 20, 10, 1000, 700));
    ASSERT_TRUE(vtest::waitFor([&] {
        const Painted* w = screen.window("Judge 1 (v) ");
        return w && w->width == 1000 && w->height == 700;
    }));
    ASSERT_TRUE(screen.agrees(2, "Warning"));

    SCOPED_TRACE("the question answered No");
    ASSERT_TRUE(display.click(question.left + 130, question.top + 94));
    ASSERT_TRUE(screen.agrees(1, "Judge 1 (v) "));

    SCOPED_TRACE("the main window sized by the program (F1: 1024 x 768)");
    ASSERT_TRUE(display.pressKeys({kF1}));
    ASSERT_TRUE(vtest::waitFor([&] {
        const Painted* w = screen.window("Judge 1 (v) ");
        return w && w->width == 1024 + 8 && w->height == 768 + 26;
    }));
    EXPECT_TRUE(screen.agrees(1, "Judge 1 (v) "));
}

// A German keyboard types into the expert connection's line edit what its keys are labelled
// with, AltGr and a dead key included, and the station keeps that text as typed.
TEST(KelvoDesktop, KeysTypeWhatTheKeyboardLayoutSays)
{
    VirtualDisplay display(1280, 800);
    ASSERT_TRUE(display.ready()) << "Xvfb could not be started";
    ASSERT_TRUE(display.setKeyboardLayout("de"));
    RinkStation kelvo("expert-connection");
    ASSERT_TRUE(kelvo.setLayout(
        "<uiWidget name=\"root\">\n"
        "  <ZAVCommClient name=\"expert_link\" type=\"expert\" index=\"0\" q7=\"\" />\n"
        "  <uiPanel name=\"MAIN\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x1E3250\">\n"
        "    <uiButton x=\"0.1\" y=\"0.1\" width=\"0.3\" height=\"0.2\" color=\"0x2E6EB4\" text=\"Connect\" cmd=\"zav_connect_dialog\" />\n"
        "  </uiPanel>\n"
        "</uiWidget>\n"));
    // The locale whose compose table makes what dead keys type.
    kelvo.setEnvironment("LANG", "C.UTF-8");
    kelvo.setEnvironment("LC_ALL", "");
    kelvo.setEnvironment("LC_CTYPE", "");
    kelvo.setDisplay(display.name());
    ASSERT_TRUE(kelvo.start());
    Screen screen(display, kelvo);
    ASSERT_TRUE(screen.agrees(1, "", kStartDeadline));

    ASSERT_TRUE(display.click(layoutX(0.25), layoutY(0.2)));
    ASSERT_TRUE(screen.agrees(2, "Expert Connection"));

    // ä, ö and ß have keys of their own; "/" is Shift+7, "@" AltGr+Q; the dead acute then "e"
    // makes é.
    for (std::initializer_list<uint8_t> keys :
         {std::initializer_list<uint8_t>{48}, {47}, {20}, {kShift, 16}, {kAltGr, 24}, {21}, {26}})
        ASSERT_TRUE(display.pressKeys(keys));
    ASSERT_TRUE(display.pressKeys({kReturn}));

    // The answer is kept in the settings as UTF-16 text.
    const std::string registry = kelvo.directory() + "/config/zav/registry";
    std::string value;
    ASSERT_TRUE(vtest::waitFor([&] {
        const std::string text = vtest::readFile(registry);
        const size_t at = text.find("Kelvo connection 1 ");
        if (at == std::string::npos)
            return false;
        value = text.substr(at + 19, text.find('\n', at) - at - 19);
        return true;
    })) << vtest::readFile(registry);
    std::string expected;
    for (char16_t c : std::u16string(u"\u00E4\u00F6\u00DF/@\u00E9")) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "%02x%02x", c & 0xFF, c >> 8);
        expected += hex;
    }
    EXPECT_EQ(value, expected + "0000");
}

// A layout asking for the whole screen gets the monitor's work area, exactly: with no panel on
// the desktop that is the whole screen, with no band left and nothing hanging over its edges.
TEST(KelvoDesktop, MaximisedWindowCoversTheWorkAreaExactly)
{
    VirtualDisplay display(1280, 800);
    ASSERT_TRUE(display.ready()) << "Xvfb could not be started";
    RinkStation kelvo("whole-screen");
    ASSERT_TRUE(kelvo.setLayout(
        "<uiWidget name=\"root\" fullscreen=\"1\">\n"
        "  <uiPanel name=\"MAIN\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x1E3250\" />\n"
        "</uiWidget>\n"));
    kelvo.setDisplay(display.name());
    ASSERT_TRUE(kelvo.start());
    Screen screen(display, kelvo);
    ASSERT_TRUE(vtest::waitFor(
        [&] {
            const Painted* w = screen.window("Kelvo");
            return w && w->left == 0 && w->top == 0 && w->width == 1280 && w->height == 800;
        },
        kStartDeadline));
    EXPECT_TRUE(screen.agrees(1, "Kelvo"));
}
