/*
 * Checks the commands that change a program element: marks, falls, downgrades, creating, clearing
 * and moving on. The fixture puts an expert station on one element with a given code and info, and
 * the tests compare the messages sent afterwards. Guards and review mode are tried by changing the
 * competition after that setup. Two further tests cover the lift check and the window's title,
 * which need no element in place.
 */
#include "kelvo/scoring/uiScoreBase.h"

#include "kelvo/scoring/tests/controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using vtest::text;

namespace {

// Gives these tests a helper on top of the shared fixture. It starts a station on each call, so
// calling it again in a loop begins a new case.
class Elements : public vtest::Controller {
protected:
    // An expert station on element n of a competition in that discipline, the element's code
    // and info as received.
    void on(int n, const char16_t* code, const char16_t* info, char discipline = 's')
    {
        start(u"expert");
        ZAVCompetition& c = root->competition;
        c.disciplineCode = discipline;
        vcore::str number;
        // The setters take the element's number as text, so 3 is passed as "3".
        number.sprintf(u"%d", n);
        c.setElementCode(number.getWCStr(), code);
        c.setElementInfo(number.getWCStr(), info);
        c.currentElement = n;
        // The current code is held apart from the element list, and operations such as isLift read
        // it, so both have to be set to agree.
        c.currentCode = code;
        clear();
    }
};

// One operation on element 3: the code, info and discipline it finds, and the messages expected in
// order. An empty list means that nothing may be sent.
struct Row {
    const char* name;
    const char16_t* code;
    const char16_t* info;
    char discipline;
    const char16_t* command;
    std::vector<std::u16string> sends;
};

// "I" carries the info and "E" the code, both after the two-digit element. The discipline decides
// what under-rotation does to an "e" already there: 's' replaces it and gives "I03<", 'd' keeps it
// and gives "I03e<". Setting two falls moves deduction 10 to -2, and the same command again takes
// it back to 0. The "!" survives changes to the falls.
const Row kRows[] = {
    {"under-rotation on a single's edge mark", u"3Lz", u"e", 's', u"zav_element_under_rot",
     {u"calc||I03<|1", u"calc||E033Lz<|1"}},
    {"under-rotation keeps the other marks in dance", u"3Lz", u"e", 'd', u"zav_element_under_rot",
     {u"calc||I03e<|1", u"calc||E033Lz<|1"}},
    {"two falls on an element without", u"3Lz", u"", 's', u"zav_element_fall_f2", {u"calc||I03F2", u"calc||K10-2"}},
    {"two falls again gives them back", u"3Lz", u"F2", 's', u"zav_element_fall_f2", {u"calc||I03", u"calc||K100"}},
    {"one fall on an element with one", u"3Lz", u"F", 's', u"zav_element_fall_add", {}},
    {"one fall keeps the attention mark", u"3Lz", u"!F2", 's', u"zav_element_fall_add", {u"calc||I03!F"}},
    {"no fall keeps the attention mark", u"3Lz", u"!F3", 's', u"zav_element_fall_clear", {u"calc||I03!"}},
    {"no fall without falls", u"3Lz", u"!", 's', u"zav_element_fall_clear", {}},
    {"the referee's downgrade needs a lift", u"3Lz", u"", 's', u"zav_element_downgrade_by_referee", {}},
    {"the referee's downgrade of a lift", u"StaLi4", u"", 'p', u"zav_element_downgrade_by_referee",
     {u"expert||I03>|1", u"expert||K07-1"}},
    {"the referee's downgrade taken back", u"ChLi1", u">", 'd', u"zav_element_downgrade_by_referee",
     {u"expert||I03|1", u"expert||K070"}},
    {"a V mark sends no info", u"CiSt2", u"", 'd', u"zav_element_v1", {u"calc||E03CiSt2V1|1"}},
    {"a key creates the element", u"", u"", 's', u"zav_element_create 3Lz", {u"calc||E033Lz|1"}},
    {"clearing the element", u"3Lz", u"<", 's', u"zav_element_clear",
     {u"calc||E03|1", u"calc||I03|1", u"calc||R030|1"}},
};

} // namespace

TEST_F(Elements, OperationsSendTheElementsMessages)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        on(3, row.code, row.info, row.discipline);
        give(row.command);
        EXPECT_EQ(sends(), row.sends);
    }
}

// Tries each of three guards with each of six commands, so that a command missing one check shows
// up by name of the guard.
TEST_F(Elements, GuardedOperationsActOnlyOnAnElementOutsideReviewAndLock)
{
    struct Guard {
        const char* name;
        std::function<void(uiScoreBase&)> set;
    } guards[] = {
        {"no element", [](uiScoreBase& c) { c.competition.currentElement = 0; }},
        {"locked", [](uiScoreBase& c) { c.panelLocked = true; }},
        {"review without an added element", [](uiScoreBase& c) { c.competition.reviewMode = true; }},
    };
    for (const Guard& g : guards) {
        SCOPED_TRACE(g.name);
        for (const char16_t* command : {u"zav_element_under_rot", u"zav_element_fall_f", u"zav_element_wrong_edge",
                                        u"zav_element_quarter", u"zav_element_create 2A", u"zav_element_v"}) {
            on(3, u"3Lz", u"", 's');
            // Comes after the setup, which selects element 3 and would undo the first guard.
            g.set(*root);
            give(command);
            EXPECT_TRUE(sends().empty()) << std::string(command, command + 5);
        }
    }
}

// Unlike the guarded operations, this one still sends for element 0, written as "00"; -1 is where
// it stops.
TEST_F(Elements, SystemDowngradeHasNoGuardButNeverNamesANegativeElement)
{
    on(3, u"3Lz", u"e!", 's');
    root->competition.currentElement = 0;
    give(u"zav_element_sys_downgrade_set");
    EXPECT_EQ(sends(), (std::vector<std::u16string>{u"calc||I00!|1", u"calc||E003Lz|1"}));
    clear();
    root->competition.currentElement = -1;
    give(u"zav_element_sys_downgrade_set");
    EXPECT_TRUE(sends().empty());
    // The looped-back "I" is what changes the info text.
    on(3, u"3Lz", u"e!", 's');
    give(u"zav_element_sys_downgrade_clear");
    EXPECT_EQ(text(root->competition.elementInfo(3)), u"e");
}

// Review normally blocks creating an element, as the guard test shows. Adding one first sets
// editMode, which opens the way, and the change is then announced to the server and the judges.
TEST_F(Elements, ReviewAddsF200AfterAnAddedElement)
{
    on(3, u"3Lz", u"", 's');
    root->competition.reviewMode = true;
    give(u"zav_element_add");
    EXPECT_TRUE(root->editMode);
    // Element 3 is taken but 1 is free, so the added element goes to 1, not to 4.
    EXPECT_EQ(root->competition.currentElement, 1);
    // The grid tells the code of the element it selects; a free one has none.
    give(u"info current_element");
    clear();
    give(u"zav_element_create 2A");
    EXPECT_EQ(sends(), (std::vector<std::u16string>{u"calc||E012A|1", u"calc||F200", u"judge|0|YN"}));
}

// Moving on also ends the edit mode, selects the element in the widgets and writes the backup.
TEST_F(Elements, NextElementIsTheFirstFreeOne)
{
    on(1, u"3Lz", u"", 's');
    root->editMode = true;
    give(u"zav_element_next");
    EXPECT_EQ(root->competition.currentElement, 2);
    EXPECT_FALSE(root->editMode);
    EXPECT_EQ(count(u"zav_element_selected|2"), 1);
    EXPECT_EQ(count(u"info|zav_element_next|2"), 1);
    EXPECT_EQ(sends(), (std::vector<std::u16string>{u"calc||V1"}));
    EXPECT_TRUE(vcore::file::exist(u"Kelvo_Backup.ini"));
}

// The answer rests on the current code alone, and an empty code is no lift.
TEST_F(Elements, LiftTest)
{
    struct Lift {
        const char16_t* code;
        bool lift;
    } rows[] = {{u"StaLi4", true}, {u"ChLi1", true}, {u"3Lo", false}, {u"", false}};
    start(u"expert");
    for (const Lift& row : rows) {
        root->competition.currentCode = row.code;
        // The codes are plain ASCII, so narrowing them character by character gives a readable
        // label for a failure.
        EXPECT_EQ(root->isLift(), row.lift) << std::string(row.code, row.code + vcore::str(row.code).len());
    }
}

TEST_F(Elements, TitleNamesTheStationAndTheParticipant)
{
    start(u"");
    clear();
    root->updateTitle();
    ASSERT_EQ(seen().size(), 1u);
    // rfind from position 0 tests the beginning of the text; the version after "(v" is left open.
    EXPECT_EQ(seen()[0].rfind(u"info|zav_header|Kelvo (v", 0), 0u);

    start(u"judge3");
    root->competition.setSegment('f', u"Free Skating");
    // The blanks around the name must not reach the title, which shows "7 Anna (GER)".
    root->competition.setParticipant(7, u" Anna ", u"GER");
    root->competition.currentParticipant = 7;
    clear();
    root->updateTitle();
    const std::u16string caption = text(root->caption());
    EXPECT_NE(caption.find(u"Judge 3 (v"), std::u16string::npos);
    EXPECT_NE(caption.find(u") Free Skating - Current participant: 7 Anna (GER)"), std::u16string::npos);
    // Outside the list: the participant's name is empty.
    root->competition.currentParticipant = 40;
    root->updateTitle();
    const std::u16string shortCaption = text(root->caption());
    // The 14 characters are the length of ") Free Skating": the title must end with the segment,
    // with the participant's part left out as a whole.
    EXPECT_EQ(shortCaption.substr(shortCaption.size() - 14), u") Free Skating");
}
