// What the controller does with a received judging message, how it hands the calculation
// server's and the expert station's messages to the widgets, and the expert station's relay
// between the calculation server, the judges and the cutter.

#include "kelvo/scoring/uiScoreBase.h"

#include "clockmessage/clockMessage.h"
#include "kelvo/app/ZAVMessage.h"
#include "kelvo/app/lease.h"
#include "kelvo/app/lineWriter.h"
#include "kelvo/app/textAppend.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiOutputBatch.h"
#include "kelvo/scoring/internal/integers.h"

#include <cstdio>
#include <string>

namespace {

// Field k of the message, counted from 1; empty when it has none.
vcore::str field(const ZAVMessage& m, uint32_t k)
{
    vcore::str out;
    // k is unsigned, so subtracting 1 from 0 would wrap round to the largest index; field 0 yields
    // an empty text instead.
    if (k >= 1)
        m.arg(k - 1, out);
    return out;
}

// The same into a text of the caller's.
void field(const ZAVMessage& m, uint32_t k, vcore::str& out)
{
    // Cleared first, so a reused text never keeps its former content when k is 0.
    out.clear();
    if (k >= 1)
        m.arg(k - 1, out);
}

int number(const vcore::str& text)
{
    return text.toLong();
}

bool same(const char16_t* a, const char16_t* b)
{
    return vcore::str::compareI(a ? a : u"", b ? b : u"") == 0;
}

// A code character of the text as its 8-bit letter; a blank where the text has none.
char codeAt(const vcore::str& text, uint32_t i)
{
    if (i >= text.len())
        return ' ';
    const char16_t c = text[i];
    // Only codes up to 0xFF fit the 8-bit letter; a wider character becomes a question mark, not
    // some other letter cut from its low byte.
    return c <= 0xFF ? static_cast<char>(c) : '?';
}

vcore::str letter(char c)
{
    vcore::str out;
    // A zero code gives an empty text. The cast through unsigned char prevents sign extension:
    // where char is signed, 0xE9 would otherwise turn into 0xFFE9.
    if (c)
        out.appendChar(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}

vcore::str decimal(int n)
{
    vcore::str out;
    out.sprintf(u"%d", n);
    return out;
}

} // namespace

// Works in a fixed order: print the line, let the switch update the competition and this
// controller, hand the message to the widgets, then relay it. The widgets therefore meet a state
// that already includes the message, and the relay decision uses the lock as this message left it.
void uiScoreBase::receive(const char16_t* senderType, int index, const ZAVMessage& m)
{
    ZAVCompetition& c = competition;
    // Leased texts: every relayed line comes this way.
    kelvo::app::lease<vcore::str> senderText;
    vcore::str& sender = *senderText;
    // A null sender becomes an empty text, which matches none of the station types compared below.
    sender = senderType ? senderType : u"";
    {
        // "msg [%6s %2d] %s\n", made straight in its bytes: every relayed line prints it.
        thread_local std::string out;
        // The buffer lives as long as the thread, so it has to be emptied before each line.
        out.clear();
        kelvo::app::lineWriter(out)
            .ascii("msg [")
            .padded(sender.getWCStr(), 6)
            .ascii(" ")
            .blankNumber(index, 2)
            .ascii("] ")
            .text(m.getWCStr())
            .ascii("\n");
        std::fwrite(out.data(), 1, out.size(), stdout);
        uiFlushStdout();
    }
    const bool expert = expertStation();
    const bool judge = judgeStation();
    // A station flagged as referee counts here only with index 13, the index to which marks()
    // addresses what the referee is to learn.
    const bool judgeProper = judge && (!c.isReferee || c.judgeIndex == 13);
    const bool synchroJudge = judgeProper && c.disciplineCode == 't';
    const bool fromCalc = same(sender.getWCStr(), u"calc");
    const bool fromExpert = same(sender.getWCStr(), u"expert");
    // Both spellings count as the cutter; "!calc" is also the address relay() uses for what the
    // calculation server sent.
    const bool fromCutter = same(sender.getWCStr(), u"cutter") || same(sender.getWCStr(), u"!calc");
    kelvo::app::lease<vcore::str> field1;
    kelvo::app::lease<vcore::str> field2;
    field(m, 1, *field1);
    field(m, 2, *field2);
    const vcore::str& f1 = *field1;
    const vcore::str& f2 = *field2;
    // Set by YR alone, to keep a request that is answered here from being relayed as well.
    bool initialRequest = false;

    switch (m.code) {
    case '*':
        if (!f1.len())
            give(u"info", {u"zav_help", u"0"});
        else
            give(u"info", {u"zav_help", u"1", f1.getWCStr()});
        break;
    case 'C':
        category(m);
        break;
    case 'E':
        if (synchroJudge)
            c.setElementTypeName(f1.getWCStr(), f2.getWCStr());
        else
            c.setElementCode(f1.getWCStr(), f2.getWCStr());
        break;
    case 'F':
        marks(m);
        break;
    case 'G': {
        const int j = number(f1);
        const int n = number(f2);
        // Judges and elements count from 1 while the arrays count from 0: judge 3 and element 5
        // set entry [2][4]. Numbers outside the arrays are dropped, and an empty third field
        // clears the flag.
        if (j >= 1 && j <= ZAVCompetition::judgeCount && n >= 1 && n <= ZAVCompetition::elementCount)
            c.judgeElementFlags[j - 1][n - 1] = field(m, 3).len() != 0;
        break;
    }
    case 'H':
        // A blind screen takes precedence over the sub-code; after that 'O' selects the waiting
        // panel, and any other sub-code the panel named after the station's type.
        activateNamed(c.blindScreen ? u"blindscreen" : m.subCode == 'O' ? u"Wait" : c.stationType.getWCStr());
        invalidate();
        break;
    case 'I':
        if (!synchroJudge)
            c.setElementInfo(f1.getWCStr(), f2.getWCStr());
        break;
    case 'J':
        c.setJudgeName(number(f1), f2.getWCStr());
        // Each name is stored, but only the one for this judge's own index becomes the operator's
        // name and reaches the title and the two operator infos.
        if (judge && c.judgeIndex == number(f1)) {
            operatorName = f2;
            updateTitle();
            give(u"info", {u"zav_operator", operatorName.getWCStr()});
            vcore::str full;
            full.sprintf(u"%s - %s", chargeText.getWCStr(), operatorName.getWCStr());
            give(u"info", {u"zav_operator_full", full.getWCStr()});
        }
        break;
    case 'K':
        deductions(m);
        break;
    case 'L':
        give(u"info", {u"zav_help", f2.getWCStr(), f1.getWCStr()});
        break;
    case 'N':
        // Kept whole, as are the segment and category lines, because answerInitialRequest() sends
        // these three again as they came.
        c.lastEventLine = m;
        panelLocked = false;
        c.eventName = f1;
        break;
    case 'P':
        if (m.subCode == 'C')
            participantChange(m);
        else
            c.setParticipant(number(f1), f2.getWCStr(), field(m, 3).getWCStr());
        break;
    case 'Q':
        if (m.subCode == 'X')
            give(u"info", {u"zav_half_time", u"1"});
        break;
    case 'R':
        if (!synchroJudge)
            c.setElementReview(f1.getWCStr(), f2.getWCStr());
        break;
    case 'T': {
        c.lastSegmentLine = m;
        c.setSegment(m.subCode, f1.getWCStr());
        give(u"info", {u"zav_segment", c.segmentName.getWCStr(), letter(m.subCode).getWCStr()});
        break;
    }
    case 'U':
        c.setDance(m.subCode);
        give(u"info", {u"zav_dance", c.danceCode.getWCStr(), c.danceDefinition.getWCStr(), c.danceName.getWCStr()});
        break;
    case 'X':
        if (m.subCode == 'S') {
            if (judge)
                c.reviewMode = true;
            // Recording stops on every station that gets XS, while review mode is for judges only.
            // The expert station tells the judges itself when the stop comes from the cutter.
            c.recording = false;
            if (expert && fromCutter)
                give(u"zav_message_send", {u"judges", u"", u"XS2"});
        } else if (m.subCode == 'R') {
            c.recording = true;
        } else if (m.subCode == 'T' && judge && fromExpert) {
            setClock(m);
        }
        break;
    case 'Y':
        switch (m.subCode) {
        case 'A':
            give(u"info", {u"zav_expert_authorize", u"1"});
            break;
        case 'N':
            give(u"info", {u"zav_expert_authorize", u"0"});
            break;
        case 'H':
            // As -1 is neither 0 nor 1, a uiScoreButton of this type shows its marks as waiting
            // and blinks.
            give(u"info", {u"zav_send_marks", u"-1", f1.getWCStr()});
            break;
        case 'M': {
            // The sentence starts after the code and sub-code; a message of two characters or
            // fewer gives an empty one. Two particular sentences switch the lock, and others are
            // only printed.
            vcore::str text(m.len() > 2 ? m.getWCStr() + 2 : u"");
            std::printf("got message: %s\n", text.getStr());
            uiFlushStdout();
            if (text == u"Judges panel is unlocked.")
                panelLocked = false;
            else if (text == u"Judges panel is locked.")
                panelLocked = true;
            break;
        }
        case 'Q': {
            vcore::str text;
            // The answer carries the index in at least two digits: judge 3 sends YJ03.
            text.sprintf(u"YJ%02d", c.judgeIndex);
            sendTo(u"expert", text);
            break;
        }
        case 'R':
            initialRequest = true;
            answerInitialRequest(sender.getWCStr());
            break;
        default:
            break;
        }
        break;
    case 'Z':
        if (m.subCode == 'R') {
            enterReview();
            offer(u"zav_expert_review", {});
        }
        break;
    case 's':
        panelLocked = m.subCode == '1';
        break;
    default:
        break;
    }

    // Messages from other senders change state above but are not passed to the widgets as
    // zav_message.
    if (fromCalc || fromExpert) {
        kelvo::app::lease<vcore::str> code;
        code->clear();
        // Argument 0 is the code with its sub-code, if there is one. A zero sub-code is left out,
        // so a plain M message arrives as "M", the text uiScoreComponent compares with.
        for (const char c : {m.code, m.subCode})
            if (c)
                code->appendChar(static_cast<char16_t>(static_cast<unsigned char>(c)));
        kelvo::app::lease<uiCmd> fan;
        make(*fan, uiCmds::zav_message, {code->getWCStr()});
        for (uint32_t i = 0; i < m.arguments.count(); ++i)
            fan->addArg(m.arguments[i] ? m.arguments[i]->getWCStr() : u"");
        uiObject::command(fan.get());
    }
    // The calculation server's messages pass even while the panel is locked; others need it
    // unlocked. Since the switch has already run, an s1 from another sender locks the panel and is
    // itself held back, while its s0 unlocks the panel and goes through.
    if (expert && !initialRequest && (fromCalc || !panelLocked))
        relay(m, fromCalc);
}

void uiScoreBase::category(const ZAVMessage& m)
{
    ZAVCompetition& c = competition;
    c.lastCategoryLine = m;
    // Read by position: a short text's missing codes are unknown ones and its name is empty.
    c.setCategory(codeAt(m, 1), codeAt(m, 2), codeAt(m, 3), m.len() > 4 ? m.getWCStr() + 4 : u"");
    // The operator's name is dropped with a new category, so the full text is the charge alone
    // until a J message names this judge again.
    operatorName.clear();
    give(u"info", {u"zav_operator_full", chargeText.getWCStr()});
    give(u"info", {u"zav_category", c.disciplineName.getWCStr(), c.categoryName.getWCStr(),
                   letter(c.disciplineCode).getWCStr()});
}

void uiScoreBase::marks(const ZAVMessage& m)
{
    ZAVCompetition& c = competition;
    vcore::str s0 = field(m, 1);
    vcore::str s1 = field(m, 2);
    // A single field is the value, and this station's own index stands in for the judge: at index
    // 4, a lone 1 is read as judge 4 with value 1.
    if (!s1.len()) {
        s1 = s0;
        s0 = decimal(c.judgeIndex);
    }
    // Sub-code E concerns just the judge it names and returns before the panel-wide case and the
    // report to the referee.
    if (m.subCode == 'E') {
        if (number(s0) == c.judgeIndex)
            give(u"info", {u"zav_send_marks", s1.getWCStr(), s0.getWCStr()});
        return;
    }
    const int j = number(s0);
    const int v = number(s1);
    if (j == 20) {
        // The whole panel's authorisation; "judge" with index 0 reaches every judge.
        if (v == 0) {
            give(u"zav_mark_clear", {});
            give(u"info", {u"zav_send_marks", u"0"});
            give(u"info", {u"zav_help", u"0"});
            give(u"info", {u"zav_expert_authorize", u"0"});
            // Judges that receive YN turn it into zav_expert_authorize 0 in receive(); YA below
            // gives 1 in the same way.
            give(u"zav_message_send", {u"judge", u"0", u"YN"});
        } else {
            give(u"info", {u"zav_expert_authorize", u"1"});
            give(u"zav_message_send", {u"judge", u"0", u"YA"});
        }
        return;
    }
    const bool expert = expertStation();
    // The expert station shows the state of every judge, any other station only its own.
    if (expert || j == c.judgeIndex)
        give(u"info", {u"zav_send_marks", s1.getWCStr(), s0.getWCStr()});
    if (expert) {
        // The referee learns whether judge j has marked every element.
        vcore::str text;
        // Value 0 is reported as 0; any other value becomes 1 or -1 by completeness. Judge 3 gives
        // F031 when complete and F03-1 when elements are still unmarked.
        text.sprintf(u"F%02d%d", j, v == 0 ? 0 : c.judgeComplete(j) ? 1 : -1);
        give(u"zav_message_send", {u"judge", u"13", text.getWCStr()});
    }
}

void uiScoreBase::deductions(const ZAVMessage& m)
{
    ZAVCompetition& c = competition;
    uint32_t i = 0;
    bool apply = true;
    // The J form puts a judge number first, which moves the deduction's number and value one place
    // on, and it applies only on that judge's station.
    if (m.subCode == 'J') {
        i = 1;
        apply = judgeStation() && c.judgeIndex == number(field(m, 1));
    }
    vcore::str s0;
    vcore::str s1;
    m.arg(i, s0);
    // Positions count from 0 here. The M form has one more field between number and value, so its
    // value is argument 2 instead of 1.
    m.arg(m.subCode == 'M' ? i + 2 : i + 1, s1);
    const double real = s1.toDouble();
    const int32_t whole = kelvo::internal::toInt32(real);
    // A whole value is written plainly: -1.00 becomes -1.
    if (real == static_cast<double>(whole) || real == 0)
        s1 = decimal(whole);
    if (!apply)
        return;
    const int n = number(s0);
    c.setDeduction(n, s1.getWCStr());
    give(u"info", {u"zav_deduction", s0.getWCStr(), s1.getWCStr()});
    // Numbers 10 and 25 share one display, so a change to either sends both stored values. A
    // button whose subtype is "falls" passes over the numbered info above and takes this one.
    if (n == 10 || n == 25) {
        const vcore::str falls = decimal(kelvo::internal::toInt32(c.deductionValue(10)));
        const vcore::str falls2 = decimal(kelvo::internal::toInt32(c.deductionValue(25)));
        give(u"info", {u"zav_deduction", u"falls", falls.getWCStr(), falls2.getWCStr()});
    }
}

void uiScoreBase::participantChange(const ZAVMessage& m)
{
    ZAVCompetition& c = competition;
    panelLocked = false;
    keepBackup();
    const int n = number(field(m, 1));
    // A repeat of the current participant still unlocks the panel and calls keepBackup(), but
    // stops here so that what has been entered is not reset. For a new one, keepBackup() has run
    // before resetParticipant().
    if (n == c.currentParticipant)
        return;
    c.currentParticipant = n;
    c.resetParticipant();
    updateTitle();
    c.recording = false;
    c.reviewMode = false;
    c.participantChanged = true;
    showMainPanel();
    // This info makes each uiScoreComponent empty its value and each uiScoreButton that follows
    // participants return to its initial state.
    give(u"info", {u"zav_participant", c.participantName(n).getWCStr(), c.participantNation(n).getWCStr()});
    give(u"video_resync", {});
}

// Only the expert station sets a judge's clock, and only to a whole date and time; the offset
// is not read: the stations run on the rink's local time.
void uiScoreBase::setClock(const ZAVMessage& m)
{
    kelvo::scoring::syncClock(vcore::str(m));
}

// Brings the asking station up to date by sending ordinary messages. Names go before PC, because a
// controller receiving PC looks up the name and nation to show; elements go after it, because PC
// also resets the participant.
void uiScoreBase::answerInitialRequest(const char16_t* senderType)
{
    ZAVCompetition& c = competition;
    std::printf("got an initial request\r\n");
    std::fflush(stdout);
    sendTo(senderType, c.lastEventLine);
    sendTo(senderType, c.lastSegmentLine);
    sendTo(senderType, c.lastCategoryLine);
    vcore::str text;
    const int participants = static_cast<int>(c.participantNames.count());
    for (int n = 1; n <= participants; ++n) {
        // Cut to the field's 30 characters, so the nation always starts where the field ends.
        vcore::str name = c.participantName(n);
        if (name.len() > 30)
            name.remove(30, static_cast<int>(name.len()) - 30);
        // Participant 7 gives P07, the name padded to 30 characters, then the nation at offset 33.
        text.sprintf(u"P%02d%-30s%s", n, name.getWCStr(), c.participantNation(n).getWCStr());
        sendTo(senderType, text);
    }
    text.sprintf(u"PC%02d", c.currentParticipant);
    sendTo(senderType, text);
    const int last = c.lastElement();
    // Elements count from 1 up to the last one in use; if lastElement() is 0, none is sent.
    for (int n = 1; n <= last; ++n) {
        text.sprintf(u"E%02d%s", n, c.element(n).code.getWCStr());
        sendTo(senderType, text);
    }
    std::printf("answered an initial request\r\n");
    std::fflush(stdout);
}

void uiScoreBase::relay(const ZAVMessage& m, bool fromCalc)
{
    kelvo::app::lease<ZAVMessage> out;
    // The direction depends on the sender alone: what the calculation server sent goes out to
    // "!calc", and everything else goes to the server.
    out->readdress(m, fromCalc ? u"!calc" : u"calc");
    if (fromCalc) {
        kelvo::app::lease<vcore::str> index;
        index->clear();
        kelvo::app::appendNumber(*index, out->index);
        kelvo::app::lease<uiCmd> cmd;
        make(*cmd, uiCmds::zav_message_from_calc_send,
             {out->senderType.getWCStr(), index->getWCStr(), out->getWCStr()});
        // Only this direction is logged here, before the command runs; the other goes through
        // give().
        logCommand(*cmd);
        uiObject::command(cmd.get());
        return;
    }
    give(u"zav_message_send", {u"calc", u"0", out->getWCStr()});
}
