// The dispatcher: every command that reaches the controller passes here. This file holds the
// station's set-up, the messages, the infos, the panels and closing; the official's element,
// mark and deduction input is in uiScoreBase_entry.cpp.

#include "kelvo/scoring/uiScoreBase.h"

#include "kelvo/app/ZAVMessage.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "platform/user/messages.h"

namespace {

int number(const vcore::str& text)
{
    return text.toLong();
}

vcore::str decimal(int n)
{
    vcore::str out;
    out.sprintf(u"%d", n);
    return out;
}

char16_t lowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// The discipline and segment letters are kept as a char; a unit above 0xFF does not fit one and
// becomes '?'.
char asChar(char16_t c)
{
    return c <= 0xFF ? static_cast<char>(c) : '?';
}

} // namespace

bool uiScoreBase::command(uiCmd* cmd)
{
    if (!cmd)
        return false;
    // A command offered on another thread is posted to the main thread and counts as taken. This
    // stands before the logging so that the command is logged once, when it comes round again.
    if (handedOff(cmd))
        return true;
    logCommand(*cmd);
    // A received line, the commonest command by far, goes to the receive handler and then on to
    // the objects below: no other row of the dispatcher takes it. Nor does any row take the
    // second's tick, which only the objects below act on.
    if (cmd->is(uiCmds::zav_message_raw) || cmd->is(uiCmds::zav_message_backup)) {
        // Without a parsed message nothing is received, but the line still goes to the objects
        // below.
        if (const ZAVMessage* message = cmd->message())
            receive(cmd->arg(0).getWCStr(), number(cmd->arg(1)), *message);
        return uiWidget::command(cmd);
    }
    if (cmd->is(uiCmds::anim))
        return uiWidget::command(cmd);
    bool orResult = false;
    // The condition asks whether there is a value, not what it is: a row that stops the command
    // with false ends it here as well.
    if (std::optional<bool> stopped = stationCommand(*cmd, orResult))
        return *stopped;
    if (std::optional<bool> stopped = entryCommand(*cmd))
        return *stopped;
    // The widget is called first. With the operands swapped, a true orResult would keep the
    // command from the objects below.
    return uiWidget::command(cmd) || orResult;
}

std::optional<bool> uiScoreBase::stationCommand(uiCmd& cmd, bool& orResult)
{
    // A row that returns a value ends the command. One that only runs to the end of the chain
    // returns nullopt, and the command goes on to entryCommand and the objects below; the two
    // check commands leave their answer in orResult for that case.
    ZAVCompetition& c = competition;
    if (cmd.is(uiCmds::zav_init)) {
        init(cmd);
    } else if (cmd.is(uiCmds::zav_judge) || cmd.is(uiCmds::zav_referee) || cmd.is(uiCmds::zav_exam)) {
        vcore::str role;
        // zav_judge with the argument 3 gives the type "judge3".
        role.sprintf(u"judge%d", cmd.argInt(0));
        c.resetParticipant();
        c.reviewMode = false;
        c.participantChanged = true;
        setAttr(u"type", role.getWCStr());
        // The service is copied: the command's own texts stay as they came.
        const vcore::str service(cmd.arg(1));
        const vcore::str kind(cmd);
        setRole(role.getWCStr(), kind.getWCStr(), service.getWCStr());
        give(u"info", {u"zav_operator_full", chargeText.getWCStr()});
        give(u"info", {u"zav_participant", c.participantName(c.currentParticipant).getWCStr()});
    } else if (cmd.is(uiCmds::zav_check_type)) {
        const vcore::str& what = cmd.arg(0);
        // "judge" asks for a numbered seat that is not the referee's, so a station with index 3
        // and the referee flag answers no. Any text not listed is compared with the station type,
        // ignoring case.
        if (what == u"referee")
            orResult = c.isReferee;
        else if (what == u"!referee")
            orResult = !c.isReferee;
        else if (what == u"judge")
            orResult = !c.isReferee && c.judgeIndex > 0;
        else
            orResult = what.compareI(c.stationType.getWCStr()) == 0;
    } else if (cmd.is(uiCmds::zav_check_dance)) {
        orResult = c.disciplineCode == 'd';
    } else if (cmd.is(uiCmds::zav_back)) {
        c.loadBackup(*this, true);
        // An exam station is a judge's station too: it gets its role back as the judges do.
        const bool judgeSeat = judgeStation() || c.stationType.compareI(u"Exam") == 0;
        // A copy, because zav_expert_comm, given below, writes c.charge itself.
        const vcore::str charge(c.charge);
        if (judgeSeat && c.judgeIndex > 0) {
            const vcore::str n = decimal(c.judgeIndex);
            // Exam is tested before referee, so a station with both flags comes back as an exam.
            const char16_t* role = c.isExam ? u"zav_exam" : c.isReferee ? u"zav_referee" : u"zav_judge";
            give(role, {n.getWCStr(), charge.getWCStr()});
        } else {
            give(u"zav_expert_comm", {charge.getWCStr()});
        }
        c.participantChanged = true;
        showMainPanel();
    } else if (cmd.is(uiCmds::zav_expert_comm)) {
        c.charge = cmd.arg(0);
    } else if (cmd.is(uiCmds::zav_message_send) || cmd.is(uiCmds::zav_message_from_calc_send)) {
        // The links write it first; a send to "calc" that none of them took, or that asks for
        // it, is then handled here as if the calculation server had sent it.
        const bool handled = uiWidget::command(&cmd);
        if ((!handled || cmd.argInt(3) != 0) && cmd.arg(0).compareI(u"calc") == 0) {
            ZAVMessage message;
            // A text that does not parse is dropped, and the sender still gets true.
            if (message.parse(cmd.arg(2).getWCStr(), u"calc", cmd.argInt(1)))
                receive(u"calc", 0, message);
        }
        // The widget has already had the command above; letting it go on would hand it to the
        // links a second time. The answer is true even if no link took it.
        return true;
    } else if (cmd.is(uiCmds::info)) {
        const vcore::str& key = cmd.arg(0);
        if (key == u"current_element") {
            c.currentCode = cmd.arg(1).getWCStr();
        } else if (key == u"zav_connection") {
            const bool up = cmd.argInt(1) != 0;
            if (cmd.arg(2) == u"calc") {
                offer(u"info", {u"zav_connection_calc", up ? u"1" : u"0"});
                c.calcConnected = up;
            } else if (cmd.arg(2) == u"expert") {
                // The station tells the hub which judge it is, and the referee's seat it holds.
                vcore::str text;
                // Two digits with a leading zero: judge 3 sends "YJ03".
                text.sprintf(u"YJ%02d", c.judgeIndex);
                sendTo(u"expert", text);
                if (judgeAlsoReferee())
                    sendTo(u"expert", vcore::str(u"YJ13"));
            }
        }
    } else if (cmd.is(uiCmds::zav_blindscreen)) {
        c.blindScreen = !c.blindScreen;
        showMainPanel();
        invalidate();
    } else if (cmd.is(uiCmds::log_clear)) {
        cleanLogs();
    } else if (cmd.is(uiCmds::close)) {
        return closeCommand();
    } else if (cmd.is(uiCmds::show_panel)) {
        activateNamed(cmd.arg(0).getWCStr());
        invalidate();
    } else if (cmd.is(uiCmds::panel_group)) {
        keepPanelGroup = cmd.argInt(1) != 0;
        const vcore::str family(cmd.arg(0));
        showPanelGroup(family.getWCStr());
        return true;
    } else if (cmd.is(uiCmds::zav_panel_element) || cmd.is(uiCmds::zav_panel_group)) {
        const vcore::str a0(cmd.arg(0));
        const vcore::str a1(cmd.arg(1));
        // Transitions go first, so a code made of nothing else counts as empty and does not move
        // on to the next element.
        c.currentCode.clearTransitions();
        if (!c.currentCode.isEmpty()) {
            // An element already entered is verified and left before the new key is applied,
            // otherwise the key would work on the old code.
            verify();
            nextElement();
        }
        if (cmd.is(uiCmds::zav_panel_element)) {
            applyElementKey(a0.getWCStr(), a1.getWCStr(), false);
        } else {
            keepPanelGroup = number(a1) != 0;
        }
        showPanelGroup(a0.getWCStr());
        return true;
    } else if (cmd.is(uiCmds::panel_return)) {
        showPanelGroup(u"");
        verify();
        nextElement();
        return true;
    }
    return std::nullopt;
}

bool uiScoreBase::closeCommand()
{
    ZAVCompetition& c = competition;
    uiObject* panel = activePanel();
    if (!panel)
        return false;
    // Closing goes back one step at a time: a blind screen is only lifted, the MAIN panel ends the
    // program, and any other panel asks before it returns to the main one. The blind screen has to
    // be tested first, or closing on MAIN would quit from behind it.
    if (c.blindScreen) {
        c.blindScreen = false;
        showMainPanel();
        return true;
    }
    const char16_t* name = panel->attrText(u"name");
    if (name && vcore::str::compareI(name, u"MAIN") == 0) {
        uiObject::close();
        PostQuitMessage(0);
        return true;
    }
    if (askFocused(u"Exit Competition\nAre you sure?")) {
        c.participantChanged = false;
        keepBackup();
        showMainPanel();
    }
    // Answering No also counts as handled, so the close goes no further.
    return true;
}

// A test competition for a station without a calculation server.
void uiScoreBase::init(uiCmd& cmd)
{
    ZAVCompetition& c = competition;
    keepPanelGroup = false;
    const vcore::str station(cmd.arg(0));
    const vcore::str categoryText(cmd.arg(1));
    vcore::str segment;
    // The segment may arrive as several arguments. They are joined with a space after each:
    // "Short" and "Program" become "Short Program ".
    for (uint32_t i = 2; i < cmd.argCount(); ++i) {
        segment.Append(cmd.arg(i));
        segment += u" ";
    }
    vcore::str lowered(categoryText);
    lowered.lower();
    // The first letters serve as a start, "Women" giving 'w' and an empty text a space; the tests
    // below replace them for the names they recognise.
    char discipline = categoryText.len() ? asChar(lowerAscii(categoryText[0])) : ' ';
    char segmentLetter = segment.len() ? asChar(lowerAscii(segment[0])) : ' ';
    if (lowered.findStr(u"ynchro") > 0) {
        discipline = 't';
    } else if (segment.findStr(u"attern") > 0) {
        discipline = 'd';
        // A pattern dance with " with " in its name gets 'd', any other 'c'.
        segmentLetter = segment.findStr(u" with ") > 0 ? 'd' : 'c';
    }
    // Only the first six letters are compared. Standing after the chain, this overrides whatever
    // discipline the category gave.
    if (segment.compareI(u"Rhythm", 6) == 0) {
        discipline = 'd';
        segmentLetter = 's';
    }
    c.setCategory('S', 'M', discipline, categoryText.getWCStr());
    c.participantChanged = true;
    c.setSegment(segmentLetter, segment.getWCStr());
    setAttr(u"type", station.getWCStr());
    setRole(station.getWCStr(), u"zav_judge", u"");

    give(u"video_stoprecord", {});
    // The target "!calc" is not equal to "calc", so the dispatcher does not hand these messages
    // back to receive.
    sendTo(u"!calc", vcore::str(u"PC"));
    sendTo(u"!calc", vcore::str(u"NTTest Event"));
    const bool synchro = categoryText.findStr(u"ynchro") >= 0;
    const bool team = synchro || categoryText.findStr(u"ance") >= 0 || categoryText.findStr(u"air") >= 0;
    const char16_t first = categoryText.len() ? categoryText[0] : u' ';
    vcore::str text;
    // Pairs gives "CSTP" before the event name, Women "CSMW", and a synchronized category "CSTT".
    text.sprintf(u"CS%c%c%s", team ? u'T' : u'M', synchro ? u'T' : first, c.eventName.getWCStr());
    sendTo(u"!calc", text);
    text.sprintf(u"T%c%s %s", categoryText.findStr(u"hort") >= 0 ? u'S' : u'F', categoryText.getWCStr(),
                 segment.getWCStr());
    sendTo(u"!calc", text);

    give(u"info", {u"zav_operator_full", chargeText.getWCStr()});
    give(u"info", {u"zav_category", c.disciplineName.getWCStr(), c.categoryName.getWCStr()});
    vcore::str letterText;
    // The step through unsigned char keeps a letter above 0x7F from being sign-extended: 0xE9
    // would become 0xFFE9 where char is signed.
    letterText.appendChar(static_cast<char16_t>(static_cast<unsigned char>(segmentLetter)));
    give(u"info", {u"zav_segment", c.segmentName.getWCStr(), letterText.getWCStr()});
    give(u"info", {u"zav_participant", c.participantName(c.currentParticipant).getWCStr()});
    c.resetParticipant();
    // Saved last, so that the backup holds the finished set-up with the participant reset.
    keepBackup();
}
