/*
 * Drives a uiScoreBase with commands as text and checks what comes of them: the messages it sends,
 * the panel that is active, the questions asked and the state of its competition. A test names the
 * station with start, changes the state through root where a case needs it, gives a command, and
 * then compares the recorded commands. Because start itself is recorded, clear comes between the
 * setup and the command wherever exact sends or counts matter; the tests of the start leave it
 * out. Plain input cases sit in a table, while cases of several steps have tests of their own.
 */
#include "kelvo/scoring/uiScoreBase.h"

#include "kelvo/app/KelvoLog.h"
#include "kelvo/scoring/tests/controller.h"
#include "platform/user/messages.h"
#include "tests/support/standardError.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include "framework/win/app.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using vtest::text;

namespace {

// Adds nothing to the fixture; googletest takes the suite's name from this class, so the tests
// below are listed as Dispatcher.
class Dispatcher : public vtest::Controller {};

// One case of the send table. An empty list of sends is an expectation too: the command must send
// nothing.
struct SendRow {
    const char* name;
    const char16_t* station;
    // Changes the state after the start and before the record is cleared, so nothing it causes
    // counts as a send. Left empty, the station stays as start made it.
    std::function<void(uiScoreBase&)> before;
    const char16_t* command;
    // Every send the command made, in order, as "target|index|text".
    std::vector<std::u16string> sends;
};

// Seats, components and elements are written with two digits, and values follow without a
// separator. Judge 5 giving component 3 the mark 1.5 makes "M", "05", "03" and "1.5" with two
// blanks, as a mark takes five characters; 10.00 fills them already. A grade takes two characters,
// hence " 3" but "-1". An added deduction on the expert station is summed with the one held: -2
// and -1 give -3, a sum above 0 becomes 0, and -2147483600 with -100 stops at -2147483648 instead
// of wrapping.
const SendRow kSendRows[] = {
    {"a mark padded to five characters", u"judge5", {}, u"zav_component_changed 3 1.5", {u"expert||M05031.5  "}},
    {"a judge who is also referee marks twice", u"judge4",
     [](uiScoreBase& c) { c.competition.isReferee = true; }, u"zav_component_changed 3 1.5",
     {u"expert||M04031.5  ", u"expert||M13031.5  "}},
    {"the referee's own seat marks once", u"judge13", [](uiScoreBase& c) { c.competition.isReferee = true; },
     u"zav_component_changed 3 10.00", {u"expert||M130310.00"}},
    {"no mark while locked", u"judge5", [](uiScoreBase& c) { c.panelLocked = true; }, u"zav_component_changed 3 1.5",
     {}},
    {"a grade for the current element", u"judge5",
     [](uiScoreBase& c) {
         // Element 2 needs a code here to be within the list. The rows below try the edges: 0
         // still takes a grade, while -1 and, with no elements set, 4 do not.
         c.competition.setElementCode(u"2", u"3Lz");
         c.competition.currentElement = 2;
     },
     u"zav_element_score 3", {u"expert||G0502 3"}},
    {"a grade for element 00", u"judge5", [](uiScoreBase& c) { c.competition.currentElement = 0; },
     u"zav_element_score -1", {u"expert||G0500-1"}},
    {"no grade before the first element", u"judge5", [](uiScoreBase& c) { c.competition.currentElement = -1; },
     u"zav_element_score 3", {}},
    {"no grade past the last element", u"judge5", [](uiScoreBase& c) { c.competition.currentElement = 4; },
     u"zav_element_score 3", {}},
    {"no grade while locked", u"judge5", [](uiScoreBase& c) {
         // Element 0 takes a grade when unlocked, as a row above shows, so it is the lock alone
         // that keeps this one back.
         c.competition.currentElement = 0;
         c.panelLocked = true;
     },
     u"zav_element_score 3", {}},
    {"send marks", u"judge5", {}, u"zav_send_marks", {u"expert||F051"}},
    {"send marks also as referee", u"judge5", [](uiScoreBase& c) { c.competition.isReferee = true; },
     u"zav_send_marks", {u"expert||F051", u"expert||F131"}},
    {"no marks sent while locked", u"judge5", [](uiScoreBase& c) { c.panelLocked = true; }, u"zav_send_marks", {}},
    {"a majority deduction even while locked", u"judge5", [](uiScoreBase& c) { c.panelLocked = true; },
     u"zav_deduction_majority 10 -1", {u"expert||KJ0510-1"}},
    {"a deduction from a judge", u"judge5", {}, u"zav_deduction_set 2 -1", {u"expert||K02-1"}},
    {"a deduction from the expert station", u"expert", {}, u"zav_deduction_set 2 -1", {u"calc||K02-1"}},
    {"no deduction while locked", u"judge5", [](uiScoreBase& c) { c.panelLocked = true; },
     u"zav_deduction_set 2 -1", {}},
    {"a fall added", u"expert", [](uiScoreBase& c) { c.competition.setDeduction(10, u"-2"); },
     u"zav_deduction_add 10 -1", {u"calc||K10-3"}},
    {"a deduction never above 0", u"expert", {}, u"zav_deduction_add 10 1", {u"calc||K100"}},
    {"a deduction saturates", u"expert", [](uiScoreBase& c) { c.competition.setDeduction(10, u"-2147483600"); },
     u"zav_deduction_add 10 -100", {u"calc||K10-2147483648"}},
    {"a judge's added deduction", u"judge5", {}, u"zav_deduction_add 10 -1", {u"expert||KJ0510-1"}},
    {"the referee's added deduction is judge 13's", u"judge5", [](uiScoreBase& c) { c.competition.isReferee = true; },
     u"zav_deduction_add 10 -1", {u"expert||KJ1310-1"}},
    {"help", u"judge5", {}, u"zav_help", {u"expert||L051"}},
    {"authorise", u"expert", {}, u"zav_expert_authorize", {u"calc||V1", u"calc||F201", u"judge|0|YA"}},
    {"next participant", u"expert", {}, u"zav_expert_nextparticipant", {u"calc||PC", u"cutter||PC00"}},
    {"stop the current replay", u"expert", [](uiScoreBase& c) { c.competition.currentElement = 4; },
     u"video_stop_current", {u"calc||R040"}},
    {"no replay stop before the first element", u"judge5", [](uiScoreBase& c) { c.competition.currentElement = -1; },
     u"video_stop_current", {}},
    {"play the current element", u"expert", [](uiScoreBase& c) { c.competition.currentElement = 4; },
     u"video_play_current", {u"calc||R042"}},
    {"an element's info", u"expert", [](uiScoreBase& c) { c.competition.currentElement = 4; },
     u"zav_element_info <", {u"calc||I04<"}},
    {"an element's info while locked", u"expert",
     [](uiScoreBase& c) {
         // The same element and command send "I04<" in the row above; the lock is the single
         // difference.
         c.competition.currentElement = 4;
         c.panelLocked = true;
     },
     u"zav_element_info <", {}},
    {"a judge's expert link comes up", u"judge5", [](uiScoreBase& c) { c.competition.isReferee = true; },
     u"info zav_connection 1 expert 0", {u"expert||YJ05", u"expert||YJ13"}},
};

} // namespace

// Runs the table. The comparison covers the whole list, so an extra send, a missing one or a
// changed order fails the row.
TEST_F(Dispatcher, InputBecomesTheMessagesOfTheStation)
{
    for (const SendRow& row : kSendRows) {
        SCOPED_TRACE(row.name);
        // The station is started again for each row, since a lock, a referee flag or a deduction
        // left by one row would change the result of the next.
        start(row.station);
        if (row.before)
            row.before(*root);
        // Drops what the start and the row's preparation recorded, leaving the sends of the one
        // command.
        clear();
        give(row.command);
        EXPECT_EQ(sends(), row.sends);
    }
}

// The lock holds back the message to the expert, as the table shows, but not the command to the
// widgets: the buttons still learn the mark.
TEST_F(Dispatcher, ComponentMarkReachesTheButtonsEvenWhileLocked)
{
    start(u"judge5");
    root->panelLocked = true;
    clear();
    // False does not mean that the command was ignored; the next check finds its effect in the
    // tree.
    EXPECT_FALSE(give(u"zav_component_changed 3 1.5"));
    // The buttons get the mark in its padded form, "1.5" with two blanks, and not as it was typed.
    EXPECT_EQ(count(u"zav_mark_set|3|1.5  "), 1);
}

// The answer is the return value of the command. A referee on a judge's station no longer counts
// as "judge", and a role the question does not know gets false.
TEST_F(Dispatcher, CheckTypeAnswersForTheStation)
{
    struct Row {
        const char* name;
        const char16_t* command;
        bool referee;
        bool answer;
    } rows[] = {
        {"judge on a judge's station", u"zav_check_type judge", false, true},
        {"judge on the referee's station", u"zav_check_type judge", true, false},
        {"referee", u"zav_check_type referee", true, true},
        {"not the referee", u"zav_check_type !referee", false, true},
        {"the role name in any case", u"zav_check_type JUDGE", false, true},
        {"another role", u"zav_check_type expert", false, false},
        {"no dance", u"zav_check_dance", false, false},
    };
    start(u"judge3");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Written for each row, true or false, because all rows share the station started above.
        root->competition.isReferee = row.referee;
        EXPECT_EQ(give(row.command), row.answer);
    }
}

// A send to the calculation server that nobody takes is treated by the station as if the server
// had sent it back, so the competition changes without any link.
TEST_F(Dispatcher, LoopBackHandlesSendsToTheCalculationServer)
{
    start(u"expert");
    clear();
    // Nobody takes an unindexed send: the station handles it as the server's.
    give(u"zav_message_send calc  E053Lz");
    // The text reads as "E", the two-digit element 05 and the code 3Lz.
    EXPECT_EQ(text(root->competition.element(5).code), u"3Lz");
    EXPECT_GE(count(u"zav_message_from_calc_send|!calc|0|E053Lz"), 1);
    // Text that does not parse is only written.
    clear();
    // The same route with a text that is no message: the looped-back command must not appear in
    // the tree.
    give(u"zav_message_send calc  \x01");
    EXPECT_EQ(count(u"zav_message_from_calc_send|!calc|0|\x01"), 0);
    // Other targets are not handled here.
    give(u"zav_message_send cutter  E063Lz");
    // Had the text for the cutter been handled as well, element 6 would now be the last.
    EXPECT_EQ(root->competition.lastElement(), 5);
}

// Follows one station through referee, exam and judge, in this order: each step starts from the
// role the one before left, which is how the leaving of a role is tested.
TEST_F(Dispatcher, RolesFromCommands)
{
    start(u"expert");
    // Set before the role command, since the operator's text is built from the seat's name when
    // the role is taken: seat 4 gives "Referee - Bea".
    root->competition.setJudgeName(4, u"Bea");
    clear();
    give(u"zav_referee 4 panelA");
    EXPECT_EQ(text(root->competition.stationType), u"Judge");
    EXPECT_TRUE(root->competition.isReferee);
    EXPECT_EQ(root->competition.judgeIndex, 4);
    EXPECT_EQ(text(root->chargeText), u"Referee");
    EXPECT_EQ(text(root->competition.charge), u"panelA");
    // The attribute holds the seat alone; that the judge is also the referee is kept in isReferee.
    EXPECT_EQ(std::u16string(root->attrText(u"type")), u"judge4");
    EXPECT_EQ(count(u"zav_message_send|expert||YJ04"), 1);
    EXPECT_EQ(count(u"info|zav_operator_full|Referee - Bea"), 1);
    EXPECT_EQ(count(u"info|zav_type|Judge|4|referee"), 1);
    // The links see the command too.
    EXPECT_EQ(count(u"zav_referee|4|panelA"), 1);
    EXPECT_EQ(activeName(), u"Judge");

    // The seat may be given in hexadecimal: 0x0B is seat 11.
    give(u"zav_exam 0x0B");
    EXPECT_EQ(text(root->competition.stationType), u"Exam");
    EXPECT_EQ(root->competition.judgeIndex, 11);
    EXPECT_EQ(activeName(), u"Exam");
    // From the exam's seat to a judge's: the exam is over.
    give(u"zav_judge 2");
    EXPECT_FALSE(root->competition.isExam);
    EXPECT_EQ(text(root->chargeText), u"Judge 2");
    EXPECT_EQ(activeName(), u"Judge");

    // A role text of another letter changes only the attribute.
    clear();
    // The station type and the index stay those of judge 2, and the empty last field says that
    // this is no referee.
    root->setRole(u"x7", u"zav_judge", u"");
    EXPECT_EQ(std::u16string(root->attrText(u"type")), u"x7");
    EXPECT_EQ(count(u"info|zav_type|Judge|2|"), 1);
}

// The record is not cleared here, because the selection being checked is made during the start.
TEST_F(Dispatcher, ExpertRoleSelectsTheFirstElement)
{
    start(u"expert");
    EXPECT_EQ(root->competition.currentElement, 1);
    EXPECT_EQ(text(root->chargeText), u"Expert");
    EXPECT_EQ(count(u"zav_element_selected|1"), 1);
    // No competition yet: the main panel.
    EXPECT_EQ(activeName(), u"MAIN");
}

// What close does depends on the active panel: on the main panel it ends the program without a
// question, on a judge's panel it asks first, and on the blind screen it goes back to the main
// panel.
TEST_F(Dispatcher, CloseEndsOnTheMainPanelAndAsksElsewhere)
{
    start(u"judge3");
    answer(false);
    ASSERT_EQ(activeName(), u"MAIN");
    EXPECT_TRUE(give(u"close"));
    MSG m{};
    // Takes the quit message out of the thread's queue, so that the later check for its absence
    // does not find this one.
    EXPECT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_TRUE(questions.empty());

    // The panel is chosen from the competition's state: with a changed participant, showMainPanel
    // brings up the judge's panel in place of MAIN.
    root->competition.participantChanged = true;
    root->showMainPanel();
    ASSERT_EQ(activeName(), u"Judge");
    clear();
    EXPECT_TRUE(give(u"close"));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], u"Exit Competition\nAre you sure?");
    // The widgets are told of the focus once with 0 and once with 1 when the question is asked,
    // even if the answer is no.
    EXPECT_EQ(count(u"focus|0"), 1);
    EXPECT_EQ(count(u"focus|1"), 1);
    EXPECT_EQ(activeName(), u"Judge");
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));

    // The same command with a yes leaves the competition for the main panel, and a backup file is
    // there afterwards.
    answer(true);
    EXPECT_TRUE(give(u"close"));
    EXPECT_EQ(activeName(), u"MAIN");
    EXPECT_TRUE(vcore::file::exist(u"Kelvo_Backup.ini"));

    // The blind screen goes first.
    give(u"zav_blindscreen");
    EXPECT_EQ(activeName(), u"blindscreen");
    EXPECT_TRUE(give(u"close"));
    EXPECT_EQ(activeName(), u"MAIN");
}

// Outside review, a confirmed stop sends two messages to the server and stops the video. In review
// mode the command to enter it still returns true but sends nothing.
TEST_F(Dispatcher, ReviewIsAskedOnlyOutsideReview)
{
    start(u"expert");
    answer(true);
    clear();
    EXPECT_TRUE(give(u"zav_expert_review_stop"));
    EXPECT_EQ(sends(), (std::vector<std::u16string>{u"calc||V1", u"calc||ZR"}));
    EXPECT_EQ(count(u"video_stop"), 1);
    root->competition.reviewMode = true;
    clear();
    EXPECT_TRUE(give(u"zav_expert_review"));
    EXPECT_TRUE(sends().empty());
    EXPECT_EQ(questions.size(), 1u);
}

// The same click has two meanings. A judge's station selects the element and plays it; the expert
// station shows the group of keys for the element's family and plays nothing.
TEST_F(Dispatcher, ClickedElementPlaysOnAJudgeStationAndShowsItsFamilyOnTheExpertStation)
{
    start(u"judge3");
    clear();
    give(u"zav_element_clicked 4 3Lz+2T 1");
    EXPECT_EQ(root->competition.currentElement, 4);
    EXPECT_EQ(count(u"zav_element_selected|4"), 1);
    EXPECT_EQ(count(u"video_play|4"), 1);
    root->competition.recording = true;
    clear();
    // With a recording running and 0 as the last argument, no playback is asked for.
    give(u"zav_element_clicked 5 3Lz 0");
    EXPECT_EQ(count(u"video_play|5"), 0);

    start(u"expert");
    // The discipline is part of the choice: 'p' with the code lifts3+1 gives the group
    // left_pairs_lifts.
    root->competition.disciplineCode = 'p';
    clear();
    give(u"zav_element_clicked 2 lifts3+1 1");
    EXPECT_EQ(count(u"showgroup|left|left_pairs_lifts"), 1);
    EXPECT_EQ(count(u"video_play|2"), 0);
}

// With no competition under way, stopping the replay leads back to the main panel.
TEST_F(Dispatcher, ReplayPanelComesAndGoes)
{
    start(u"judge3");
    give(u"video_replay");
    EXPECT_EQ(activeName(), u"Replay");
    give(u"video_stop");
    EXPECT_EQ(activeName(), u"MAIN");
}

TEST_F(Dispatcher, TicksReachTheTree)
{
    start(u"judge3");
    // The first "status" comes at the start.
    EXPECT_EQ(count(u"status"), 1);
    // Ticks arrive through the event loop, so the wait has to process events itself; the deadline
    // turns a missing tick into a failure instead of a hang.
    EXPECT_TRUE(vtest::waitFor([&] { return count(u"anim") >= 1; }, vtest::kDefaultDeadline,
                               [] { vwin::processEvents(10); }));
}

// One line of text gives the role, the discipline and the segment. The station takes the role
// first, which is why YJ02 comes before the competition's own messages.
TEST_F(Dispatcher, InitBuildsATestCompetition)
{
    start(u"expert");
    clear();
    give(u"zav_init judge2 Synchronized Short Program");
    EXPECT_EQ(root->competition.disciplineCode, 't');
    EXPECT_EQ(root->competition.segmentCode, 's');
    // The discipline's word is split off the segment's name, though the message "TF" carries both.
    EXPECT_EQ(text(root->competition.segmentName), u"Short Program");
    EXPECT_EQ(root->competition.judgeIndex, 2);
    const std::vector<std::u16string> s = sends();
    // Stops the test before the entries 0 to 4 are read from a shorter list.
    ASSERT_GE(s.size(), 5u);
    EXPECT_EQ(s[0], u"expert||YJ02");
    EXPECT_EQ(s[1], u"!calc||PC");
    EXPECT_EQ(s[2], u"!calc||NTTest Event");
    EXPECT_EQ(s[3], u"!calc||CSTT");
    EXPECT_EQ(s[4], u"!calc||TFSynchronized Short Program ");
    EXPECT_EQ(count(u"video_stoprecord"), 1);
    EXPECT_TRUE(vcore::file::exist(u"Kelvo_Backup.ini"));

    // Names of several words must be split at the right place: "Ice Dance" is the discipline, and
    // "Pattern Dance with Key Points" gives segment 'd'. A Rhythm Dance shares 's' with the Short
    // Program.
    give(u"zav_init judge1 Ice Dance Pattern Dance with Key Points");
    EXPECT_EQ(root->competition.disciplineCode, 'd');
    EXPECT_EQ(root->competition.segmentCode, 'd');
    give(u"zav_init judge1 Dance Rhythm Dance");
    EXPECT_EQ(root->competition.segmentCode, 's');
}

// A backup its reader would refuse (a participant's name longer than a line of the file takes) is
// not written: the backup of before stays byte for byte, and the station says so once on standard
// error and in its message log. A name at the bound is kept and read back.
TEST_F(Dispatcher, ABackupItsReaderWouldRefuseIsNotWrittenAndTheStationSaysSo)
{
    // "  P01 = <name>" and CR: the line's characters, its line feed not counted.
    const int atBound = 4096 - 9;
    // The line's other 9 characters leave 4087 for the name: 4087 makes a line of 4096, which is
    // kept, and 4088 makes one of 4097, which is refused.
    const struct {
        const char* name;
        int nameLength;
        bool kept;
    } rows[] = {
        {"a name at the bound", atBound, true},
        {"a name one character beyond", atBound + 1, false},
    };
    const std::string said = "\"Kelvo_Backup.ini\" is not written: it would have a line longer than 4096 characters";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        start(u"expert");
        auto log = std::make_unique<KelvoLog>(root.get(), u"");
        root->competition.setParticipant(1, u"Before", u"");
        // Moving to the next element writes the backup; this first one is the state that a refused
        // write must leave untouched.
        give(u"zav_element_next");
        const std::string before = vtest::readFile("Kelvo_Backup.ini");
        ASSERT_FALSE(before.empty());

        const std::u16string name(static_cast<size_t>(row.nameLength), u'n');
        root->competition.setParticipant(1, name.c_str(), u"");
        // Captures from here on, so that output of the start or of the first backup does not
        // count.
        vtest::StandardError captured;
        give(u"zav_element_next");
        const std::string logged = vtest::readFile("Kelvo.log");
        if (row.kept) {
            EXPECT_EQ(captured.text(), "");
            EXPECT_EQ(logged.find("Kelvo_Backup.ini"), std::string::npos);
            // A new competition reads the file, so the name can come from nowhere but the backup.
            ZAVCompetition back;
            vtest::Recorder controller;
            ASSERT_TRUE(back.loadBackup(controller, false));
            EXPECT_EQ(text(back.participantName(1)), name);
        } else {
            EXPECT_EQ(vtest::readFile("Kelvo_Backup.ini"), before);
            EXPECT_EQ(captured.text(), said + "\n");
            const size_t at = logged.find(":    Kelvo - " + said + "\r\n");
            EXPECT_NE(at, std::string::npos) << logged;
            // The file's name stands 14 characters into the line found, and the search goes on
            // well past that, so a hit would be a second report.
            EXPECT_EQ(logged.find("Kelvo_Backup.ini", at + said.size()), std::string::npos) << logged;
        }
        // The log has root as its parent but is owned by the test, so it must be destroyed before
        // root. Its file is removed last, to keep this row's lines out of the next row's check.
        log.reset();
        root.reset();
        std::remove("Kelvo.log");
    }
}
