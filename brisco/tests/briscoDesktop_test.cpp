// The DV cutter on a real X server with no window manager, as the video operator's desk runs it:
// the cutter's test build, alone (its messages loop back), on an X server of the test's own. The
// test presses keys and taps through the server as the operator's keyboard and fingers do, holds
// the screen against what the cutter's windows painted, and reads the marks from the cutter's log.

#include "tests/support/loopbackPeer.h"
#include "tests/support/rinkStation.h"
#include "tests/support/screenPictures.h"
#include "tests/support/virtualDisplay.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vtest::RinkStation;
using vtest::VirtualDisplay;

// A program built with the sanitizers, with the DV library and its camera, starts slowly on a
// busy machine.
constexpr std::chrono::seconds kStartDeadline{90};

// X key codes of the keyboard's positions (the server's standard key codes).
constexpr uint8_t kAlt = 64;
constexpr uint8_t kF4 = 70;
constexpr uint8_t kN = 57;

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int x() const { return (left + right) / 2; }
    int y() const { return (top + bottom) / 2; }
};

class BriscoDesktop : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(display.ready()) << "Xvfb could not be started"; }

    // Starts the cutter on the camera (a VPLATFORM_DV_DEVICES entry; empty for none) and waits
    // for its window.
    void start(const std::string& camera)
    {
        ASSERT_TRUE(cutter.writeFile("dvcutter.ini", "[zav]\nport=" + std::to_string(vtest::unusedPort()) +
                                                         "\nudp=" + std::to_string(vtest::unusedPort()) +
                                                         "\nudpaddr=127.255.255.255\n[dv]\nfile=brisco.dv\n"));
        cutter.setEnvironment("VPLATFORM_DV_DEVICES", camera);
        cutter.setDisplay(display.name());
        ASSERT_TRUE(cutter.start());
        ASSERT_TRUE(
            vtest::waitFor([&] { return display.findWindow(kTitle) != 0 || !cutter.running(); }, kStartDeadline));
        ASSERT_TRUE(cutter.running()) << cutter.file("stderr.txt");
    }

    // Starts the cutter without a camera and asks its exit question with Alt+F4; `question` is
    // the question's window on the X server.
    void openExitQuestion(uint32_t& question)
    {
        ASSERT_NO_FATAL_FAILURE(start(""));
        ASSERT_TRUE(screen.agrees(1, kTitle, kStartDeadline));
        ASSERT_TRUE(display.pressKeys({kAlt, kF4}));
        ASSERT_TRUE(screen.agrees(2, "Brisco")) << "the exit question shows";
        question = display.findWindow("Brisco");
        ASSERT_NE(question, 0u);
    }

    // The screen rectangle of the shown button with that caption (the question's too).
    Rect where(const std::string& caption)
    {
        const std::string echo = "where " + caption + " ";
        Rect r;
        const size_t before = cutter.outputCount(echo);
        EXPECT_TRUE(cutter.send("where " + caption));
        // The test build waits for a button that is about to show.
        EXPECT_TRUE(vtest::waitFor([&] { return cutter.outputCount(echo) > before || !cutter.running(); },
                                   std::chrono::seconds(40)))
            << cutter.output();
        const std::string out = cutter.output();
        const size_t at = out.rfind(echo);
        if (at != std::string::npos)
            std::istringstream(out.substr(at + echo.size())) >> r.left >> r.top >> r.right >> r.bottom;
        EXPECT_GT(r.right, r.left) << caption;
        return r;
    }

    // The marks the cutter set: the in and out points that came back through its loop-back.
    size_t marks() const
    {
        const std::string log = cutter.file("Brisco.log");
        size_t n = 0;
        for (const char* point : {"loop - XI", "loop - XO"})
            for (size_t at = log.find(point); at != std::string::npos; at = log.find(point, at + 1))
                ++n;
        return n;
    }

    static constexpr const char* kTitle = "Brisco 1.1.45";
    VirtualDisplay display{1280, 1024};
    RinkStation cutter{"cutter", "BriscoTouch"};
    vtest::Screen screen{display, cutter};
};

} // namespace

// Alt+F4 asks the exit question, as the desktop's close key does. Taps on the main window (a
// button, an empty area) leave the question on top, as painted, with the keyboard; a tap on
// another program's window over it reaches no answer; the question answers its own buttons. The
// camera is one without pictures, so that the screen holds still.
TEST_F(BriscoDesktop, AltF4AsksToExitAndTheQuestionStaysOnTopOfTaps)
{
    uint32_t question = 0;
    ASSERT_NO_FATAL_FAILURE(openExitQuestion(question));

    const Rect record = where("START RECORDING");
    const struct {
        const char* what;
        int x, y;
    } taps[] = {
        {"the START RECORDING button", record.x(), record.y()},
        {"an empty area beside it", record.left - 30, record.top + 10},
    };
    for (const auto& tap : taps) {
        SCOPED_TRACE(tap.what);
        ASSERT_TRUE(display.click(tap.x, tap.y));
        EXPECT_TRUE(screen.agrees(2, "Brisco"));
        EXPECT_TRUE(vtest::waitFor([&] {
            const std::vector<VirtualDisplay::Window> shown = display.shownWindows();
            return !shown.empty() && shown.back().id == question && display.inputFocus() == question;
        })) << "the question is on top, with the keyboard";
    }

    SCOPED_TRACE("a tap on another program's window over the question's Yes");
    const Rect yes = where("&Yes");
    const vtest::Painted* painted = screen.window("Brisco");
    ASSERT_NE(painted, nullptr);
    const uint32_t cover = display.cover(painted->left, painted->top, painted->width, painted->height, 0x00FF00);
    ASSERT_NE(cover, 0u);
    ASSERT_TRUE(display.click(yes.x(), yes.y()));
    display.uncover(cover);

    SCOPED_TRACE("the question answered No");
    const Rect no = where("&No");
    ASSERT_TRUE(display.click(no.x(), no.y()));
    EXPECT_TRUE(screen.agrees(1, kTitle)) << "the question is gone, the cutter still runs";
}

// The exit question takes the keyboard as it opens, so what the operator types answers it
// wherever the pointer rests: here over another program's window, where without a window
// manager the keys would otherwise go.
TEST_F(BriscoDesktop, TheExitQuestionTakesTheKeyboardAsItOpens)
{
    uint32_t question = 0;
    ASSERT_NO_FATAL_FAILURE(openExitQuestion(question));
    EXPECT_TRUE(vtest::waitFor([&] { return display.inputFocus() == question; })) << "the question has the keyboard";

    // Another program's window in the top left corner, away from the question, with the pointer
    // on it.
    const uint32_t other = display.cover(0, 0, 120, 80, 0x00FF00);
    ASSERT_NE(other, 0u);
    ASSERT_TRUE(display.click(60, 40));
    ASSERT_TRUE(display.pressKeys({kN}));
    EXPECT_TRUE(vtest::waitFor([&] { return display.findWindow("Brisco") == 0; })) << "N answered the question";
    display.uncover(other);
    EXPECT_TRUE(screen.agrees(1, kTitle)) << "answered No: the cutter still runs";
}

// The X server goes away under the cutter (a display unplugged or crashed): the cutter ends by
// itself, with an exit code of its own rather than a signal, and leaves no crash report.
TEST_F(BriscoDesktop, TheCutterEndsWhenTheDisplayGoes)
{
    ASSERT_NO_FATAL_FAILURE(start(""));
    ASSERT_TRUE(screen.agrees(1, kTitle, kStartDeadline));
    display.kill();
    const std::optional<int> code = cutter.waitExit(vtest::kDefaultDeadline);
    ASSERT_TRUE(code.has_value()) << "ended by a signal or still runs; " << cutter.file("stderr.txt");
    EXPECT_NE(*code, 0);
    const std::string errors = cutter.file("stderr.txt");
    EXPECT_EQ(errors.find("terminate called"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
}

// RECORD pressed twice through the X server marks twice, however quick the second press: the
// second of two quick presses on one spot comes as a double click.
TEST_F(BriscoDesktop, RecordPressedTwiceMarksTwice)
{
    ASSERT_NO_FATAL_FAILURE(start("synthetic:pal"));
    const Rect start = where("START RECORDING");
    ASSERT_TRUE(display.click(start.x(), start.y()));
    ASSERT_TRUE(vtest::waitFor([&] { return cutter.file("Brisco.log").find("rec started = 1") != std::string::npos; },
                               kStartDeadline))
        << cutter.file("Brisco.log");
    const Rect record = where("RECORD");
    for (const int gap : {100, 150, 300, 700}) {
        SCOPED_TRACE(std::to_string(gap) + " ms apart");
        const size_t before = marks();
        ASSERT_TRUE(display.click(record.x(), record.y()));
        ASSERT_TRUE(display.click(record.x(), record.y(), std::chrono::milliseconds(gap)));
        EXPECT_TRUE(vtest::waitFor([&] { return marks() >= before + 2; })) << cutter.file("Brisco.log");
        EXPECT_EQ(marks(), before + 2);
    }
}
