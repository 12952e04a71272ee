/*
 * Exercises mouse emulation and the cursor calls against real windows. The emulation tests hand
 * vwin::emulateMouse a screen point with the current and the previous button words, then read from
 * the recording windows which messages arrived, with which wParam and at which client point. The
 * last argument decides the target: with true the cursor moves and the capture window is served,
 * with false the window under the point. The fixture empties the queue and both records first, so
 * a test starts with nothing received.
 */
#include "framework/win/app.h"

#include "framework/win/tests/recordingWindow.h"
#include "platform/user/cursor.h"
#include "platform/user/input.h"

#include <gtest/gtest.h>

#include <vector>

using vtest::Message;
using vtest::RecordingWindow;

namespace {

// A top-level window at (100, 100), 200 x 200, with a child at (50, 40), 40 x 30, in its client area.
struct Panel : testing::Test {
    Panel() : top({100, 100, 300, 300}), child({50, 40, 90, 70}, top.hwnd())
    {
        // The records are cleared after the queue is drained; the other way round, messages left
        // from creating the windows would count as the test's own.
        vwin::processEvents(0);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
        top.clear();
        child.clear();
    }
    // The body runs before the members are destroyed, so a capture set by a test ends while its
    // window still exists.
    ~Panel() override { ReleaseCapture(); }

    // What the window received while emulateMouse ran: the messages it sends, not the input
    // that moving the cursor queues.
    static std::vector<Message> mouse(const RecordingWindow& w)
    {
        return w.received(WM_MOUSEFIRST, WM_MOUSELAST);
    }

    RecordingWindow top;
    RecordingWindow child;
};

} // namespace

using EmulateMouse = Panel;

TEST_F(EmulateMouse, SendsAMessagePerChangedButtonInItsOrder)
{
    constexpr int all = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_XBUTTON1 | MK_XBUTTON2;
    // wParam carries the new word, not the old one: with left pressed and right released, both
    // messages hold MK_LBUTTON. The X button messages add in the high half which of the two
    // changed. MK_SHIFT against 0 gives nothing, since the words differ, which rules out a move,
    // yet no button changed.
    struct Row {
        const char* name;
        int buttons;
        int previous;
        std::vector<Message> expected; // lParam: the point in the child's client coordinates
    } rows[] = {
        {"unchanged words move", MK_LBUTTON, MK_LBUTTON, {{WM_MOUSEMOVE, MK_LBUTTON, 0}}},
        {"nothing held moves", 0, 0, {{WM_MOUSEMOVE, 0, 0}}},
        {"left pressed, right released", MK_LBUTTON, MK_RBUTTON,
         {{WM_LBUTTONDOWN, MK_LBUTTON, 0}, {WM_RBUTTONUP, MK_LBUTTON, 0}}},
        {"every button pressed",
         all,
         0,
         {{WM_LBUTTONDOWN, all, 0},
          {WM_RBUTTONDOWN, all, 0},
          {WM_MBUTTONDOWN, all, 0},
          {WM_XBUTTONDOWN, MAKEWPARAM(all, XBUTTON1), 0},
          {WM_XBUTTONDOWN, MAKEWPARAM(all, XBUTTON2), 0}}},
        {"every button released",
         0,
         all,
         {{WM_LBUTTONUP, 0, 0},
          {WM_RBUTTONUP, 0, 0},
          {WM_MBUTTONUP, 0, 0},
          {WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1), 0},
          {WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), 0}}},
        {"a changed modifier is no button", MK_SHIFT, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        child.clear();
        // Screen (160, 145) less the top window's (100, 100) and the child's (50, 40) is the (10,
        // 5) checked below.
        vwin::emulateMouse(160, 145, row.buttons, row.previous, false);
        const std::vector<Message> got = mouse(child);
        ASSERT_EQ(got.size(), row.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].message, row.expected[i].message) << i;
            EXPECT_EQ(got[i].wParam, row.expected[i].wParam) << i;
            EXPECT_EQ(GET_X_LPARAM(got[i].lParam), 10) << i;
            EXPECT_EQ(GET_Y_LPARAM(got[i].lParam), 5) << i;
        }
    }
    EXPECT_TRUE(mouse(top).empty());
}

TEST_F(EmulateMouse, NoWindowUnderThePointGetsNothing)
{
    vwin::emulateMouse(5000, 5000, MK_LBUTTON, 0, false);
    EXPECT_TRUE(mouse(top).empty());
    EXPECT_TRUE(mouse(child).empty());
}

TEST_F(EmulateMouse, MovingTheCursorSendsToTheCaptureWindow)
{
    // The point lies over the child, yet the capture makes top the receiver, so the coordinates
    // are top's: 160 - 100 = 60 and 145 - 100 = 45.
    SetCapture(top.hwnd());
    vwin::emulateMouse(160, 145, MK_LBUTTON, 0, true);
    const std::vector<Message> got = mouse(top);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(GET_X_LPARAM(got[0].lParam), 60);
    EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), 45);
    EXPECT_TRUE(mouse(child).empty());
    EXPECT_EQ(vwin::cursorPos().x, 160);
    EXPECT_EQ(vwin::cursorPos().y, 145);
}

TEST_F(EmulateMouse, WithoutMovingTheCursorCaptureDoesNotMatter)
{
    // Parks the cursor away from the emulated point, so that x still being 10 at the end shows it
    // was not moved.
    SetCursorPos(10, 10);
    SetCapture(top.hwnd());
    top.clear();
    vwin::emulateMouse(160, 145, 0, MK_RBUTTON, false);
    const std::vector<Message> got = mouse(child);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_RBUTTONUP);
    EXPECT_TRUE(mouse(top).empty());
    EXPECT_EQ(vwin::cursorPos().x, 10);
}

TEST(Cursor, WaitCursorAndBack)
{
    // Loading a system cursor with a null instance gives the shared handle, so comparing handles
    // is enough to identify the shape.
    vwin::beginWaitCursor();
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_APPSTARTING));
    vwin::endWaitCursor();
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

TEST(Cursor, PositionsFollowTheCursor)
{
    SetCursorPos(77, 88);
    EXPECT_EQ(vwin::cursorPos().x, 77);
    EXPECT_EQ(vwin::cursorPos().y, 88);
    EXPECT_EQ(vwin::cursorGlobalPos().x, 77);
    EXPECT_EQ(vwin::cursorGlobalPos().y, 88);
}
