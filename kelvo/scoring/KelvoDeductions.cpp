/*
 * Follows the station's role, discipline and segment and uses them to filter the deduction
 * children. command first lets follow record an info, then offers it to the children and, if the
 * panel is concerned, posts a redraw notice. The count and lookup methods run walk with a test
 * that reads the recorded texts, so their answers shift with these infos. change writes new values
 * locally and sends at most one command to the root.
 */
#include "kelvo/scoring/KelvoDeductions.h"

#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/scoring/KelvoDeduction.h"
#include "kelvo/scoring/internal/integers.h"

#include <initializer_list>

using vcore::str;

namespace {

bool sameText(const str& text, const char16_t* word)
{
    return text.compareI(word) == 0;
}

// The value a change command gives. Deductions are 0 or negative: "inc" deducts one point more,
// "dec" one point less, never above 0.
str changedValue(const str& old, const str& command)
{
    // From "-1", "inc" gives "-2" and "dec" gives "0"; "dec" on 0 or a positive value gives "0".
    str next;
    if (sameText(command, u"clear")) {
        next = u"00";
    } else if (sameText(command, u"inc")) {
        next.sprintf(u"%d", kelvo::internal::addClamped(old.toLong(), -1));
    } else if (sameText(command, u"dec")) {
        const int32_t was = old.toLong();
        next.sprintf(u"%d", was >= 0 ? 0 : was + 1);
    } else {
        next = command;
    }
    return next;
}

} // namespace

KelvoDeductions::KelvoDeductions(uiObject* parent, const char16_t* attributes)
    : uiObject(parent, attributes)
{
}

bool KelvoDeductions::isA(const char16_t* name) const
{
    return str::compareI(name, className()) == 0 || uiObject::isA(name);
}

// A visitor that answers false throughout sees the children to the end of the walk, which is how
// the count methods and change work; one that answers true makes the walk a search.
template <typename Visit>
KelvoDeduction* KelvoDeductions::walk(Visit&& visit)
{
    for (uint32_t i = 0; i < children.count(); ++i) {
        auto* object = dynamic_cast<uiObject*>(children[i]);
        if (!object)
            break;
        auto* deduction = dynamic_cast<KelvoDeduction*>(object);
        if (deduction && visit(*deduction))
            return deduction;
    }
    return nullptr;
}

int KelvoDeductions::countDefined()
{
    int n = 0;
    str rights;
    walk([&](KelvoDeduction& d) {
        n += d.rightsFor(discipline, segment, rights) ? 1 : 0;
        return false;
    });
    return n;
}

KelvoDeduction* KelvoDeductions::definedAt(int n)
{
    str rights;
    // The right side of && runs only for a fitting deduction, so n counts those alone: with n = 1
    // the first fit lowers it to 0 and the second stops the walk.
    return walk([&](KelvoDeduction& d) { return d.rightsFor(discipline, segment, rights) && n-- == 0; });
}

int KelvoDeductions::countAllowed()
{
    int n = 0;
    walk([&](KelvoDeduction& d) {
        n += d.allows(discipline, segment, role) ? 1 : 0;
        return false;
    });
    return n;
}

KelvoDeduction* KelvoDeductions::allowedAt(int n)
{
    return walk([&](KelvoDeduction& d) { return d.allows(discipline, segment, role) && n-- == 0; });
}

KelvoDeduction* KelvoDeductions::allowedByIndex(int index)
{
    return walk([&](KelvoDeduction& d) { return d.index() == index && d.allows(discipline, segment, role); });
}

bool KelvoDeductions::follow(const uiCmd& cmd)
{
    const str& word = cmd.arg(0);
    if (sameText(word, u"zav_deduction") || sameText(word, u"zav_participant"))
        return true; // the deductions themselves react
    if (sameText(word, u"zav_type")) {
        // Tested first, so an expert station stays "E" whatever argument 3 says.
        if (sameText(cmd.arg(1), u"Expert"))
            role = u"E";
        else if (sameText(cmd.arg(3), u"referee"))
            role = u"R";
        else
            role = u"J";
        return true;
    }
    if (sameText(word, u"zav_category")) {
        const str& name = cmd.arg(1);
        // Searched without its first letter, so "Synchro" and "synchro" both match; the hit must
        // come after the first character.
        if (name.findStr(u"ynchro") > 0)
            discipline = u"Y";
        else if (sameText(name, u"dance"))
            discipline = u"D";
        else if (sameText(name, u"pairs"))
            discipline = u"P";
        else
            discipline = u"S";
        return true;
    }
    if (sameText(word, u"zav_segment")) {
        const str& name = cmd.arg(1);
        str lower(name);
        lower.lower();
        int at = -1;
        // Found in the lower-case copy and cut from the name as received: "Men Short Program"
        // becomes "Short Program", whose first letter is what the rights entries are tested
        // against.
        for (const char16_t* part : {u"free", u"short", u"pattern"}) {
            at = lower.findStr(part);
            if (at >= 0)
                break;
        }
        segment = at >= 0 ? name.getWCStr() + at : name.getWCStr();
        return true;
    }
    return false;
}

bool KelvoDeductions::command(uiCmd* cmd)
{
    if (handedOff(cmd))
        return true;
    const bool redraw = cmd && cmd->is(uiCmds::info) && follow(*cmd);
    const bool handled = uiObject::command(cmd);
    if (redraw) {
        // Posted, so that the panel redraws on the main thread after the command that caused it
        // has reached every deduction.
        uiCmd updated{str(u"info deductions_updated")};
        if (uiObject* top = rootObject())
            top->post(&updated);
    }
    return handled;
}

const uiCmdList* KelvoDeductions::commandsTaken() const
{
    static const uiCmdList taken{{uiCmds::info, u"zav_deduction"},
                                 {uiCmds::info, u"zav_participant"},
                                 {uiCmds::info, u"zav_type"},
                                 {uiCmds::info, u"zav_category"},
                                 {uiCmds::info, u"zav_segment"}};
    return ownNames<KelvoDeductions>(taken);
}

bool KelvoDeductions::change(int index, const char16_t* command)
{
    const str word(command ? command : u"");
    bool sent = false;
    // Goes on after a match, as several deductions may carry the same number and must not keep
    // different values.
    walk([&](KelvoDeduction& d) {
        if (d.index() != index)
            return false;
        const char16_t* text = d.attrText(u"value");
        const str old(text ? text : u"");
        const str next = changedValue(old, word);
        // Compared as reals: "-1.0" and "-1" are the same deduction.
        if (old.toDouble() == next.toDouble())
            return false;
        // Written before the rights are tested, so a deduction that has no entry for the current
        // segment changes too, but sends nothing.
        d.setAttr(u"value", next.getWCStr());
        str rights;
        if (sent || !d.rightsFor(discipline, segment, rights))
            return false;
        uiObject* top = rootObject();
        if (!top)
            return false;
        // Chosen by the entry's rights, not by this station's role: "JR" contains J and sends the
        // majority command, "R" sends the plain one.
        uiCmd cmd{str(rights.findChar(u'J') >= 0 ? u"zav_deduction_majority" : u"zav_deduction_set")};
        cmd.addArg(index);
        cmd.addArg(next.getWCStr());
        top->command(&cmd);
        sent = true;
        return false;
    });
    return sent;
}
