// The client on a real X server with no window manager, as a station runs it: what the server
// shows must be what the window system painted, window for window, and keys must type what the
// keyboard's layout says. The client's test build tells what it painted; the test reads the
// screen back, clicks and types through the server as a user's mouse and keyboard do, covers the
// windows with one of its own and sizes them as a desktop would.

#include "tests/support/virtualDisplay.h"
#include "tests/support/loopbackLayout.h"
#include "tests/support/processGroup.h"
#include "tests/support/processSockets.h"
#include "tests/support/programFolder.h"
#include "tests/support/rinkStation.h"
#include "tests/support/screenPictures.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using vtest::Painted;
using vtest::RinkStation;
using vtest::Screen;
using vtest::VirtualDisplay;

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

// Starts the station on the display with a layout shipped beside the program, which the argument
// chooses, moved onto loopback: the shipped broker broadcasts to the rink's network, and the
// shipped ports are fixed while other tests run beside this one.
bool startShipped(RinkStation& kelvo, VirtualDisplay& display, const std::string& layout, const std::string& argument)
{
    const std::string onLoopback = vtest::loopbackLayout(layout);
    if (onLoopback.empty() || !kelvo.writeFile(layout, onLoopback))
        return false;
    kelvo.setArguments({argument});
    kelvo.setDisplay(display.name());
    return kelvo.start();
}

// Once the station holds a bound socket of each protocol given (its layout's servers, broker and
// replay link), none of its sockets holds a fixed port or serves beyond loopback.
void expectOnLoopback(RinkStation& station, std::initializer_list<const char*> protocols)
{
    std::vector<vtest::HeldSocket> held;
    const bool opened = vtest::waitFor([&] {
        held = vtest::socketsOf(station.pid());
        for (const char* protocol : protocols)
            if (std::none_of(held.begin(), held.end(),
                             [&](const vtest::HeldSocket& s) { return s.protocol == protocol && s.port != 0; }))
                return false;
        return true;
    });
    std::string all;
    for (const vtest::HeldSocket& s : held)
        all += "\n  " + s.text();
    ASSERT_TRUE(opened) << "the station opened its sockets; it holds:" << all;
    const std::vector<std::string> beyond = vtest::socketsBeyondLoopback(station.pid());
    EXPECT_TRUE(beyond.empty()) << "the station's sockets stay on loopback, on ports the system chose; it holds:"
                                << all;
}

// A tap on the main window while a modal dialog is open.
struct Tap {
    const char* what;
    double fx, fy; // the point at fractions of the main window's client area
};

// Taps the main window at each point while the dialog titled `title` is open: the station has the
// tap once its main window took and lost the focus. Afterwards the screen shows the dialog on
// top, as painted, and the dialog has the keyboard.
void tapAroundTheDialog(VirtualDisplay& display, RinkStation& station, Screen& screen, const std::string& title,
                        std::initializer_list<Tap> taps)
{
    for (const Tap& tap : taps) {
        SCOPED_TRACE(tap.what);
        const size_t focused = station.outputCount("focusInEvent");
        const size_t left = station.outputCount("focusOutEvent");
        ASSERT_TRUE(display.click(layoutX(tap.fx), layoutY(tap.fy)));
        ASSERT_TRUE(vtest::waitFor([&] {
            return station.outputCount("focusInEvent") > focused && station.outputCount("focusOutEvent") > left;
        })) << "the main window took and lost the focus";
        ASSERT_TRUE(screen.agrees(2, title));
        const uint32_t dialog = display.findWindow(title);
        ASSERT_NE(dialog, 0u);
        EXPECT_TRUE(vtest::waitFor([&] { return display.inputFocus() == dialog; })) << "the dialog has the keyboard";
    }
}

// X key codes of the keyboard's positions (the server's standard key codes).
constexpr uint8_t kShift = 50;
constexpr uint8_t kAltGr = 108;
constexpr uint8_t kReturn = 36;
constexpr uint8_t kSpace = 65;
constexpr uint8_t kF1 = 67;
constexpr uint8_t kDigit1 = 10;
constexpr uint8_t kDigit2 = 11;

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
    ASSERT_TRUE(startShipped(kelvo, display, "ZAVJudgeGUI.xml", "j"));
    Screen screen(display, kelvo);

    SCOPED_TRACE("the seat choice");
    ASSERT_TRUE(screen.agrees(1, "", kStartDeadline));
    expectOnLoopback(kelvo, {"tcp", "udp"});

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

// The Exit question on the judge screen: taps on the main window (a grade button, an empty area)
// leave it on top, as the screen shows, and it answers its own buttons; a tap on a window of
// another program that hides it reaches no answer.
TEST(KelvoDesktop, TheExitQuestionStaysOnTopOfTapsOnTheMainWindow)
{
    VirtualDisplay display(1280, 800);
    ASSERT_TRUE(display.ready()) << "Xvfb could not be started";
    RinkStation kelvo("judge");
    ASSERT_TRUE(startShipped(kelvo, display, "ZAVJudgeGUI.xml", "j"));
    Screen screen(display, kelvo);
    ASSERT_TRUE(screen.agrees(1, "", kStartDeadline));
    ASSERT_TRUE(display.click(layoutX(0.07), layoutY(0.33))); // "Judge 1", main
    ASSERT_TRUE(screen.agrees(1, "Judge 1 (v) "));
    ASSERT_TRUE(display.click(layoutX(0.585), layoutY(0.93))); // "Exit"
    ASSERT_TRUE(screen.agrees(2, "Warning"));
    EXPECT_TRUE(vtest::waitFor([&] { return display.inputFocus() == display.findWindow("Warning"); }))
        << "the question takes the keyboard as it opens";
    const Painted* dialog = screen.window("Warning");
    ASSERT_NE(dialog, nullptr);
    const Painted question = *dialog;

    tapAroundTheDialog(display, kelvo, screen, "Warning",
                       {{"the +5 grade button", 0.415, 0.18}, {"an empty area", 0.17, 0.82}});

    SCOPED_TRACE("a tap on another program's window over the question's Yes");
    const uint32_t cover = display.cover(question.left, question.top, question.width, question.height, 0x00FF00);
    ASSERT_NE(cover, 0u);
    ASSERT_TRUE(display.click(question.left + 60, question.top + 94));
    display.uncover(cover);

    SCOPED_TRACE("the question answered No");
    ASSERT_TRUE(display.click(question.left + 130, question.top + 94));
    ASSERT_TRUE(screen.agrees(1, "Judge 1 (v) ")) << "the judge is still in the competition";
    EXPECT_TRUE(kelvo.running());
}

// The expert connection dialog on the seat choice: taps on the main window (a seat button, an
// empty area) leave it on top, as the screen shows, and what is typed afterwards is what the
// station keeps.
TEST(KelvoDesktop, TheExpertConnectionDialogKeepsTheKeyboardAfterTapsOnTheMainWindow)
{
    VirtualDisplay display(1280, 800);
    ASSERT_TRUE(display.ready()) << "Xvfb could not be started";
    RinkStation kelvo("distant-judge");
    ASSERT_TRUE(startShipped(kelvo, display, "ZAVJudgeGUI_dist.xml", "d"));
    Screen screen(display, kelvo);
    ASSERT_TRUE(screen.agrees(1, "", kStartDeadline));
    expectOnLoopback(kelvo, {"tcp"});
    ASSERT_TRUE(display.click(layoutX(0.13), layoutY(0.53))); // "Expert connection"
    ASSERT_TRUE(screen.agrees(2, "Expert Connection"));

    tapAroundTheDialog(display, kelvo, screen, "Expert Connection",
                       {{"the Judge 1 seat button", 0.07, 0.34}, {"an empty area", 0.85, 0.55}});

    for (uint8_t key : {kDigit1, kDigit2, kReturn})
        ASSERT_TRUE(display.pressKeys({key}));
    const std::string registry = kelvo.directory() + "/config/zav/registry";
    // "12" as UTF-16 text.
    EXPECT_TRUE(vtest::waitFor(
        [&] { return vtest::readFile(registry).find("Kelvo connection 1 310032000000") != std::string::npos; }))
        << vtest::readFile(registry);
    EXPECT_TRUE(screen.agrees(1));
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
        "  <ZAVCommClient name=\"expert_link\" type=\"expert\" index=\"0\" q7=\"\" q7port=\"0\""
        " q7broadcast=\"127.255.255.255\" q7source=\"127.0.0.1\" bindip=\"127.0.0.1\" />\n"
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
    expectOnLoopback(kelvo, {"udp"});

    ASSERT_TRUE(display.click(layoutX(0.25), layoutY(0.2)));
    ASSERT_TRUE(screen.agrees(2, "Expert Connection"));

    // ä, ö and ß have keys of their own; "/" is Shift+7, "@" AltGr+Q; the dead acute then "e"
    // makes é, and then Space what the locale's compose table makes of the accent alone (an
    // apostrophe).
    for (std::initializer_list<uint8_t> keys :
         {std::initializer_list<uint8_t>{48}, {47}, {20}, {kShift, 16}, {kAltGr, 24}, {21}, {26}, {21}, {kSpace}})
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
    for (char16_t c : std::u16string(u"\u00E4\u00F6\u00DF/@\u00E9'")) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "%02x%02x", c & 0xFF, c >> 8);
        expected += hex;
    }
    EXPECT_EQ(value, expected + "0000");
}

// The X server goes away under a station and the replay host it started (a display unplugged or
// crashed): both end by themselves, the station with an exit code of its own rather than a
// signal, and neither leaves a crash report.
TEST(KelvoDesktop, TheStationAndItsHostEndWhenTheDisplayGoes)
{
    VirtualDisplay display(1280, 800);
    ASSERT_TRUE(display.ready()) << "Xvfb could not be started";
    RinkStation kelvo("judge", "Kelvo");
    // The host keeps running only with a camera to show.
    kelvo.setEnvironment("VPLATFORM_DV_DEVICES", "synthetic:pal");
    ASSERT_TRUE(startShipped(kelvo, display, "ZAVJudgeGUI.xml", "j"));
    ASSERT_TRUE(vtest::waitFor(
        [&] {
            return (kelvo.outputCount("connected to videoreplay") > 0 && display.programs() >= 2) || !kelvo.running();
        },
        kStartDeadline))
        << "the station and its host came onto the display; " << kelvo.output();
    const pid_t group = kelvo.pid();
    ASSERT_GT(group, 0) << kelvo.file("stderr.txt");

    display.kill();
    ASSERT_TRUE(vtest::waitEnded(group, vtest::kDefaultDeadline)) << "the station ended by itself";
    EXPECT_TRUE(vtest::waitFor([&] { return vtest::runningMembers(group).empty(); }))
        << "the host ended by itself";
    const std::optional<int> code = kelvo.waitExit(vtest::kDefaultDeadline);
    ASSERT_TRUE(code.has_value()) << "ended by a signal; " << kelvo.file("stderr.txt");
    EXPECT_NE(*code, 0);
    const std::string errors = kelvo.file("stderr.txt");
    EXPECT_EQ(errors.find("terminate called"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
}

// Started from a folder without its layout, the station shows no empty window: it says which
// file it looked for, in which folder and why, on standard error and in a message box, and ends
// with the code 1 once the box is answered.
TEST(KelvoDesktop, WithoutItsLayoutTheStationSaysWhyAndEnds)
{
    VirtualDisplay display(1280, 800);
    ASSERT_TRUE(display.ready()) << "Xvfb could not be started";
    RinkStation kelvo("no-layout");
    kelvo.setArguments({"e"});
    kelvo.setDisplay(display.name());
    ASSERT_TRUE(kelvo.start());
    uint32_t box = 0;
    ASSERT_TRUE(vtest::waitFor([&] { return (box = display.findWindow("Kelvo")) != 0 || !kelvo.running(); },
                               kStartDeadline));
    ASSERT_NE(box, 0u) << "a message box titled Kelvo shows; " << kelvo.file("stderr.txt");
    EXPECT_EQ(display.shownWindows().size(), 1u) << "the box alone";

    const std::string why = "Kelvo cannot read its layout \"ZAVExpertGUI.xml\" in the folder \"" + kelvo.directory() +
                            "\": No such file or directory.";
    ASSERT_TRUE(kelvo.send("texts"));
    ASSERT_TRUE(vtest::waitFor([&] { return kelvo.output().find("texts ") != std::string::npos; }));
    EXPECT_NE(kelvo.output().find("text Kelvo: " + why + "\n"), std::string::npos) << kelvo.output();
    EXPECT_NE(kelvo.file("stderr.txt").find(why + "\n"), std::string::npos) << kelvo.file("stderr.txt");

    ASSERT_TRUE(display.pressKeys({kReturn}));
    EXPECT_EQ(kelvo.waitExit(vtest::kDefaultDeadline), std::optional<int>(1));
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
