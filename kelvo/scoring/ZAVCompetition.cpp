/*
 * Keeps one station's picture of the competition and turns element commands into message texts.
 * The setters store what they are given, growing the name lists as needed, while the element
 * entries made in the constructor are reused for one participant after another. elementMessage
 * builds its text from currentElement, that entry and currentCode; it does not write the entry,
 * whose texts and flag are set by the setElement methods.
 */
#include "kelvo/scoring/ZAVCompetition.h"

#include "framework/core/wtext.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/scoring/internal/integers.h"

using vcore::str;

namespace {

const char16_t* orEmpty(const char16_t* text)
{
    return text ? text : u"";
}

// Appends empty texts until the list holds n of them.
void growTo(vcore::alist<str>& list, int n)
{
    // n is tested before the cast: a negative n would become a huge unsigned number and the list
    // would keep growing.
    while (n > 0 && list.count() < static_cast<uint32_t>(n))
        if (!list.add(new str()))
            return;
}

str entryText(const vcore::alist<str>& list, int n)
{
    const str* text = n >= 1 ? list[n - 1] : nullptr;
    return text ? str(*text) : str();
}

bool named(const char16_t* name, const char16_t* expected)
{
    return vcore::wtext::compareI(name, expected) == 0;
}

} // namespace

ZAVCompetition::ZAVCompetition()
{
    // The inclusive bound makes entry 0 as well, so element numbers index the list without an
    // offset.
    for (int i = 0; i <= elementCount; ++i)
        elements.add(new ZAVElementEntry);
}

void ZAVCompetition::setJudgeName(int n, const char16_t* name)
{
    growTo(judgeNames, n);
    if (n >= 1 && judgeNames[n - 1])
        *judgeNames[n - 1] = orEmpty(name);
}

void ZAVCompetition::setParticipant(int n, const char16_t* name, const char16_t* nation)
{
    growTo(participantNames, n);
    growTo(participantNations, n);
    if (n < 1)
        return;
    if (participantNames[n - 1])
        *participantNames[n - 1] = orEmpty(name);
    if (participantNations[n - 1])
        *participantNations[n - 1] = orEmpty(nation);
}

str ZAVCompetition::participantName(int n) const
{
    // The current participant is 0 until set, which entryText answers with an empty text.
    return entryText(participantNames, n < 1 ? currentParticipant : n);
}

str ZAVCompetition::participantNation(int n) const
{
    return entryText(participantNations, n < 1 ? currentParticipant : n);
}

void ZAVCompetition::resetParticipant()
{
    reviewMode = false;
    currentElement = 1;
    currentCode.clear();
    // Entries are emptied, not removed: the list keeps its 21 places, and the number checks in the
    // other methods rely on that.
    for (uint32_t i = 0; i < elements.count(); ++i) {
        ZAVElementEntry* entry = elements[i];
        entry->code.clear();
        entry->info.clear();
        entry->review = false;
    }
    // The deductions keep their numbers, so the panel still knows which ones were in use.
    for (uint32_t i = 0; i < deductions.count(); ++i)
        deductions[i]->value.clear();
    for (auto& judge : judgeElementFlags)
        for (bool& flag : judge)
            flag = false;
}

ZAVElementEntry* ZAVCompetition::entryFor(const char16_t* n)
{
    const int32_t number = str(orEmpty(n)).toLong();
    // Refuses 0 too, so entry 0 is never handed out for writing here.
    if (number < 1 || number > elementCount)
        return nullptr;
    return elements[number];
}

bool ZAVCompetition::setElementCode(const char16_t* n, const char16_t* code)
{
    ZAVElementEntry* entry = entryFor(n);
    if (!entry)
        return false;
    entry->code = orEmpty(code);
    return true;
}

bool ZAVCompetition::setElementInfo(const char16_t* n, const char16_t* info)
{
    ZAVElementEntry* entry = entryFor(n);
    if (!entry)
        return false;
    entry->info = orEmpty(info);
    return true;
}

bool ZAVCompetition::setElementReview(const char16_t* n, const char16_t* value)
{
    ZAVElementEntry* entry = entryFor(n);
    if (!entry)
        return false;
    entry->review = str(orEmpty(value)).toLong() != 0;
    return true;
}

int ZAVCompetition::lastElement() const
{
    for (int n = elementCount; n >= 1; --n)
        if (elements[n] && elements[n]->code.len())
            return n;
    return 0;
}

// Gaps are found: with codes at 1, 2 and 5 this answers 3, while lastElement answers 5.
int ZAVCompetition::firstFreeElement() const
{
    for (int n = 1; n <= elementCount; ++n)
        if (elements[n] && !elements[n]->code.len())
            return n;
    return 0;
}

ZAVDeductionValue* ZAVCompetition::deduction(int number) const
{
    for (uint32_t i = 0; i < deductions.count(); ++i)
        if (deductions[i]->number == number)
            return deductions[i];
    return nullptr;
}

bool ZAVCompetition::setDeduction(int number, const char16_t* value)
{
    ZAVDeductionValue* record = deduction(number);
    // Looked up first, so a number set twice keeps one record and its place in the list.
    if (!record) {
        record = new ZAVDeductionValue;
        record->number = number;
        deductions.add(record);
    }
    record->value = orEmpty(value);
    return true;
}

double ZAVCompetition::deductionValue(int number) const
{
    const ZAVDeductionValue* record = deduction(number);
    return record ? record->value.toDouble() : 0.0;
}

// Elements without a code are passed over, so a judge in range counts as complete while no element
// has a code.
bool ZAVCompetition::judgeComplete(int judge) const
{
    if (judge < 1 || judge > judgeCount)
        return false;
    for (int n = 1; n <= elementCount; ++n)
        if (elements[n] && elements[n]->code.len() && !judgeElementFlags[judge - 1][n - 1])
            return false;
    return true;
}

const ZAVElementEntry& ZAVCompetition::element(int n) const
{
    // One static entry serves the calls outside the range, so the returned reference stays valid
    // after the call.
    static const ZAVElementEntry none;
    const ZAVElementEntry* entry = n >= 0 && n <= elementCount ? elements[n] : nullptr;
    return entry ? *entry : none;
}

const vcore::str& ZAVCompetition::elementInfo(int n) const
{
    return element(n).info;
}

bool ZAVCompetition::elementMessage(const uiCmd& cmd, str& out)
{
    return elementMessage(cmd.getWCStr(), cmd.argCount() ? cmd.arg(0).getWCStr() : nullptr, out);
}

bool ZAVCompetition::elementMessage(const char16_t* name, const char16_t* firstArg, str& out)
{
    const int n = currentElement;
    ZAVElementEntry* entry = n >= 1 && n <= elementCount ? elements[n] : nullptr;
    if (name && entry) {
        if (named(name, u"zav_element_info")) {
            out.sprintf(u"I%02d%s", n, orEmpty(firstArg));
            return true;
        }
        if (named(name, u"zav_element_reviewrequest")) {
            // The request toggles; the flag itself changes only when "R" comes back.
            out.sprintf(u"R%02d%d", n, entry->review ? 0 : 1);
            return true;
        }
        if (named(name, u"video_play_current")) {
            out.sprintf(u"R%02d2", n);
            return true;
        }
        const bool edge = named(name, u"zav_element_wrong_edge");
        const bool edge2 = named(name, u"zav_element_wrong_edge2");
        if (edge || edge2) {
            // True with `out` unwritten means there is nothing to send; a caller can tell that
            // from a message only if `out` was empty before the call.
            if (!currentCode.isEdgeJump())
                return true;
            // The toggle changes currentCode at once, and the message carries the state it
            // reports: "I05e" when set, "I05" when not.
            bool set = false;
            if (edge)
                currentCode.toggleWrongEdge(&set);
            else
                currentCode.toggleWrongEdge2(&set);
            out.sprintf(u"I%02d%s", n, set ? u"e" : u"");
            return true;
        }
        const bool downgrade = named(name, u"zav_element_pattern_downgrade");
        const bool downgrade2 = named(name, u"zav_element_pattern_downgrade2");
        if (downgrade || downgrade2) {
            const char16_t* mark = downgrade ? u"<<" : u"!";
            // The whole info must equal the mark. Then the command takes it away, "I04" for
            // element 4, even if the current code is no pattern dance element; otherwise it asks
            // for "I04<<" or "I04!".
            const bool marked = entry->info == mark;
            if (!marked && !currentCode.isPatternDanceElement())
                return true;
            out.sprintf(u"I%02d%s", n, marked ? u"" : mark);
            return true;
        }
    }
    // Outside the block above because a deduction needs no current element: it works while
    // currentElement is still -1.
    if (!name || !named(name, u"zav_deduction"))
        return false;
    // Deductions are 0 or negative: the next step deducts one point more.
    const int32_t d = str(orEmpty(firstArg)).toLong();
    // Works from the stored value without changing it: deduction 3, never set, reads as 0 and
    // gives "K03-1"; at -1 it gives "K03-2".
    const int32_t next = kelvo::internal::addClamped(kelvo::internal::toInt32(deductionValue(d)), -1);
    out.sprintf(u"K%02d%02d", d, next);
    return true;
}
