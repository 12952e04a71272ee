/*
 * Feeds single message lines to the root object of a scoring station and checks the state they
 * change and the commands they cause. The large table covers one line per row: a station is
 * started, optionally prepared, its recorded commands are cleared, and then the line arrives from
 * a named sender. The tests after it keep one station through several lines, because they are
 * about what earlier lines leave behind, such as elements, the participant number or the data for
 * an initial answer. The clock tests add a fake system clock and a fixed time zone to the same
 * fixture and look at the settings that reach it.
 */
#include "kelvo/scoring/uiScoreBase.h"

#include "kelvo/scoring/tests/controller.h"
#include "tests/support/fakeSystemClock.h"
#include "tests/support/tempDir.h"
#include "tests/support/timeZone.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using vtest::text;

namespace {

// Adds nothing to its base. It names the suite and lets Clock below build on the same start, clear
// and receive helpers.
class Receive : public vtest::Controller {};

// One case of the table. An empty function or list means that there is nothing to prepare or to
// check, so a row fills in just what its line is about.
struct Row {
    const char* name;
    // The digit is the judge's number and decides which lines concern the station: J05 sets
    // operatorName on judge5, while judge4 merely files the name.
    const char16_t* station;
    // Runs after the start and before the commands are cleared, so what it causes is not counted.
    // It can turn the result round: with no element entered, F051 goes out as F051, but once
    // element 1 has a code and no mark it goes out as F05-1.
    std::function<void(uiScoreBase&)> before;
    // The sender matters as much as the text. On the expert station XS from the cutter goes to the
    // judges as XS2 and to the calculation server as XS, while the same XS from the calculation
    // server causes no XS2.
    const char16_t* sender;
    // Numbers stand in fixed two-digit columns without separators. E023Lz+3T is therefore element
    // 02 with the code 3Lz+3T, and not element 023.
    const char16_t* line;
    // Commands that must reach the objects below, and ones that must not.
    std::vector<std::u16string> seen;
    // Guards against a command going too far. With the panel locked, a judge's M0102 must not go
    // to the calculation server, though the server's own M0102 still goes to the judge.
    std::vector<std::u16string> unseen;
    std::function<void(uiScoreBase&)> check;
};

// Several rows differ from a neighbour in one field, so that a failure points to the rule that
// broke. KJ031005 on judge3 stores 5.0 for deduction 10; on judge4 nothing is stored. The rows
// rely on start giving a fresh state: the judge4 row expects no deductions right after the judge3
// row has stored one. In the relay rows the judge number becomes the address and leaves the text,
// so M0102 5.00 goes to judge 1 as M02 5.00.
const Row kRows[] = {
    {"help without a text", u"judge3", {}, u"calc", u"*", {u"info|zav_help|0"}, {}, {}},
    {"category by position", u"judge3", {}, u"calc", u"CSFPPairs Senior", {}, {},
     [](uiScoreBase& c) {
         EXPECT_EQ(text(c.competition.categoryName), u"Pairs Senior");
         // The discipline is the third of three single letters after the C and is stored in lower
         // case. The name starts right behind it, at the fifth character.
         EXPECT_EQ(c.competition.disciplineCode, 'p');
         // The whole line is kept with its leading C, the form in which the answer to an initial
         // request sends it out.
         EXPECT_EQ(text(c.competition.lastCategoryLine), u"CSFPPairs Senior");
         EXPECT_EQ(text(c.operatorName), u"");
     }},
    {"a bare category reads unknown codes and no name", u"judge3", {}, u"calc", u"C", {}, {},
     [](uiScoreBase& c) {
         // Missing letters must end in a readable name and not in a read past the end of the line.
         EXPECT_EQ(text(c.competition.levelName), u"Other");
         EXPECT_EQ(text(c.competition.genderName), u"Other");
         EXPECT_EQ(text(c.competition.disciplineName), u"Other");
         EXPECT_EQ(text(c.competition.categoryName), u"");
     }},
    {"element code", u"judge3", {}, u"calc", u"E023Lz+3T", {}, {},
     [](uiScoreBase& c) { EXPECT_EQ(text(c.competition.element(2).code), u"3Lz+3T"); }},
    {"element number out of range changes nothing", u"judge3", {}, u"calc", u"E993Lz", {}, {},
     [](uiScoreBase& c) { EXPECT_EQ(c.competition.lastElement(), 0); }},
    {"panel authorised", u"expert", {}, u"calc", u"F201",
     {u"info|zav_expert_authorize|1", u"zav_message_send|judge|0|YA"}, {}, {}},
    {"panel cleared", u"expert", {}, u"calc", u"F200",
     {u"zav_mark_clear", u"info|zav_send_marks|0", u"info|zav_help|0", u"info|zav_expert_authorize|0",
      u"zav_message_send|judge|0|YN"},
     {}, {}},
    {"a judge with every element marked", u"expert", {}, u"calc", u"F051",
     {u"info|zav_send_marks|1|05", u"zav_message_send|judge|13|F051"}, {}, {}},
    {"a judge with an element unmarked", u"expert",
     [](uiScoreBase& c) { c.competition.setElementCode(u"1", u"3Lz"); }, u"calc", u"F051",
     {u"zav_message_send|judge|13|F05-1"}, {}, {}},
    {"another judge's marks on a judge station", u"judge3", {}, u"expert", u"F051", {},
     {u"info|zav_send_marks|1|05"}, {}},
    {"judge flags", u"judge3", {}, u"calc", u"G0502 1", {}, {},
     [](uiScoreBase& c) { EXPECT_TRUE(c.competition.judgeElementFlags[4][1]); }},
    {"judge flags out of range", u"judge3", {}, u"calc", u"G1402 1", {}, {},
     [](uiScoreBase& c) {
         // Judge 14 is past the last one. Walking the whole array also catches a flag that was
         // written to a wrong but valid place.
         for (auto& judge : c.competition.judgeElementFlags)
             for (bool flag : judge)
                 EXPECT_FALSE(flag);
     }},
    {"info of an element", u"judge3", {}, u"calc", u"I04<<", {}, {},
     [](uiScoreBase& c) { EXPECT_EQ(text(c.competition.elementInfo(4)), u"<<"); }},
    {"this station's judge name", u"judge5", {}, u"expert", u"J05Anna Berg",
     {u"info|zav_operator|Anna Berg", u"info|zav_operator_full|Judge 5 - Anna Berg"}, {},
     [](uiScoreBase& c) { EXPECT_EQ(text(c.operatorName), u"Anna Berg"); }},
    {"another judge's name", u"judge4", {}, u"expert", u"J05Anna", {}, {u"info|zav_operator|Anna"},
     [](uiScoreBase& c) {
         EXPECT_EQ(text(c.operatorName), u"");
         // The list counts from 0, so judge 5 is at index 4. It is filled on this station too,
         // although operatorName stays empty.
         EXPECT_EQ(text(*c.competition.judgeNames[4u]), u"Anna");
     }},
    {"a judge's deduction for this judge", u"judge3", {}, u"expert", u"KJ031005",
     {u"info|zav_deduction|10|5", u"info|zav_deduction|falls|5|0"}, {},
     [](uiScoreBase& c) { EXPECT_EQ(c.competition.deductionValue(10), 5.0); }},
    {"a judge's deduction for another judge", u"judge4", {}, u"expert", u"KJ031005", {},
     {u"info|zav_deduction|10|5"}, [](uiScoreBase& c) { EXPECT_EQ(c.competition.deductions.count(), 0u); }},
    {"a whole value is written plainly", u"expert", {}, u"calc", u"K07-1.00", {u"info|zav_deduction|07|-1"}, {}, {}},
    {"help of a judge", u"expert", {}, u"calc", u"L051", {u"info|zav_help|1|05"}, {}, {}},
    {"event", u"judge3", [](uiScoreBase& c) { c.panelLocked = true; }, u"calc", u"NTTest Event", {}, {},
     [](uiScoreBase& c) {
         EXPECT_EQ(text(c.competition.eventName), u"Test Event");
         // The row locked the panel beforehand, so this shows that the event line released it.
         EXPECT_FALSE(c.panelLocked);
     }},
    {"participant", u"judge3", {}, u"calc", u"P07Anna                          GER", {}, {},
     [](uiScoreBase& c) {
         // The name field is 30 characters wide and keeps its padding: Anna and 26 spaces. The
         // nation starts directly after it.
         EXPECT_EQ(text(c.competition.participantName(7)), u"Anna                          ");
         EXPECT_EQ(text(c.competition.participantNation(7)), u"GER");
     }},
    {"half time", u"judge3", {}, u"calc", u"QX", {u"info|zav_half_time|1"}, {}, {}},
    {"review flag", u"judge3", {}, u"calc", u"R031", {}, {},
     [](uiScoreBase& c) { EXPECT_TRUE(c.competition.element(3).review); }},
    {"segment", u"judge3", {}, u"calc", u"TSShort Program", {u"info|zav_segment|Short Program|S"}, {}, {}},
    {"stop of a recording on a judge station", u"judge3",
     [](uiScoreBase& c) { c.competition.recording = true; }, u"expert", u"XS", {}, {},
     [](uiScoreBase& c) {
         EXPECT_TRUE(c.competition.reviewMode);
         // The row switched recording on first, so the stop has something to end.
         EXPECT_FALSE(c.competition.recording);
     }},
    {"a cutter's stop on the expert station", u"expert", {}, u"cutter", u"XS",
     {u"zav_message_send|judges||XS2", u"zav_message_send|calc|0|XS"}, {}, {}},
    {"the calculation server's stop sends no XS2", u"expert", {}, u"calc", u"XS", {u"zav_message|XS||"},
     {u"zav_message_send|judges||XS2"}, {}},
    {"start of a recording", u"judge3", {}, u"expert", u"XR", {u"zav_message|XR||"}, {},
     [](uiScoreBase& c) { EXPECT_TRUE(c.competition.recording); }},
    {"authorise", u"judge3", {}, u"expert", u"YA", {u"info|zav_expert_authorize|1"}, {}, {}},
    {"not authorised", u"judge3", {}, u"expert", u"YN", {u"info|zav_expert_authorize|0"}, {}, {}},
    {"hurry", u"judge3", {}, u"expert", u"YH05", {u"info|zav_send_marks|-1|05"}, {}, {}},
    {"locked by text", u"judge3", {}, u"calc", u"YMJudges panel is locked.", {}, {},
     [](uiScoreBase& c) { EXPECT_TRUE(c.panelLocked); }},
    {"unlocked by text", u"judge3", [](uiScoreBase& c) { c.panelLocked = true; }, u"calc",
     u"YMJudges panel is unlocked.", {}, {}, [](uiScoreBase& c) { EXPECT_FALSE(c.panelLocked); }},
    {"a judge number asked", u"judge7", {}, u"expert", u"YQ", {u"zav_message_send|expert||YJ07"}, {}, {}},
    {"review asked", u"expert", {}, u"calc", u"ZR", {u"zav_expert_review", u"showgroup|bottom|bottom_review"}, {},
     [](uiScoreBase& c) { EXPECT_TRUE(c.competition.reviewMode); }},
    {"locked", u"judge3", {}, u"calc", u"s1", {}, {}, [](uiScoreBase& c) { EXPECT_TRUE(c.panelLocked); }},
    {"unlocked", u"judge3", [](uiScoreBase& c) { c.panelLocked = true; }, u"calc", u"s0", {}, {},
     [](uiScoreBase& c) { EXPECT_FALSE(c.panelLocked); }},
    {"fan-out of the calculation server's messages", u"judge3", {}, u"calc", u"XN25", {u"zav_message|XN|25|"}, {}, {}},
    {"no fan-out of a judge's messages", u"judge3", {}, u"judge", u"XN25", {}, {u"zav_message|XN|25|"}, {}},
    {"relay from the calculation server", u"expert", {}, u"calc", u"M0102 5.00",
     {u"zav_message_from_calc_send|judge|1|M02 5.00"}, {}, {}},
    {"relay of a judge's mark to the calculation server and back", u"expert", {}, u"judge", u"M0102 5.00",
     {u"zav_message_send|calc|0|M0102 5.00", u"zav_message_from_calc_send|judge|1|M02 5.00"}, {}, {}},
    {"a locked panel relays no judge's mark", u"expert", [](uiScoreBase& c) { c.panelLocked = true; }, u"judge",
     u"M0102 5.00", {}, {u"zav_message_send|calc|0|M0102 5.00"}, {}},
    {"a locked panel relays the calculation server all the same", u"expert",
     [](uiScoreBase& c) { c.panelLocked = true; }, u"calc", u"M0102 5.00",
     {u"zav_message_from_calc_send|judge|1|M02 5.00"}, {}, {}},
    {"a judge station relays nothing", u"judge3", {}, u"calc", u"M0102 5.00", {},
     {u"zav_message_from_calc_send|judge|1|M02 5.00"}, {}},
};

} // namespace

// Runs the table. The trace carries the row's name, because the expectations fail at the same few
// places for all rows.
TEST_F(Receive, EachCodeChangesTheStateAndSendsWhatItShould)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        start(row.station);
        if (row.before)
            row.before(*root);
        // Must come after the start and the preparation and before the line, or their commands
        // would be counted as effects of the line.
        clear();
        receive(row.sender, row.line);
        // At least one is enough here, and commands that a row does not list are ignored. A
        // command that must stay away has to be listed as unseen.
        for (const std::u16string& c : row.seen)
            EXPECT_GE(count(c), 1) << std::string(c.begin(), c.end());
        for (const std::u16string& c : row.unseen)
            EXPECT_EQ(count(c), 0) << std::string(c.begin(), c.end());
        if (row.check)
            row.check(*root);
    }
}

TEST_F(Receive, PanelsFollowTheWaitingCodeAndTheBlindScreen)
{
    start(u"judge3");
    // Set by hand, in the state that a PC line with a new number leaves.
    root->competition.participantChanged = true;
    root->showMainPanel();
    EXPECT_EQ(activeName(), u"Judge");
    receive(u"calc", u"HO");
    EXPECT_EQ(activeName(), u"Wait");
    receive(u"calc", u"HX");
    EXPECT_EQ(activeName(), u"Judge");
    // The same HO as before now ends on another panel, so the blind screen takes precedence over
    // Wait.
    root->competition.blindScreen = true;
    receive(u"calc", u"HO");
    EXPECT_EQ(activeName(), u"blindscreen");
}

TEST_F(Receive, ParticipantChangeStartsANewPerformanceOnlyForANewNumber)
{
    start(u"judge3");
    receive(u"calc", u"P07Anna                          GER");
    // Gives the performance an element, so that its removal by the PC line can be seen.
    receive(u"calc", u"E013Lz");
    root->panelLocked = true;
    clear();
    receive(u"calc", u"PC07");
    EXPECT_FALSE(root->panelLocked);
    EXPECT_TRUE(vcore::file::exist(u"Kelvo_Backup.ini"));
    // The name goes out with its padding, as it was stored from the P line.
    EXPECT_EQ(count(u"info|zav_participant|Anna                          |GER"), 1);
    EXPECT_EQ(count(u"video_resync"), 1);
    EXPECT_EQ(root->competition.lastElement(), 0);
    EXPECT_TRUE(root->competition.participantChanged);
    EXPECT_EQ(activeName(), u"Judge");

    // The same number again only writes the backup and unlocks.
    receive(u"calc", u"E013Lz");
    // Locked once more, because the first PC line has already released the panel.
    root->panelLocked = true;
    clear();
    receive(u"calc", u"PC07");
    EXPECT_FALSE(root->panelLocked);
    EXPECT_EQ(count(u"video_resync"), 0);
    // The element sent after the change survives. A repeated PC line in mid-performance must not
    // wipe the entries.
    EXPECT_EQ(root->competition.lastElement(), 1);
}

// Fills an expert station with data of every kind the answer contains, then lets the cutter ask
// with YR00. The order of the answer is checked as well as its text.
TEST_F(Receive, InitialRequestIsAnsweredToItsSenderAndNeverRelayed)
{
    start(u"expert");
    receive(u"calc", u"NTTest Event");
    receive(u"calc", u"TFFree Skating");
    receive(u"calc", u"CSFSLadies");
    for (int n = 1; n <= 12; ++n) {
        // Builds the fixed columns: P and two digits, the name padded to 30 characters, then the
        // nation.
        vcore::str line;
        line.sprintf(u"P%02d%-30s%s", n, u"Skater", u"GER");
        receive(u"calc", line.getWCStr());
    }
    // Has to come before the element lines, because a new participant number empties the element
    // list.
    receive(u"calc", u"PC03");
    for (int n = 1; n <= 5; ++n) {
        vcore::str line;
        line.sprintf(u"E%02d3Lz", n);
        receive(u"calc", line.getWCStr());
    }
    // A longer name than the field holds cannot come by message; it can come from the backup.
    *root->competition.participantNames[11u] = u"A Name Far Longer Than Thirty Characters";
    // Leaves just the answer in the record, without what the filling caused.
    clear();
    receive(u"cutter", u"YR00");
    const std::vector<std::u16string> s = sends();
    // Three lines for event, segment and category, twelve participants, the current number and
    // five elements make 21. It is an assertion because the checks below index up to 20.
    ASSERT_EQ(s.size(), 3u + 12u + 1u + 5u);
    EXPECT_EQ(s[0], u"cutter||NTTest Event");
    EXPECT_EQ(s[1], u"cutter||TFFree Skating");
    EXPECT_EQ(s[2], u"cutter||CSFSLadies");
    EXPECT_EQ(s[3], u"cutter||P01Skater                        GER");
    // The name is cut to 30 characters, and the thirtieth is the space after Thirty. That space is
    // all that separates it from GER.
    EXPECT_EQ(s[14], u"cutter||P12A Name Far Longer Than Thirty GER");
    EXPECT_EQ(s[15], u"cutter||PC03");
    EXPECT_EQ(s[20], u"cutter||E053Lz");
    // The expert station does pass other cutter lines on, such as XS, so the request needs its own
    // check.
    EXPECT_EQ(count(u"zav_message_send|calc|0|YR00"), 0);
}

class Clock : public Receive {
protected:
    // The zone of the examples; the clock stands at 18.11.2021 16:54:37.123 local time.
    vtest::TimeZone zone{"UTC0"};
    // With UTC0 local and universal time agree, so the expected ticks can be written with the same
    // figures as the message.
    vtest::FakeSystemClock clock{vtest::FakeSystemClock::ticks(2021, 11, 18, 16, 54, 37, 123)};
};

// The clock may be set only by a complete, valid time from the expert station, received on a judge
// station, and only if it is far enough from the present time. The rows break one of these
// conditions at a time.
TEST_F(Clock, JudgeStationTakesTheExpertStationsWholeTimeOnly)
{
    // The two accepted rows must stay the first accepted ones, in this order, because the checks
    // after the loop read their settings by position.
    struct ClockRow {
        const char* name;
        const char16_t* station;
        const char16_t* sender;
        // The present time is 16:54:37.123. 16:54:40.123 is three seconds away and is taken, while
        // 16:54:38.000 is 877 milliseconds away and is left alone.
        const char16_t* line;
        bool set;
    } rows[] = {
        {"three seconds late", u"judge3", u"expert", u"XT2021-11-18T16:54:40.123+00:00", true},
        {"without milliseconds and offset", u"judge3", u"expert", u"XT2021-11-18T16:54:40", true},
        {"within a second", u"judge3", u"expert", u"XT2021-11-18T16:54:38.000+00:00", false},
        {"from the calculation server", u"judge3", u"calc", u"XT2021-11-18T16:54:40.123+00:00", false},
        {"on the expert station", u"expert", u"calc", u"XT2021-11-18T16:54:40.123+00:00", false},
        {"without seconds", u"judge3", u"expert", u"XT2021-11-18T16:54", false},
        {"a month out of range", u"judge3", u"expert", u"XT2021-13-18T16:54:40", false},
        {"a day the month lacks", u"judge3", u"expert", u"XT2021-02-30T16:54:40", false},
        {"an hour out of range", u"judge3", u"expert", u"XT2021-11-18T24:54:40", false},
        {"milliseconds out of range", u"judge3", u"expert", u"XT2021-11-18T16:54:40.1000", false},
        {"no date at all", u"judge3", u"expert", u"XTnow", false},
    };
    for (const ClockRow& row : rows) {
        SCOPED_TRACE(row.name);
        start(row.station);
        // Every row measures its distance from the same moment, whatever an earlier row did to the
        // clock.
        clock.setNow(vtest::FakeSystemClock::ticks(2021, 11, 18, 16, 54, 37, 123));
        // The list of settings grows over the rows, so a row is judged by the increase and not by
        // the total.
        const size_t before = clock.settings().size();
        receive(row.sender, row.line);
        const std::vector<ULONGLONG> settings = clock.settings();
        EXPECT_EQ(settings.size(), before + (row.set ? 1 : 0));
    }
    const std::vector<ULONGLONG> settings = clock.settings();
    ASSERT_GE(settings.size(), 2u);
    EXPECT_EQ(settings[0], vtest::FakeSystemClock::ticks(2021, 11, 18, 16, 54, 40, 123));
    // A time without milliseconds sets them to 0 and does not keep the 123 of the running clock.
    EXPECT_EQ(settings[1], vtest::FakeSystemClock::ticks(2021, 11, 18, 16, 54, 40, 0));
}

TEST_F(Clock, ClockMessageIsTakenAsLocalTime)
{
    // Replaces the fixture's UTC0 for this test. In November Central Europe is one hour ahead, so
    // 17:54:40 in the message must reach the clock as 16:54:40.
    vtest::TimeZone cet(vtest::kCentralEurope);
    start(u"judge3");
    receive(u"expert", u"XT2021-11-18T17:54:40.000+01:00");
    const std::vector<ULONGLONG> settings = clock.settings();
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0], vtest::FakeSystemClock::ticks(2021, 11, 18, 16, 54, 40, 0));
}
