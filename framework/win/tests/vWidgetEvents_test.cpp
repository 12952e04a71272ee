/*
 * Feeds simulated mouse and keyboard input to small widget trees and checks which widgets were
 * called, in what order and with which coordinates. Input is queued first and takes effect when
 * the widgets' messages are pumped, so a check has to follow a pump. The widgets of one test share
 * a journal of "name:event" entries, which is cleared after setup so that creation and focus
 * events do not count. Other checks build mouse, wheel and key event objects directly and read the
 * values they derive from raw message parameters.
 */
#include "framework/win/vWidget.h"

#include "framework/win/app.h"
#include "framework/win/vKeyEvent.h"
#include "framework/win/vMouseEvent.h"
#include "framework/win/vPixmap.h"
#include "framework/win/tests/recordingWidget.h"
#include "platform/user/inbound.h"
#include "platform/user/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

using platform::inbound::MouseButton;
using platform::inbound::Press;
using vtest::MouseRecord;
using vtest::RecordingWidget;
using vwin::vMouseEvent;
using Journal = std::vector<std::string>;

namespace {

// Takes screen coordinates. Press and release are both queued before the pump, so one click gives
// every widget it reaches two mouse events.
void click(int x, int y, MouseButton b = MouseButton::Left)
{
    platform::inbound::mouseButton(x, y, b, Press::Down);
    platform::inbound::mouseButton(x, y, b, Press::Up);
    vtest::pumpWidgets();
}

// Queues key down and key up together. The pump then delivers them, so any focus change they cause
// has happened on return.
void type(UINT vk)
{
    platform::inbound::key(vk, Press::Down);
    platform::inbound::key(vk, Press::Up);
    vtest::pumpWidgets();
}

// Keeps the low byte of each character, which is enough for the plain ASCII names compared here.
std::string narrow(const vcore::str& s)
{
    std::string out;
    for (uint32_t i = 0; i < s.len(); ++i)
        out.push_back(static_cast<char>(s.getWCStr()[i]));
    return out;
}

// Filters by suffix and keeps order and duplicates: with "mouse", the entry "C:mouse" stays and
// "C:key" goes. An entry has to be longer than the suffix, so a bare "mouse" would not match.
Journal only(const Journal& j, const std::string& what)
{
    Journal out;
    for (const std::string& e : j)
        if (e.size() > what.size() && e.compare(e.size() - what.size(), what.size(), what) == 0)
            out.push_back(e);
    return out;
}

// A top-level window at (100, 100), 300 x 200; B at (50, 40), 100 x 80 inside it; C at
// (10, 10), 40 x 30 inside B.
struct Nest {
    // Pumping and then clearing drops the events of creation, so a test sees only what its own
    // input causes.
    Nest()
        : a("A", journal, nullptr, {100, 100, 400, 300}), b("B", journal, &a, {50, 40, 150, 120}),
          c("C", journal, &b, {10, 10, 50, 40})
    {
        vtest::pumpWidgets();
        journal.clear();
    }
    // Must stay the first member: the widgets are given it while they are constructed and it has
    // to outlive them. For the same reason each parent is declared before its child.
    Journal journal;
    RecordingWidget a;
    RecordingWidget b;
    RecordingWidget c;
};

} // namespace

TEST(WidgetMouse, UnacceptedPressClimbsToTheParentInItsCoordinates)
{
    Nest n;
    // The sum of the nested origins and a point in C: 100 + 50 + 10 + 5 = 165 across and 100 + 40
    // + 10 + 7 = 157 down.
    click(100 + 50 + 10 + 5, 100 + 40 + 10 + 7);
    // The first three entries are the press climbing from C to A, the last three the release.
    ASSERT_EQ(only(n.journal, "mouse"), (Journal{"C:mouse", "B:mouse", "A:mouse", "C:mouse", "B:mouse", "A:mouse"}));
    const MouseRecord& c = n.c.mice[0];
    EXPECT_EQ(c.action, vMouseEvent::actionPress);
    EXPECT_EQ(c.button, 1);
    EXPECT_EQ(c.x, 5);
    EXPECT_EQ(c.y, 7);
    EXPECT_EQ(c.globalX, 165);
    EXPECT_EQ(c.globalY, 157);
    // Each step up adds the child's offset: C's 5 becomes 5 + 10 = 15 in B and 15 + 50 = 65 in A;
    // down it goes 7, 17, 57.
    EXPECT_EQ(n.b.mice[0].x, 15);
    EXPECT_EQ(n.b.mice[0].y, 17);
    EXPECT_EQ(n.a.mice[0].x, 65);
    EXPECT_EQ(n.a.mice[0].y, 57);
    EXPECT_EQ(n.a.mice[1].action, vMouseEvent::actionRelease);

    // A widget that takes the press keeps it.
    n.journal.clear();
    // From here on B ends the climb for both press and release, so A no longer appears in the
    // journal.
    n.b.acceptMouse = true;
    click(165, 157, MouseButton::Right);
    EXPECT_EQ(only(n.journal, "mouse"), (Journal{"C:mouse", "B:mouse", "C:mouse", "B:mouse"}));
    EXPECT_EQ(n.b.mice.back().button, 2);
}

TEST(WidgetMouse, EventRecordsTheStateBeforeAndAfter)
{
    // With the visible flag alone the window has no frame, so client (0, 0) lies at the window's
    // corner, screen (100, 100).
    vwin::vWidget w(nullptr, nullptr, vwin::widgetFlag::visible);
    SetWindowPos(w.winId(), nullptr, 100, 100, 50, 50, SWP_NOZORDER);
    const vMouseEvent press(w.winId(), MK_LBUTTON | MK_RBUTTON, MAKELPARAM(3, 4), vMouseEvent::actionPress, 1);
    // The message carries the buttons as they are after the change. For a press, state() takes the
    // pressed button out again: left and right held less left leaves right.
    EXPECT_EQ(press.state(), MK_RBUTTON);
    EXPECT_EQ(press.stateAfter(), MK_LBUTTON | MK_RBUTTON);
    EXPECT_EQ(press.globalX(), 103);
    EXPECT_EQ(press.globalY(), 104);
    const vMouseEvent release(w.winId(), 0, MAKELPARAM(3, 4), vMouseEvent::actionRelease, 16);
    // A release works the other way round: the message says 0, and the state before it has the
    // released button added back.
    EXPECT_EQ(release.state(), 16);
    EXPECT_EQ(release.stateAfter(), 0);
    // A wheel turn carries a screen point; one notch towards the user is -120.
    const vwin::vWheelEvent wheel(w.winId(), MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(110, 120));
    // The delta sits in the high word and must be read as signed; otherwise -120 would come out as
    // 65416.
    EXPECT_EQ(wheel.delta(), -120);
    // The screen point is turned into client coordinates: 110 - 100 = 10 and 120 - 100 = 20.
    EXPECT_EQ(wheel.x(), 10);
    EXPECT_EQ(wheel.y(), 20);
    EXPECT_EQ(wheel.action(), vMouseEvent::actionWheel);
    vMouseEvent moved = press;
    // Shifts local and global position together: x goes from 3 to 5, globalY from 104 to 107.
    moved.move(2, 3);
    EXPECT_EQ(moved.x(), 5);
    EXPECT_EQ(moved.globalY(), 107);
    // The desktop's client area starts at the screen origin, so the local x becomes the global
    // one, 103 + 2 = 105.
    moved.map(GetDesktopWindow());
    EXPECT_EQ(moved.x(), 105);
}

TEST(WidgetMouse, SeeThroughPartPassesTheClickToTheWindowBelow)
{
    Journal journal;
    RecordingWidget parent("P", journal, nullptr, {100, 100, 300, 200});
    RecordingWidget below("S", journal, &parent, {10, 10, 110, 60});
    RecordingWidget glass("G", journal, &parent, {10, 10, 110, 60});
    // Both siblings cover the same rectangle, so the glass has to be on top for its transparency
    // to decide anything.
    glass.raise();
    // The left half of the glass shows through (alpha 0), the right half is solid.
    vwin::vPixmap picture(100, 50);
    picture.fillRect(0, 0, 50, 50, 0x00000000);
    picture.fillRect(50, 0, 50, 50, 0xFF806040);
    glass.setErasePixmap(picture, false);
    ASSERT_EQ(glass.eraseMode(), 288);
    vtest::pumpWidgets();
    journal.clear();

    // Parent origin 100 plus offset 10 puts the point at (10, 10) in both siblings, left of the
    // edge at 50.
    click(120, 120); // over the see-through half
    EXPECT_EQ(only(journal, "mouse"), (Journal{"S:mouse", "P:mouse", "S:mouse", "P:mouse"}));
    EXPECT_EQ(below.mice[0].x, 10);
    journal.clear();
    // Here x is 190 - 110 = 80 in the glass, within the solid half from 50 to 99.
    click(190, 120); // over the solid half
    EXPECT_EQ(only(journal, "mouse"), (Journal{"G:mouse", "P:mouse", "G:mouse", "P:mouse"}));

    // A message the widget gets over its see-through part goes on to the window below it.
    journal.clear();
    below.mice.clear();
    vwin::emulateMouse(120, 120, MK_LBUTTON, 0, false);
    EXPECT_EQ(only(journal, "mouse"), (Journal{"S:mouse", "P:mouse"}));
    ASSERT_EQ(below.mice.size(), 1u);
    EXPECT_EQ(below.mice[0].x, 10);
    EXPECT_EQ(below.mice[0].y, 10);
    // The counterpart of the call above with the button flags swapped, made after the checks so
    // that its events are not counted.
    vwin::emulateMouse(120, 120, 0, MK_LBUTTON, false);
}

TEST(WidgetMouse, EnteringAndLeavingAreReported)
{
    Journal journal;
    RecordingWidget parent("P", journal, nullptr, {100, 100, 300, 200});
    RecordingWidget w("W", journal, &parent, {20, 20, 80, 60});
    w.setEnableLeave(true);
    // Parks the pointer in the parent but outside W, which covers (120, 120) to (180, 160), so
    // that the next move is a real entry.
    platform::inbound::mouseMove(105, 105);
    vtest::pumpWidgets();
    journal.clear();
    platform::inbound::mouseMove(130, 130);
    vtest::pumpWidgets();
    // A second move inside W must not report another entry.
    platform::inbound::mouseMove(135, 135);
    vtest::pumpWidgets();
    // Still over the parent: leaving W alone is enough for the report.
    platform::inbound::mouseMove(250, 150);
    vtest::pumpWidgets();
    EXPECT_EQ(only(journal, "enter"), (Journal{"W:enter"}));
    EXPECT_EQ(only(journal, "leave"), (Journal{"W:leave"}));
    // Back inside, it enters again.
    platform::inbound::mouseMove(130, 130);
    vtest::pumpWidgets();
    EXPECT_EQ(only(journal, "enter").back(), "W:enter");
}

TEST(WidgetMouse, WheelReachesTheInnermostWidgetFirst)
{
    Nest n;
    // D lies under C in B and also holds the point.
    RecordingWidget d("D", n.journal, &n.b, {0, 0, 100, 80});
    d.stackUnder(n.c.winId());
    // The focus is on A, yet C is expected to get the wheel first: the cursor decides the route,
    // not the focus.
    n.a.setFocus();
    vtest::pumpWidgets();
    n.journal.clear();
    platform::inbound::mouseWheel(165, 157, -120);
    vtest::pumpWidgets();
    // D is no ancestor of C. It gets its turn as the sibling beneath the point, before their
    // common parent.
    EXPECT_EQ(only(n.journal, "wheel"), (Journal{"C:wheel", "D:wheel", "B:wheel", "A:wheel"}));
    EXPECT_EQ(n.c.wheelDeltas, std::vector<int>{-120});

    n.journal.clear();
    n.c.acceptWheel = true;
    // Two notches arrive as one event with 240, not as two events.
    platform::inbound::mouseWheel(165, 157, 240);
    vtest::pumpWidgets();
    EXPECT_EQ(only(n.journal, "wheel"), (Journal{"C:wheel"}));
    EXPECT_EQ(n.c.wheelDeltas.back(), 240);

    // Outside C only D, B and A are under the cursor.
    n.journal.clear();
    // In B this is (90, 70): outside C, which ends at (50, 40), but inside D, which reaches (100,
    // 80).
    platform::inbound::mouseWheel(100 + 50 + 90, 100 + 40 + 70, 120);
    vtest::pumpWidgets();
    EXPECT_EQ(only(n.journal, "wheel"), (Journal{"D:wheel", "B:wheel", "A:wheel"}));
}

TEST(WidgetKeys, TabAndShiftTabMoveTheFocusAmongTabStops)
{
    Journal journal;
    RecordingWidget top("P", journal, nullptr, {100, 100, 300, 200});
    RecordingWidget t1("T1", journal, &top, {10, 10, 40, 30}, vwin::widgetFlag::childDefaults);
    RecordingWidget t2("T2", journal, &top, {50, 10, 80, 30}, vwin::widgetFlag::childDefaults);
    // Made without the tab stop that childDefaults brings, so Tab has to pass over it.
    RecordingWidget none("N", journal, &top, {90, 10, 120, 30}, vwin::widgetFlag::visible);
    RecordingWidget t3("T3", journal, &top, {130, 10, 160, 30}, vwin::widgetFlag::childDefaults);
    t1.setFocus();
    vtest::pumpWidgets();
    ASSERT_TRUE(t1.hasFocus());

    // Holds the focus before the first Tab and after each of the three, four entries in all; the
    // last must equal the first.
    std::vector<HWND> order{GetFocus()};
    for (int i = 0; i < 3; ++i) {
        type(VK_TAB);
        order.push_back(GetFocus());
    }
    EXPECT_EQ(order.back(), t1.winId()) << "round the three tab stops";
    // Compared as a set, because the test fixes only that each stop is visited once, not in which
    // order.
    EXPECT_EQ((std::set<HWND>{order[0], order[1], order[2]}), (std::set<HWND>{t1.winId(), t2.winId(), t3.winId()}));
    EXPECT_EQ(std::count(order.begin(), order.end(), none.winId()), 0);

    // Shift+Tab goes the other way.
    platform::inbound::key(VK_SHIFT, Press::Down);
    type(VK_TAB);
    // The focus was back on order[0], so going backwards gives order[2] and then order[1].
    EXPECT_EQ(GetFocus(), order[2]);
    type(VK_TAB);
    EXPECT_EQ(GetFocus(), order[1]);
    platform::inbound::key(VK_SHIFT, Press::Up);
    vtest::pumpWidgets();

    // A widget that takes the key keeps the focus.
    HWND before = GetFocus();
    // All three take keys, so the check does not depend on which of them has the focus now.
    for (RecordingWidget* w : {&t1, &t2, &t3})
        w->acceptKeys = true;
    type(VK_TAB);
    EXPECT_EQ(GetFocus(), before);
}

TEST(WidgetKeys, UntakenKeysGoToTheParent)
{
    Journal journal;
    RecordingWidget top("P", journal, nullptr, {100, 100, 300, 200});
    RecordingWidget child("C", journal, &top, {10, 10, 40, 30}, vwin::widgetFlag::childDefaults);
    child.setFocus();
    vtest::pumpWidgets();
    journal.clear();
    type('A');
    EXPECT_EQ(only(journal, "key"), (Journal{"C:key", "P:key", "C:key", "P:key"}));
}

TEST(KeyEvent, NamesOfKeys)
{
    struct Row {
        int key;
        const char* name;
        // The expected result of toString. When it is false the text still holds the key code in
        // decimal, as 200 gives "200".
        bool named;
    };
    const Row rows[] = {
        {65, "A", true},       {90, "Z", true},   {120, "F9", true},     {32, "SPACE", true}, {13, "RETURN", true},
        {96, "0", true},       {107, "+", true},  {108, "SEPARATOR", true}, {49, "49", false}, {200, "200", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        vcore::str text;
        EXPECT_EQ(vwin::vKeyEvent::toString(row.key, text), row.named);
        EXPECT_EQ(narrow(text), row.name);
    }
}

TEST(KeyEvent, CharacterFollowsTheLayoutAndShift)
{
    // The key code is the capital letter, but with Shift up the character is the small one.
    EXPECT_EQ(vwin::vKeyEvent('Q', vwin::vKeyEvent::actionKeyDown, 0).ascii(), u'q');
    EXPECT_EQ(vwin::vKeyEvent('5', vwin::vKeyEvent::actionKeyDown, 0).ascii(), u'5');
    // Tab counts as having no character: 0, not the control code 9.
    EXPECT_EQ(vwin::vKeyEvent(VK_TAB, vwin::vKeyEvent::actionKeyDown, 0).ascii(), 0);
    EXPECT_FALSE(vwin::vKeyEvent('Q', vwin::vKeyEvent::actionKeyDown, 0).accepted());
}
