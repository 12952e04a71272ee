/*
 * Parses the layout's rights and values into two lists and keeps the value attribute in step with
 * the infos. update fills the lists at "builded"; until then they are empty, and rightsFor and
 * allows answer false. command writes the value before the info goes on to the base, while the
 * rights queries read the list and change nothing in the object.
 */
#include "kelvo/scoring/KelvoDeduction.h"

#include "framework/core/strtokens.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/scoring/internal/integers.h"

using vcore::str;

namespace {

enum class Order { Kept, Reversed };

// The non-empty entries of an attribute split at ";".
void split(const KelvoDeduction& deduction, const char16_t* attribute, vcore::alist<str>& into,
           Order order)
{
    // Cleared before the attribute is looked at: a second "builded" does not double the entries,
    // and a missing attribute leaves an empty list.
    into.clearAll();
    const char16_t* text = deduction.attrText(attribute);
    if (!text)
        return;
    const str whole(text);
    vcore::strtokens_var tokens(u";");
    tokens.splitStr(whole);
    for (uint32_t i = 0; i < tokens.count(); ++i) {
        const vcore::strtoken& token = tokens[static_cast<int>(i)];
        if (!token.len())
            continue;
        // Inserting at position 0 turns the order round: "0;-1;-2" is stored as -2, -1, 0.
        if (order == Order::Kept)
            into.add(new str(token));
        else
            into.insert(new str(token), 0);
    }
}

// Null or empty text gives 0, which rightsFor takes as no letter; characters outside a to z come
// back unchanged.
char16_t firstUpper(const char16_t* text)
{
    const char16_t c = text ? text[0] : u'\0';
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

} // namespace

KelvoDeduction::KelvoDeduction(uiObject* parent, const char16_t* attributes)
    : uiObject(parent, attributes)
{
    setAttr(u"value", u"0");
}

KelvoDeduction::~KelvoDeduction() = default;

bool KelvoDeduction::isA(const char16_t* name) const
{
    return str::compareI(name, className()) == 0 || uiObject::isA(name);
}

int KelvoDeduction::index() const
{
    // Through the evaluator like every number of a layout, held at the ends of the integer range.
    const xmlAttr* attr = findAttr(u"index");
    return attr ? kelvo::internal::toInt32(attr->value.getF()) : 0;
}

bool KelvoDeduction::command(uiCmd* cmd)
{
    if (handedOff(cmd))
        return true;
    if (cmd && cmd->is(uiCmds::info)) {
        const str& word = cmd->arg(0);
        // A second argument that is no number, such as the falls summary "falls", reads as 0 and
        // so reaches the deductions without a number.
        if (word.compareI(u"zav_deduction") == 0 && cmd->argInt(1) == index())
            setAttr(u"value", cmd->arg(2).getWCStr());
        else if (word.compareI(u"zav_participant") == 0)
            setAttr(u"value", u"0");
    }
    return uiObject::command(cmd);
}

const uiCmdList* KelvoDeduction::commandsTaken() const
{
    static const uiCmdList taken{{uiCmds::info, u"zav_deduction"},
                                 {uiCmds::info, u"zav_participant"}};
    return ownNames<KelvoDeduction>(taken);
}

void KelvoDeduction::update(const uiUpdate& u)
{
    uiObject::update(u);
    if (u.compareI(u"builded") != 0)
        return;
    split(*this, u"user", users, Order::Kept);
    split(*this, u"values", offeredValues, Order::Reversed);
}

bool KelvoDeduction::rightsFor(const char16_t* discipline, const char16_t* segment, str& out) const
{
    const char16_t d = firstUpper(discipline);
    const char16_t s = firstUpper(segment);
    for (uint32_t i = 0; i < users.count(); ++i) {
        const str* entry = users[i];
        if (!entry)
            continue;
        const char16_t* t = entry->getWCStr();
        const uint32_t n = entry->len();
        const char16_t* rights = nullptr;
        // The place of "=" picks the form: with d and s both S, "SS=JR" takes the third branch and
        // leaves "JR". Lower-case letters in an entry never match, since d and s were raised.
        if (n >= 1 && t[0] == u'=')
            rights = t + 1;
        else if (n >= 2 && t[1] == u'=' && d && t[0] == d)
            rights = t + 2;
        else if (n >= 3 && t[2] == u'=' && d && s && t[0] == d && t[1] == s)
            rights = t + 3;
        if (rights) {
            out = rights;
            return true;
        }
    }
    return false;
}

bool KelvoDeduction::allows(const char16_t* discipline, const char16_t* segment,
                            const char16_t* role) const
{
    // A station that has not been told its role yet may enter nothing.
    if (!role || !*role)
        return false;
    str rights;
    // The first fitting entry decides even if it lacks the role: with "SS=J;=R" the referee is
    // refused in a singles short program, as the later "=R" is not reached.
    return rightsFor(discipline, segment, rights) && rights.findStr(role) >= 0;
}
