#pragma once

// What the shipped layouts must hold and may say, as the client's code uses it. Keep these lists
// in step with that code: a name added to or dropped from it belongs here too.

#include <initializer_list>

namespace kelvo::layouts {

struct named {
    const char16_t* name;
    // Where the name comes from in the client's code.
    const char* from;
};

struct member {
    const char16_t* group;
    const char16_t* name;
    const char* from;
};

// Panels ("uiPanel" by "name") that the screen controller activates on every station.
inline const std::initializer_list<named> kStationPanels = {
    {u"MAIN", "uiScoreBase::showMainPanel before a competition starts; 'close' there ends the program"},
    {u"Wait", "uiScoreBase::receive, message H with sub-code O"},
    {u"blindscreen", "uiScoreBase::showMainPanel and message H while the blind screen is on (zav_blindscreen)"},
    {u"Replay", "uiScoreBase command video_replay (activated) and video_stop (put away)"},
};

// The panel named like the station's role (uiScoreBase::showMainPanel and message H, stationType).
inline const std::initializer_list<named> kJudgePanels = {
    {u"Judge", "uiScoreBase::setRole: stationType of a judge's and the referee's station"},
    {u"Exam", "uiScoreBase::showMainPanel: an exam station (zav_exam)"},
};

inline const std::initializer_list<named> kExpertPanels = {
    {u"Expert", "uiScoreBase::setRole: stationType of the expert station"},
};

// The members of the panel groups that uiScoreBase::showPanelGroup shows on the expert station
// ("showgroup" by "group" and "name"), every name it can end with for some discipline, segment and
// family. "left_dance" is left out: the dance branch always replaces it.
inline const std::initializer_list<member> kExpertGroupMembers = {
    {u"mid", u"mid_single", "showPanelGroup: singles and pairs"},
    {u"mid", u"mid_dance", "showPanelGroup: dance, pattern segments and the families dancepattern, special"},
    {u"mid", u"mid_dance_twizzles", "showPanelGroup: dance, families twizzles and choreo"},
    {u"mid", u"mid_dance_free", "showPanelGroup: dance, free segment"},
    {u"mid", u"mid_dance_short", "showPanelGroup: dance, other segments"},
    {u"mid", u"mid_synchro", "showPanelGroup: synchronized"},
    {u"bottom", u"bottom_single", "showPanelGroup: singles and pairs outside review"},
    {u"bottom", u"bottom_dance", "showPanelGroup: dance and synchronized outside review"},
    {u"bottom", u"bottom_review", "showPanelGroup: review mode"},
    {u"left", u"left_single", "showPanelGroup: singles"},
    {u"left", u"left_single_deductions", "showPanelGroup: family deductions (singles, pairs, dance)"},
    {u"left", u"left_single_special", "showPanelGroup: singles, family special"},
    {u"left", u"left_pairs", "showPanelGroup: pairs"},
    {u"left", u"left_pairs_lifts", "showPanelGroup: pairs, family lifts"},
    {u"left", u"left_pairs_twists", "showPanelGroup: pairs, family twists"},
    {u"left", u"left_pairs_steps_spirals", "showPanelGroup: pairs, family steps_spirals"},
    {u"left", u"left_pairs_solo_spins", "showPanelGroup: pairs, family solo_spins"},
    {u"left", u"left_pairs_combo_spins", "showPanelGroup: pairs, family combo_spins"},
    {u"left", u"left_pairs_special", "showPanelGroup: pairs, family special"},
    {u"left", u"left_dance_pattern", "showPanelGroup: dance, pattern segment c"},
    {u"left", u"left_dance_pattern_kp", "showPanelGroup: dance, pattern segment d (key points)"},
    {u"left", u"left_dance_twizzles", "showPanelGroup: dance, families twizzles and choreo"},
    {u"left", u"left_dance_dancepattern", "showPanelGroup: dance, family dancepattern"},
    {u"left", u"left_dance_special", "showPanelGroup: dance, family special"},
    {u"left", u"left_dance_free", "showPanelGroup: dance, free segment"},
    {u"left", u"left_dance_short", "showPanelGroup: dance, other segments"},
    {u"left", u"left_synchro", "showPanelGroup: synchronized"},
    {u"left", u"left_synchro_deductions", "showPanelGroup: synchronized, family deductions"},
    {u"right", u"right_single", "showPanelGroup: singles"},
    {u"right", u"right_single_deductions", "showPanelGroup: pairs, family deductions"},
    {u"right", u"right_single_special", "showPanelGroup: singles, family special"},
    {u"right", u"right_pairs", "showPanelGroup: pairs"},
    {u"right", u"right_pairs_lifts", "showPanelGroup: pairs, family lifts"},
    {u"right", u"right_pairs_twists", "showPanelGroup: pairs, family twists"},
    {u"right", u"right_pairs_steps_spirals", "showPanelGroup: pairs, family steps_spirals"},
    {u"right", u"right_pairs_solo_spins", "showPanelGroup: pairs, family solo_spins"},
    {u"right", u"right_pairs_combo_spins", "showPanelGroup: pairs, family combo_spins"},
    {u"right", u"right_pairs_special", "showPanelGroup: pairs, family special"},
    {u"right", u"right_dance", "showPanelGroup: dance, free and other segments"},
    {u"right", u"right_dance_pattern", "showPanelGroup: dance, pattern segment c"},
    {u"right", u"right_dance_keypoints", "showPanelGroup: dance, pattern segment d (key points)"},
    {u"right", u"right_dance_choreo", "showPanelGroup: dance, families twizzles and choreo"},
    {u"right", u"right_dance_dancepattern", "showPanelGroup: dance, family dancepattern"},
    {u"right", u"right_dance_special", "showPanelGroup: dance, family special"},
    {u"right", u"right_dance_deductions", "showPanelGroup: dance, family deductions"},
    {u"right", u"right_synchro", "showPanelGroup: synchronized"},
    {u"right", u"right_synchro_deductions", "showPanelGroup: synchronized, family deductions"},
    // The synchronized families by their short forms (kSynchroForms in uiScoreBase_panels.cpp).
    {u"right", u"right_synchro_Cr", "showPanelGroup: synchronized, family Cr"},
    {u"right", u"right_synchro_GL", "showPanelGroup: synchronized, family GL"},
    {u"right", u"right_synchro_Mi", "showPanelGroup: synchronized, family Mi"},
    {u"right", u"right_synchro_ME", "showPanelGroup: synchronized, family ME"},
    {u"right", u"right_synchro_NHE", "showPanelGroup: synchronized, family NHE"},
    {u"right", u"right_synchro_Pa", "showPanelGroup: synchronized, family Pa"},
    {u"right", u"right_synchro_SySp", "showPanelGroup: synchronized, family SySp"},
    {u"right", u"right_synchro_TE", "showPanelGroup: synchronized, family TE"},
    {u"right", u"right_synchro_P", "showPanelGroup: synchronized, families PL and PB"},
    {u"right", u"right_synchro_A", "showPanelGroup: synchronized, families beginning with A"},
    {u"right", u"right_synchro_I", "showPanelGroup: synchronized, families beginning with I"},
    {u"right", u"right_synchro_L", "showPanelGroup: synchronized, families beginning with L or B"},
    {u"right", u"right_synchro_R", "showPanelGroup: synchronized, families beginning with W or C"},
    {u"right", u"right_synchro_T", "showPanelGroup: synchronized, families TC and TW"},
};

// The commands a layout may send ("cmd", "cmd2", and the "type" of a uiScoreButton without
// "cmd"): those some object of the client acts on. Names are compared without regard to case.
inline const std::initializer_list<named> kCommands = {
    // uiObject::command (uiObject_commands.cpp) and uiWidget::command (uiWidget.cpp).
    {u"raise", "uiObject"}, {u"hide", "uiObject"}, {u"show", "uiObject"}, {u"showgroup", "uiObject"},
    {u"uiupdate", "uiObject"}, {u"panel", "uiWidget"}, {u"mouse", "uiWidget"}, {u"key", "uiWidget"},
    // The links, the judges' hub and the message log.
    {u"zav_connection_client", "ZAVCommClient"}, {u"zav_connection_close", "ZAVCommClient"},
    {u"zav_connect_dialog", "ZAVCommClient"}, {u"zav_commmapper_reconnect", "ZAVCommMapper"},
    {u"log_clear", "KelvoLog and uiScoreBase"},
    // The screen controller's dispatcher (uiScoreBase_commands.cpp, uiScoreBase_entry.cpp).
    {u"zav_init", "uiScoreBase"}, {u"zav_judge", "uiScoreBase, ZAVCommClient"},
    {u"zav_referee", "uiScoreBase, ZAVCommClient"}, {u"zav_exam", "uiScoreBase, ZAVCommClient"},
    {u"zav_back", "uiScoreBase"}, {u"zav_expert_comm", "uiScoreBase, ZAVCommMapper, uiCommInfo"},
    {u"zav_message_send", "uiScoreBase, the links"}, {u"zav_blindscreen", "uiScoreBase"},
    {u"close", "uiScoreBase"}, {u"show_panel", "uiScoreBase"}, {u"panel_group", "uiScoreBase"},
    {u"zav_panel_element", "uiScoreBase"}, {u"zav_panel_group", "uiScoreBase"}, {u"panel_return", "uiScoreBase"},
    {u"zav_element_clicked", "uiScoreBase"}, {u"zav_component_changed", "uiScoreBase"},
    {u"zav_element_selected", "uiScoreBase"}, {u"zav_element_score", "uiScoreBase"}, {u"zav_help", "uiScoreBase"},
    {u"zav_send_marks", "uiScoreBase"}, {u"zav_element_create", "uiScoreBase"},
    {u"zav_element_createnext", "uiScoreBase"}, {u"zav_element_add", "uiScoreBase"},
    {u"zav_element_clear", "uiScoreBase"}, {u"zav_element_next", "uiScoreBase"},
    {u"zav_element_verify", "uiScoreBase"}, {u"zav_element_reviewrequest", "uiScoreBase"},
    {u"zav_element_info", "uiScoreBase"}, {u"zav_deduction", "uiScoreBase"},
    {u"zav_element_pattern_downgrade", "uiScoreBase"}, {u"zav_element_pattern_downgrade2", "uiScoreBase"},
    {u"zav_element_edit", "uiScoreBase"}, {u"zav_deduction_majority", "uiScoreBase"},
    {u"zav_deduction_set", "uiScoreBase"}, {u"zav_deduction_add", "uiScoreBase"},
    {u"zav_expert_review", "uiScoreBase"}, {u"zav_expert_review_stop", "uiScoreBase"},
    {u"zav_expert_authorize", "uiScoreBase"}, {u"zav_expert_nextparticipant", "uiScoreBase"},
    {u"video_replay", "uiScoreBase"}, {u"video_stop", "uiScoreBase"}, {u"video_stop_current", "uiScoreBase"},
    {u"video_play_current", "uiScoreBase"},
    // The element marks (kMarkCommands in uiScoreBase_entry.cpp).
    {u"zav_element_under_rot", "uiScoreBase"}, {u"zav_element_under_rot_switchable", "uiScoreBase"},
    {u"zav_element_down_grade", "uiScoreBase"}, {u"zav_element_down_grade_switchable", "uiScoreBase"},
    {u"zav_element_pattern_less_pde", "uiScoreBase"}, {u"zav_element_pattern_hold_during_pst", "uiScoreBase"},
    {u"zav_element_wrong_edge", "uiScoreBase"}, {u"zav_element_wrong_edge2", "uiScoreBase"},
    {u"zav_element_quarter", "uiScoreBase"}, {u"zav_element_quarter_switchable", "uiScoreBase"},
    {u"zav_element_bonus", "uiScoreBase"}, {u"zav_element_bonus_switchable", "uiScoreBase"},
    {u"zav_element_fall_add", "uiScoreBase"}, {u"zav_element_fall_clear", "uiScoreBase"},
    {u"zav_element_fall_f", "uiScoreBase"}, {u"zav_element_fall_f2", "uiScoreBase"},
    {u"zav_element_fall_f3", "uiScoreBase"}, {u"zav_element_downgrade_by_referee", "uiScoreBase"},
    {u"zav_element_sys_downgrade_set", "uiScoreBase"}, {u"zav_element_sys_downgrade_clear", "uiScoreBase"},
    {u"zav_element_v", "uiScoreBase"}, {u"zav_element_v1", "uiScoreBase"}, {u"zav_element_v2", "uiScoreBase"},
    {u"zav_element_b1", "uiScoreBase"}, {u"zav_element_b2", "uiScoreBase"}, {u"zav_element_b3", "uiScoreBase"},
    // The test layout's notices go to its text box as the controller's infos would.
    {u"info", "uiScoreTextBox, uiScoreInfo, uiScoreButton and the other displays"},
};

// The replay objects' elements and which replay classes each makes: "OxbelCore" is the plug-in
// object inside the client where the camera's settings (rtsp.ini) are and the host object
// otherwise, so it must do with what both act on. The DV panel records into the DV library's own
// file and needs no recording content ahead of it.
struct replayElement {
    const char16_t* tag;
    bool direct; // makes an OxbelDirect
    bool host;   // makes an OxbelCore2
    bool panel;  // makes a uiVideoCore
};
inline const std::initializer_list<replayElement> kReplayElements = {
    {u"OxbelDirect", true, false, false},
    {u"OxbelCore2", false, true, false},
    {u"OxbelCore", true, true, false},
    {u"uiVideoCore", false, false, true},
};

// The DV panel's attributes whose values the check reads (uiVideoCore): the delay probe's port
// and the library's file, which is looked up beside the program.
inline const char16_t* const kPanelDelayPort = u"delayport";
inline const char16_t* const kPanelLibrary = u"dll";

// The placeholder boxes that lend their place to a replay object named by their "ref"
// (Oxbel::findTarget), and the recording content that must stand ahead of every replay object,
// since it names the recording while "XR" is offered down the tree (OxbelContent::openContent).
inline const std::initializer_list<const char16_t*> kReplayBoxes = {u"Oxbel", u"uiVideo"};
inline const char16_t* const kReplayContent = u"OxbelContent";

// The video commands of buttons and which replay class acts on each (OxbelDirect::video,
// OxbelCore2::video, uiVideoCore::video). A layout that sends one must hold a replay object that
// acts on it.
struct replayCommand {
    const char16_t* name;
    bool direct;
    bool host;
    bool panel;
    const char* from;
};
inline const std::initializer_list<replayCommand> kReplayCommands = {
    {u"video_play", true, true, true, "an element's replay"},
    {u"video_seek", true, true, true, "a step of frames"},
    {u"video_pause", true, true, true, "pause and go on"},
    {u"video_set_speed", true, true, true, "the replay's speed"},
    {u"video_stop", true, true, true, "back to the live picture (the controller also puts the Replay panel away)"},
    {u"video_time_zero", true, true, false, "the time display's zero"},
    {u"video_startrecord", true, true, false, "recording by hand"},
    {u"video_stoprecord", true, true, false, "the recording's end by hand"},
    {u"video_reinit", true, true, false, "a new start of the plug-in or of the replay host"},
    {u"video_to_start", false, true, false, "the replay host to the element's start"},
    {u"video_setpos", true, false, false, "the plug-in's position by a fraction"},
    {u"video_resync", true, false, false, "the plug-in's resynchronisation"},
};

// Commands of the controller that reach the replay objects as a video command of their own
// (uiScoreBase_entry.cpp): the current element's replay.
struct passedOn {
    const char16_t* name;
    const char16_t* as;
};
inline const std::initializer_list<passedOn> kControllerVideoCommands = {
    {u"video_play_current", u"video_play"},
};

// Elements that may stand in a layout without a registered class. The reader makes a plain node
// of such an element, which no object of the client reads, so none is allowed: an unregistered
// name is a misspelt class or a class that is not built into this program.
inline const std::initializer_list<const char16_t*> kDataElements = {};

} // namespace kelvo::layouts
