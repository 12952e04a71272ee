/*
 * Gives each command word one object shared by the whole program, so that handlers and their lists
 * compare numbers instead of texts. An object registers its word while static objects are being
 * made and keeps the number it gets; a uiCmd built from text finds the same number at its first
 * nameId(), and one reset with the object knows it at once. Rows of a uiCmdList keep the object's
 * address, not a copy. Numbers follow the order of registration, so they hold within one run and
 * must not be stored or sent. Static objects made earlier must not read an id from here.
 */
#pragma once

#include "kelvo/app/uiCmdName.h"

// The command words the client's handlers act on, each made once. Handlers compare commands with
// these (uiCmd::is) and name them in the lists of what they take (uiObject::commandsTaken).
// A word no handler acts on needs no entry: a command of that name is offered to the objects
// that take any command and ends there.
namespace uiCmds {

// What every layout object does itself.
inline const uiCmdName raise{u"raise"};
inline const uiCmdName hide{u"hide"};
inline const uiCmdName show{u"show"};
// The whole word is compared, not its beginning: "show", "showgroup" and "show_panel" have three
// different numbers, and a handler that tests for one does not get the others with it.
inline const uiCmdName showgroup{u"showgroup"};
inline const uiCmdName uiupdate{u"uiupdate"};

// The window objects, panels, hotkeys and text boxes.
inline const uiCmdName panel{u"panel"};
inline const uiCmdName mouse{u"mouse"};
inline const uiCmdName key{u"key"};
// Case is folded before the look-up, so a command text "KeyDown" gets this number too. A second
// entry that differed only in case would share the number, and is() could not tell the two apart.
inline const uiCmdName keydown{u"keydown"};
inline const uiCmdName activate{u"activate"};
inline const uiCmdName deactivate{u"deactivate"};
inline const uiCmdName focus{u"focus"};

// The controller's timers, status lines and the judging messages.
inline const uiCmdName anim{u"anim"};
inline const uiCmdName status{u"status"};
// One word for many subjects: the first argument is the key that tells them apart. A list row can
// name the key, as uiCommInfo does with u"zav_connection", but it matches any argument that begins
// so; the handler still has to compare the key in full.
inline const uiCmdName info{u"info"};
// Here the first argument is the code of the message, and a row such as {uiCmds::zav_message,
// u"XR"} narrows the handler to codes beginning with "XR". The parsed message itself is read
// through uiCmd::message(), which is null when none was attached.
inline const uiCmdName zav_message{u"zav_message"};
inline const uiCmdName zav_message_raw{u"zav_message_raw"};
inline const uiCmdName zav_message_backup{u"zav_message_backup"};
// The connection display sends this with the receiver, the judge's number as text and the content,
// for example "judge", " 3", "*".
inline const uiCmdName zav_message_send{u"zav_message_send"};
inline const uiCmdName zav_message_from_calc_send{u"zav_message_from_calc_send"};

// The links, the judges' hub and their displays.
inline const uiCmdName zav_communication_port{u"zav_communication_port"};
inline const uiCmdName zav_connection_client{u"zav_connection_client"};
inline const uiCmdName zav_connection_close{u"zav_connection_close"};
inline const uiCmdName zav_connect_dialog{u"zav_connect_dialog"};
// The three m's belong to the word. uiCommInfo::click writes it out as text, so both spellings
// must stay the same, or the command would find no number or a different one.
inline const uiCmdName zav_commmapper_reconnect{u"zav_commmapper_reconnect"};
// The first argument names the server chosen, "main" or "backup"; the connection display both
// sends this command on a click and acts on it.
inline const uiCmdName zav_expert_comm{u"zav_expert_comm"};

// The station's set-up, panels and closing.
inline const uiCmdName zav_init{u"zav_init"};
inline const uiCmdName zav_judge{u"zav_judge"};
inline const uiCmdName zav_referee{u"zav_referee"};
inline const uiCmdName zav_exam{u"zav_exam"};
inline const uiCmdName zav_check_type{u"zav_check_type"};
inline const uiCmdName zav_check_dance{u"zav_check_dance"};
inline const uiCmdName zav_back{u"zav_back"};
inline const uiCmdName zav_blindscreen{u"zav_blindscreen"};
inline const uiCmdName log_clear{u"log_clear"};
inline const uiCmdName log_note{u"log_note"};
// Kept inside the namespace because C libraries have a function of this name; write uiCmds::close,
// as a using directive can make the bare word ambiguous.
inline const uiCmdName close{u"close"};
inline const uiCmdName show_panel{u"show_panel"};
inline const uiCmdName panel_group{u"panel_group"};
inline const uiCmdName panel_return{u"panel_return"};
inline const uiCmdName zav_panel_element{u"zav_panel_element"};
inline const uiCmdName zav_panel_group{u"zav_panel_group"};

// The official's input: elements, marks, deductions, review and authorisation.
inline const uiCmdName zav_element_clicked{u"zav_element_clicked"};
inline const uiCmdName zav_element_selected{u"zav_element_selected"};
inline const uiCmdName zav_element_score{u"zav_element_score"};
inline const uiCmdName zav_element_create{u"zav_element_create"};
inline const uiCmdName zav_element_createnext{u"zav_element_createnext"};
inline const uiCmdName zav_element_add{u"zav_element_add"};
inline const uiCmdName zav_element_clear{u"zav_element_clear"};
inline const uiCmdName zav_element_next{u"zav_element_next"};
inline const uiCmdName zav_element_verify{u"zav_element_verify"};
inline const uiCmdName zav_element_edit{u"zav_element_edit"};
inline const uiCmdName zav_element_reviewrequest{u"zav_element_reviewrequest"};
inline const uiCmdName zav_element_info{u"zav_element_info"};
inline const uiCmdName zav_element_pattern_downgrade{u"zav_element_pattern_downgrade"};
inline const uiCmdName zav_element_pattern_downgrade2{u"zav_element_pattern_downgrade2"};
inline const uiCmdName zav_element_under_rot{u"zav_element_under_rot"};
// A word of its own, not a variant of the one above: a handler that acts on both needs a test and
// a list row for each. The same goes for the other _switchable pairs.
inline const uiCmdName zav_element_under_rot_switchable{u"zav_element_under_rot_switchable"};
inline const uiCmdName zav_element_down_grade{u"zav_element_down_grade"};
inline const uiCmdName zav_element_down_grade_switchable{u"zav_element_down_grade_switchable"};
inline const uiCmdName zav_element_pattern_less_pde{u"zav_element_pattern_less_pde"};
inline const uiCmdName zav_element_pattern_hold_during_pst{u"zav_element_pattern_hold_during_pst"};
inline const uiCmdName zav_element_wrong_edge{u"zav_element_wrong_edge"};
inline const uiCmdName zav_element_wrong_edge2{u"zav_element_wrong_edge2"};
inline const uiCmdName zav_element_quarter{u"zav_element_quarter"};
inline const uiCmdName zav_element_quarter_switchable{u"zav_element_quarter_switchable"};
inline const uiCmdName zav_element_bonus{u"zav_element_bonus"};
inline const uiCmdName zav_element_bonus_switchable{u"zav_element_bonus_switchable"};
inline const uiCmdName zav_element_fall_add{u"zav_element_fall_add"};
inline const uiCmdName zav_element_fall_clear{u"zav_element_fall_clear"};
inline const uiCmdName zav_element_fall_f{u"zav_element_fall_f"};
// The digit is part of the name and no argument, so argInt(0) does not give it; the handler tells
// f, f2 and f3 apart by the name alone.
inline const uiCmdName zav_element_fall_f2{u"zav_element_fall_f2"};
inline const uiCmdName zav_element_fall_f3{u"zav_element_fall_f3"};
inline const uiCmdName zav_element_downgrade_by_referee{u"zav_element_downgrade_by_referee"};
inline const uiCmdName zav_element_sys_downgrade_set{u"zav_element_sys_downgrade_set"};
inline const uiCmdName zav_element_sys_downgrade_clear{u"zav_element_sys_downgrade_clear"};
inline const uiCmdName zav_element_v{u"zav_element_v"};
inline const uiCmdName zav_element_v1{u"zav_element_v1"};
inline const uiCmdName zav_element_v2{u"zav_element_v2"};
inline const uiCmdName zav_element_b1{u"zav_element_b1"};
inline const uiCmdName zav_element_b2{u"zav_element_b2"};
inline const uiCmdName zav_element_b3{u"zav_element_b3"};
inline const uiCmdName zav_component_changed{u"zav_component_changed"};
inline const uiCmdName zav_mark_clear{u"zav_mark_clear"};
// This word and zav_send_marks also occur as keys in the first argument of an info command. That
// is a different command: uiCommInfo takes info with these keys, not the commands named here.
inline const uiCmdName zav_help{u"zav_help"};
inline const uiCmdName zav_send_marks{u"zav_send_marks"};
inline const uiCmdName zav_deduction{u"zav_deduction"};
inline const uiCmdName zav_deduction_majority{u"zav_deduction_majority"};
inline const uiCmdName zav_deduction_set{u"zav_deduction_set"};
inline const uiCmdName zav_deduction_add{u"zav_deduction_add"};
inline const uiCmdName zav_expert_review{u"zav_expert_review"};
inline const uiCmdName zav_expert_review_stop{u"zav_expert_review_stop"};
inline const uiCmdName zav_expert_endreview{u"zav_expert_endreview"};
inline const uiCmdName zav_expert_authorize{u"zav_expert_authorize"};
inline const uiCmdName zav_expert_nextparticipant{u"zav_expert_nextparticipant"};

// Recording and replay.
inline const uiCmdName video_play{u"video_play"};
inline const uiCmdName video_play_current{u"video_play_current"};
inline const uiCmdName video_stop{u"video_stop"};
inline const uiCmdName video_stop_current{u"video_stop_current"};
inline const uiCmdName video_pause{u"video_pause"};
inline const uiCmdName video_seek{u"video_seek"};
inline const uiCmdName video_setpos{u"video_setpos"};
inline const uiCmdName video_set_speed{u"video_set_speed"};
inline const uiCmdName video_to_start{u"video_to_start"};
inline const uiCmdName video_time_zero{u"video_time_zero"};
inline const uiCmdName video_startrecord{u"video_startrecord"};
inline const uiCmdName video_stoprecord{u"video_stoprecord"};
inline const uiCmdName video_replay{u"video_replay"};
inline const uiCmdName video_resync{u"video_resync"};
inline const uiCmdName video_reinit{u"video_reinit"};

} // namespace uiCmds
