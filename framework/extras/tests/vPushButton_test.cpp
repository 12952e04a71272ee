/*
 * Drives vPushButton with injected mouse and key events and checks its presses, clicks, focus
 * moves and drawn pixels. The press and mouse helpers inject one event and then pump the widgets,
 * so a test can read the result straight after the call. Most tests build a ButtonScene, act on
 * its two buttons, and then look at the button's flags, the click count, the window's journal or
 * captured pixels. The others make their own window or pixmap to check the prepared looks, the
 * bevel and the caption layout. Mouse points are screen positions, while captured pixels are
 * addressed from the window's corner.
 */
#include "framework/extras/vPushButton.h"

#include "framework/win/tests/recordingWidget.h"
#include "framework/win/vColor.h"
#include "platform/gdi/colors.h"
#include "platform/gdi/text.h"
#include "platform/user/capture.h"
#include "platform/user/inbound.h"
#include "platform/user/input.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using platform::inbound::MouseButton;
using platform::inbound::Press;
using vtest::RecordingWidget;
using vwin::vPushButton;
using Look = vwin::vPushButton::Look;
using Journal = std::vector<std::string>;

namespace {

constexpr uint32_t kFace = 0x4080C0;

// One call is half a key stroke, so a full stroke needs a Down call and an Up call.
void press(UINT vk, Press p)
{
    platform::inbound::key(vk, p);
    vtest::pumpWidgets();
}

// A widget's point in the window needs the window's origin added: B's centre (160, 32) becomes
// (260, 132) here.
void mouse(int x, int y, Press p)
{
    platform::inbound::mouseButton(x, y, MouseButton::Left, p);
    vtest::pumpWidgets();
}

struct Clicks {
    void clicked() { ++count; }
    int count = 0;
};

// A top-level window at (100, 100), 300 x 200, with two buttons side by side: A at (20, 20) and
// B at (120, 20), each 80 x 24; A's clicks are counted. A's centre is at (160, 132) on the screen.
struct ButtonScene {
    // The rectangle holds edges, not a size: 400 - 100 gives the width of 300 and 300 - 100 the
    // height of 200.
    ButtonScene() : window("W", journal, nullptr, {100, 100, 400, 300})
    {
        a = std::make_unique<vPushButton>(&window, kFace);
        a->setTotalGeometry(20, 20, 80, 24);
        a->setCaption(u"Ok");
        b = std::make_unique<vPushButton>(&window, kFace);
        b->setTotalGeometry(120, 20, 80, 24);
        b->setCaption(u"Cancel");
        // Only A gets a listener. NobodyListeningNoPress relies on B having none.
        a->connect(u"clicked", &clicks, nullptr, &Clicks::clicked);
        vtest::pumpWidgets();
    }
    // Requests a repaint and pumps before capturing, so a state set just before the call is
    // already in the pixels.
    uint32_t shown(int x, int y)
    {
        window.update();
        vtest::pumpWidgets();
        return platform::captureWindow(window.winId())->at(x, y);
    }
    // Must stay ahead of the window, whose constructor is handed it, because members are built in
    // declaration order. The buttons follow their parent for the same reason, and so are destroyed
    // before it.
    Journal journal;
    RecordingWidget window;
    std::unique_ptr<vPushButton> a;
    std::unique_ptr<vPushButton> b;
    Clicks clicks;
};

} // namespace

TEST(PushButton, ClickedByTheMouse)
{
    ButtonScene s;
    mouse(160, 132, Press::Down);
    EXPECT_TRUE(s.a->isPressed());
    EXPECT_TRUE(s.a->hasMouse());
    // The click comes with the release, so the press alone must leave the count at 0.
    EXPECT_EQ(s.clicks.count, 0);
    mouse(160, 132, Press::Up);
    EXPECT_EQ(s.clicks.count, 1);
    EXPECT_FALSE(s.a->isPressed());
    EXPECT_FALSE(s.a->hasMouse());
}

// Quick presses on one spot come as double clicks: each press and release is a click all the
// same, with the pressed look in between.
TEST(PushButton, EveryPressAndReleaseIsAClickHoweverQuick)
{
    ButtonScene s;
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        mouse(160, 132, Press::Down);
        EXPECT_TRUE(s.a->isPressed());
        EXPECT_TRUE(s.a->hasMouse());
        mouse(160, 132, Press::Up);
        EXPECT_EQ(s.clicks.count, n);
        EXPECT_FALSE(s.a->isPressed());
    }
}

TEST(PushButton, MouseWithoutAClick)
{
    struct Row {
        const char* name;
        POINT press;
        POINT release;
    };
    // Screen (300, 250) is (200, 150) in the window: still inside its 300 x 200 area, but below
    // both buttons, which end at row 43.
    const Row rows[] = {
        {"moved off before the release", {160, 132}, {300, 250}},
        {"pressed elsewhere and released on it", {300, 250}, {160, 132}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new scene for each row starts the count at 0 and carries over no press from the row
        // before.
        ButtonScene s;
        mouse(row.press.x, row.press.y, Press::Down);
        platform::inbound::mouseMove(row.release.x, row.release.y);
        mouse(row.release.x, row.release.y, Press::Up);
        EXPECT_EQ(s.clicks.count, 0);
        EXPECT_FALSE(s.a->isPressed());
        EXPECT_FALSE(s.a->hasMouse());
    }
}

TEST(PushButton, NobodyListeningNoPress)
{
    ButtonScene s;
    // This is B's centre. With nothing connected to its clicked signal, B neither looks pressed
    // nor takes the mouse.
    mouse(260, 132, Press::Down);
    EXPECT_FALSE(s.b->isPressed());
    EXPECT_FALSE(s.b->hasMouse());
    mouse(260, 132, Press::Up);
    EXPECT_FALSE(s.b->isPressed());
}

TEST(PushButton, ClickedByEnterAndSpace)
{
    struct Row {
        const char* name;
        std::vector<std::pair<UINT, Press>> keys;
        int clicks;
    };
    // A held key arrives as several Downs before one Up, so the repeat row sends Down, Down, Up
    // and still expects one click. An Up with no Down before it must not click.
    const Row rows[] = {
        {"space", {{VK_SPACE, Press::Down}, {VK_SPACE, Press::Up}}, 1},
        {"enter", {{VK_RETURN, Press::Down}, {VK_RETURN, Press::Up}}, 1},
        {"space held repeats but clicks once", {{VK_SPACE, Press::Down}, {VK_SPACE, Press::Down}, {VK_SPACE, Press::Up}}, 1},
        {"space up alone", {{VK_SPACE, Press::Up}}, 0},
        {"another key", {{'A', Press::Down}, {'A', Press::Up}}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ButtonScene s;
        // The keys reach A only through the focus, so it has to be set before the first press.
        s.a->setFocus();
        vtest::pumpWidgets();
        s.journal.clear();
        for (const auto& [vk, p] : row.keys)
            press(vk, p);
        EXPECT_EQ(s.clicks.count, row.clicks);
        EXPECT_FALSE(s.a->isPressed());
    }
}

TEST(PushButton, EnterAndSpaceStayWithTheButton)
{
    ButtonScene s;
    s.a->setFocus();
    vtest::pumpWidgets();
    // Drops what the set-up and the focus change logged, leaving only entries caused by the keys
    // below.
    s.journal.clear();
    press(VK_SPACE, Press::Down);
    press(VK_SPACE, Press::Up);
    // A Down without its Up is enough here, as it accounts for the single entry expected in the
    // journal.
    press('A', Press::Down);
    EXPECT_EQ(s.journal, Journal{"W:key"}) << "only the other key went on to the parent";
}

TEST(PushButton, LosingTheFocusWhilePressedReleasesWithoutAClick)
{
    ButtonScene s;
    s.a->setFocus();
    vtest::pumpWidgets();
    press(VK_SPACE, Press::Down);
    // An assertion, because the check after the focus change would prove nothing if A had never
    // been pressed.
    ASSERT_TRUE(s.a->isPressed());
    s.b->setFocus();
    vtest::pumpWidgets();
    EXPECT_FALSE(s.a->isPressed());
    // The release comes after the focus has gone to B, and must not complete the press that began
    // on A.
    press(VK_SPACE, Press::Up);
    EXPECT_EQ(s.clicks.count, 0);
}

TEST(PushButton, LeftAndRightMoveTheFocus)
{
    ButtonScene s;
    s.a->setFocus();
    vtest::pumpWidgets();
    press(VK_RIGHT, Press::Down);
    press(VK_RIGHT, Press::Up);
    EXPECT_TRUE(s.b->hasFocus());
    press(VK_LEFT, Press::Down);
    press(VK_LEFT, Press::Up);
    EXPECT_TRUE(s.a->hasFocus());
    // A had the focus when Right was pressed, so a count of 0 shows that the arrow moved the focus
    // without clicking.
    EXPECT_EQ(s.clicks.count, 0);
}

TEST(PushButton, LooksAreBuiltAtTheButtonsSize)
{
    Journal journal;
    RecordingWidget window("W", journal, nullptr, {100, 100, 400, 300});
    vPushButton button(&window, kFace);
    // With an empty area there is nothing to draw on, so even after the caption is set all four
    // looks stay uninitialized.
    button.setTotalGeometry(0, 0, 0, 0);
    button.setCaption(u"Go");
    for (Look l : {Look::normal, Look::focused, Look::pressed, Look::disabled})
        EXPECT_FALSE(button.look(l).initialized());
    button.setTotalGeometry(20, 20, 80, 24);
    vtest::pumpWidgets();
    // All four looks take the new size, not just the one for the button's current state.
    for (Look l : {Look::normal, Look::focused, Look::pressed, Look::disabled}) {
        EXPECT_EQ(button.look(l).width(), 80);
        EXPECT_EQ(button.look(l).height(), 24);
    }
}

TEST(PushButton, LooksFollowTheState)
{
    ButtonScene s;
    // A's face changes from kFace to a grey, and the expected shades are derived from that same
    // grey.
    s.a->setColor(0x808080);
    const uint32_t face = 0x808080;
    const uint32_t shadow = vwin::vColor(face).dark(125);
    const uint32_t highlight = vwin::vColor(face).light(166);
    const uint32_t darkShadow = vwin::vColor(face).dark(200);
    // (20, 20) is A's top-left corner and (99, 43) its bottom-right one; (22, 32) lies inside
    // the rings, left of the caption.
    EXPECT_EQ(s.shown(20, 20), highlight);
    // The last pixel is the origin plus the size less one: 20 + 80 - 1 = 99 and 20 + 24 - 1 = 43.
    EXPECT_EQ(s.shown(99, 43), darkShadow);
    EXPECT_EQ(s.shown(24, 32), face);

    s.a->setFocus();
    EXPECT_EQ(s.shown(20, 20), darkShadow) << "focused: a dark frame";
    EXPECT_EQ(s.shown(23, 32), shadow) << "and the inner frame";

    // A still has the focus from the step above, so this is the pressed look of a focused button.
    s.a->setPressed(true);
    EXPECT_EQ(s.shown(24, 32), shadow) << "pressed: the shadow's face";
    EXPECT_EQ(s.shown(21, 21), darkShadow);
    s.a->setPressed(false);

    s.a->disable();
    EXPECT_EQ(s.shown(20, 20), 0x606060u);
    EXPECT_EQ(s.shown(24, 32), 0x707070u);
}

TEST(PushButton, SystemColoursForDialogs)
{
    ButtonScene s;
    s.a->setSystemColors();
    // The first four points walk the two rings: outer then inner at the top left, inner then outer
    // at the bottom right. The last lies four pixels in from the left edge, on the face.
    EXPECT_EQ(s.shown(20, 20), vwin::vPainter::sysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(s.shown(21, 21), vwin::vPainter::sysColor(COLOR_3DLIGHT));
    EXPECT_EQ(s.shown(98, 42), vwin::vPainter::sysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(s.shown(99, 43), vwin::vPainter::sysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(s.shown(24, 32), vwin::vPainter::sysColor(COLOR_BTNFACE));
}

TEST(PushButton, DrawBevelRings)
{
    // Two rings on 6 x 5 pixels leave a middle of 2 x 1, the two zeros in the third row. In each
    // ring the top-right and bottom-left corners belong to the second colour.
    vwin::vPixmap p(6, 5, 32);
    p.fill(0);
    vPushButton::drawBevel(p, 2, 0x111111, 0x222222, 0);
    const char* expected[] = {
        "111112",
        "111122",
        "110022",
        "122222",
        "222222",
    };
    for (int y = 0; y < 5; ++y) {
        std::string row;
        for (int x = 0; x < 6; ++x) {
            // The mask drops the top byte, so only the 24 colour bits are compared.
            const uint32_t c = p.getColorFlip(x, y) & 0xFFFFFF;
            row += c == 0x111111 ? '1' : c == 0x222222 ? '2' : '0';
        }
        EXPECT_EQ(row, expected[y]) << "row " << y;
    }
}

// The constructor with a caption lays it out by the text format it was given.
TEST(PushButton, CaptionAndTextFormatFromTheConstructor)
{
    struct Row {
        const char* name;
        uint32_t format;
        bool textLeft;
        bool textMiddle;
    };
    const Row rows[] = {
        {"centred", 21, false, true},
        {"right-aligned on one line", DT_RIGHT | DT_VCENTER | DT_SINGLELINE, false, false},
        {"left-aligned on one line", DT_LEFT | DT_VCENTER | DT_SINGLELINE, true, false},
    };
    Journal journal;
    RecordingWidget window("W", journal, nullptr, {100, 100, 400, 300});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The button lives for one row only, while the window is shared by all of them.
        vPushButton button(&window, u"OK", 0x801010, row.format);
        button.setTotalGeometry(0, 0, 240, 40);
        vtest::pumpWidgets();
        EXPECT_EQ(std::u16string(button.caption().getWCStr()), u"OK");
        const vwin::vPixmap& look = button.look(Look::normal);
        // Pixels other than the face inside the rings, in a column band.
        const auto inked = [&](int from, int to) {
            for (int x = from; x < to; ++x)
                for (int y = 4; y < 36; ++y)
                    if ((look.getColorFlip(x, y) & 0xFFFFFF) != 0x801010)
                        return true;
            return false;
        };
        // On a face 240 wide, columns 4 to 59 catch text at the left and 100 to 139 catch text
        // around the middle, 120. Right-aligned text must miss both bands.
        EXPECT_EQ(inked(4, 60), row.textLeft);
        EXPECT_EQ(inked(100, 140), row.textMiddle);
    }
}
