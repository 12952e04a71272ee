/*
 * Runs the element grid inside a scoring screen: messages and commands go in through give, touches
 * through tap, and takeSent hands back what the grid offered since the last call and empties the
 * list, so the order of reads matters. Results are read as cell text, row flags, the selected row
 * or painted pixels. Messages count rows from one, the grid's own methods from zero: message row 3
 * is index 2. The judge, referee and dance flags live on the screen's root and have to be set
 * before the message whose handling depends on them.
 */
#include "kelvo/scoring/uiScoreElements.h"

#include "kelvo/app/tests/pixels.h"
#include "kelvo/scoring/tests/scoringScreen.h"
#include "kelvo/scoring/tests/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vtest::ScoringScreen;
using vtest::text;

namespace {

using Sent = std::vector<std::u16string>;

// A grid of ten rows of 30 pixels and five columns in the upper left of the screen: the number,
// the grade and the deduction columns 28 pixels wide, the code column the rest (488).
class ElementGrid : public testing::Test {
protected:
    void SetUp() override
    {
        grid = screen.add<uiScoreElements>(u"uiScoreElements",
                                           u"x=\"0\" y=\"0\" width=\"0.75\" height=\"0.5\" rows=\"10\" cols=\"5\" "
                                           u"color=\"0x102040\" textcolor=\"0xC0C0F0\" showelementpanel=\"1\"");
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // null grid.
        ASSERT_NE(grid, nullptr);
        screen.complete();
    }

    // The row number is one-based text; an empty code empties the row.
    void element(const char16_t* n, const char16_t* code) { screen.give({u"zav_message", u"E", n, code}); }
    void role(const char16_t* name, const char16_t* kind)
    {
        // The flags are set before the info goes out. A kind of "referee" sets referee and leaves
        // judge off even when the name is "Judge"; the name is compared without regard to case.
        screen.root->judge = vcore::str(name).compareI(u"judge") == 0 && vcore::str(kind) != u"referee";
        screen.root->referee = vcore::str(kind) == u"referee";
        screen.give({u"info", u"zav_type", name, u"3", kind});
    }
    // A touch in the middle of a cell.
    void touch(int row, int col)
    {
        // Columns differ in width, so the ones before the target are summed. Row 1, column 4 lands
        // 28 + 488 + 28 + 28 + 14 = 586 pixels from the left and 30 + 15 = 45 from the top.
        int x = grid->left;
        for (int c = 0; c < col; ++c)
            x += grid->columnWidth(c);
        screen.tap(x + grid->columnWidth(col) / 2, grid->top + row * grid->rowHeight() + grid->rowHeight() / 2);
    }

    ScoringScreen screen;
    uiScoreElements* grid = nullptr;
};

} // namespace

TEST_F(ElementGrid, ColumnsAndRowsFromTheSize)
{
    EXPECT_EQ(grid->rowHeight(), 30);
    EXPECT_EQ(grid->columnWidth(0), 28);
    EXPECT_EQ(grid->columnWidth(1), 600 - 4 * 28);
    EXPECT_EQ(grid->columnWidth(2), 28);
    EXPECT_EQ(grid->columnWidth(3), 28);
    EXPECT_EQ(grid->columnWidth(4), 28);
    // The numbers are checked for the whole table, not just the ten rows shown. Each is the index
    // plus one and a space, so row 0 reads "1 ".
    for (int r = 0; r < uiScoreElements::kRows; ++r)
        EXPECT_EQ(text(grid->cell(r, 0)), vcore::str::toStr(r + 1).getWCStr() + std::u16string(u" "));
    // The first row is selected from the start, before any command asks for it.
    EXPECT_EQ(grid->selectedRow(), 0);
}

TEST_F(ElementGrid, MessagesFillTheRows)
{
    element(u"1", u"3Lz+3T");
    // Spaces go from the inside of a grade as well as from its ends.
    screen.give({u"zav_message", u"G", u"1", u" +1. 5 "});
    screen.give({u"zav_message", u"I", u"1", u"2<e"});
    screen.give({u"zav_message", u"R", u"1", u"1"});
    screen.give({u"zav_message", u"D", u"2", u"NV"});
    EXPECT_EQ(text(grid->cell(0, 1)), u"3Lz+3T");
    EXPECT_EQ(text(grid->cell(0, 3)), u"+1.5");
    EXPECT_EQ(text(grid->cell(0, 2)), u"<e") << "digits removed";
    // Flags are bits that add up: the review request leaves the marker bit of the earlier message
    // in place.
    EXPECT_EQ(grid->rowFlags(0), uiScoreElements::kMarkers | uiScoreElements::kReview);
    EXPECT_EQ(grid->rowFlags(1), uiScoreElements::kNotValid);
    screen.give({u"zav_message", u"R", u"1", u"0"});
    screen.give({u"zav_message", u"D", u"2", u"V"});
    // Only digits, so no marker is left and the marker flag goes with the text.
    screen.give({u"zav_message", u"I", u"1", u"3"});
    EXPECT_EQ(grid->rowFlags(0), 0);
    EXPECT_EQ(grid->rowFlags(1), 0);

    // A star in the code is a marker of its own, taken away with it.
    element(u"2", u"2A*");
    EXPECT_EQ(text(grid->cell(1, 2)), u"*");
    element(u"2", u"2A");
    EXPECT_EQ(text(grid->cell(1, 2)), u"");
    // An emptied element loses its flags.
    screen.give({u"zav_message", u"R", u"1", u"1"});
    element(u"1", u"");
    EXPECT_EQ(grid->rowFlags(0), 0);
    EXPECT_TRUE(screen.takeSent().empty()) << "an expert's grid selects nothing by itself";
}

TEST_F(ElementGrid, RowNumbersOutsideTheTableAreIgnored)
{
    // Both sides of the range 1 to 20, a text that is no number, and the limits of int: one less
    // than -2147483648 no longer fits an int, so a range check has to come before the step to a
    // zero-based index.
    for (const char16_t* n : {u"0", u"-1", u"21", u"99999", u"2147483647", u"-2147483648", u"x"}) {
        SCOPED_TRACE(vcore::str(n).getStr());
        element(n, u"3A");
        screen.give({u"zav_message", u"G", n, u"1"});
        screen.give({u"zav_message", u"I", n, u"<"});
        screen.give({u"zav_message", u"R", n, u"1"});
        screen.give({u"zav_message", u"D", n, u"N"});
        screen.give({u"info", u"zav_element", n, u"3A"});
        screen.give({u"zav_element_selected", n});
    }
    for (int r = 0; r < uiScoreElements::kRows; ++r) {
        // Column 0 is left out because it holds the row number.
        for (int c = 1; c < uiScoreElements::kCols; ++c)
            EXPECT_EQ(grid->cell(r, c).len(), 0u) << r << "," << c;
        EXPECT_EQ(grid->rowFlags(r), 0);
    }
    // No element counted either: half time falls after none.
    element(u"1", u"2A");
    screen.give({u"zav_message", u"QX"});
    // Row 1 is the only element counted, so the second half starts with 2; a stray count from the
    // numbers above would move it.
    EXPECT_EQ(grid->firstOfSecondHalf(), 2);
    EXPECT_TRUE(screen.takeSent().empty());
}

TEST_F(ElementGrid, RowsBeyondTheShownOnesKeepNoCode)
{
    // Row 12 lies inside the table but below the ten rows shown: its code is dropped, while its
    // grade is kept at index 11.
    element(u"12", u"3A");
    EXPECT_EQ(grid->cell(11, 1).len(), 0u);
    screen.give({u"zav_message", u"G", u"12", u"2"});
    EXPECT_EQ(text(grid->cell(11, 3)), u"2") << "the table holds twenty rows";
}

TEST_F(ElementGrid, MarkersByStation)
{
    // markers is the text sent, shown the text the cell must hold afterwards. "old" as the
    // expected text means that the message changed nothing.
    struct Row {
        const char* name;
        bool judge;
        bool referee;
        bool dance;
        const char16_t* markers;
        const char16_t* shown;
    };
    const Row rows[] = {
        {"expert: digits go", false, false, false, u"2e!<", u"e!<"},
        {"judge in singles", true, false, false, u"F2e", u"Fe"},
        {"judge in dance: every call goes", true, false, true, u"2e!><S", u""},
        {"referee sees the downgrade", false, true, false, u"3>", u">"},
        {"judge does not", true, false, false, u"3>", u"old"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Sent while the three flags are still off, so each case starts from the same visible
        // text. That is why the loop clears them again at its end.
        screen.give({u"zav_message", u"I", u"4", u"old"});
        screen.root->judge = r.judge;
        screen.root->referee = r.referee;
        screen.root->dance = r.dance;
        screen.give({u"zav_message", u"I", u"4", r.markers});
        EXPECT_EQ(text(grid->cell(3, 2)), r.shown);
        // The flag has to agree with the cell: an empty text, as for the judge in dance, leaves it
        // off.
        EXPECT_EQ((grid->rowFlags(3) & uiScoreElements::kMarkers) != 0, *r.shown != 0);
        screen.root->judge = screen.root->referee = screen.root->dance = false;
    }
}

TEST_F(ElementGrid, JudgeFollowsNewElementsUntilTheMarksAreLocked)
{
    role(u"Judge", u"");
    element(u"3", u"3Lz");
    EXPECT_EQ(grid->selectedRow(), 2);
    // The selection is sent before the code, and the row number in it is one-based again.
    EXPECT_EQ(screen.takeSent(), (Sent{u"zav_element_selected|3", u"info|current_element|3Lz"}));
    element(u"3", u"3Lz");
    EXPECT_TRUE(screen.takeSent().empty()) << "the same code again";

    // This message locks the marks. Row 4 still takes its code, but the selection stays at index
    // 2, nothing is sent, and the row asks for attention instead.
    screen.give({u"zav_message", u"ZR"});
    element(u"4", u"2A");
    EXPECT_EQ(grid->selectedRow(), 2);
    EXPECT_TRUE(screen.takeSent().empty());
    EXPECT_TRUE(grid->rowFlags(3) & uiScoreElements::kAttention);

    // A new participant unlocks.
    screen.give({u"info", u"zav_participant", u"Anna"});
    EXPECT_FALSE(grid->marksLocked());
    // The new participant empties the rows too: the 2A of row 4 is gone.
    EXPECT_EQ(grid->cell(3, 1).len(), 0u);
    element(u"1", u"4T*");
    EXPECT_EQ(grid->selectedRow(), 0);
    EXPECT_TRUE(grid->rowFlags(0) & uiScoreElements::kAttention) << "a starred code asks for attention";
}

TEST_F(ElementGrid, ReviewRequestsAreNotShownToDanceJudges)
{
    // This kind sets the referee flag and not the judge flag, so the dance rule is tried from the
    // referee's seat.
    role(u"Judge", u"referee");
    screen.root->dance = true;
    screen.give({u"zav_message", u"R", u"2", u"1"});
    EXPECT_EQ(grid->rowFlags(1), 0);
    screen.root->dance = false;
    screen.give({u"zav_message", u"R", u"2", u"1"});
    EXPECT_EQ(grid->rowFlags(1), uiScoreElements::kReview);
}

TEST_F(ElementGrid, SelectionOffersTheRowsCode)
{
    element(u"4", u"CCoSp4");
    screen.give({u"zav_element_selected", u"4"});
    EXPECT_EQ(grid->selectedRow(), 3);
    EXPECT_EQ(screen.takeSent(), (Sent{u"info|current_element|CCoSp4"}));
    // Zero clears the selection, giving -1. The empty list checked at the end covers both this
    // command and the one for row 21.
    screen.give({u"zav_element_selected", u"0"});
    EXPECT_EQ(grid->selectedRow(), -1);
    screen.give({u"zav_element_selected", u"21"});
    EXPECT_TRUE(screen.takeSent().empty());
}

TEST_F(ElementGrid, TouchSendsTheRowAndTogglesLiftDeductions)
{
    element(u"2", u"5RLi4");
    element(u"3", u"3Lz");
    touch(1, 1);
    // One-based row, code, and a last field that is 1 here, where showelementpanel is 1, and 0 in
    // ElementGridTouch, whose grid leaves that attribute out.
    EXPECT_EQ(screen.takeSent(), (Sent{u"zav_element_clicked|2|5RLi4|1"}));
    touch(1, 4);
    EXPECT_EQ(grid->rowFlags(1), uiScoreElements::kLiftDeduction);
    EXPECT_EQ(screen.takeSent(), (Sent{u"zav_element_clicked|2|5RLi4|1"}));
    touch(2, 4);
    // The touch changes no flag on a row without a lift, yet it is still sent as a click.
    EXPECT_EQ(grid->rowFlags(2), 0) << "no lift";
    touch(1, 4);
    EXPECT_EQ(grid->rowFlags(1), 0);
    touch(0, 0);
    // Three touches have gathered since the last read. Row 1 has no code, so its field is empty.
    EXPECT_EQ(screen.takeSent(), (Sent{u"zav_element_clicked|3|3Lz|1", u"zav_element_clicked|2|5RLi4|1",
                                       u"zav_element_clicked|1||1"}));
}

TEST(ElementGridTouch, BelowTheLastRowIsNoRow)
{
    // Eight rows of 37 pixels leave five pixels at the bottom of the 301.
    ScoringScreen screen;
    auto* grid = screen.add<uiScoreElements>(u"uiScoreElements", u"width=\"0.75\" height=\"0.5\" rows=\"8\" cols=\"5\"");
    screen.complete();
    screen.give({u"zav_message", u"E", u"8", u"2A+3T"});
    ASSERT_EQ(grid->rowHeight(), 37);
    // The rows end at 8 * 37 = 296, so 298 is below them and reports row 0 with no code. The later
    // touch at 294 falls in index 7, which covers 259 to 295, and reports row 8.
    screen.tap(grid->left + 100, grid->top + 298);
    EXPECT_EQ(screen.takeSent(), (Sent{u"zav_element_clicked|0||0"}));
    screen.tap(grid->left + 100, grid->top + 294);
    EXPECT_EQ(screen.takeSent(), (Sent{u"zav_element_clicked|8|2A+3T|0"}));
}

TEST_F(ElementGrid, LiftDeductionShowsInTheLastColumn)
{
    element(u"2", u"5RLi4");
    const int x = grid->left + grid->columnWidth(0) + grid->columnWidth(1) + grid->columnWidth(2) +
                  grid->columnWidth(3) + 4;
    // Above the text, inside the frames.
    const int y = grid->top + 30 + 3;
    const uint32_t before = vtest::rgbAt(screen.picture(), x, y);
    touch(1, 4);
    const uint32_t marked = vtest::rgbAt(screen.picture(), x, y);
    EXPECT_NE(marked, before);
    // No part of the grid's colour 0x102040 is above 0x40, so the plain background cannot reach
    // this value.
    EXPECT_GT(vtest::red(marked), 0x80) << "highlighted red";
}

TEST_F(ElementGrid, HalfTimeMarksTheSecondHalf)
{
    for (const char16_t* n : {u"1", u"2", u"3", u"4"})
        element(n, u"2A");
    screen.give({u"zav_message", u"QX"});
    // Four elements are in, so the second half begins with number 5. secondHalf takes the index: 3
    // is element 4, still in the first half, and 4 is element 5.
    EXPECT_EQ(grid->firstOfSecondHalf(), 5);
    element(u"5", u"3F");
    element(u"6", u"3Lo");
    EXPECT_FALSE(grid->secondHalf(3));
    EXPECT_TRUE(grid->secondHalf(4));
    EXPECT_TRUE(grid->secondHalf(5));
    // A later restore carries the half-time state.
    screen.give({u"info", u"zav_element", u"2", u"2A"});
    EXPECT_TRUE(grid->secondHalf(1));
    // Only the first half time counts.
    screen.give({u"zav_message", u"QX"});
    // Six elements are in by now; counting again would give 7.
    EXPECT_EQ(grid->firstOfSecondHalf(), 5);
}

TEST_F(ElementGrid, HalfTimeBeforeTheLastElementIsCoded)
{
    element(u"1", u"2A");
    element(u"2", u"");
    screen.give({u"zav_message", u"QX"});
    // The emptied row 2 is not counted, so the second half begins with it, and coding it later
    // leaves it there.
    EXPECT_EQ(grid->firstOfSecondHalf(), 2);
    EXPECT_TRUE(grid->secondHalf(1));
    element(u"2", u"3F");
    EXPECT_TRUE(grid->secondHalf(1));
}

TEST_F(ElementGrid, SelectedAndReviewRowsPaintTheirFaces)
{
    element(u"1", u"2A");
    element(u"2", u"3F");
    screen.give({u"zav_element_selected", u"2"});
    screen.give({u"zav_message", u"R", u"1", u"1"});
    const vwin::vPixmap p = screen.picture();
    // Three pixels past the 28 of the number column, at the left edge of the code cell.
    const int code = grid->left + 28 + 3;
    // The selected row's code cell takes the text colour as its background.
    const uint32_t selected = vtest::rgbAt(p, code, grid->top + 30 + 15);
    // Row 3 is neither selected nor under review, which makes it the reference for the selected
    // row.
    const uint32_t normal = vtest::rgbAt(p, code, grid->top + 60 + 15);
    EXPECT_GT(vtest::red(selected), vtest::red(normal) + 0x40);
    // A review request shows in red in the number column.
    const uint32_t review = vtest::rgbAt(p, grid->left + 3, grid->top + 15);
    EXPECT_GT(vtest::red(review), 0xA0);
    EXPECT_LT(vtest::green(review), 0x40);
}

TEST(ElementGridSize, TooLowOrWithoutRowsNothingIsLaidOutOrTouched)
{
    struct Row {
        const char* name;
        const char16_t* attributes;
    };
    // In the second case the grid is about 12 pixels high, and twenty rows in 12 pixels come to a
    // whole row height of 0.
    const Row rows[] = {
        {"no rows attribute", u"width=\"0.5\" height=\"0.5\" cols=\"5\""},
        {"rows below one pixel", u"width=\"0.5\" height=\"0.02\" rows=\"20\" cols=\"5\""},
        {"no columns", u"width=\"0.5\" height=\"0.5\" rows=\"10\""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScoringScreen screen;
        auto* grid = screen.add<uiScoreElements>(u"uiScoreElements", r.attributes);
        screen.complete();
        EXPECT_EQ(grid->rowHeight(), 0);
        const vwin::vPixmap p = screen.picture();
        EXPECT_EQ(vtest::rgbAt(p, grid->left + 2, grid->top + 2), 0u) << "nothing drawn";
        // The point lies inside the grid's box, so the silence comes from the missing layout and
        // not from a touch that missed.
        screen.tap(grid->left + 5, grid->top + 2);
        EXPECT_TRUE(screen.takeSent().empty());
    }
}
