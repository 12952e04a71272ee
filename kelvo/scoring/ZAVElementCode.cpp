/*
 * Holds an element code such as "3Lz+3T" as text and rewrites it when a key is applied. The text
 * is the real state; _parts is its split form, which the queries read, so a change of the text has
 * to be followed by split. The same class serves for rule and modifier texts, which are divided at
 * semicolons or commas instead of plus signs. applyKey picks a part through matchPart, which peels
 * marks off into a modifier text; composePart then merges key, rules and modifiers, and the result
 * is put in place by rebuild or appended.
 */
#include "kelvo/scoring/ZAVElementCode.h"

#include "framework/core/wtext.h"

#include <cstdint>
#include <initializer_list>

using vcore::str;
using vcore::strtoken;

namespace {

const char16_t kSigns[] = u"+-=";

// The jumps, tried in this order; "kp" (a pattern-dance key-point part) counts as one.
const char16_t* const kJumpCodes[] = {
    u"A",  u"ATh",  u"ATw",  u"F",   u"FTh", u"FTw",  u"Lz",  u"LzTh", u"LzTw", u"Lo", u"LoTh", u"LoTw",
    u"S",  u"STh",  u"STw",  u"T",   u"TTh", u"TTw",  u"Tw",  u"kp",   u"Eu",   u"TFJu", u"W",
};

const char16_t* const kEdgeJumpCodes[] = {
    u"Lz", u"F", u"LzTh", u"FTh", u"Tw", u"Lze", u"Fe", u"LzThe", u"FThe", u"Twe",
};

const char16_t* const kPatternDanceCodes[] = {
    u"OW", u"RW", u"YP", u"MB", u"FO", u"FT", u"RF", u"EW", u"AW", u"WW", u"VW", u"SW",
    u"GW", u"KI", u"QS", u"PD", u"RH", u"CC", u"SS", u"TA", u"AT", u"TR", u"BL", u"FS",
};

// The marks peeled off the end of a part before it is compared, in this order, once each.
const char16_t* const kMatchSuffixes[] = {
    u"b", u"q", u"!", u"e", u"V2", u"V1", u"V", u"b3", u"b2", u"b1",
};

// Index of the first sign in the view at or after `from`; -1 when none.
int signAt(const strtoken& part, uint32_t from)
{
    for (uint32_t i = from; i < part.len(); ++i)
        if (vcore::wtext::findChar(kSigns, part.getWCStr()[i]))
            return static_cast<int>(i);
    return -1;
}

// The view's text before `n` characters equals the first `n` characters of `name`.
bool leadingEquals(const strtoken& part, uint32_t n, const char16_t* name)
{
    // A shortened name is enough: "MA=3" has two characters before the sign and they open "MAX",
    // so it answers to that name. With n at 0 the comparison is skipped and any name fits.
    return n <= vcore::wtext::length(name) &&
           (n == 0 || vcore::wtext::compareN(part.getWCStr(), name, n) == 0);
}

// The part answers to `name` as `value` and `levelValue` read it; `valueText` then receives the
// text the part's value is read from.
bool answers(const strtoken& part, const char16_t* name, strtoken& valueText)
{
    // The search starts at 0 here but at 1 in has. Without a sign the whole word must match and
    // becomes its own value text; with one, "MAX=3" yields "3".
    const int sign = signAt(part, 0);
    if (sign < 0) {
        if (part.compare(name) != 0)
            return false;
        valueText = part;
        return true;
    }
    if (!leadingEquals(part, static_cast<uint32_t>(sign), name))
        return false;
    valueText.set(part.getWCStr() + sign + 1, part.len() - static_cast<uint32_t>(sign) - 1);
    return true;
}

bool startsWithKp(const strtoken& part)
{
    return part.len() >= 2 && part.getWCStr()[0] == u'k' && part.getWCStr()[1] == u'p';
}

bool startsWithKp(const str& text)
{
    return startsWithKp(strtoken(text.getWCStr(), text.len()));
}

} // namespace

ZAVElementCode::ZAVElementCode() : _parts(u"+")
{
    split();
}

// Only this constructor upper-cases. Text assigned later keeps its case, so a modifier text
// started from "" can hold "b" and "2p" just as composePart asks for them.
ZAVElementCode::ZAVElementCode(const char16_t* ruleText) : str(ruleText), _parts(u";,")
{
    upper();
    split();
}

ZAVElementCode::ZAVElementCode(const ZAVElementCode& other) : str(other), _parts(other._parts)
{
    split();
}

ZAVElementCode& ZAVElementCode::operator=(const ZAVElementCode& other)
{
    if (this == &other)
        return *this;
    str::operator=(other);
    _parts = other._parts;
    split();
    return *this;
}

ZAVElementCode& ZAVElementCode::operator=(const char16_t* text)
{
    // A text inside this code's own buffer must survive the copy.
    const str copy(text);
    str::operator=(copy);
    split();
    return *this;
}

void ZAVElementCode::split()
{
    _parts.splitStr(static_cast<const str&>(*this));
}

// The parts go with the text, otherwise has and value would still find the old words. matchPart
// goes on to fill a cleared object, so the separators must outlast this.
void ZAVElementCode::clear()
{
    str::clear();
    _parts.clearAll();
}

str ZAVElementCode::partText(int i) const
{
    return str(_parts[i]);
}

// Compares the word before the sign and ignores the value, so "L=4" has "L". The sign is looked
// for from the second character on, which lets a part that opens with a sign keep it in its name.
bool ZAVElementCode::has(const char16_t* name) const
{
    if (!name)
        return false;
    for (uint32_t i = 0; i < _parts.count(); ++i) {
        const strtoken& part = _parts[static_cast<int>(i)];
        const int sign = signAt(part, 1);
        const strtoken partName(part.getWCStr(), sign < 0 ? part.len() : static_cast<uint32_t>(sign));
        if (partName.compare(name) == 0)
            return true;
    }
    return false;
}

int ZAVElementCode::value(const char16_t* name) const
{
    if (!name)
        return 0;
    for (uint32_t i = 0; i < _parts.count(); ++i) {
        strtoken valueText;
        if (answers(_parts[static_cast<int>(i)], name, valueText))
            return str(valueText).toLong();
    }
    return 0;
}

str ZAVElementCode::levelValue() const
{
    for (uint32_t i = 0; i < _parts.count(); ++i) {
        strtoken valueText;
        if (answers(_parts[static_cast<int>(i)], u"L", valueText))
            return str(valueText);
    }
    return str();
}

void ZAVElementCode::addModifier(const char16_t* modifier)
{
    str text(*this);
    if (text.len())
        text += u';';
    text += modifier ? modifier : u"";
    *this = text;
}

// Takes one character off the end, or from just before a closing star, which stays: "CCoSp4*"
// becomes "CCoSp*" with level 4. "0" and "B" both report level 0, and 9 is no level.
bool ZAVElementCode::stripLevel(str& text, int& level)
{
    if (text.len() < 2)
        return false;
    int at = static_cast<int>(text.len()) - 1;
    if (text.getWCStr()[at] == u'*')
        --at;
    const char16_t c = text.getWCStr()[at];
    if (c >= u'0' && c <= u'8')
        level = c - u'0';
    else if (c == u'B')
        level = 0;
    else
        return false;
    text.remove(at, 1);
    return true;
}

bool ZAVElementCode::stripSuffix(str& text, const char16_t* suffix)
{
    if (!suffix || !*suffix || !text.endsWith(suffix))
        return false;
    const uint32_t n = static_cast<uint32_t>(vcore::wtext::length(suffix));
    text.remove(static_cast<int>(text.len() - n), static_cast<int>(n));
    return true;
}

// The capital behind the letter shows that it is a prefix: "FSSp" becomes "SSp", while "Fe" is
// left alone.
bool ZAVElementCode::stripPrefixLetter(str& text, char16_t letter)
{
    if (text.len() < 2 || text.getWCStr()[0] != letter)
        return false;
    const char16_t second = text.getWCStr()[1];
    if (second < u'A' || second > u'Z')
        return false;
    text.remove(0, 1);
    return true;
}

bool ZAVElementCode::stripLeadingCount(str& text, int& count)
{
    if (text.len() < 2)
        return false;
    const char16_t c = text.getWCStr()[0];
    if (c < u'1' || c > u'8')
        return false;
    count = c - u'0';
    text.remove(0, 1);
    return true;
}

bool ZAVElementCode::stripTrailingMark(str& text, char16_t mark)
{
    if (text.len() < 2 || text.getWCStr()[text.len() - 1] != mark)
        return false;
    text.remove(static_cast<int>(text.len()) - 1, 1);
    return true;
}

// Peels one layer at a time and compares after it, so peeling stops as soon as the rest equals the
// code. "3Lz!q" against "Lz" loses "q", "!" and the count, leaving the modifiers "q;!;T=3".
// Comparing early matters for codes that end in such a mark themselves: "Lze" matches before its
// "e" is touched.
bool ZAVElementCode::matchPart(const strtoken& part, const char16_t* code, ZAVElementCode& modifiers)
{
    modifiers.clear();
    if (!part.len() || !code || !*code)
        return false;
    str copy(part);
    // These outer marks are not recorded as modifiers, so a part rewritten after the match comes
    // back without them.
    copy.trimStr(u"<*$#>");
    if (copy == code)
        return true;

    for (const char16_t* suffix : kMatchSuffixes) {
        if (!stripSuffix(copy, suffix))
            continue;
        modifiers.addModifier(suffix);
        if (copy == code)
            return true;
    }

    int level = 0;
    // The level goes before the pair marks because composePart writes it after them. Level 4 picks
    // "4" from the string and level 0 picks "B", giving "L=4" or "L=B".
    if (stripLevel(copy, level)) {
        const char16_t modifier[] = {u'L', u'=', u"B123456789"[level], 0};
        modifiers.addModifier(modifier);
        if (copy == code)
            return true;
    }

    for (const char16_t* pairs : {u"2p", u"3p"}) {
        if (!stripSuffix(copy, pairs))
            continue;
        modifiers.addModifier(pairs);
        if (copy == code)
            return true;
    }

    // A key-point part carries up to four letters, each Y, N or T.
    if (copy.startsWith(u"kp")) {
        for (int round = 0; round < 4; ++round) {
            for (const char16_t* letter : {u"N", u"Y", u"T"}) {
                if (!stripSuffix(copy, letter))
                    continue;
                modifiers.addModifier(letter);
                if (copy == code)
                    return true;
            }
        }
    }

    int count = 0;
    if (stripLeadingCount(copy, count)) {
        str modifier;
        modifier.sprintf(u"T=%d", count);
        modifiers.addModifier(modifier);
        if (copy == code)
            return true;
    }

    for (char16_t letter : {u'F', u'C'}) {
        if (!stripPrefixLetter(copy, letter))
            continue;
        const char16_t modifier[] = {letter, 0};
        modifiers.addModifier(modifier);
        if (copy == code)
            return true;
    }

    // Marks peeled off a part that did not match must not reach composePart as if they belonged to
    // the target.
    modifiers.clear();
    return false;
}

// Builds the new part from the key, with the rules deciding and the old part's modifiers filling
// in. For "FCSSp3", key "SSp" and rule "L=4" both prefixes are kept and the level is replaced:
// "FCSSp4". DEL leaves out empty, which makes rebuild drop the part.
bool ZAVElementCode::composePart(str& out, const char16_t* keyCode, const ZAVElementCode& rules,
                                 const ZAVElementCode& modifiers)
{
    const ZAVElementCode& r = rules;
    const ZAVElementCode& m = modifiers;
    out.clear();
    if (r.has(u"DEL"))
        return true;

    // Rules that rewrite the part keep the prefix that the other rule words do not name.
    const bool f = r.has(u"F") ||
                   ((r.has(u"L") || r.has(u"C") || r.has(u"2P") || r.has(u"3P")) && m.has(u"F"));
    const bool c = r.has(u"C") ||
                   ((r.has(u"L") || r.has(u"F") || r.has(u"2P") || r.has(u"3P")) && m.has(u"C"));
    const bool v = m.has(u"V");
    bool v1 = m.has(u"V1");
    bool v2 = m.has(u"V2");
    bool p2 = m.has(u"2p");
    bool p3 = m.has(u"3p");
    const bool e = r.has(u"E");
    const bool bang = r.has(u"!") || m.has(u"!");
    const bool q = m.has(u"q");
    const bool b = m.has(u"b");

    // V steps from no variant to V1, then V2, then none again; as rules, V1 and V2 switch their
    // own mark on or off and clear the other. The P, 2P and 3P rules below treat the pair marks
    // the same way.
    if (r.has(u"V")) {
        if (v2) {
            v1 = v2 = false;
        } else if (v1) {
            v1 = false;
            v2 = true;
        } else {
            v1 = true;
        }
    } else if (r.has(u"V1")) {
        v1 = !v1;
        v2 = false;
    } else if (r.has(u"V2")) {
        v2 = !v2;
        v1 = false;
    }

    if (r.has(u"P")) {
        if (p3) {
            p2 = p3 = false;
        } else if (p2) {
            p2 = false;
            p3 = true;
        } else {
            p2 = true;
        }
    } else if (r.has(u"2P")) {
        p2 = !p2;
        p3 = false;
    } else if (r.has(u"3P")) {
        p3 = !p3;
        p2 = false;
    }

    // The presence of L is tested, not its text: "L=" counts as a level rule with an empty value
    // and so takes the old level away.
    const str level = r.has(u"L") ? r.levelValue() : m.levelValue();
    // The count comes from the key alone: a count peeled off the old part is not carried over.
    const int count = r.value(u"T");

    if (f)
        out += u'F';
    if (c)
        out += u'C';
    if (count > 0)
        out += str::toStr(count).getWCStr();
    out += keyCode ? keyCode : u"";
    if (p2)
        out += u"2p";
    if (p3)
        out += u"3p";
    // From the level on, the marks are written in the reverse of the order in which matchPart
    // peels them. Keep the two in step, or a composed part may not be recognised by the next key.
    out += level.getWCStr();
    if (v)
        out += u'V';
    if (v1)
        out += u"V1";
    if (v2)
        out += u"V2";
    if (e)
        out += u'e';
    if (bang)
        out += u'!';
    if (q)
        out += u'q';
    if (b)
        out += u'b';
    return true;
}

// Collects the new text apart from the old one, since the parts are views of the text being
// replaced. With skipEmpty, an empty replacement at target 1 turns "3Lz+2T+2Lo" into "3Lz+2Lo".
void ZAVElementCode::rebuild(int target, const str& replacement, bool skipEmpty)
{
    str text;
    bool first = true;
    for (uint32_t i = 0; i < _parts.count(); ++i) {
        const bool replaced = static_cast<int>(i) == target;
        const strtoken& part = _parts[static_cast<int>(i)];
        const uint32_t n = replaced ? replacement.len() : part.len();
        if (skipEmpty && n == 0)
            continue;
        if (!first)
            text += u'+';
        first = false;
        if (replaced)
            text += replacement.getWCStr();
        else
            text += part;
    }
    *this = text;
}

// Decides first which part the key changes; target stays -1 when the key is to start a new part.
// Key-point rules edit the last part directly, DEL and MAX look at all parts, and ADD, T or a
// trailing plus sign append. Otherwise searchAll looks from the end backwards, and without it only
// the last part is tried, or the one before a key-point part.
void ZAVElementCode::applyKey(const char16_t* keyCode, const char16_t* ruleText, bool searchAll)
{
    const ZAVElementCode rules(ruleText);
    ZAVElementCode modifiers(u"");
    str composed;
    int target = -1;
    const int partCount = static_cast<int>(_parts.count());

    const bool del = rules.has(u"DEL");
    const bool add = rules.has(u"ADD") || rules.has(u"T") || endsWith(u"+");
    int max = rules.value(u"MAX");
    const int keyPoint = rules.value(u"KP");
    if (rules.has(u"ONCE"))
        max = 1;

    if (keyPoint != 0) {
        if (partCount == 0)
            return;
        target = partCount - 1;
        composed = partText(target);
        if (!composed.len() || !startsWithKp(composed)) {
            composed = u"kp";
            target = -1;
        }
        // Key point k sits at position k + 1, after "kp"; a point below 1 or beyond the text,
        // however large, changes nothing.
        const int64_t at = static_cast<int64_t>(keyPoint) + 1;
        if (keyPoint < 1 || at > static_cast<int64_t>(composed.len()))
            return;
        // With "kpYNYN", point 2 and YES, position 3 changes from "N" to "Y": "kpYYYN". A point
        // right behind the last letter is added, and without YES, NO or T the letter is just taken
        // out.
        composed.remove(static_cast<int>(at), 1);
        const char16_t* letter = rules.has(u"YES") ? u"Y"
                                 : rules.has(u"NO") ? u"N"
                                 : rules.has(u"T")  ? u"T"
                                                    : u"";
        composed.insert(static_cast<int>(at), letter);
    } else {
        if (del || max > 0) {
            // All parts are counted and the last match becomes the target. With ADD and MAX=2, one
            // match leads to a further part, while two lead to the last being rewritten.
            int count = 0;
            for (int i = 0; i < partCount; ++i) {
                if (matchPart(_parts[i], keyCode, modifiers)) {
                    target = i;
                    ++count;
                }
            }
            // In append mode new parts follow until `max` of them match.
            if (!del && add && count < max) {
                target = -1;
                modifiers.clear();
            }
        } else if (add) {
            // Appended as it stands.
        } else if (searchAll) {
            for (int i = partCount - 1; i >= 0; --i) {
                // A key-point part is never replaced by an element key: the part before it is
                // tried instead; a key-point part that opens the code is tried itself, and a
                // match then appends.
                if (startsWithKp(_parts[i])) {
                    if (i == 0) {
                        matchPart(_parts[i], keyCode, modifiers);
                        break;
                    }
                    --i;
                }
                if (matchPart(_parts[i], keyCode, modifiers)) {
                    target = i;
                    break;
                }
            }
        } else if (partCount > 0) {
            int tried = partCount - 1;
            if (startsWithKp(_parts[tried]) && tried > 0)
                --tried;
            const bool matched = matchPart(_parts[tried], keyCode, modifiers);
            // A lone key-point part is treated as in the full search: a match appends.
            if (matched && !(tried == 0 && startsWithKp(_parts[0]) && partCount == 1))
                target = tried;
        }
        composePart(composed, keyCode, rules, modifiers);
    }

    if (target < 0 || target >= partCount) {
        if (!composed.len())
            return;
        str text(*this);
        // A plus sign left by the previous key is used, not doubled: "3Lz", key "+", then key "T"
        // with rule "T=3" give "3Lz+" and "3Lz+3T".
        if (text.len() && !text.endsWith(u"+"))
            text += u'+';
        // "+" as a key only ends the current part: the next key appends.
        if (composed != u"+")
            text.Append(composed);
        *this = text;
        return;
    }
    rebuild(target, composed, true);
}

// The modifiers are thrown away, so marks, level and count do not hinder: "3Lz!" matches "Lz".
bool ZAVElementCode::matchesAny(const char16_t* code) const
{
    ZAVElementCode modifiers(u"");
    for (uint32_t i = 0; i < _parts.count(); ++i)
        if (matchPart(_parts[static_cast<int>(i)], code, modifiers))
            return true;
    return false;
}

bool ZAVElementCode::isEdgeJump() const
{
    for (const char16_t* code : kEdgeJumpCodes)
        if (matchesAny(code))
            return true;
    return false;
}

bool ZAVElementCode::isPatternDanceElement() const
{
    for (const char16_t* code : kPatternDanceCodes)
        if (matchesAny(code))
            return true;
    return false;
}

// Returns an index counted from 0, so "3Lz+3T+COMBO" gives 1; a code made only of these words
// gives -1.
int ZAVElementCode::lastRealPart() const
{
    for (int i = static_cast<int>(_parts.count()) - 1; i >= 0; --i) {
        const strtoken& part = _parts[i];
        if (part.compare(u"SEQ") != 0 && part.compare(u"COMBO") != 0 && part.compare(u"REP") != 0 &&
            part.compare(u"TRANSITION") != 0)
            return i;
    }
    return -1;
}

int ZAVElementCode::lastJumpPart() const
{
    ZAVElementCode modifiers(u"");
    for (int i = static_cast<int>(_parts.count()) - 1; i >= 0; --i)
        for (const char16_t* code : kJumpCodes)
            if (matchPart(_parts[i], code, modifiers))
                return i;
    return -1;
}

// Drops the last part when it answers to the word, with or without marks, and joins the rest
// again; if it was the only part, the text becomes empty.
bool ZAVElementCode::removeTrailing(const char16_t* word)
{
    const int partCount = static_cast<int>(_parts.count());
    ZAVElementCode modifiers(u"");
    if (partCount == 0 || !matchPart(_parts[partCount - 1], word, modifiers))
        return false;
    str text;
    for (int i = 0; i + 1 < partCount; ++i) {
        if (i > 0)
            text += u'+';
        text += _parts[i];
    }
    *this = text;
    return true;
}

bool ZAVElementCode::clearTransitions()
{
    // Without this test, an empty code without parts would pass the loop and be reported as
    // cleared.
    if (!len())
        return false;
    for (uint32_t i = 0; i < _parts.count(); ++i) {
        const strtoken& part = _parts[static_cast<int>(i)];
        if (part.len() != 10 || vcore::wtext::compareNI(part.getWCStr(), u"TRANSITION", 10) != 0)
            return false;
    }
    *this = u"";
    return true;
}
