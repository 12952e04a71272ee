/*
 * Checks the message box of a layout window: which messages it keeps and in what order, how large
 * its window is and where it lies, and when that window shows. The fixture builds a real, visible
 * widget with two panels, and the tests drive the box through its text methods or through commands
 * offered to the widget. Results are read back from the message list, the native window's
 * rectangle and the box's back buffer. The same fixture serves the plain box and the scoring box,
 * which turns observed commands into messages. Showing and hiding go through the window system, so
 * tests pump messages before they look.
 */
#include "kelvo/app/uiTextBox.h"

#include "kelvo/app/tests/pixels.h"
#include "kelvo/app/tests/screenInput.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiFonts.h"
#include "kelvo/app/uiPanel.h"
#include "kelvo/app/uiScoreTextBox.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/app/uiWidget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::u16string>;

// A shown layout window of 400 x 300 whose panel "main" holds a text box, its box from (200, 100)
// to (400, 300), 201 x 201 pixels; a second panel "other" holds nothing.
template <typename Box>
class TextBoxWindow : public testing::Test {
protected:
    // Fonts come first because the box draws text. The geometry is set before the "completed"
    // update, so the fractions are laid out against 400 x 300: x is 0.5 * 400 = 200 and y is
    // 0.33333333 * 300 = 100.
    void SetUp() override
    {
        uiInitFonts(u"Arial", 80, 75, 100);
        widget = std::make_unique<uiWidget>(nullptr, u"");
        auto* main = new uiPanel(widget.get(), u"name=\"main\" width=\"1\" height=\"1\" color=\"0x102030\"");
        box = new Box(main, u"x=\"0.5\" y=\"0.33333333\" width=\"0.5\" height=\"0.66666667\" color=\"0xFFFFFF\" "
                            u"textcolor=\"0x000000\" fontsize=\"0.8\"");
        // This second panel exists so that a test can activate something other than the box's
        // panel, which is what puts "main" away.
        new uiPanel(widget.get(), u"name=\"other\" show=\"0\" width=\"1\" height=\"1\"");
        widget->setGeometry(100, 100, 400, 300);
        widget->show();
        widget->update(uiUpdate(u"completed"));
        ASSERT_TRUE(vtest::pumpScreenUntil([&] { return IsWindowVisible(widget->winId()) != FALSE; }));
    }
    // Reverse of SetUp: the widget deletes its panels and the box while the fonts still exist.
    void TearDown() override
    {
        widget.reset();
        uiDoneFonts();
    }
    // Copies the messages in index order, oldest first, so a test can compare the whole list at
    // once.
    Texts texts() const
    {
        Texts t;
        for (int i = 0; i < box->count(); ++i)
            t.emplace_back(box->text(i).getWCStr());
        return t;
    }
    // The assertion inside ends only this helper; a failed command is reported, but the calling
    // test runs on.
    void showPanel(const char16_t* name)
    {
        vcore::str text(u"panel ");
        text += name;
        uiCmd cmd(text);
        ASSERT_TRUE(widget->command(&cmd));
    }
    // IsWindowVisible also looks at the parent windows, so this holds only while the layout window
    // is visible too.
    bool shown() { return IsWindowVisible(box->winId()) != FALSE; }
    // The box's window in the layout window's client coordinates.
    RECT place() const
    {
        // Only the top left corner is converted; the size is then added to it. GetWindowRect gives
        // exclusive right and bottom edges, so a box ending at pixel 400 reports 401.
        RECT r{};
        GetWindowRect(box->winId(), &r);
        POINT topLeft{r.left, r.top};
        ScreenToClient(widget->winId(), &topLeft);
        return RECT{topLeft.x, topLeft.y, topLeft.x + r.right - r.left, topLeft.y + r.bottom - r.top};
    }

    std::unique_ptr<uiWidget> widget;
    // Owned by its panel, and through it by the widget; it dangles once the widget is reset.
    Box* box = nullptr;
};

using PlainTextBox = TextBoxWindow<uiTextBox>;
using ScoreTextBox = TextBoxWindow<uiScoreTextBox>;

} // namespace

TEST_F(PlainTextBox, TenMessagesAtMostNewestLast)
{
    // Eleven messages, mA to mK, are offered; the list is full at mJ, so mK is dropped.
    for (char16_t c = u'A'; c <= u'K'; ++c) {
        const char16_t text[] = {u'm', c, 0};
        box->addText(text);
    }
    EXPECT_EQ(texts(), (Texts{u"mA", u"mB", u"mC", u"mD", u"mE", u"mF", u"mG", u"mH", u"mI", u"mJ"}))
        << "an eleventh is not added and replaces none";

    // Messages match without regard to case, so "MC" finds mC at index 2. It trades places with
    // the last one: mJ moves to index 2 and mC to index 9. The stored spelling stays mC, and the
    // messages between do not shift.
    box->addText(u"MC");
    EXPECT_EQ(texts(), (Texts{u"mA", u"mB", u"mJ", u"mD", u"mE", u"mF", u"mG", u"mH", u"mI", u"mC"}))
        << "a message already there becomes the newest; the newest takes its place";

    // Removal ignores case as well and closes the gap, unlike the exchange above. A text that is
    // not there changes nothing.
    box->removeText(u"MD");
    box->removeText(u"nothing");
    EXPECT_EQ(texts(), (Texts{u"mA", u"mB", u"mJ", u"mE", u"mF", u"mG", u"mH", u"mI", u"mC"}));
    box->clearTexts();
    EXPECT_EQ(box->count(), 0);
}

TEST_F(PlainTextBox, RemovesEveryEqualMessage)
{
    box->addText(u"a");
    box->addText(u"b");
    box->addText(u"c");
    box->removeText(u"B");
    EXPECT_EQ(texts(), (Texts{u"a", u"c"}));
}

// The bottom edge stays at 301 while the top moves. The division drops the fraction: one message
// gives 201 / 10 = 20 pixels and top 281, two give 402 / 10 = 40 and top 261, ten give the full
// 201 and top 100.
TEST_F(PlainTextBox, WindowGrowsUpwardsFromTheBottomOfTheBox)
{
    showPanel(u"main");
    struct Step {
        int count;
        RECT place;
    };
    // One message is a tenth of 201 pixels: the window is count x 201 / 10 high.
    const Step steps[] = {{1, {200, 281, 401, 301}}, {2, {200, 261, 401, 301}}, {10, {200, 100, 401, 301}}};
    // Runs on across the steps, which therefore add one, one and eight messages. The number also
    // makes each text different; a repeated text would reorder the list instead of lengthening it.
    int added = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.count);
        while (added < s.count) {
            vcore::str t;
            t.sprintf(u"message %d", ++added);
            box->addText(t.getWCStr());
        }
        ASSERT_TRUE(vtest::pumpScreenUntil([&] { return shown(); }));
        const RECT r = place();
        EXPECT_EQ(r.left, s.place.left);
        EXPECT_EQ(r.top, s.place.top);
        EXPECT_EQ(r.right, s.place.right);
        EXPECT_EQ(r.bottom, s.place.bottom);
    }
    // The attribute is an int, so the handle is cut to int before the comparison.
    EXPECT_EQ(box->attrInt(u"hwnd"), static_cast<int>(reinterpret_cast<uintptr_t>(box->winId())));
    EXPECT_EQ(GetParent(box->winId()), widget->winId()) << "the box lies in the layout's window";

    box->clearTexts();
    EXPECT_TRUE(vtest::pumpScreenUntil([&] { return !shown(); })) << "no message, no window";
}

// The panel is not activated here, so the drawing is read from the back buffer and not from the
// screen.
TEST_F(PlainTextBox, OldestMessageInTheBottomBand)
{
    box->addText(u"i");
    box->addText(u"WWWWWWWW");
    const vwin::vPixmap& p = box->backBuffer();
    // The box is white, so a pixel of another colour counts as ink, including the grey edges of
    // smoothed letters.
    auto ink = [&p](int top) {
        return vtest::inkBox(p, vwin::vRect(0, top, 201, 20), [](uint32_t c) { return c != 0xFFFFFF; });
    };
    // Two messages make a window 40 pixels high, a band of 20 each.
    const vwin::vRect bottom = ink(20);
    const vwin::vRect top = ink(0);
    ASSERT_FALSE(bottom.empty());
    ASSERT_FALSE(top.empty());
    EXPECT_LT(bottom.width(), top.width()) << "the short, older message lies below the long, newer one";
}

TEST_F(PlainTextBox, ShownOnlyWhileItsPanelIsActive)
{
    box->addText(u"waiting");
    // Gives a window that was wrongly asked to show the chance to do so before the check.
    vtest::pumpScreen();
    EXPECT_FALSE(shown()) << "its panel was never activated";
    showPanel(u"main");
    EXPECT_TRUE(vtest::pumpScreenUntil([&] { return shown(); }));
    showPanel(u"other");
    EXPECT_TRUE(vtest::pumpScreenUntil([&] { return !shown(); }));
    // A new message must not bring the window up while another panel is active; it is only stored,
    // which the count of 2 confirms at the end.
    box->addText(u"more");
    vtest::pumpScreen();
    EXPECT_FALSE(shown());
    showPanel(u"main");
    EXPECT_TRUE(vtest::pumpScreenUntil([&] { return shown(); }));
    EXPECT_EQ(box->count(), 2) << "messages stay across activations";
}

// The rows form one sequence: each expected list builds on the list the row before left, so their
// order matters.
TEST_F(ScoreTextBox, NoticesOfTheScoringScreen)
{
    // The first entry of command is its name, the rest are its arguments in order.
    struct Step {
        const char* name;
        std::vector<const char16_t*> command;
        Texts after;
    };
    // The message code is matched exactly, so "yh" does nothing, while the name ZAV_SEND_MARKS is
    // matched in either case. With "1" that notice removes HURRY UP!, with "0" it appends it
    // again, now behind the judge's message.
    const Step steps[] = {
        {"hurry", {u"zav_message", u"YH"}, {u"HURRY UP!"}},
        {"free message", {u"zav_message", u"YM", u"Judge 3 please call"}, {u"HURRY UP!", u"Judge 3 please call"}},
        {"other code", {u"zav_message", u"yh"}, {u"HURRY UP!", u"Judge 3 please call"}},
        {"marks sent", {u"info", u"zav_send_marks", u"1"}, {u"Judge 3 please call"}},
        {"marks not sent", {u"info", u"ZAV_SEND_MARKS", u"0"}, {u"Judge 3 please call", u"HURRY UP!"}},
        {"authorized", {u"info", u"zav_expert_authorize", u"1"},
         {u"Judge 3 please call", u"HURRY UP!", u"Elements authorized"}},
        {"authorization withdrawn", {u"info", u"zav_expert_authorize", u"0"}, {u"Judge 3 please call", u"HURRY UP!"}},
        {"new participant", {u"info", u"zav_participant"}, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        uiCmd cmd(vcore::str(s.command[0]));
        for (size_t i = 1; i < s.command.size(); ++i)
            cmd.addArg(s.command[i]);
        EXPECT_FALSE(box->command(&cmd)) << "observed, never consumed";
        EXPECT_EQ(texts(), s.after);
    }
    // The scoring box answers to its own class name but not to that of the plain box.
    EXPECT_FALSE(box->isA(u"uiTextBox"));
    EXPECT_TRUE(box->isA(u"uiScoreTextBox"));
}
