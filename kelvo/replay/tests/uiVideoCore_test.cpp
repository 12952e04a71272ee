// The DV panel in a real layout window on the offscreen platform, over the recording fake of the
// DV library ("vtestfenrow.so", which notes its calls in the working directory): its start, the
// cutter's messages and the library commands, replay, pause and speed, frame steps by command and
// wheel, the mouse passed on to the layout, and the delay probe with the cutter's "XR".

#include "kelvo/replay/uiVideoCore.h"

#include "kelvo/app/uiClasses.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/replay/tests/fakeReplayClock.h"
#include "kelvo/replay/tests/layoutReader.h"
#include "kelvo/replay/tests/replayScreen.h"
#include "kelvo/replay/tests/standardOutput.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Shared by the tests that don't need their own attributes. "delayport" 0 lets the system pick the
// probe's port, so a test doesn't depend on the default 1110 being free. The place (10, 20) and
// size 320 by 240 are repeated as plain numbers in the expectations below, so change them
// together.
const char16_t* kPanel = u"dll=\"vtestfenrow.dll\" delayport=\"0\" uix=\"10\" uiy=\"20\" uiwidth=\"320\" "
                         u"uiheight=\"240\" uishow=\"0\"";

// A judging message reaches the library as its arguments joined without separators between these
// two bytes: "XI", "05", "12345" becomes STX, "XI0512345", ETX.
const std::string kStx(1, '\x02');
const std::string kEtx(1, '\x03');

// Reads the notes back in the order they were made. Lines that are exactly "frameCount" are
// dropped, so the comparisons don't depend on whether or how often it is noted. When the file is
// absent the loop ends at once and the list is empty, which is what a test sees after clearing if
// nothing was called.
Calls libraryCalls()
{
    Calls calls;
    std::ifstream in("fenrow_dv.calls");
    for (std::string line; std::getline(in, line);)
        if (line != "frameCount")
            calls.push_back(line);
    return calls;
}

void clearLibraryCalls()
{
    // The result is ignored on purpose: the file need not exist yet.
    std::remove("fenrow_dv.calls");
}

// The fake's answers from now on, "<function without dvReplay_> <number>" each.
void answers(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    vtest::writeFile("fenrow_dv.answers", text);
}

class DvPanel : public vtest::ReplayScreen {
protected:
    // This body runs before the base class is taken down, so messages still queued, such as a show
    // request from ShowWindowAsync, are handled while the screen exists.
    ~DvPanel() override { vtest::pumpScreen(); }

    // A panel made as the layout reader makes it, started, with nothing noted yet.
    uiVideoCore* make(const char16_t* attributes = kPanel)
    {
        return vtest::readElement<uiVideoCore>(u"uiVideoCore", screen.root.get(), attributes);
    }
    uiVideoCore* started()
    {
        // Making the panel already runs its start, which notes init, setPos and setSize. Those
        // notes and the commands the root got are cleared here so that a test compares only what
        // it causes itself.
        uiVideoCore* made = make();
        clearLibraryCalls();
        screen.root->sent.clear();
        return made;
    }

    // Returns only the calls of this one command: old notes go first, and the file is read as soon
    // as the command returns, so a call made later would be missed.
    Calls after(const std::vector<const char16_t*>& command)
    {
        clearLibraryCalls();
        give(command);
        return libraryCalls();
    }
};

} // namespace

TEST_F(DvPanel, StartsTheNamedLibraryInsideTheLayoutAndShowsWhenAsked)
{
    uiVideoCore* panel = make();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->initialized());
    // The position is 0 0, not 10 20, because the library's video sits inside the panel's own
    // window. The size comes exactly once: start() sends it if an earlier update has stored it,
    // otherwise applyAttributes() right after sees the change from 0 and sends it.
    EXPECT_EQ(libraryCalls(), (Calls{"init window", "setPos 0 0", "setSize 320 240"}));
    EXPECT_EQ(GetParent(panel->winId()), screen.root->winId());
    // Showing is only requested through ShowWindowAsync, so a wrongly made request would not be
    // visible until the queue has been worked off.
    vtest::pumpScreen();
    EXPECT_FALSE(IsWindowVisible(panel->winId())) << "hidden until the layout shows it";

    panel->setAttr(u"uishow", 1);
    panel->update(uiUpdate(u"resized"));
    EXPECT_TRUE(vtest::pumpScreenUntil([&] { return IsWindowVisible(panel->winId()) != FALSE; }));
    RECT box{};
    GetWindowRect(panel->winId(), &box);
    POINT corner{box.left, box.top};
    // GetWindowRect answers in screen coordinates, while "uix" and "uiy" count from the layout
    // window's client corner.
    ScreenToClient(screen.root->winId(), &corner);
    EXPECT_EQ(corner.x, 10);
    EXPECT_EQ(corner.y, 20);
    EXPECT_EQ(box.right - box.left, 320);

    // Only a change of size reaches the library.
    clearLibraryCalls();
    // A move from 10 to 30 only shifts the panel's window, and the library's video goes along
    // inside it. The width then changes from 320 to 400 and is sent together with the unchanged
    // height.
    panel->setAttr(u"uix", 30);
    panel->update(uiUpdate(u"resized"));
    panel->setAttr(u"uiwidth", 400);
    panel->update(uiUpdate(u"resized"));
    EXPECT_EQ(libraryCalls(), Calls{"setSize 400 240"});

    // Loaded once: a second start does not start the library again.
    clearLibraryCalls();
    panel->update(uiUpdate(u"builded"));
    EXPECT_EQ(libraryCalls(), Calls{});
}

TEST_F(DvPanel, StaysHiddenAndBlackWhenTheLibraryDoesNotStart)
{
    struct Row {
        const char* name;
        const char16_t* attributes;
        const char* initAnswer;
        Calls calls;
    };
    // The first row never reaches init, so its answer "1" plays no part and nothing is noted. In
    // the second the library loads but init answers 0, and neither setPos nor setSize may follow.
    const Row rows[] = {
        {"no such library", u"dll=\"vtest-missing.dll\" delayport=\"0\" uiwidth=\"320\" uiheight=\"240\"", "1", {}},
        {"init fails", u"dll=\"vtestfenrow.dll\" delayport=\"0\" uiwidth=\"320\" uiheight=\"240\"", "0",
         {"init window"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearLibraryCalls();
        // Must be written before the panel is made, because init is called while the element is
        // being read.
        answers({std::string("init ") + row.initAnswer});
        uiVideoCore* panel = make(row.attributes);
        ASSERT_NE(panel, nullptr);
        EXPECT_FALSE(panel->initialized());
        EXPECT_EQ(libraryCalls(), row.calls);
        // A failed start sets "uishow" to 1 itself, yet applyAttributes() also requires a started
        // library before it shows the window, so the window stays hidden.
        EXPECT_EQ(panel->attrInt(u"uishow"), 1) << "its place shows black";
        vtest::pumpScreen();
        EXPECT_FALSE(IsWindowVisible(panel->winId()));
        delete panel;
    }
}

TEST_F(DvPanel, FollowsTheCutterAndPassesEveryMessageToTheLibrary)
{
    struct Row {
        const char* name;
        std::vector<const char16_t*> command;
        std::vector<std::string> answers;
        Calls calls;
        bool videoRecord;
    };
    // The code's own action comes before the message is passed on, hence startRecord or stopRecord
    // ahead of the call. A failing startRecord holds back only "video_record"; the library still
    // gets the "XR" text.
    const Row rows[] = {
        {"XR records", {u"zav_message", u"XR"}, {}, {"startRecord null", "call " + kStx + "XR" + kEtx}, true},
        {"XR that fails", {u"zav_message", u"XR"}, {"startRecord 0"}, {"startRecord null", "call " + kStx + "XR" + kEtx},
         false},
        {"XS stops", {u"zav_message", u"XS"}, {}, {"stopRecord", "call " + kStx + "XS" + kEtx}, false},
        {"an element's in point", {u"zav_message", u"XI", u"05", u"12345"}, {}, {"call " + kStx + "XI0512345" + kEtx},
         false},
        {"any other message", {u"zav_message", u"M01", u"2,50"}, {}, {"call " + kStx + "M012,50" + kEtx}, false},
        {"a participant change stays here", {u"zav_message", u"PC", u"7"}, {}, {}, false},
    };
    uiVideoCore* panel = started();
    ASSERT_NE(panel, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        answers(row.answers);
        // Cleared for each row, since the count below must cover this row's command alone.
        screen.root->sent.clear();
        EXPECT_EQ(after(row.command), row.calls);
        EXPECT_EQ(sentNamed(u"video_record").size(), row.videoRecord ? 1u : 0u);
    }
}

TEST_F(DvPanel, ReplaysTheElementAndTheLastOneAgain)
{
    struct Row {
        const char* name;
        std::vector<const char16_t*> command;
        const char* playAnswer;
        Calls calls;
        bool videoReplay;
    };
    // The rows build on each other and must keep their order. The element number is stored before
    // playing is tried, so 4 is repeated later although it failed. Only a play with a number that
    // succeeds gives the root "video_replay"; a repeat gives none.
    const Row rows[] = {
        {"element 3", {u"video_play", u"3"}, "1", {"playElement 3"}, true},
        {"the last one again", {u"video_play"}, "1", {"playElement 3"}, false},
        {"an element that cannot play", {u"video_play", u"4"}, "0", {"playElement 4"}, false},
        {"the last one is the one asked for", {u"video_play"}, "1", {"playElement 4"}, false},
        {"back to live", {u"video_stop"}, "1", {"live"}, false},
    };
    started();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        answers({std::string("playElement ") + row.playAnswer});
        screen.root->sent.clear();
        EXPECT_EQ(after(row.command), row.calls);
        EXPECT_EQ(sentNamed(u"video_replay").size(), row.videoReplay ? 1u : 0u);
    }
}

TEST_F(DvPanel, PauseResumesAtTheLastSpeedAndStepsPauseARunningReplay)
{
    struct Row {
        const char* name;
        std::vector<const char16_t*> command;
        // The library's speed and played frame when the command comes.
        std::vector<std::string> answers;
        Calls calls;
    };
    // One panel runs through all rows, so the remembered speed carries over. Setting 0.5 is
    // remembered, the 0 of a command without a number is not, and the next pause command resumes
    // at 0.5. Pausing at 2 remembers 2. The step at speed 1 pauses, remembers 1 and seeks to 100 +
    // 5 = 105; the step back gives 100 - 3 = 97 and leaves the remembered 1 alone.
    const Row rows[] = {
        {"paused before any speed: 0 again", {u"video_pause"}, {"speed 0"}, {"setSpeed 0"}},
        {"a speed", {u"video_set_speed", u"0.5"}, {"speed 1"}, {"setSpeed 0.5"}},
        {"no speed given", {u"video_set_speed"}, {"speed 0.5"}, {"setSpeed 0"}},
        {"paused: the last speed set", {u"video_pause"}, {"speed 0"}, {"setSpeed 0.5"}},
        {"running at 2: paused", {u"video_pause"}, {"speed 2"}, {"setSpeed 0"}},
        {"paused: the speed it ran at", {u"video_pause"}, {"speed 0"}, {"setSpeed 2"}},
        {"a step while running pauses", {u"video_seek", u"5"}, {"speed 1", "playedFrame 100"},
         {"setSpeed 0", "seekPosition 105"}},
        {"a step back while paused", {u"video_seek", u"-3"}, {"speed 0", "playedFrame 100"}, {"seekPosition 97"}},
        {"paused after the step: the speed before it", {u"video_pause"}, {"speed 0"}, {"setSpeed 1"}},
    };
    started();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        answers(row.answers);
        EXPECT_EQ(after(row.command), row.calls);
    }
}

TEST_F(DvPanel, TheWheelStepsWholeNotchesOnly)
{
    struct Row {
        const char* name;
        int delta;
        std::vector<std::string> answers;
        Calls calls;
    };
    // The delta is divided by 120 toward zero: -240 gives -2 and frame 98, while 60 and -119 both
    // give 0. With 0 steps the handler returns before the pause, so a running replay goes on
    // undisturbed.
    const Row rows[] = {
        {"a notch while playing", 120, {"speed 1", "playedFrame 100"}, {"setSpeed 0", "seekPosition 101"}},
        {"two notches back while paused", -240, {"speed 0", "playedFrame 100"}, {"seekPosition 98"}},
        {"less than a notch", 60, {"speed 1", "playedFrame 100"}, {}},
        {"less than a notch back", -119, {"speed 1", "playedFrame 100"}, {}},
    };
    uiVideoCore* panel = started();
    panel->setAttr(u"uishow", 1);
    panel->update(uiUpdate(u"resized"));
    ASSERT_TRUE(vtest::pumpScreenUntil([&] { return IsWindowVisible(panel->winId()) != FALSE; }));
    // The wheel's point is on the screen, over the panel.
    POINT over{5, 7};
    ClientToScreen(panel->winId(), &over);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        answers(row.answers);
        clearLibraryCalls();
        // The delta travels as a signed value in the high word. The cast keeps its low 16 bits, so
        // -240 goes out as 0xFF10 and is read back as -240.
        SendMessageW(panel->winId(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(row.delta)),
                     MAKELPARAM(over.x, over.y));
        EXPECT_EQ(libraryCalls(), row.calls);
    }
}

namespace {

struct Passed {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// At file scope because a window procedure is a plain function that gets no pointer to the test.
std::vector<Passed> passed;
WNDPROC layoutProcedure = nullptr;

// Stands in front of the layout window's own procedure: it notes mouse messages and hands
// everything on, so the layout keeps working. The move and the left, right and middle button
// messages form one unbroken range of numbers; the wheel lies outside it and is tested by name.
LRESULT noteMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if ((message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) || message == WM_MOUSEWHEEL)
        passed.push_back({message, wParam, lParam});
    return CallWindowProcW(layoutProcedure, window, message, wParam, lParam);
}

} // namespace

TEST_F(DvPanel, PassesTheMouseOnToTheLayoutWindow)
{
    struct Row {
        UINT message;
        WPARAM keys;
        bool pauses;
    };
    // Only the left press toggles the pause. The left double click carries MK_LBUTTON too but is a
    // different action, so it must leave the library alone. The held keys, such as MK_CONTROL,
    // have to arrive unchanged.
    const Row rows[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON, true},         {WM_LBUTTONUP, 0, false},
        {WM_LBUTTONDBLCLK, MK_LBUTTON, false},       {WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, false},
        {WM_RBUTTONUP, MK_CONTROL, false},           {WM_RBUTTONDBLCLK, MK_RBUTTON, false},
        {WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT, false}, {WM_MBUTTONUP, 0, false},
        {WM_MBUTTONDBLCLK, MK_MBUTTON, false},       {WM_MOUSEMOVE, 0, false},
    };
    uiVideoCore* panel = started();
    // The call returns the procedure it replaces, which noteMouse needs for handing messages on
    // and the end of the test for putting it back.
    layoutProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(screen.root->winId(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(noteMouse)));
    // The answer stays at 1 for all rows, so the panel takes the replay as running and a toggle is
    // always noted as "setSpeed 0".
    answers({"speed 1"});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        passed.clear();
        clearLibraryCalls();
        // (5, 7) in the panel, which stands at (10, 20) in the layout.
        SendMessageW(panel->winId(), row.message, row.keys, MAKELPARAM(5, 7));
        ASSERT_EQ(passed.size(), 1u);
        EXPECT_EQ(passed[0].message, row.message);
        EXPECT_EQ(passed[0].wParam, row.keys);
        // The point is converted from the panel's client area to the layout's: 5 + 10 = 15 and 7 +
        // 20 = 27.
        EXPECT_EQ(passed[0].lParam, MAKELPARAM(15, 27));
        EXPECT_EQ(libraryCalls(), row.pauses ? Calls{"setSpeed 0"} : Calls{});
    }
    SetWindowLongPtrW(screen.root->winId(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(layoutProcedure));
}

// The probe binds the port the layout names, which the layout reader gives after making the
// panel: "0" for one of the system's choice, or a fixed one; two stations on one machine each
// keep their own.
TEST_F(DvPanel, TheProbeBindsThePortTheLayoutNames)
{
    const uint16_t fixed = vtest::unusedPort();
    ASSERT_NE(fixed, 0);
    struct Row {
        const char* name;
        std::u16string delayport;
        uint16_t port; // 0: any but the probe's own
    };
    const std::string fixedDigits = std::to_string(fixed);
    // Decimal digits are plain ASCII, so widening char by char gives the right UTF-16 text.
    const std::u16string fixedText(fixedDigits.begin(), fixedDigits.end());
    const Row rows[] = {
        {"the system's choice", u"0", 0},
        {"a fixed port", fixedText, fixed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::u16string attributes = u"dll=\"vtestfenrow.dll\" delayport=\"" + row.delayport +
                                          u"\" uiwidth=\"320\" uiheight=\"240\" uishow=\"0\"";
        uiVideoCore* panel = vtest::readElement<uiVideoCore>(u"uiVideoCore", screen.root.get(), attributes.c_str());
        ASSERT_NE(panel, nullptr);
        if (row.port) {
            EXPECT_EQ(panel->delayPort(), row.port);
        } else {
            // delayPort() answers 0 for a probe that is not open, so this shows that it was bound.
            // The next check shows that "0" was not treated like a missing attribute, which would
            // give the default port.
            EXPECT_NE(panel->delayPort(), 0);
            EXPECT_NE(panel->delayPort(), uiVideoCore::defaultDelayPort);
        }
        // The destructor closes the probe and with it the port, before the next row makes its own
        // panel.
        delete panel;
        vtest::pumpScreen();
    }
}

TEST_F(DvPanel, TheCuttersRecordStartAndTheProbeMeasureTheDelay)
{
    vtest::FakeReplayClock clock;
    vtest::StandardOutput output;
    uiVideoCore* panel = started();
    ASSERT_NE(panel->delayPort(), 0);
    vtest::LoopbackPeer sender = vtest::LoopbackPeer::udp("127.0.0.1");
    // Waits, because the probe prints from its own thread. It searches everything printed so far,
    // so each step needs a text that has not appeared before.
    const auto printed = [&](const std::string& text) {
        return vtest::waitFor([&] { return output.text().find(text) != std::string::npos; });
    };

    // Starts the stopwatch on the main thread; the probe's "xr" line is then the second step and
    // reads it. The test's clock moves only by advance(), so the reading is exactly 120 however
    // late the datagram is handled.
    give({u"zav_message", u"XR"});
    clock.advance(120);
    ASSERT_TRUE(sender.sendTo("127.0.0.1", static_cast<uint16_t>(panel->delayPort()), "xr\n"));
    EXPECT_TRUE(printed("---- Video Delay: 120 ms\n ------\n")) << output.text();

    // "XS" clears it: the next "XR" starts anew.
    give({u"zav_message", u"XS"});
    // Had "XS" left the stopwatch running, the next "XR" would read 5120 and the one after it
    // 5200. Cleared, the first starts it and the second reads 80, this time without the probe.
    clock.advance(5000);
    give({u"zav_message", u"XR"});
    clock.advance(80);
    give({u"zav_message", u"XR"});
    EXPECT_TRUE(printed("---- Video Delay: 80 ms")) << output.text();

    give({u"info", u"zav_participant"});
    EXPECT_TRUE(printed("no playback\n"));
}
