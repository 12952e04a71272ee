/*
 * Checks which panel groups and which main panel a station selects. The group test sets the
 * competition's codes directly, calls showPanelGroup and compares the commands the fixture
 * recorded; the other tests work through commands given to a judge's station. Recorded commands
 * pile up until clear() is called, so it comes right before the step under test.
 */
#include "kelvo/scoring/uiScoreBase.h"

#include "kelvo/scoring/tests/controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Panels : public vtest::Controller {};

// One case: the competition's state and the family asked for, with the four groups that must come
// out.
struct Row {
    const char* name;
    char discipline;
    char segment;
    // In review the bottom group is bottom_review for singles, dance and synchronized alike; the
    // other three groups do not depend on it.
    bool review;
    const char16_t* family;
    // mid, left, right, bottom
    std::vector<std::u16string> groups;
};

// Neighbouring rows differ in little, so each pins one rule. For 'p' the family is compared
// exactly, and "Lifts" falls back to left_pairs and right_pairs. For 't' the case is ignored for
// known families, so "tw" gives right_synchro_T, while an unknown "Xy" is appended as it stands.
// For 'd' with segment 'd', deductions and special win over the key points groups, but choreo does
// not.
const Row kRows[] = {
    {"singles", 's', 'f', false, u"", {u"mid_single", u"left_single", u"right_single", u"bottom_single"}},
    {"singles in review", 's', 'f', true, u"", {u"mid_single", u"left_single", u"right_single", u"bottom_review"}},
    {"singles deductions", 's', 'f', false, u"deductions",
     {u"mid_single", u"left_single_deductions", u"right_single", u"bottom_single"}},
    {"singles special", 'm', 'f', false, u"special",
     {u"mid_single", u"left_single_special", u"right_single_special", u"bottom_single"}},
    {"pairs", 'p', 'f', false, u"", {u"mid_single", u"left_pairs", u"right_pairs", u"bottom_single"}},
    {"pairs twists", 'p', 'f', false, u"twists",
     {u"mid_single", u"left_pairs_twists", u"right_pairs_twists", u"bottom_single"}},
    {"pairs deductions", 'p', 'f', false, u"deductions",
     {u"mid_single", u"left_single_deductions", u"right_single_deductions", u"bottom_single"}},
    {"pairs family compared exactly", 'p', 'f', false, u"Lifts",
     {u"mid_single", u"left_pairs", u"right_pairs", u"bottom_single"}},
    {"free dance", 'd', 'f', false, u"", {u"mid_dance_free", u"left_dance_free", u"right_dance", u"bottom_dance"}},
    {"short dance", 'd', 's', false, u"", {u"mid_dance_short", u"left_dance_short", u"right_dance", u"bottom_dance"}},
    {"dance twizzles", 'd', 'f', false, u"twizzles",
     {u"mid_dance_twizzles", u"left_dance_twizzles", u"right_dance_choreo", u"bottom_dance"}},
    {"dance pattern family", 'd', 'f', false, u"dancepattern",
     {u"mid_dance", u"left_dance_dancepattern", u"right_dance_dancepattern", u"bottom_dance"}},
    {"pattern dance", 'd', 'c', false, u"twizzles",
     {u"mid_dance", u"left_dance_pattern", u"right_dance_pattern", u"bottom_dance"}},
    {"key points whatever the family", 'd', 'd', true, u"choreo",
     {u"mid_dance", u"left_dance_pattern_kp", u"right_dance_keypoints", u"bottom_review"}},
    {"key points with deductions", 'd', 'd', false, u"deductions",
     {u"mid_dance", u"left_single_deductions", u"right_dance_deductions", u"bottom_dance"}},
    {"key points with special", 'd', 'd', false, u"special",
     {u"mid_dance", u"left_dance_special", u"right_dance_special", u"bottom_dance"}},
    {"synchronized", 't', 'f', false, u"", {u"mid_synchro", u"left_synchro", u"right_synchro", u"bottom_dance"}},
    {"synchronized ME", 't', 'f', false, u"ME",
     {u"mid_synchro", u"left_synchro", u"right_synchro_ME", u"bottom_dance"}},
    {"synchronized Co is R", 't', 'f', false, u"Co",
     {u"mid_synchro", u"left_synchro", u"right_synchro_R", u"bottom_dance"}},
    {"synchronized TW is T", 't', 'f', false, u"tw",
     {u"mid_synchro", u"left_synchro", u"right_synchro_T", u"bottom_dance"}},
    {"synchronized unknown family itself", 't', 'f', false, u"Xy",
     {u"mid_synchro", u"left_synchro", u"right_synchro_Xy", u"bottom_dance"}},
    {"synchronized deductions", 't', 'f', true, u"deductions",
     {u"mid_synchro", u"left_synchro_deductions", u"right_synchro_deductions", u"bottom_review"}},
};

} // namespace

// One expert station serves all rows, so a row must set all three competition fields or it would
// inherit the values of the row before.
TEST_F(Panels, GroupNamesByDisciplineSegmentAndFamily)
{
    start(u"expert");
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        root->competition.disciplineCode = row.discipline;
        root->competition.segmentCode = row.segment;
        root->competition.reviewMode = row.review;
        clear();
        root->showPanelGroup(row.family);
        const std::vector<std::u16string> expected = {
            u"showgroup|mid|" + row.groups[0], u"showgroup|left|" + row.groups[1],
            u"showgroup|right|" + row.groups[2], u"showgroup|bottom|" + row.groups[3]};
        // Comparing the whole list also fixes the order, mid, left, right, bottom, and fails on
        // any additional command.
        EXPECT_EQ(seen(), expected);
    }
}

// A judge's station still takes in the command, as keepPanelGroup is true afterwards, but it must
// send out no showgroup at all.
TEST_F(Panels, JudgeStationNeverChangesItsGroups)
{
    start(u"judge2");
    clear();
    give(u"panel_group deductions 1");
    EXPECT_TRUE(root->keepPanelGroup);
    EXPECT_TRUE(seen().empty());
}

// The steps build on one another and cannot be reordered: each command starts from the panel the
// previous one left, from MAIN at the start to Judge and then Exam.
TEST_F(Panels, MainPanelByCompetitionRoleAndBlindScreen)
{
    start(u"judge2");
    EXPECT_EQ(activeName(), u"MAIN");
    give(u"zav_judge 2");
    EXPECT_EQ(activeName(), u"Judge");
    give(u"zav_exam 2");
    EXPECT_EQ(activeName(), u"Exam");
    // The command is a toggle. The first call covers the Exam panel and the second must bring back
    // Exam, not MAIN or Judge.
    give(u"zav_blindscreen");
    EXPECT_EQ(activeName(), u"blindscreen");
    give(u"zav_blindscreen");
    EXPECT_EQ(activeName(), u"Exam");
    // A panel asked for by name replaces the one chosen from the competition role.
    give(u"show_panel Wait");
    EXPECT_EQ(activeName(), u"Wait");
}
