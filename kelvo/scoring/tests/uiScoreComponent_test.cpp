/*
 * Tests the two widgets for component marks: the row of keys where a mark is entered, and the
 * button that shows the mark and opens a panel by its command. The row changes its value on a
 * touch and reports it at once, while the button waits for a zav_message M with its index. Both
 * match that index as a number and both empty on a new participant, but they treat a zero
 * differently. Key positions, criteria boxes and the value box are checked against the layout
 * arithmetic, worked out again here in whole pixels.
 */
#include "kelvo/scoring/uiScoreComponent.h"

#include "kelvo/app/tests/pixels.h"
#include "kelvo/scoring/tests/scoringScreen.h"
#include "kelvo/scoring/uiScoreComponentButton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vtest::ScoringScreen;

namespace {

using Sent = std::vector<std::u16string>;

// The entry row of component 3 filling the lower half of an 800 x 600 screen.
class ComponentRow : public testing::Test {
protected:
    void SetUp() override
    {
        // The mark attribute is the component's index, which returns in the commands the row
        // sends. The last argument is the criteria text, with stray blanks, a tab and empty lines
        // put in on purpose.
        row = screen.add<uiScoreComponent>(u"uiScoreComponent",
                                           u"x=\"0\" y=\"0.5\" width=\"1\" height=\"0.5\" mark=\"3\" "
                                           u"text=\"Skating Skills\" color=\"0x202040\" textcolor=\"0xE0E0E0\"",
                                           u"\n  Balance\t\r\n\n Flow  \n");
        // A fatal failure here keeps the test body from running, so the tests use row without
        // checking it.
        ASSERT_NE(row, nullptr);
        screen.complete();
    }

    // A touch in the middle of area i.
    void touch(int i)
    {
        // Areas are measured from the row's own corner, hence the row's left and top are added for
        // the touch.
        const uiScoreComponent::Area& a = row->area(i);
        screen.tap(row->left + a.x + a.width / 2, row->top + a.y + a.height / 2);
    }

    ScoringScreen screen;
    uiScoreComponent* row = nullptr;
};

} // namespace

TEST_F(ComponentRow, KeysChangeTheValueAtOnceAndSendIt)
{
    // The steps build on each other. After 7.00 the half key gives 7.50 and the quarter key 7.25,
    // so a fraction is replaced and not added. After a clear the whole part counts as 0, which
    // gives 0.25. A whole mark drops the fraction, and 10 takes a fraction like any other. Area 12
    // leaves the value as it is.
    struct Step {
        int area;
        const char16_t* value;
    };
    // Whole marks, clear, and the quarter keys, which keep the whole part of the value.
    const Step steps[] = {
        {7, u"7.00"},   {14, u"7.50"},    {13, u"7.25"}, {11, u""},       {13, u"0.25"}, {15, u"0.75"},
        {10, u"10.00"}, {15, u"10.75"},   {0, u"0.00"},  {14, u"0.50"},   {12, u"0.50"}, {11, u""},
        {14, u"0.50"},  {1, u"1.00"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "area " << s.area);
        touch(s.area);
        EXPECT_EQ(std::u16string(row->value().getWCStr()), s.value);
        // A touch reports even when the value has not changed, and a clear reports an empty value.
        // Taking the list empties it for the next step.
        EXPECT_EQ(screen.takeSent(), Sent{u"zav_component_changed|3|" + std::u16string(s.value)});
    }
}

TEST_F(ComponentRow, KeysLieInTheirRowsAcrossTheWidget)
{
    // A thirteenth of the width per key step, a sixth of the height per row; the pixel box is
    // one pixel wider and higher than the layout box (801 x 301).
    const int w = row->right - row->left;
    const int h = row->bottom - row->top;
    ASSERT_EQ(w, 801);
    ASSERT_EQ(h, 301);
    // Division cuts off the remainder: 801 / 13 is 61 and 301 / 6 is 50. The expectations must use
    // these cut values, or they would be off by some pixels at the far keys.
    const int q = w / 13;
    const int r6 = h / 6;
    EXPECT_EQ(row->area(0).x, q);
    // Key n starts at (n + 1) * q, so 10 starts at 671. It is 53 pixels wide in a step of 61,
    // which leaves a gap of 8.
    EXPECT_EQ(row->area(10).x, 11 * q);
    EXPECT_EQ(row->area(10).width, w / 15);
    EXPECT_EQ(row->area(0).y, h - r6);
    EXPECT_EQ(row->area(uiScoreComponent::kClear).x, 2 * q);
    EXPECT_EQ(row->area(uiScoreComponent::kValueField).x, 4 * q + q / 2);
    EXPECT_EQ(row->area(uiScoreComponent::kQuarter + 2).x, 10 * q);
    // Clear, the value field and the quarter keys share one line at 301 - 100 - 25 = 176, above
    // the whole marks at 251.
    for (int i = uiScoreComponent::kClear; i < uiScoreComponent::kAreaCount; ++i)
        EXPECT_EQ(row->area(i).y, h - 2 * r6 - r6 / 2);

    // Each key is shaded in its own fill; the row's background lies between them.
    const vwin::vPixmap p = screen.picture();
    const uiScoreComponent::Area& clear = row->area(uiScoreComponent::kClear);
    const uint32_t clearPixel = vtest::rgbAt(p, row->left + clear.x + 3, row->top + clear.y + clear.height / 2);
    EXPECT_GT(vtest::red(clearPixel), 2 * vtest::green(clearPixel)) << "the clear key is red";
    // Left of the first whole mark, which starts at 61, so the plain colour from the attributes
    // must show.
    EXPECT_EQ(vtest::rgbAt(p, row->left + 2, row->top + 299), 0x202040u);
}

TEST_F(ComponentRow, CriteriaGetABoxEachBelowTheTitle)
{
    // Two criteria after trimming; empty lines are skipped. Boxes start at 5% + 2 x 6% of the
    // height, one 6% row each, in the text colour.
    const vwin::vPixmap p = screen.picture();
    // Cut to 18 pixels. The first box then starts at 15 + 36 = 51 below the row's top, and the
    // middles tested are at 60, 78 and 96.
    const int l6 = static_cast<int>(0.06 * 301);
    const int first = row->top + static_cast<int>(0.05 * 301) + 2 * l6;
    // The criteria take 95% of the width and are centred: (801 - 760) / 2 is 20, and 4 more pixels
    // lead past the box's edge.
    const int x = row->left + (801 - static_cast<int>(0.95 * 801)) / 2 + 4;
    // Any colour but the background counts, so the shading of a box does not matter.
    auto isBox = [&](int y) { return vtest::rgbAt(p, x, y) != 0x202040u; };
    EXPECT_TRUE(isBox(first + l6 / 2));
    EXPECT_TRUE(isBox(first + l6 + l6 / 2));
    EXPECT_FALSE(isBox(first + 2 * l6 + l6 / 2)) << "no third criterion";
}

TEST_F(ComponentRow, IncomingMarkForItsIndexReplacesTheValue)
{
    touch(6);
    ASSERT_EQ(std::u16string(row->value().getWCStr()), u"6.00");
    // Drops the command from the touch, so the check further down sees only what incoming marks
    // cause.
    screen.takeSent();

    screen.give({u"zav_message", u"M", u"04", u"9.00 "});
    EXPECT_EQ(std::u16string(row->value().getWCStr()), u"6.00") << "another component's mark";
    // 03 matches the attribute 3, and the blanks around the number are removed.
    screen.give({u"zav_message", u"M", u"03", u" 5.75 "});
    EXPECT_EQ(std::u16string(row->value().getWCStr()), u"5.75");
    screen.give({u"zav_message", u"M", u"03", u"0.00"});
    EXPECT_EQ(std::u16string(row->value().getWCStr()), u"0.00") << "the row shows a zero as received";
    screen.give({u"zav_message", u"MX", u"03", u"8.00"});
    EXPECT_EQ(std::u16string(row->value().getWCStr()), u"0.00") << "only the mark message itself";
    // A mark that came in is not reported again, which would send it back to where it came from.
    EXPECT_TRUE(screen.takeSent().empty());

    screen.give({u"zav_mark_clear"});
    EXPECT_EQ(row->value().len(), 0u);
    // Enters a value again, because the clear before has left nothing for the new participant to
    // remove.
    touch(2);
    screen.give({u"info", u"zav_participant", u"Anna", u"GER"});
    EXPECT_EQ(row->value().len(), 0u);
}

TEST_F(ComponentRow, ReleaseWithoutPressOrOutsideTheKeysSendsNothing)
{
    const uiScoreComponent::Area& five = row->area(5);
    // Inside key 5, close to its corner, so a release that was wrongly accepted would enter 5.00.
    const POINT key = screen.at(row->left + five.x + 4, row->top + five.y + 4);
    // Pressed beside the row, released on a key.
    vtest::press(screen.at(row->left + 10, row->top - 20));
    vtest::release(key);
    // A touch on the row between the keys.
    screen.tap(row->left + 4, row->top + 60);
    EXPECT_TRUE(screen.takeSent().empty());
    EXPECT_EQ(row->value().len(), 0u);
    // The stray release and the tap between keys must not leave the row in the pressed state.
    EXPECT_FALSE(row->pressed);
}

namespace {

// A component button in the upper left of the screen: 200 x 100 pixels.
class ComponentButton : public testing::Test {
protected:
    // Called first by the tests that use button, as their attributes differ. Until then button is
    // null.
    void make(const char16_t* extra)
    {
        std::u16string attributes =
            u"x=\"0\" y=\"0\" width=\"0.25\" height=\"0.16666667\" text=\"Skating|Skills\" textcolor=\"0xF0C000\" mark=\"2\" ";
        attributes += extra;
        button = screen.add<uiScoreComponentButton>(u"uiScoreComponentButton", attributes.c_str());
        ASSERT_NE(button, nullptr);
        screen.complete();
    }

    ScoringScreen screen;
    uiScoreComponentButton* button = nullptr;
};

} // namespace

TEST_F(ComponentButton, ShowsOnlyTheMarkThatComesBack)
{
    make(u"cmd=\"show component2\"");
    // The judge's own touch on the row changes nothing here: only the expert's answer does.
    screen.give({u"zav_mark_set", u"02", u"7.25"});
    EXPECT_EQ(button->value().len(), 0u);
    struct Step {
        const char16_t* index;
        const char16_t* value;
        const char16_t* shown;
    };
    // A zero empties the display here, written as 0.00 or as 0, while the entry row shows it. The
    // index 2 is accepted as well as 02. The last step leaves 9.75, so the new participant has
    // something to remove.
    const Step steps[] = {
        {u"02", u"7.25 ", u"7.25"}, {u"03", u"4.00 ", u"7.25"}, {u"02", u"0.00 ", u""},
        {u"02", u"8.50", u"8.50"},  {u"2", u"0", u""},          {u"02", u"9.75", u"9.75"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "value " << vcore::str(s.value).getStr());
        screen.give({u"zav_message", u"M", s.index, s.value});
        EXPECT_EQ(std::u16string(button->value().getWCStr()), s.shown);
    }
    screen.give({u"info", u"zav_participant"});
    EXPECT_EQ(button->value().len(), 0u);
}

TEST_F(ComponentButton, ValueBoxLiesInTheLowerPartAndReleaseSendsTheCommand)
{
    make(u"cmd=\"show component2\"");
    const RECT& box = button->valueBox();
    const int w = button->right - button->left;
    const int h = button->bottom - button->top;
    // A fifth of the width stays free on both sides and the box takes the lower four tenths of the
    // height. It is given in screen coordinates, so it can be compared with pixels directly.
    EXPECT_EQ(box.left, button->left + w / 5);
    EXPECT_EQ(box.right, button->left + w - w / 5);
    EXPECT_EQ(box.top, button->top + h - 4 * h / 10);
    EXPECT_EQ(box.bottom, button->top + h);

    screen.tap(button->left + w / 2, button->top + 10);
    // The mark attribute is not added to the command, which has to name its target itself.
    EXPECT_EQ(screen.takeSent(), (Sent{u"show|component2"}));
    vtest::press(screen.at(button->left + 5, button->top + 5));
    EXPECT_EQ(button->active, 1);
    // Has to be taken before the release, which brings back the normal face.
    const vwin::vPixmap held = screen.picture();
    vtest::release(screen.at(button->left + w + 30, button->top + 5));
    EXPECT_TRUE(screen.takeSent().empty()) << "released beside the button";
    EXPECT_NE(vtest::rgbAt(held, box.left + 3, box.top + 5), vtest::rgbAt(screen.picture(), box.left + 3, box.top + 5))
        << "the held face has a light value box";
}

TEST_F(ComponentButton, WithoutCommandSendsNothing)
{
    make(u"");
    // There is no fallback as in uiScoreButton, which sends its type when it has no cmd; here the
    // type is the segment filter.
    screen.tap(button->left + 20, button->top + 20);
    EXPECT_TRUE(screen.takeSent().empty());
}

TEST_F(ComponentButton, SegmentFilterShowsOrHidesTheButton)
{
    struct Row {
        const char16_t* type;
        const char16_t* segment;
        bool shown;
    };
    // The type is looked for in the segment's name without regard to case, and a leading
    // exclamation mark reverses the result. An empty type shows the button for a free program too.
    const Row rows[] = {
        {u"type=\"short\"", u"Short program", true},
        {u"type=\"short\"", u"Free program/Dance", false},
        {u"type=\"!short\"", u"Short program", false},
        {u"type=\"!SHORT\"", u"Free program/Dance", true},
        {u"", u"Free program/Dance", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(vcore::str(r.type).getStr());
        // Hides the fixture's screen, so each row has a screen with just its own button.
        ScoringScreen screen;
        std::u16string attributes = u"width=\"0.2\" height=\"0.1\" ";
        attributes += r.type;
        auto* b = screen.add<uiScoreComponentButton>(u"uiScoreComponentButton", attributes.c_str());
        screen.complete();
        // The filter is applied when the segment is announced, so visibility is read after this
        // command.
        screen.give({u"info", u"zav_segment", r.segment, u"S"});
        EXPECT_EQ(b->isVisible(), r.shown);
    }
}
