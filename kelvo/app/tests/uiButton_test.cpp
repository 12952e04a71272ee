/*
 * Drives buttons through injected pointer input and through direct paint and update calls.
 * ButtonWindow builds a real shown window whose recorder turns the commands reaching it into plain
 * strings, so a click can be checked from the press down to the command text. The font test needs
 * no window: it lays out a parentless button and reads the font chosen for its two pictures.
 */
#include "kelvo/app/uiButton.h"

#include "framework/win/vPixmap.h"
#include "kelvo/app/tests/fakeTextMetrics.h"
#include "kelvo/app/tests/pixels.h"
#include "kelvo/app/tests/probe.h"
#include "kelvo/app/tests/screenInput.h"
#include "kelvo/app/uiPanel.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/app/uiWidget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using vtest::Probe;

namespace {

using Commands = std::vector<std::u16string>;

// A shown layout window of 400 x 300 with a button in its panel, and an object at the end of the
// tree that records the commands offered to the root.
struct ButtonWindow {
    explicit ButtonWindow(const char16_t* buttonAttributes)
    {
        widget = std::make_unique<uiWidget>(nullptr, u"");
        auto* panel = new uiPanel(widget.get(), u"width=\"1\" height=\"1\" color=\"0x303030\"");
        button = new uiButton(panel, buttonAttributes);
        auto* recorder = new Probe(widget.get(), u"name=\"recorder\"");
        recorder->onCommand = [this](uiCmd& cmd) {
            // Name and arguments are joined with spaces, so cmd="first one" is recorded as "first
            // one" again.
            std::u16string text(cmd.getWCStr());
            for (uint32_t i = 0; i < cmd.argCount(); ++i)
                text += u" " + std::u16string(cmd.arg(i).getWCStr());
            commands.push_back(text);
        };
        widget->setGeometry(100, 100, 400, 300);
        widget->show();
        widget->update(uiUpdate(u"completed"));
        // The presses are aimed at screen points, so the window has to be visible before a test
        // injects one.
        vtest::pumpScreenUntil([this] { return IsWindowVisible(widget->winId()) != FALSE; });
    }
    POINT at(int x, int y) const { return vtest::onScreen(widget->winId(), x, y); }

    std::unique_ptr<uiWidget> widget;
    uiButton* button = nullptr;
    Commands commands;
};

// The button's box is (100, 75) to (300, 150).
constexpr const char16_t* kBothCommands =
    u"x=\"0.25\" y=\"0.25\" width=\"0.5\" height=\"0.25\" color=\"0x2E6EB4\" text=\"Go\" cmd=\"first one\" cmd2=\"second two\"";

} // namespace

TEST(ButtonClicks, InjectedPressesAndReleases)
{
    struct Row {
        const char* name;
        const char16_t* attributes;
        POINT press;
        POINT release;
        Commands sent;
    };
    // Points are in the window's own coordinates; (50, 40) lies left of and above the box. The
    // rows that press at (150, 90) and release at (160, 100) show that a small move inside the box
    // does not spoil a click.
    const Row rows[] = {
        {"pressed and released inside", kBothCommands, {200, 110}, {200, 110}, {u"first one", u"second two"}},
        {"released outside", kBothCommands, {200, 110}, {50, 40}, {}},
        {"pressed outside", kBothCommands, {50, 40}, {200, 110}, {}},
        {"only the first command",
         u"x=\"0.25\" y=\"0.25\" width=\"0.5\" height=\"0.25\" text=\"Go\" cmd=\"first\"", {150, 90}, {160, 100},
         {u"first"}},
        {"no command", u"x=\"0.25\" y=\"0.25\" width=\"0.5\" height=\"0.25\" text=\"Go\"", {150, 90}, {160, 100}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ButtonWindow w(row.attributes);
        vtest::press(w.at(row.press.x, row.press.y));
        vtest::moveTo(w.at(row.release.x, row.release.y));
        vtest::release(w.at(row.release.x, row.release.y));
        EXPECT_EQ(w.commands, row.sent);
        // The pressed state must be gone however the gesture ended, also after a release outside
        // the button.
        EXPECT_FALSE(w.button->pressed);
    }
}

TEST(ButtonClicks, HeldButtonShowsItsHeldPicture)
{
    ButtonWindow w(kBothCommands);
    vtest::press(w.at(200, 110));
    ASSERT_EQ(w.button->active, 1);
    // The surface has the window's size, so the button paints at its layout position.
    vwin::vPixmap surface(400, 300);
    w.button->paint(surface);
    // The button's corner is at (100, 75), so surface point (200, 140) is point (100, 65) of its
    // picture.
    EXPECT_EQ(vtest::rgbAt(surface, 200, 140), vtest::rgbAt(w.button->heldPicture(), 100, 65));
    EXPECT_NE(vtest::rgbAt(w.button->heldPicture(), 100, 65), vtest::rgbAt(w.button->normalPicture(), 100, 65))
        << "the held shade is deeper";
    // The same pixel must return to the normal picture, which shows that paint follows the current
    // state.
    vtest::release(w.at(200, 110));
    w.button->paint(surface);
    EXPECT_EQ(vtest::rgbAt(surface, 200, 140), vtest::rgbAt(w.button->normalPicture(), 100, 65));
}

TEST(ButtonText, FontByFractionOfTheHeightOrTheLargestThatFits)
{
    // Declared before the buttons, so the fake fonts are in place while each one is laid out and
    // outlive it.
    vtest::FakeFontTable fonts;
    struct Row {
        const char* name;
        const char16_t* fontsize; // null: missing
        // The expected index is the last font whose height 6 + 3i stays within the limit. For 20
        // pixels that is font 4 at 18, as font 5 is 21 high; twice 41 is 82 and takes font 25 at
        // 81; 22 takes font 5 at 21.
        int index;
    };
    // The button is 201 x 41 pixels. Font i is 6 + 3i high and 3 + i wide a character.
    const Row rows[] = {
        {"half the height: at most 20 pixels", u"0.5", 4},
        {"twice the height", u"2", 25},
        {"0: the largest whose text fits six tenths of the inner height, 22 pixels", u"0", 5},
        {"missing: the same", nullptr, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A null fontsize leaves the attribute out altogether, which is a different input from "0"
        // though the same font is expected.
        vcore::str attributes(u"width=\"200\" height=\"40\" text=\"OK\" ");
        if (row.fontsize)
            attributes.sprintf(u"width=\"200\" height=\"40\" text=\"OK\" fontsize=\"%s\"", row.fontsize);
        uiButton button(nullptr, attributes.getWCStr());
        // The layout pass comes before the pictures are read, since the font depends on the
        // button's size.
        button.update(uiUpdate(u"resized"));
        EXPECT_EQ(vtest::selectedFontIndex(button.normalPicture()), row.index);
        EXPECT_EQ(vtest::selectedFontIndex(button.heldPicture()), row.index);
    }
}
