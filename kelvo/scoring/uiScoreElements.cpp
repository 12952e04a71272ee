/*
 * Keeps the state of the element table and changes it as commands arrive. command sorts them: a
 * selection goes to select, a judging message to message, and role, participant or element news to
 * info. Both message and info store codes through setRowCode, which on a judge's station may also
 * announce a new selection to the root. A new participant resets everything, including the lock
 * and the half-time state, so later messages count from an empty table.
 */
#include "kelvo/scoring/uiScoreElements.h"

#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/scoring/internal/widgets.h"

#include <algorithm>
#include <cstdint>

using kelvo::internal::sameText;
using vcore::str;

namespace {

// The row number of a message, or 0 when it names no row of the table.
int rowNumber(const uiCmd& cmd, uint32_t i)
{
    // Also keeps every row index derived from a message within the arrays, since callers subtract
    // 1 without a further check.
    const int n = cmd.argInt(i);
    return n >= 1 && n <= uiScoreElements::kRows ? n : 0;
}

} // namespace

uiScoreElements::uiScoreElements(uiObject* parent, const char16_t* attributes) : uiObject(parent, attributes)
{
    reset();
}

uiScoreElements::~uiScoreElements() = default;

bool uiScoreElements::isA(const char16_t* name) const
{
    return sameText(name, className()) || uiObject::isA(name);
}

const str& uiScoreElements::cell(int row, int col) const
{
    // Static because a reference is returned: it must outlive the call for positions outside the
    // table.
    static const str empty;
    if (row < 0 || row >= kRows || col < 0 || col >= kCols)
        return empty;
    return _cells[row][col];
}

int uiScoreElements::rowFlags(int row) const
{
    return row >= 0 && row < kRows ? _flags[row] : 0;
}

bool uiScoreElements::secondHalf(int row) const
{
    return row >= 0 && row < kRows && _secondHalf[row];
}

int uiScoreElements::visibleRows() const
{
    return std::clamp(attrInt(u"rows"), 0, kRows);
}

int uiScoreElements::visibleCols() const
{
    return std::clamp(attrInt(u"cols"), 0, kCols);
}

void uiScoreElements::reset()
{
    for (int r = 0; r < kRows; ++r) {
        // The trailing space keeps the right-aligned number off the edge of its cell.
        _cells[r][0].sprintf(u"%d ", r + 1);
        for (int c = 1; c < kCols; ++c)
            _cells[r][c].clear();
        _flags[r] = 0;
        _secondHalf[r] = false;
    }
    _locked = false;
    _halfTimeSeen = false;
    _lastElement = 0;
    _firstSecondHalf = 0;
    // The first row counts as selected from the start, without a command being sent for it.
    _selected = 0;
    invalidate();
}

bool uiScoreElements::command(uiCmd* cmd)
{
    if (handedOff(cmd))
        return true;
    if (cmd && cmd->is(uiCmds::zav_element_selected))
        select(cmd->argInt(0));
    else if (cmd && cmd->is(uiCmds::zav_message))
        message(*cmd);
    else if (cmd && cmd->is(uiCmds::info))
        info(*cmd);
    return uiObject::command(cmd);
}

const uiCmdList* uiScoreElements::commandsTaken() const
{
    // The entries mirror the codes tested in message and the keys tested in info.
    static const uiCmdList taken{{uiCmds::zav_element_selected},
                                 {uiCmds::zav_message, u"ZR"},
                                 {uiCmds::zav_message, u"YN"},
                                 {uiCmds::zav_message, u"QX"},
                                 {uiCmds::zav_message, u"E"},
                                 {uiCmds::zav_message, u"G"},
                                 {uiCmds::zav_message, u"I"},
                                 {uiCmds::zav_message, u"R"},
                                 {uiCmds::zav_message, u"D"},
                                 {uiCmds::info, u"zav_type"},
                                 {uiCmds::info, u"zav_participant"},
                                 {uiCmds::info, u"zav_element"}};
    return ownNames<uiScoreElements>(taken);
}

void uiScoreElements::select(int number)
{
    // Held to just outside the table, so that no far-off number can overflow.
    const int row = std::clamp(number, 0, kRows + 1) - 1;
    // Number 0 gives row -1 and 25 gives row 20; both lie outside the table, so they remove the
    // highlight and send nothing. Selecting the same row again skips the redraw but still sends
    // its code.
    if (row != _selected) {
        _selected = row;
        invalidate();
    }
    if (row < 0 || row >= kRows)
        return;
    uiCmd current(str(u"info"));
    current.addArg(u"current_element");
    current.addArg(_cells[row][1].getWCStr());
    kelvo::internal::sendToRoot(*this, current);
}

void uiScoreElements::message(const uiCmd& cmd)
{
    const str& code = cmd.arg(0);
    if (code == u"ZR" || code == u"YN") {
        // The lock holds until reset. Meanwhile codes are still stored, but they no longer move a
        // judge's selection.
        _locked = true;
        return;
    }
    if (code == u"QX") {
        halfTime();
        return;
    }
    const int n = rowNumber(cmd, 1);
    if (!n)
        return;
    const int row = n - 1;
    if (code == u"E") {
        // The half follows from the row number, so a later correction of row 3 stays in the first
        // half when the second begins at row 5. Zero means that no start of the second half is
        // known.
        setRowCode(n, cmd.arg(2), _firstSecondHalf > 0 && n >= _firstSecondHalf);
        // The maximum keeps a correction to an earlier row from moving the last element back.
        _lastElement = std::max(_lastElement, n);
    } else if (code == u"G") {
        str grade(cmd.arg(2));
        grade.cleanStr(u" ");
        _cells[row][3] = grade;
        invalidate();
    } else if (code == u"I") {
        setMarkers(n, cmd.arg(2));
    } else if (code == u"R") {
        // Judges of a dance competition are not shown the review requests.
        if (_judge && ask(u"zav_check_dance", nullptr))
            return;
        _flags[row] = cmd.argInt(2) != 0 ? _flags[row] | kReview : _flags[row] & ~kReview;
        invalidate();
    } else if (code == u"D") {
        // Only a text beginning with "N" marks the element not valid; any other text, or none,
        // takes the mark away.
        const str& validity = cmd.arg(2);
        const bool notValid = validity.len() && validity[0] == u'N';
        _flags[row] = notValid ? _flags[row] | kNotValid : _flags[row] & ~kNotValid;
        invalidate();
    }
}

void uiScoreElements::info(const uiCmd& cmd)
{
    const str& key = cmd.arg(0);
    if (sameText(key, u"zav_type")) {
        _judge = sameText(cmd.arg(1), u"judge");
        _referee = sameText(cmd.arg(3), u"referee");
    } else if (sameText(key, u"zav_participant")) {
        reset();
    } else if (sameText(key, u"zav_element")) {
        // Here the half is simply the current one, not worked out from the row number as for "E",
        // and _lastElement stays as it is.
        if (const int n = rowNumber(cmd, 1))
            setRowCode(n, cmd.arg(2), _halfTimeSeen);
    }
}

// Asks the controller at the root a yes-or-no question.
bool uiScoreElements::ask(const char16_t* name, const char16_t* arg)
{
    // The answer is the return value of the command sent to the root.
    uiCmd question{str(name)};
    if (arg)
        question.addArg(arg);
    return kelvo::internal::sendToRoot(*this, question);
}

void uiScoreElements::setRowCode(int n, const str& code, bool secondHalf)
{
    if (n < 1 || n > visibleRows())
        return;
    const int row = n - 1;
    // Compared before the cell is overwritten; a repeated code must not select the element again.
    const bool changed = _cells[row][1] != code;
    _cells[row][1] = code;
    if (code.len()) {
        // On a judge's station a starred code, or one that arrives while the marks are locked,
        // calls for attention.
        const bool starred = code.findChar(u'*') >= 0;
        if (_judge && (starred || _locked))
            _flags[row] |= kAttention;
        if (starred) {
            _cells[row][2] = u"*";
            _flags[row] |= kMarkers;
        } else if (_cells[row][2] == u"*") {
            // Only a star is removed, so markers set by an "I" message survive a new code.
            _cells[row][2].clear();
        }
    } else {
        // An emptied row loses all its flags, the review and lift-deduction marks included.
        _flags[row] = 0;
    }
    _secondHalf[row] = secondHalf;
    if (_judge && changed && !_locked) {
        // Set before the command is sent, so that select finds the row unchanged if the command
        // comes back to this table.
        _selected = row;
        uiCmd selected(str(u"zav_element_selected"));
        selected.addArg(n);
        kelvo::internal::sendToRoot(*this, selected);
    }
    invalidate();
}

void uiScoreElements::setMarkers(int n, const str& markers)
{
    const int row = n - 1;
    // cleanStr removes the listed characters: "3e" is shown as "e", but as nothing to a judge in a
    // dance competition.
    str shown(markers);
    // A judge in a dance competition sees none of the calls.
    if (ask(u"zav_check_type", u"judge") && ask(u"zav_check_dance", nullptr))
        shown.cleanStr(u"1234567890e!><S");
    else
        shown.cleanStr(u"1234567890");
    // The referee's downgrade mark is for the referee alone.
    if (shown == u">" && !ask(u"zav_check_type", u"referee"))
        return;
    // A lone ">" has returned above on stations other than the referee's, leaving the earlier
    // markers in place.
    _cells[row][2] = shown;
    _flags[row] = shown.len() ? _flags[row] | kMarkers : _flags[row] & ~kMarkers;
    invalidate();
}

void uiScoreElements::halfTime()
{
    // A repeated half-time message would otherwise move the boundary to whichever element is last
    // by then.
    if (_halfTimeSeen)
        return;
    _halfTimeSeen = true;
    const int last = _lastElement;
    const int row = (last < 1 ? 1 : last) - 1;
    if (_cells[row][1].len()) {
        // If element 4 was the last and has its code, the second half starts at 5; without a code
        // it starts at 4, and that row is marked at once.
        _firstSecondHalf = last + 1;
    } else {
        // The element announced last is not coded yet: it is the first of the second half.
        _secondHalf[row] = true;
        _firstSecondHalf = last;
    }
    invalidate();
}
