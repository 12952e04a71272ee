/*
 * Runs the layout check on the installed layouts and on small ones built in memory. The
 * parameterised test asks for an empty fault list from a file on disk. The in-memory tests pass
 * text: a judge layout must give no fault as it stands or with a replay piece added. A table then
 * spoils that layout, or gives a short faulty text of its own, and looks for a telling word among
 * the joined faults.
 */
#include "kelvo/app/KelvoStartup.h"
#include "kelvo/layouts/tests/layoutCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kelvo::layouts::checkLayoutFile;
using kelvo::layouts::checkLayoutText;
using kelvo::layouts::Role;

namespace {

// An empty list gives an empty string, which the sound layouts are compared with. Otherwise a line
// break comes before each fault, so the list starts below the file's name.
std::string joined(const std::vector<std::string>& faults)
{
    std::string out;
    for (const std::string& f : faults)
        out += "\n  " + f;
    return out;
}

// Keeps the low byte of each UTF-16 unit, which is right for ASCII names alone; other letters
// would come out changed.
std::string narrow(const vcore::str& text)
{
    std::string out;
    for (uint32_t i = 0; i < text.len(); ++i)
        out += static_cast<char>(text[i]);
    return out;
}

// Each layout the program chooses by its first argument, as installed beside it.
struct Shipped {
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    const char16_t* argument;
    Role role;
};

const Shipped kShipped[] = {
    {"Judge", u"j", Role::Judge},       {"JudgeFiveComponents", u"n", Role::Judge},
    {"JudgeDistant", u"d", Role::Judge}, {"Expert", u"e", Role::Expert},
    {"Test", u"t", Role::Other},
};

class ShippedLayout : public testing::TestWithParam<Shipped> {};

TEST_P(ShippedLayout, HoldsOnlyWhatTheClientReadsAndSends)
{
    // The name comes from the program's own choice by argument, so a renamed layout needs no
    // change here.
    const std::string file = narrow(kelvoLayoutName(GetParam().argument));
    const std::vector<std::string> faults = checkLayoutFile(std::string(KELVO_BIN_DIR) + "/" + file, GetParam().role);
    EXPECT_TRUE(faults.empty()) << file << ":" << joined(faults);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ShippedLayout, testing::ValuesIn(kShipped),
                         [](const testing::TestParamInfo<Shipped>& info) { return std::string(info.param.name); });

// A small judge layout that passes, and the faults the check must find when one piece of it is
// spoilt.
std::string judgeLayout(const std::string& inside, const std::string& rootType = "judge")
{
    // The pieces depend on one another: KelvoDeductions stands ahead of uiScoreDeductions, the
    // service main is one that ZAVCommMapper names, and showgroup finds Replay because that panel
    // carries group g. The text passed as inside comes last, so it can't stand ahead of these
    // pieces; a row about their order has to write its own layout.
    return "<uiScoreBase name=\"root\" type=\"" + rootType + "\">\n"
           "\t<KelvoDeductions><KelvoDeduction index=\"10\" name=\"Falls\" /></KelvoDeductions>\n"
           "\t<ZAVCommMapper q7=\"\" main=\"0\" backup=\"0\" /><uiCommInfo type=\"experts\" />\n"
           "\t<uiPanel name=\"MAIN\"><uiButton cmd=\"zav_judge 1 main\" cmd2=\"panel Judge\" /></uiPanel>\n"
           "\t<uiButton cmd=\"zav_expert_comm main\" />\n"
           "\t<uiPanel name=\"Judge\"><uiScoreDeductions cmd=\"show_panel MAIN\" /></uiPanel>\n"
           "\t<uiPanel name=\"Exam\" /><uiPanel name=\"Wait\" /><uiPanel name=\"blindscreen\" />\n"
           "\t<uiPanel name=\"Replay\" group=\"g\"><uiButton cmd=\"showgroup g Replay\" /></uiPanel>\n" +
           inside + "</uiScoreBase>\n";
}

// Changes the first occurrence only. Where the piece isn't found the text comes back unchanged; a
// row of the fault table would then check a sound layout and fail, so a changed base layout
// doesn't go unnoticed.
std::string replaced(std::string text, const std::string& what, const std::string& by)
{
    const size_t at = text.find(what);
    return at == std::string::npos ? text : text.replace(at, what.size(), by);
}

// The replay of a judge's station: the content ahead of the replay object, the box of the Replay
// panel that lends it its place, and the commands both replay classes act on.
const std::string kJudgeReplay = "\t<OxbelContent mintime=\"10\" />\n"
                                 "\t<OxbelCore name=\"replay\" uishow=\"0\" control=\"1\" messages=\"1\" />\n"
                                 "\t<uiPanel name=\"Replay box\"><Oxbel ref=\"replay\" control=\"1\" />\n"
                                 "\t\t<uiButton cmd=\"video_pause\" /><uiButton cmd=\"video_seek -1\" />\n"
                                 "\t\t<uiButton cmd=\"video_play_current\" /><uiButton cmd=\"video_stop\" /></uiPanel>\n";

// The DV panel in the Replay panel's box, with the commands it acts on; no recording content is
// needed ahead of it.
const std::string kDvPanel = "\t<uiVideoCore name=\"dv\" dll=\"fenrow.dll\" delayport=\"0\" uishow=\"0\" />\n"
                             "\t<uiPanel name=\"Replay box\"><Oxbel ref=\"dv\" />\n"
                             "\t\t<uiButton cmd=\"video_pause\" /><uiButton cmd=\"video_seek -1\" />\n"
                             "\t\t<uiButton cmd=\"video_set_speed 0.5\" /><uiButton cmd=\"video_play_current\" />\n"
                             "\t\t<uiButton cmd=\"video_stop\" /></uiPanel>\n";

TEST(LayoutCheck, PassesASoundLayout)
{
    EXPECT_EQ(joined(checkLayoutText(judgeLayout(""), Role::Judge)), "");
    // The button's video_play_current is passed on as video_play, which both classes behind
    // OxbelCore act on.
    EXPECT_EQ(joined(checkLayoutText(judgeLayout(kJudgeReplay), Role::Judge)), "");
    EXPECT_EQ(joined(checkLayoutText(judgeLayout(kDvPanel), Role::Judge)), "");
}

TEST(LayoutCheck, FindsEachFault)
{
    struct Row {
        const char* name;
        std::string layout;
        Role role;
        // Looked for anywhere in the joined list. Where it is the spoilt or missing name, the
        // message's wording stays free to change; for faults of the text itself, such as "ends
        // inside", it is the wording.
        const char* fault;
    };
    // Several rows sit just past a rule. Port 70000 is a number but above 65535, the highest port,
    // and 1110x starts with digits yet isn't a number. The b of show_panel exists, but as a
    // button. The host class alone acts on video_to_start, so OxbelCore, which may be the plug-in,
    // doesn't satisfy it; video_setpos is the reverse and fails on OxbelCore2.
    const Row rows[] = {
        {"MisspeltCommand", judgeLayout("<uiButton cmd=\"zav_sendmarks\" />"), Role::Judge, "zav_sendmarks"},
        {"MisspeltSecondCommand", judgeLayout("<uiButton cmd=\"zav_help\" cmd2=\"paenl Judge\" />"), Role::Judge,
         "paenl"},
        {"VideoCommandWithoutAReplayObject", judgeLayout("<uiButton cmd=\"video_play 3\" />"), Role::Judge,
         "video_play"},
        {"CurrentElementsReplayWithoutAReplayObject", judgeLayout("<uiButton cmd=\"video_play_current\" />"),
         Role::Judge, "video_play_current"},
        {"HostCommandForAnObjectThatMayBeThePlugIns",
         judgeLayout(kJudgeReplay + "<uiButton cmd=\"video_to_start\" />"), Role::Judge, "video_to_start"},
        {"PlugInCommandForTheHostObject",
         judgeLayout("<OxbelContent /><OxbelCore2 name=\"replay\" /><uiButton cmd=\"video_setpos 0.5\" />"),
         Role::Judge, "video_setpos"},
        {"CommandTheDvPanelDoesNotActOn", judgeLayout(kDvPanel + "<uiButton cmd=\"video_time_zero\" />"),
         Role::Judge, "video_time_zero"},
        {"DelayPortBeyondThePorts", replaced(judgeLayout(kDvPanel), "delayport=\"0\"", "delayport=\"70000\""),
         Role::Judge, "70000"},
        {"DelayPortNoNumber", replaced(judgeLayout(kDvPanel), "delayport=\"0\"", "delayport=\"1110x\""),
         Role::Judge, "1110x"},
        {"DvLibraryWithAFolder", replaced(judgeLayout(kDvPanel), "dll=\"fenrow.dll\"", "dll=\"../fenrow.dll\""),
         Role::Judge, "../fenrow.dll"},
        {"BoxOfNoReplayObject", replaced(judgeLayout(kJudgeReplay), "ref=\"replay\"", "ref=\"replai\""), Role::Judge,
         "replai"},
        {"ContentAfterTheReplayObject", judgeLayout("<OxbelCore2 name=\"replay\" /><OxbelContent />"), Role::Judge,
         "OxbelContent"},
        {"ReplayObjectWithoutContent", judgeLayout("<OxbelCore name=\"replay\" />"), Role::Judge, "OxbelContent"},
        {"TypedButtonWithoutCommand", judgeLayout("<uiScoreButton type=\"zav_connection_calc\" />"), Role::Judge,
         "zav_connection_calc"},
        {"PanelNamedWrongly", judgeLayout("<uiButton cmd=\"panel Jugde\" />"), Role::Judge, "panel Jugde"},
        {"ShowPanelOfNoPanel", judgeLayout("<uiButton name=\"b\" cmd=\"show_panel b\" />"), Role::Judge, "show_panel b"},
        {"GroupMemberMissing", judgeLayout("<uiButton cmd=\"showgroup g Other\" />"), Role::Judge, "showgroup g Other"},
        {"UnregisteredElement", judgeLayout("<uiPannel name=\"x\" />"), Role::Judge, "uiPannel"},
        {"LineEndAfterAQuote", judgeLayout("<uiText text=\"a\"\n x=\"0\" />"), Role::Judge, "line end"},
        {"DeductionsBeforeTheirModel",
         "<uiScoreBase type=\"judge\"><uiScoreDeductions /><KelvoDeductions /></uiScoreBase>", Role::Other,
         "KelvoDeductions"},
        {"ControllerPanelMissing",
         "<uiScoreBase type=\"judge\"><uiPanel name=\"MAIN\" /><uiPanel name=\"Judge\" /></uiScoreBase>",
         Role::Judge, "\"Wait\""},
        {"PanelNotAPanel", replaced(judgeLayout(""), "<uiPanel name=\"Exam\" />", "<uiText name=\"Exam\" />"),
         Role::Judge, "\"Exam\""},
        {"WrongRole", judgeLayout("", "expert"), Role::Judge, "type"},
        {"ExpertGroupsMissing", judgeLayout("<uiPanel name=\"Expert\" />", "expert"), Role::Expert,
         "right_synchro_NHE"},
        {"ServiceNotServed",
         judgeLayout("<ZAVCommMapper q7=\"\" main=\"0\" /><uiButton cmd=\"zav_expert_comm mian\" />"),
         Role::Judge, "mian"},
        {"ServiceOfATileNotServed",
         "<uiScoreBase><ZAVCommMapper q7=\"\" main=\"0\" /><uiCommInfo type=\"experts\" /></uiScoreBase>", Role::Other,
         "backup"},
        {"NotAController", "<uiWidget type=\"judge\" />", Role::Judge, "uiScoreBase"},
        {"EndsInsideAnElement", "<uiWidget><uiPanel name=\"a\">", Role::Other, "ends inside"},
        {"NoRoot", "<!-- nothing -->", Role::Other, "does not parse"},
    };
    // A failed expectation doesn't leave the loop, so one run reports all the failing rows, told
    // apart by the traced name.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string faults = joined(checkLayoutText(row.layout, row.role));
        // Further faults in the same layout are allowed, since a short text may break several
        // rules at once.
        EXPECT_NE(faults.find(row.fault), std::string::npos) << faults;
    }
}

} // namespace
