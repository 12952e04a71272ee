/*
 * Checks the panel on which an official picks a deduction from a list and changes its value.
 * Touching a row selects the deduction and, if it belongs to the current station, opens a detail
 * area with one key per value; touching a key changes the deduction in the model, which sends the
 * message. The fixture builds model, deductions and panel in that order and then announces
 * station, category and segment, since the list depends on them. Boxes are nested: rows count from
 * the list box, value keys from the detail box, and both of these, like the buttons, from the
 * panel.
 */
#include "kelvo/scoring/uiScoreDeductions.h"

#include "kelvo/app/tests/fakeTextMetrics.h"
#include "kelvo/app/tests/pixels.h"
#include "kelvo/scoring/KelvoDeduction.h"
#include "kelvo/scoring/KelvoDeductions.h"
#include "kelvo/scoring/tests/scoringScreen.h"
#include "kelvo/scoring/tests/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using vtest::ScoringScreen;
using vtest::text;

namespace {

using Sent = std::vector<std::u16string>;

struct Deduction {
    const char16_t* attributes;
};

// The deduction model of the layout, then the panel filling the 800 x 600 screen, on the
// referee's station of a singles competition.
class DeductionsPanel : public testing::Test {
protected:
    void build(const std::vector<const char16_t*>& deductions, const char16_t* panelAttributes = u"")
    {
        // Each deduction is handed the model when it is added, so the model has to exist first.
        model = screen.add<KelvoDeductions>(u"KelvoDeductions", u"");
        for (const char16_t* d : deductions)
            screen.add<KelvoDeduction>(u"KelvoDeduction", d, nullptr, model);
        std::u16string attributes = u"x=\"0\" y=\"0\" width=\"1\" height=\"1\" cmd=\"panel MAIN\" ";
        attributes += panelAttributes;
        panel = screen.add<uiScoreDeductions>(u"uiScoreDeductions", attributes.c_str());
        ASSERT_NE(panel, nullptr);
        screen.complete();
        // The user rules of the deductions name stations and disciplines, so station and category
        // must be known before a test looks at the rows.
        screen.give({u"info", u"zav_type", u"Judge", u"1", u"referee"});
        screen.give({u"info", u"zav_category", u"Ladies"});
        screen.give({u"info", u"zav_segment", u"Short program", u"S"});
        // Drops whatever the set-up sent, so that a test compares only the messages it causes
        // itself.
        screen.takeSent();
    }

    // A touch in the middle of list row i, of value key i, of a button.
    void touchRow(int i)
    {
        // A row's box holds fractional pixels, so its middle is worked out first and then cut to a
        // whole pixel.
        const uiRect& r = panel->rowBox(i);
        screen.tap(panel->left + panel->listBox().left + static_cast<int>(r.x + r.width / 2),
                   panel->top + panel->listBox().top + static_cast<int>(r.y + r.height / 2));
    }
    void touchKey(int i)
    {
        // valueKey(i) counts from the right, so key 0 is the rightmost one and stands for the last
        // value of the deduction.
        const RECT& k = panel->valueKey(i).box;
        screen.tap(panel->left + panel->detailBox().left + (k.left + k.right) / 2,
                   panel->top + panel->detailBox().top + (k.top + k.bottom) / 2);
    }
    void touch(const uiScoreDeductions::Button& b)
    {
        screen.tap(panel->left + (b.box.left + b.box.right) / 2, panel->top + (b.box.top + b.box.bottom) / 2);
    }
    uint32_t rowColour(int i)
    {
        const uiRect& r = panel->rowBox(i);
        // The sample lies near the row's top left corner, not in its middle, to read the
        // background colour of the row.
        return vtest::rgbAt(screen.picture(), panel->left + panel->listBox().left + static_cast<int>(r.x) + 8,
                            panel->top + panel->listBox().top + static_cast<int>(r.y) + 3);
    }
    std::vector<std::u16string> keyTexts()
    {
        std::vector<std::u16string> out;
        for (int i = 0; i < panel->valueKeyCount(); ++i)
            out.push_back(text(panel->valueKey(i).text));
        return out;
    }

    ScoringScreen screen;
    KelvoDeductions* model = nullptr;
    uiScoreDeductions* panel = nullptr;
};

// The referee enters falls (with the judges), time and costume; the expert illegal elements;
// music only counts in dance.
const std::vector<const char16_t*> kDeductions = {
    u"index=\"10\" name=\"Falls\" user=\"=RJ\" values=\"clear;inc;dec\"",
    u"index=\"1\" name=\"Time violation\" user=\"=R\" values=\"0;-1;-2\"",
    u"index=\"2\" name=\"Costume\" user=\"S=R;=E\" values=\"1;abc;abcdef\"",
    u"index=\"3\" name=\"Music\" user=\"D=R\" values=\"-1\"",
    u"index=\"4\" name=\"Illegal element\" user=\"=E\" values=\"-2\"",
};

} // namespace

TEST_F(DeductionsPanel, ListHasAtLeastFiveRowsInOneColumn)
{
    build(kDeductions);
    // Music is left out for singles, which leaves four deductions, yet the list never has fewer
    // than five rows. Five rows share the 360 pixels, 72 each.
    EXPECT_EQ(panel->listRows(), 5) << "four deductions for singles";
    // Landscape: the list at 2 %, 12 %, 96 % x 60 % of the 801 x 601 pixels.
    EXPECT_EQ(panel->listBox().left, 16);
    EXPECT_EQ(panel->listBox().top, 72);
    EXPECT_EQ(panel->listBox().right - panel->listBox().left, 768);
    EXPECT_EQ(panel->listBox().bottom - panel->listBox().top, 360);
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(panel->rowBox(i).x, 0);
        EXPECT_DOUBLE_EQ(panel->rowBox(i).y, i * 72.0);
        EXPECT_DOUBLE_EQ(panel->rowBox(i).width, 768);
    }
    EXPECT_EQ(rowColour(4), 0u) << "the empty fifth row keeps the background";
    const uint32_t applies = rowColour(1);
    EXPECT_GT(vtest::green(applies), 0x80) << "time violation: the referee's, cyan";
    EXPECT_LT(vtest::red(applies), 0x40);
    EXPECT_LT(vtest::green(rowColour(3)), 0x40) << "illegal element: the expert's, dark";
}

TEST_F(DeductionsPanel, NineDeductionsOnAWidePanelTakeTwoColumns)
{
    std::vector<const char16_t*> nine;
    const char16_t* const each[] = {
        u"index=\"1\" user=\"=R\"", u"index=\"2\" user=\"=R\"", u"index=\"3\" user=\"=R\"",
        u"index=\"4\" user=\"=R\"", u"index=\"5\" user=\"=R\"", u"index=\"6\" user=\"=R\"",
        u"index=\"7\" user=\"=R\"", u"index=\"8\" user=\"=R\"", u"index=\"9\" user=\"=R\"",
    };
    nine.assign(std::begin(each), std::end(each));
    build(nine);
    ASSERT_EQ(panel->listRows(), 9);
    // Two columns of 374 pixels with 20 between them fill the 768: the second starts at 394 and
    // ends at 768. Rows keep their height of 72, and the sixth deduction opens the second column.
    const double columnWidth = 768 / 2 - 10;
    EXPECT_DOUBLE_EQ(panel->rowBox(4).x, 0);
    EXPECT_DOUBLE_EQ(panel->rowBox(4).y, 4 * 72.0);
    EXPECT_DOUBLE_EQ(panel->rowBox(5).x, columnWidth + 20);
    EXPECT_DOUBLE_EQ(panel->rowBox(5).y, 0);
    EXPECT_DOUBLE_EQ(panel->rowBox(8).width, columnWidth);
}

TEST_F(DeductionsPanel, SelectingADeductionShowsItsValueKeys)
{
    build(kDeductions);
    // Without a selection there is no detail picture at all, so its pixels are null.
    EXPECT_EQ(panel->detailBuffer().pixels(), nullptr);
    touchRow(1);
    EXPECT_EQ(panel->selected(), 1);
    ASSERT_NE(panel->detailBuffer().pixels(), nullptr);
    // Laid out from the right: the values read in their written order from the left.
    EXPECT_EQ(keyTexts(), (std::vector<std::u16string>{u"-2", u"-1", u"0"}));
    EXPECT_LT(panel->valueKey(1).box.left, panel->valueKey(0).box.left);
    EXPECT_LT(panel->valueKey(2).box.left, panel->valueKey(1).box.left);

    // The "OK" button is shown while a deduction is selected, "EXIT" otherwise.
    const uiScoreDeductions::Button& ok = panel->okButton();
    const uint32_t atOk = vtest::rgbAt(screen.picture(), panel->left + ok.box.left + 3, panel->top + ok.box.top + 3);
    EXPECT_GT(vtest::blue(atOk), 0x80);
    // "OK" only closes the detail: the selection goes back to -1, the keys are dropped and nothing
    // is sent.
    touch(ok);
    EXPECT_EQ(panel->selected(), -1);
    EXPECT_EQ(panel->detailBuffer().pixels(), nullptr);
    EXPECT_EQ(panel->valueKeyCount(), 0);
    EXPECT_TRUE(screen.takeSent().empty());
}

TEST_F(DeductionsPanel, KeyWidthsFollowTheirTexts)
{
    build(kDeductions);
    touchRow(2);
    ASSERT_EQ(keyTexts(), (std::vector<std::u16string>{u"abcdef", u"abc", u"1"}));
    // The detail area is 24 % of 601 pixels high: a = (int)(0.02 h), b = h / 2 - 2a.
    const int h = panel->detailBox().bottom - panel->detailBox().top;
    // With h = 144, a is 2 and b is 68. The one-letter key is then 68 wide, the three-letter key
    // 102 and the six-letter key 136, each separated from its right neighbour by a.
    const int a = static_cast<int>(0.02 * h);
    const int b = h / 2 - 2 * a;
    auto width = [&](int i) { return panel->valueKey(i).box.right - panel->valueKey(i).box.left; };
    EXPECT_EQ(width(2), b);
    EXPECT_EQ(width(1), static_cast<int>(b * 1.5));
    EXPECT_EQ(width(0), 2 * b);
    const int w = panel->detailBox().right - panel->detailBox().left;
    EXPECT_EQ(panel->valueKey(0).box.right, w - a);
    EXPECT_EQ(panel->valueKey(1).box.right, panel->valueKey(0).box.left - a);
    EXPECT_EQ(panel->valueKey(0).box.top, a);
}

TEST_F(DeductionsPanel, ValueKeysChangeTheDeductionThroughTheModel)
{
    build(kDeductions);
    touchRow(1);
    // The keys read "-2", "-1", "0" from index 0, so key 1 stands for -1.
    touchKey(1);
    EXPECT_EQ(screen.takeSent(), (Sent{u"zav_deduction_set|1|-1"}));
    // The model already holds the new value, without any record coming back. That is why the same
    // key pressed again has nothing to send.
    EXPECT_EQ(std::u16string(model->allowedByIndex(1)->attrText(u"value")), u"-1");
    touchKey(1);
    EXPECT_TRUE(screen.takeSent().empty()) << "the same value again changes nothing";

    // Falls are decided by the judges' majority.
    touchRow(0);
    ASSERT_EQ(keyTexts(), (std::vector<std::u16string>{u"dec", u"inc", u"clear"}));
    // Key 1 is "inc" here. It is a step and not a fixed value, so a second press does send again:
    // one fall is -1, two are -2.
    touchKey(1);
    touchKey(1);
    EXPECT_EQ(screen.takeSent(), (Sent{u"zav_deduction_majority|10|-1", u"zav_deduction_majority|10|-2"}));
}

TEST_F(DeductionsPanel, FallsShowAsACount)
{
    // The fake fonts are set up before the panel is built, so that they record the texts it draws.
    vtest::FakeFontTable fonts;
    build(kDeductions);
    // The value arrives first; deductions_updated then tells that the deductions have changed.
    screen.give({u"info", u"zav_deduction", u"10", u"-2"});
    screen.give({u"info", u"deductions_updated"});
    touchRow(0);
    auto drawn = [&](const char16_t* t) {
        // Searches the calls recorded since the start of the test, not just those of the last
        // drawing.
        return std::any_of(fonts.metrics.calls.begin(), fonts.metrics.calls.end(),
                           [&](const vtest::FakeMetrics::Call& c) { return c.text == t; });
    };
    EXPECT_TRUE(drawn(u"2"));
    // Time violation and the illegal element also have a value "-2", but value keys are drawn only
    // for the selected deduction, and the keys of Falls read clear, inc and dec. A "-2" could thus
    // only be the fall count shown with its sign.
    EXPECT_FALSE(drawn(u"-2"));
    EXPECT_TRUE(drawn(u"Falls"));
}

TEST_F(DeductionsPanel, DeductionOfAnotherStationShowsNoDetail)
{
    build(kDeductions);
    touchRow(3);
    // The selection is not the row number: with Music left out, the row numbered 3 holds the
    // illegal element, which gives 4.
    EXPECT_EQ(panel->selected(), 4) << "selected, though the expert's";
    EXPECT_EQ(panel->detailBuffer().pixels(), nullptr);
    EXPECT_EQ(panel->valueKeyCount(), 0);

    // The "OK" box still clears the selection while "EXIT" is shown.
    touch(panel->okButton());
    EXPECT_EQ(panel->selected(), -1);
    touch(panel->exitButton());
    EXPECT_EQ(screen.takeSent(), (Sent{u"panel|MAIN"}));

    // On the expert's station the same deduction applies.
    screen.give({u"info", u"zav_type", u"Expert", u"0", u""});
    EXPECT_GT(vtest::green(rowColour(3)), 0x80);
    touchRow(3);
    EXPECT_NE(panel->detailBuffer().pixels(), nullptr);
}

TEST_F(DeductionsPanel, ListModeHasNoDetailAndNoButtons)
{
    build(kDeductions, u"list=\"1\"");
    EXPECT_EQ(panel->listBox().left, 0);
    // A tenth of 601 pixels is 60.1, cut to 60. In this mode the list takes the full width of the
    // panel.
    EXPECT_EQ(panel->listBox().top, 60);
    EXPECT_EQ(panel->listBox().right, 801);
    touchRow(1);
    EXPECT_EQ(panel->selected(), 1);
    EXPECT_EQ(panel->detailBuffer().pixels(), nullptr);
    // This point lies above the list, in the strip where no button may answer.
    screen.tap(700, 20);
    EXPECT_TRUE(screen.takeSent().empty());
}

TEST_F(DeductionsPanel, PortraitArrangement)
{
    build(kDeductions, u"layout=\"Portrait\"");
    // Cut to whole pixels, these edges are 108 and 486 from the top for list and detail, 624 from
    // the left for "EXIT" and 528 from the top for "OK".
    EXPECT_EQ(panel->listBox().top, static_cast<int>(0.18 * 601));
    EXPECT_EQ(panel->detailBox().top, static_cast<int>(0.81 * 601));
    EXPECT_EQ(panel->exitButton().box.left, static_cast<int>(0.78 * 801));
    EXPECT_EQ(panel->okButton().box.top, static_cast<int>(0.88 * 601));
}

TEST(DeductionsPanelModel, WithoutAModelTheListIsEmpty)
{
    ScoringScreen screen;
    auto* panel = screen.add<uiScoreDeductions>(u"uiScoreDeductions", u"width=\"1\" height=\"1\" cmd=\"back\"");
    screen.complete();
    EXPECT_EQ(panel->model(), nullptr);
    // The five rows are there even without a model, but they stand for no deduction, so a touch on
    // the first one must leave the selection at -1.
    EXPECT_EQ(panel->listRows(), 5);
    const RECT& r = panel->listBox();
    screen.tap(panel->left + r.left + 20, panel->top + r.top + 20);
    EXPECT_EQ(panel->selected(), -1);
    const RECT& exit = panel->exitButton().box;
    screen.tap((exit.left + exit.right) / 2, (exit.top + exit.bottom) / 2);
    EXPECT_EQ(screen.takeSent(), (std::vector<std::u16string>{u"back"}));
}
