/*
 * Checks how raw pointer and key events turn into window messages, and how focus, capture and
 * activation decide who gets them. Events go in through platform::inbound as screen points or
 * virtual keys, vtest::pump() delivers them, and the tests then read what each TestWindow
 * recorded. The usual order is therefore feed, pump, check. Most mouse tests share the layout of
 * Panel, in which the screen point (160, 145) is (10, 5) in the child's client area and (105, 105)
 * lies on the top-level window beside the child.
 */
#include "platform/user/inbound.h"
#include "platform/user/tests/testWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using platform::inbound::MouseButton;
using platform::inbound::Press;
using vtest::Clicks;
using vtest::Received;
using vtest::TestWindow;

namespace {

// A top-level window at (100, 100), 200 x 200, with a child at (50, 40), 40 x 30, in its client area.
struct Panel {
    explicit Panel(Clicks clicks = Clicks::Double)
        : top({100, 100, 300, 300}, WS_VISIBLE | WS_CLIPCHILDREN, nullptr, 0, clicks),
          child({50, 40, 90, 70}, WS_VISIBLE, top.hwnd(), 0, clicks)
    {
        // Messages from creating and showing the windows are delivered and then dropped, so the
        // counts in a test start at nothing.
        vtest::pump();
        top.clear();
        child.clear();
    }
    // Must stay declared before child: members are built in order of declaration, and the child's
    // constructor asks for top.hwnd(). Destruction runs the other way, child first.
    TestWindow top;
    TestWindow child;
};

// Keeps buttons and wheel, in order of arrival. Moves are left out because a press at a new point
// brings one of its own, which would upset the counts. WM_SETCURSOR, WM_MOUSEHOVER and
// WM_MOUSELEAVE have numbers outside the range and have to be counted separately.
std::vector<Received> mouseMessages(const TestWindow& w)
{
    std::vector<Received> out;
    for (const Received& r : w.received())
        if (r.message >= WM_MOUSEFIRST && r.message <= WM_MOUSELAST && r.message != WM_MOUSEMOVE)
            out.push_back(r);
    return out;
}

// Takes screen coordinates and gives press and release the same point. Nothing is delivered until
// the caller pumps.
void click(int x, int y, MouseButton b = MouseButton::Left)
{
    platform::inbound::mouseButton(x, y, b, Press::Down);
    platform::inbound::mouseButton(x, y, b, Press::Up);
}

// Gives no text with the press, so the character follows from the key and the modifiers held, as
// in the US layout: VK_OEM_2 types a slash.
void type(UINT vk)
{
    platform::inbound::key(vk, Press::Down);
    platform::inbound::key(vk, Press::Up);
}

// Collects one entry per WM_CHAR, so a character beyond 16 bits takes two. WM_SYSCHAR, which Alt
// combinations produce, is not included.
std::vector<WPARAM> characters(const TestWindow& w)
{
    std::vector<WPARAM> out;
    for (const Received& r : w.received())
        if (r.message == WM_CHAR)
            out.push_back(r.wParam);
    return out;
}

} // namespace

TEST(MouseInput, ClickReachesTheChildUnderThePointInClientCoordinates)
{
    Panel p;
    // The panel's origin plus the child's plus an offset of (10, 5): the screen point (160, 145).
    click(100 + 50 + 10, 100 + 40 + 5);
    vtest::pump();
    const std::vector<Received> m = mouseMessages(p.child);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].message, WM_LBUTTONDOWN);
    // wParam holds the buttons down after the event, so the press includes its own button and the
    // release shows none.
    EXPECT_EQ(m[0].wParam, MK_LBUTTON);
    EXPECT_EQ(GET_X_LPARAM(m[0].lParam), 10);
    EXPECT_EQ(GET_Y_LPARAM(m[0].lParam), 5);
    EXPECT_EQ(m[1].message, WM_LBUTTONUP);
    EXPECT_EQ(m[1].wParam, 0u);
    EXPECT_TRUE(mouseMessages(p.top).empty());
    // No move was fed in. The press at a new point brings one, and the release at the same point
    // brings no second.
    EXPECT_EQ(p.child.count(WM_MOUSEMOVE), 1);
}

TEST(MouseInput, EachButtonHasItsMessages)
{
    struct Row {
        MouseButton button;
        UINT down;
        UINT up;
        WPARAM state;
        WORD xbutton;
    };
    // Both X buttons share their messages, and the high word of wParam is what tells them apart.
    const Row rows[] = {
        {MouseButton::Left, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 0},
        {MouseButton::Right, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, 0},
        {MouseButton::Middle, WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON, 0},
        {MouseButton::X1, WM_XBUTTONDOWN, WM_XBUTTONUP, MK_XBUTTON1, XBUTTON1},
        {MouseButton::X2, WM_XBUTTONDOWN, WM_XBUTTONUP, MK_XBUTTON2, XBUTTON2},
    };
    // The rows press the same point in quick succession; with Clicks::Single a press stays a plain
    // down message however fast they follow each other.
    Panel p(Clicks::Single);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.down);
        p.child.clear();
        click(160, 145, row.button);
        vtest::pump();
        const std::vector<Received> m = mouseMessages(p.child);
        ASSERT_EQ(m.size(), 2u);
        EXPECT_EQ(m[0].message, row.down);
        EXPECT_EQ(LOWORD(m[0].wParam), row.state);
        EXPECT_EQ(HIWORD(m[0].wParam), row.xbutton);
        EXPECT_EQ(m[1].message, row.up);
        EXPECT_EQ(LOWORD(m[1].wParam), 0u);
    }
}

TEST(MouseInput, SecondQuickClickIsADoubleClickOnlyForClassesThatAskForIt)
{
    for (Clicks clicks : {Clicks::Double, Clicks::Single}) {
        Panel p(clicks);
        // Three clicks rather than two, to show that a double click uses up the count: the third
        // press is a plain WM_LBUTTONDOWN again, not another double click.
        click(160, 145);
        click(160, 145);
        click(160, 145);
        vtest::pump();
        std::vector<UINT> got;
        for (const Received& r : mouseMessages(p.child))
            got.push_back(r.message);
        const UINT second = clicks == Clicks::Double ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
        EXPECT_EQ(got, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, second, WM_LBUTTONUP, WM_LBUTTONDOWN,
                                          WM_LBUTTONUP}));
    }
}

TEST(MouseInput, CaptureTakesInputFromOutsideTheWindow)
{
    Panel p;
    SetCapture(p.child.hwnd());
    EXPECT_EQ(GetCapture(), p.child.hwnd());
    click(105, 105); // over the top-level window, outside the child
    vtest::pump();
    const std::vector<Received> m = mouseMessages(p.child);
    ASSERT_EQ(m.size(), 2u);
    // The child's origin is (150, 140) on the screen, so (105, 105) becomes (-45, -35). The signed
    // macros are needed here, since LOWORD would read -45 as 65491.
    EXPECT_EQ(GET_X_LPARAM(m[0].lParam), -45);
    EXPECT_EQ(GET_Y_LPARAM(m[0].lParam), -35);
    EXPECT_TRUE(ReleaseCapture());
    vtest::pump();
    EXPECT_EQ(p.child.count(WM_CAPTURECHANGED), 1);
    // The same point as before, but without capture the position decides again and the top-level
    // window gets both messages.
    click(105, 105);
    vtest::pump();
    EXPECT_EQ(mouseMessages(p.top).size(), 2u);
}

TEST(MouseInput, TransparentWindowPassesInputToTheWindowBeneath)
{
    Panel p;
    // A window over the child that declares itself see-through everywhere.
    TestWindow glass({40, 30, 120, 100}, WS_VISIBLE, p.top.hwnd());
    // HTTRANSPARENT sends the hit test on to the next window of the same thread below. Other
    // messages get nullopt, so the handler has no answer of its own for them.
    glass.handler = [](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        return m == WM_NCHITTEST ? std::optional<LRESULT>(HTTRANSPARENT) : std::nullopt;
    };
    vtest::pump();
    // On the screen the glass covers (140, 130) to (220, 200) and the child (150, 140) to (190,
    // 170), so this point is in both and the next in the glass alone.
    click(160, 145); // over the glass and the child
    click(215, 195); // over the glass only
    vtest::pump();
    EXPECT_TRUE(mouseMessages(glass).empty());
    std::vector<Received> m = mouseMessages(p.child);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(GET_X_LPARAM(m[0].lParam), 10);
    EXPECT_EQ(GET_Y_LPARAM(m[0].lParam), 5);
    m = mouseMessages(p.top);
    ASSERT_EQ(m.size(), 2u);
    // With neither glass nor child taking it, the click falls to the top-level window: (215 - 100,
    // 195 - 100) = (115, 95).
    EXPECT_EQ(GET_X_LPARAM(m[0].lParam), 115);
    EXPECT_EQ(GET_Y_LPARAM(m[0].lParam), 95);
}

TEST(MouseInput, CursorIsOfferedToTheWindowUnlessCaptured)
{
    Panel p;
    platform::inbound::mouseButton(160, 145, MouseButton::Left, Press::Down);
    vtest::pump();
    std::vector<Received> cursor;
    for (const Received& r : p.child.received())
        if (r.message == WM_SETCURSOR)
            cursor.push_back(r);
    ASSERT_EQ(cursor.size(), 2u); // the move to the point, then the press
    EXPECT_EQ(cursor[1].wParam, reinterpret_cast<WPARAM>(p.child.hwnd()));
    EXPECT_EQ(LOWORD(static_cast<DWORD>(cursor[1].lParam)), HTCLIENT);
    // The high word names the mouse message behind the offer, the low word the hit-test result.
    // The first entry belongs to the move, so the press is looked for in the second.
    EXPECT_EQ(HIWORD(static_cast<DWORD>(cursor[1].lParam)), WM_LBUTTONDOWN);
    // The default handling asks the parent first.
    EXPECT_EQ(p.top.count(WM_SETCURSOR), 2);
    // While the mouse is captured the cursor is not offered, though the release itself must still
    // arrive.
    SetCapture(p.child.hwnd());
    p.child.clear();
    platform::inbound::mouseButton(160, 145, MouseButton::Left, Press::Up);
    vtest::pump();
    EXPECT_EQ(p.child.count(WM_SETCURSOR), 0);
    EXPECT_EQ(p.child.count(WM_LBUTTONUP), 1);
    ReleaseCapture();
}

TEST(MouseInput, DisabledChildPassesItsInputToTheParent)
{
    Panel p;
    EnableWindow(p.child.hwnd(), FALSE);
    click(160, 145);
    vtest::pump();
    EXPECT_TRUE(mouseMessages(p.child).empty());
    const std::vector<Received> m = mouseMessages(p.top);
    ASSERT_EQ(m.size(), 2u);
    // The coordinates are the parent's, not the child's: 160 - 100 = 60 and 145 - 100 = 45.
    EXPECT_EQ(GET_X_LPARAM(m[0].lParam), 60);
    EXPECT_EQ(GET_Y_LPARAM(m[0].lParam), 45);
}

TEST(MouseInput, DisabledTopLevelWindowGetsNoInput)
{
    Panel p;
    // The child itself stays enabled, yet a click on it is dropped too, because its top-level
    // window is disabled.
    EnableWindow(p.top.hwnd(), FALSE);
    click(160, 145);
    click(105, 105);
    vtest::pump();
    EXPECT_TRUE(mouseMessages(p.child).empty());
    EXPECT_TRUE(mouseMessages(p.top).empty());
}

TEST(MouseInput, WheelGoesToTheFocusWindowAndClimbsWhenUnhandled)
{
    Panel p;
    SetFocus(p.child.hwnd());
    vtest::pump();
    // The cursor is over the top-level window, away from the child that has the focus.
    platform::inbound::mouseWheel(110, 110, -120);
    vtest::pump();
    // One message is counted twice: the child has no answer for it, and the default handling
    // passes it on to the parent.
    ASSERT_EQ(p.child.count(WM_MOUSEWHEEL), 1);
    ASSERT_EQ(p.top.count(WM_MOUSEWHEEL), 1);
    const Received r = mouseMessages(p.top).front();
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(r.wParam), -120);
    EXPECT_EQ(GET_X_LPARAM(r.lParam), 110); // screen coordinates
    EXPECT_EQ(GET_Y_LPARAM(r.lParam), 110);
}

TEST(MouseInput, WheelWithoutFocusGoesToTheActiveWindow)
{
    Panel p;
    SetActiveWindow(p.top.hwnd());
    // Takes the focus away but leaves the window active. The records are cleared after the pump so
    // that only the wheel counts.
    SetFocus(nullptr);
    vtest::pump();
    p.child.clear();
    p.top.clear();
    // The point is over the child, which must not matter: the wheel follows focus or activation,
    // not the cursor.
    platform::inbound::mouseWheel(160, 145, 120);
    vtest::pump();
    EXPECT_EQ(p.child.count(WM_MOUSEWHEEL), 0);
    EXPECT_EQ(p.top.count(WM_MOUSEWHEEL), 1);
}

TEST(MouseInput, LeavingTheTrackedWindowIsNotified)
{
    Panel p;
    // The cursor has to be over the child before tracking starts, as a request for a window it
    // isn't over is answered with WM_MOUSELEAVE straight away.
    platform::inbound::mouseMove(160, 145);
    vtest::pump();
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, p.child.hwnd(), 0};
    EXPECT_TRUE(TrackMouseEvent(&t));
    platform::inbound::mouseMove(162, 146);
    vtest::pump();
    EXPECT_EQ(p.child.count(WM_MOUSELEAVE), 0);
    platform::inbound::mouseMove(105, 105);
    vtest::pump();
    EXPECT_EQ(p.child.count(WM_MOUSELEAVE), 1);
    // Tracking ends with the notification.
    platform::inbound::mouseMove(160, 145);
    // The cursor has come back and leaves once more without a new TrackMouseEvent call, so the
    // count must stay at 1.
    platform::inbound::mouseMove(105, 105);
    vtest::pump();
    EXPECT_EQ(p.child.count(WM_MOUSELEAVE), 1);
}

// When the pointer leaves our windows for something else on the desktop, no window of ours
// lies under it any more: a window that asks again whether it is still under the cursor and
// tracks anew gets one notification, not an endless round of them.
TEST(MouseInput, CursorThatLeftTheWindowsHasNoWindowUnderIt)
{
    Panel p;
    platform::inbound::mouseMove(160, 145);
    vtest::pump();
    POINT cursor{};
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(WindowFromPoint(cursor), p.child.hwnd());
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, p.child.hwnd(), 0};
    EXPECT_TRUE(TrackMouseEvent(&t));
    // Carries no point, so the last known position stays inside the child's rectangle. Going by
    // coordinates alone, WindowFromPoint would still find the child there.
    platform::inbound::mouseLeft();
    vtest::pump();
    EXPECT_EQ(p.child.count(WM_MOUSELEAVE), 1);
    EXPECT_EQ(WindowFromPoint(cursor), nullptr);
    // Another point is answered by the windows as usual.
    EXPECT_EQ(WindowFromPoint(POINT{cursor.x + 2, cursor.y + 1}), p.child.hwnd());
    // Coming back in undoes this at once; the check below doesn't wait for a pump.
    platform::inbound::mouseMove(160, 145);
    EXPECT_EQ(WindowFromPoint(cursor), p.child.hwnd());
}

TEST(MouseInput, RestingCursorGetsAHoverNotification)
{
    Panel p;
    platform::inbound::mouseMove(160, 145);
    vtest::pump();
    // The last field is the hover time, 10 milliseconds. The message depends on time passing, so
    // the test pumps until it comes instead of once.
    TRACKMOUSEEVENT t{sizeof t, TME_HOVER, p.child.hwnd(), 10};
    EXPECT_TRUE(TrackMouseEvent(&t));
    ASSERT_TRUE(vtest::pumpUntil([&] { return p.child.count(WM_MOUSEHOVER) == 1; }));
    const Received r = p.child.received().back();
    EXPECT_EQ(GET_X_LPARAM(r.lParam), 10);
    EXPECT_EQ(GET_Y_LPARAM(r.lParam), 5);
}

TEST(MouseInput, ClickActivatesAnInactiveTopLevelWindow)
{
    Panel p;
    TestWindow other({400, 100, 500, 200}, WS_VISIBLE);
    vtest::pump();
    // Shown last, the second window took the activation. The click then lands on the panel's
    // child, but it is the top-level window above it that becomes active.
    ASSERT_EQ(GetActiveWindow(), other.hwnd());
    click(160, 145);
    vtest::pump();
    EXPECT_EQ(GetActiveWindow(), p.top.hwnd());
}

TEST(Focus, ChangesAreAnnouncedToBothWindows)
{
    Panel p;
    TestWindow second({0, 0, 10, 10}, WS_VISIBLE, p.top.hwnd());
    // SetFocus returns the window that had the focus before, which lets the test check both ends
    // of the change in one line.
    EXPECT_EQ(SetFocus(p.child.hwnd()), p.top.hwnd()); // showing the panel focused its window
    EXPECT_EQ(GetFocus(), p.child.hwnd());
    p.child.clear();
    EXPECT_EQ(SetFocus(second.hwnd()), p.child.hwnd());
    ASSERT_EQ(p.child.count(WM_KILLFOCUS), 1);
    // The record was cleared just before the change, so WM_KILLFOCUS must be its first entry. Its
    // wParam names the window gaining the focus, while that of WM_SETFOCUS names the one losing
    // it.
    EXPECT_EQ(p.child.received().front().wParam, reinterpret_cast<WPARAM>(second.hwnd()));
    ASSERT_EQ(second.count(WM_SETFOCUS), 1);
    // This record still holds the messages from creating the window, so the one wanted has to be
    // searched for.
    for (const Received& r : second.received()) {
        if (r.message == WM_SETFOCUS) {
            EXPECT_EQ(r.wParam, reinterpret_cast<WPARAM>(p.child.hwnd()));
        }
    }
}

TEST(Focus, WindowOfAnotherThreadCannotBeFocused)
{
    TestWindow w({0, 0, 10, 10}, WS_VISIBLE);
    // Starts as something other than null, so that null afterwards can only be the call's answer.
    // The join makes it readable here.
    HWND result = reinterpret_cast<HWND>(1);
    std::thread([&] { result = SetFocus(w.hwnd()); }).join();
    EXPECT_EQ(result, nullptr);
}

TEST(Activation, ShowingWindowsMovesActivationAndItComesBackOnHide)
{
    TestWindow a({0, 0, 50, 50}, 0);
    TestWindow b({60, 0, 110, 50}, 0);
    ShowWindow(a.hwnd(), SW_SHOW);
    EXPECT_EQ(GetActiveWindow(), a.hwnd());
    EXPECT_EQ(GetForegroundWindow(), a.hwnd());
    EXPECT_EQ(GetFocus(), a.hwnd());
    a.clear();
    ShowWindow(b.hwnd(), SW_SHOW);
    ASSERT_EQ(a.count(WM_ACTIVATE), 1);
    for (const Received& r : a.received())
        if (r.message == WM_ACTIVATE) {
            // The low word of wParam says whether the window gains or loses activation, and lParam
            // names the other window involved.
            EXPECT_EQ(LOWORD(r.wParam), WA_INACTIVE);
            EXPECT_EQ(r.lParam, reinterpret_cast<LPARAM>(b.hwnd()));
        }
    for (const Received& r : b.received())
        if (r.message == WM_ACTIVATE) {
            EXPECT_EQ(LOWORD(r.wParam), WA_ACTIVE);
            EXPECT_EQ(r.lParam, reinterpret_cast<LPARAM>(a.hwnd()));
        }
    EXPECT_EQ(a.count(WM_KILLFOCUS), 1);
    EXPECT_EQ(GetFocus(), b.hwnd());
    // Hiding the active window hands activation back to the other visible one.
    ShowWindow(b.hwnd(), SW_HIDE);
    EXPECT_EQ(GetActiveWindow(), a.hwnd());
    // Showing without activation leaves the active window alone.
    ShowWindow(b.hwnd(), SW_SHOWNA);
    EXPECT_EQ(GetActiveWindow(), a.hwnd());
}

// A window whose procedure handles WM_ACTIVATE itself still gets the keys once it is active.
TEST(Activation, ActivatedWindowGetsTheFocusWhateverItsProcedureDoes)
{
    TestWindow a({0, 0, 50, 50}, 0);
    a.handler = [](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // Answering the message keeps it from the default procedure, which is what normally sets
        // the focus on activation.
        return m == WM_ACTIVATE ? std::optional<LRESULT>(0) : std::nullopt;
    };
    ShowWindow(a.hwnd(), SW_SHOW);
    EXPECT_EQ(GetFocus(), a.hwnd());
    a.clear();
    type(VK_F5);
    vtest::pump();
    EXPECT_EQ(a.count(WM_KEYDOWN), 1);
    // With no focus window, keys would go to the active window as WM_SYSKEYDOWN, so this count
    // shows that the focus was really set.
    EXPECT_EQ(a.count(WM_SYSKEYDOWN), 0);
}

TEST(KeyboardInput, KeysGoToTheFocusWindowAndTranslateIntoCharacters)
{
    Panel p;
    SetFocus(p.child.hwnd());
    SHORT shiftWhileA = 0;
    p.child.handler = [&](UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_KEYDOWN && w == 'A')
            shiftWhileA = GetKeyState(VK_SHIFT);
        return std::nullopt;
    };
    type('A');
    platform::inbound::key(VK_SHIFT, Press::Down);
    type('A');
    type('1');
    platform::inbound::key(VK_SHIFT, Press::Up);
    type(VK_OEM_2);
    vtest::pump();
    EXPECT_EQ(characters(p.child), (std::vector<WPARAM>{u'a', u'A', u'!', u'/'}));
    EXPECT_LT(shiftWhileA, 0);
    EXPECT_EQ(p.top.count(WM_KEYDOWN), 0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
}

// The desktop's layout decides what a press types: letters without a US key, characters beyond
// the 8-bit range (a pair of surrogates beyond 16 bits), nothing for a dead key, and text that came
// without a key of its own (a compose sequence's result).
TEST(KeyboardInput, CharactersComeFromTheDesktopsLayout)
{
    Panel p;
    SetFocus(p.child.hwnd());
    struct Row {
        const char* name;
        UINT vk;
        std::u16string text;
        // One entry per UTF-16 unit. For U+1D11E, 0x1D11E - 0x10000 = 0xD11E; its upper ten bits
        // are 0x34 and its lower ten 0x11E, giving 0xD834 and 0xDD1E.
        std::vector<WPARAM> typed;
    } rows[] = {
        {"letter without a US key", VK_OEM_7, u"\u00E4", {0xE4}},
        {"sharp s", VK_OEM_MINUS, u"\u00DF", {0xDF}},
        {"a digit key typing a slash", '7', u"/", {u'/'}},
        {"beyond 8 bits", 'Q', u"\u0142", {0x142}},
        {"beyond 16 bits", VK_OEM_102, u"\U0001D11E", {0xD834, 0xDD1E}},
        {"a dead key types nothing yet", VK_OEM_3, u"", {}},
        {"two characters of one press", 'E', u"e\u0301", {u'e', 0x301}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        p.child.clear();
        // The text belongs to the press, and the release types nothing. Given text overrides the
        // US meaning of the key: '7' types a slash here without Shift.
        platform::inbound::key(row.vk, Press::Down, row.text);
        platform::inbound::key(row.vk, Press::Up, std::u16string_view());
        vtest::pump();
        EXPECT_EQ(characters(p.child), row.typed);
        // Holds for the dead key as well: the press is reported although no character follows.
        EXPECT_GE(p.child.count(WM_KEYDOWN), 1);
    }
    p.child.clear();
    platform::inbound::text(u"\u00E9\u00F1");
    vtest::pump();
    EXPECT_EQ(characters(p.child), (std::vector<WPARAM>{0xE9, 0xF1}));
    for (const Received& r : p.child.received()) {
        if (r.message == WM_KEYDOWN) {
            // Text without a key may show up as key messages, but then under VK_PACKET and not as
            // some real key.
            EXPECT_EQ(r.wParam, VK_PACKET);
        }
    }
}

// AltGr is Ctrl and the right Alt together: what it types is a character, not a system key.
TEST(KeyboardInput, AltGrTypesCharacters)
{
    Panel p;
    SetFocus(p.child.hwnd());
    platform::inbound::key(VK_LCONTROL, Press::Down, std::u16string_view());
    platform::inbound::key(VK_RMENU, Press::Down, std::u16string_view());
    // Pressed while both modifiers are down, which is what would otherwise make it a Ctrl or Alt
    // combination.
    platform::inbound::key('Q', Press::Down, std::u16string_view(u"@"));
    platform::inbound::key('Q', Press::Up);
    platform::inbound::key(VK_RMENU, Press::Up);
    platform::inbound::key(VK_LCONTROL, Press::Up);
    vtest::pump();
    EXPECT_EQ(characters(p.child), (std::vector<WPARAM>{u'@'}));
    EXPECT_EQ(p.child.count(WM_SYSCHAR), 0);
}

TEST(KeyboardInput, KeyMessagesCarryScanCodeAndTransitionBits)
{
    Panel p;
    SetFocus(p.child.hwnd());
    platform::inbound::key(VK_LEFT, Press::Down);
    platform::inbound::key(VK_LEFT, Press::Down); // held: repeats
    platform::inbound::key(VK_LEFT, Press::Up);
    vtest::pump();
    std::vector<LPARAM> bits;
    for (const Received& r : p.child.received())
        if (r.message == WM_KEYDOWN || r.message == WM_KEYUP)
            bits.push_back(r.lParam);
    ASSERT_EQ(bits.size(), 3u);
    // Adds up to 0x014B0001. A repeat sets bit 30, as the key was already down, giving 0x414B0001;
    // the release also sets bit 31, giving 0xC14B0001. That last one is compared as DWORD so that
    // the top bit isn't taken for a sign.
    const LPARAM base = 1 | (0x4B << 16) | (1 << 24); // one press, scan code, extended key
    EXPECT_EQ(bits[0], base);
    EXPECT_EQ(bits[1], base | (1 << 30));
    EXPECT_EQ(static_cast<DWORD>(bits[2]), static_cast<DWORD>(base) | (1u << 30) | (1u << 31));
}

TEST(KeyboardInput, AltCombinationsAreSystemKeys)
{
    Panel p;
    SetFocus(p.child.hwnd());
    platform::inbound::key(VK_MENU, Press::Down);
    type('X');
    platform::inbound::key(VK_MENU, Press::Up);
    vtest::pump();
    // Alt itself counts as one system key and X as the other, but X alone types a character.
    EXPECT_EQ(p.child.count(WM_SYSKEYDOWN), 2);
    EXPECT_EQ(p.child.count(WM_SYSCHAR), 1);
    EXPECT_EQ(p.child.count(WM_KEYDOWN), 0);
}

TEST(KeyboardInput, MapVirtualKeyFollowsTheUsLayout)
{
    EXPECT_EQ(MapVirtualKeyW('A', MAPVK_VK_TO_CHAR), static_cast<UINT>('A'));
    EXPECT_EQ(MapVirtualKeyW(VK_OEM_1, MAPVK_VK_TO_CHAR), static_cast<UINT>(';'));
    EXPECT_EQ(MapVirtualKeyW(VK_NUMPAD0 + 7, MAPVK_VK_TO_CHAR), static_cast<UINT>('7'));
    // Zero is the answer for a key that types no character.
    EXPECT_EQ(MapVirtualKeyW(VK_F5, MAPVK_VK_TO_CHAR), 0u);
    EXPECT_EQ(MapVirtualKeyW('Q', MAPVK_VK_TO_VSC), 0x10u);
    // The opposite direction, from a scan code to the virtual key: 0x1E is the A key, as 0x10
    // above is Q.
    EXPECT_EQ(MapVirtualKeyW(0x1E, MAPVK_VSC_TO_VK), static_cast<UINT>('A'));
}
