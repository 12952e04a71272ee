/*
 * Checks how ZAVElementCode cuts a text into parts, reads rule and modifier lists, and edits a
 * code when a key is applied. The early tests settle the splitting and lookup rules that the later
 * ones build on: matchPart turns an existing part into a modifier list, composePart writes a part
 * from a key, rules and such a list, and applyKey picks the part to append, replace or delete.
 * Most tests run a table of rows and compare the resulting text. Where parts matter too, they are
 * compared with those of a freshly assigned code, so text and parts cannot drift apart unnoticed.
 */
#include "kelvo/scoring/ZAVElementCode.h"
#include "kelvo/scoring/tests/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vcore::str;
using vtest::text;

namespace {

// Builds each string from pointer and length, so an empty part shows up as an empty entry instead
// of vanishing. The number of entries is therefore the number of parts, which is how "3Lz+" is
// told apart from "3Lz".
std::vector<std::u16string> partsOf(const ZAVElementCode& code)
{
    std::vector<std::u16string> out;
    for (uint32_t i = 0; i < code.parts().count(); ++i) {
        const vcore::strtoken& part = code.parts()[static_cast<int>(i)];
        out.emplace_back(part.getWCStr(), part.len());
    }
    return out;
}

// Goes through assignment, not the text constructor, because the two cut differently. Assignment
// splits at plus and keeps case, while the constructor upper-cases and splits at semicolon and
// comma. Building the code directly from "3Lz+3T" would test a rule list instead.
ZAVElementCode codeOf(const char16_t* t)
{
    ZAVElementCode code;
    code = t;
    return code;
}

} // namespace

TEST(ZAVElementCode, CodesSplitAtPlusAndKeepCase)
{
    // A text with n pluses gives n + 1 parts: "2A++SEQ" has two pluses and three parts, the middle
    // one empty. By the same count an empty text has one empty part, and so has a
    // default-constructed code.
    struct Row {
        const char* name;
        const char16_t* text;
        std::vector<std::u16string> parts;
    } rows[] = {
        {"combination", u"3Lz+3T", {u"3Lz", u"3T"}},
        {"trailing plus", u"3Lz+", {u"3Lz", u""}},
        {"adjacent plus", u"2A++SEQ", {u"2A", u"", u"SEQ"}},
        {"empty text", u"", {u""}},
        {"no split at rule separators", u"a;b,c", {u"a;b,c"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ZAVElementCode code = codeOf(row.text);
        EXPECT_EQ(text(code), row.text);
        EXPECT_EQ(partsOf(code), row.parts);
    }
    EXPECT_EQ(partsOf(ZAVElementCode()), std::vector<std::u16string>{u""});
}

TEST(ZAVElementCode, ClearLeavesNoPartsAtAll)
{
    ZAVElementCode code = codeOf(u"3Lz+3T");
    // Clearing is not the same as assigning an empty text: both read as "", but clear() leaves
    // zero parts where the assignment leaves one empty part. The later tests rely on this
    // difference.
    code.clear();
    EXPECT_EQ(text(code), u"");
    EXPECT_EQ(code.parts().count(), 0u);
}

TEST(ZAVElementCode, CopiesCutTheirOwnText)
{
    ZAVElementCode original = codeOf(u"3Lz+3T");
    const ZAVElementCode copy(original);
    ZAVElementCode assigned;
    assigned = original;
    // The original changes after both copies exist. If a copy still referred to the original's
    // text or parts, it would now show "2A" or a dangling part.
    original = u"2A";
    EXPECT_EQ(partsOf(copy), (std::vector<std::u16string>{u"3Lz", u"3T"}));
    EXPECT_EQ(partsOf(assigned), (std::vector<std::u16string>{u"3Lz", u"3T"}));
    EXPECT_EQ(partsOf(original), std::vector<std::u16string>{u"2A"});
}

TEST(ZAVElementCode, AssigningOwnPartKeepsIt)
{
    ZAVElementCode code = codeOf(u"3Lz+3T");
    // The source pointer comes from a part of the very object being assigned. The assignment has
    // to read the new text before it gives up or overwrites the old parts, or it would copy from
    // storage it has just changed.
    code = code.parts()[1].getWCStr();
    EXPECT_EQ(text(code), u"3T");
}

TEST(ZAVElementCode, RuleListsAreUpperCasedAndSplitAtSemicolonAndComma)
{
    const ZAVElementCode rules(u"t=3;l=4,v;kp=0x10");
    EXPECT_EQ(partsOf(rules), (std::vector<std::u16string>{u"T=3", u"L=4", u"V", u"KP=0X10"}));
    EXPECT_TRUE(rules.has(u"T"));
    EXPECT_TRUE(rules.has(u"L"));
    EXPECT_TRUE(rules.has(u"V"));
    // Lookup is case-sensitive while the constructor has upper-cased the list, so rule names must
    // be asked for in upper case. Asking for "T=3" fails as well, because a part is known by the
    // name before its sign, here "T".
    EXPECT_FALSE(rules.has(u"v"));
    EXPECT_FALSE(rules.has(u"T=3"));
    // "0x" reads hexadecimal, but the list constructor made it "0X".
    EXPECT_EQ(rules.value(u"KP"), 0);
}

TEST(ZAVElementCode, ModifierListsKeepTheirCase)
{
    // An empty list grown with addModifier is the way to get a list with lower-case marks, since
    // the constructor would raise them. The first entry is added without a separator, the
    // following ones after a semicolon.
    ZAVElementCode modifiers(u"");
    EXPECT_EQ(text(modifiers), u"");
    modifiers.addModifier(u"q");
    modifiers.addModifier(u"L=B");
    modifiers.addModifier(u"2p");
    EXPECT_EQ(text(modifiers), u"q;L=B;2p");
    EXPECT_TRUE(modifiers.has(u"q"));
    EXPECT_FALSE(modifiers.has(u"Q"));
    EXPECT_TRUE(modifiers.has(u"2p"));
    EXPECT_EQ(text(modifiers.levelValue()), u"B");
}

TEST(ZAVElementCode, NamesEndAtTheFirstSignAfterTheFirstCharacter)
{
    ZAVElementCode list(u"");
    // The search for the sign that ends a name starts at the second character, so the leading
    // minus of "-1" belongs to the name. "C-D=E" ends at its first sign, the minus, and is known
    // as "C", not "C-D".
    list.addModifier(u"-1");
    list.addModifier(u"A+B");
    list.addModifier(u"C-D=E");
    EXPECT_TRUE(list.has(u"-1"));
    EXPECT_TRUE(list.has(u"A"));
    EXPECT_TRUE(list.has(u"C"));
    EXPECT_FALSE(list.has(u"C-D"));
    EXPECT_FALSE(list.has(u""));
}

TEST(ZAVElementCode, ValueReadsTheFirstPartThatAnswers)
{
    // A part answers when its name is the key or a beginning of it. "K=5" therefore answers KP,
    // but "KPX=5" does not. With "M=1;MAX=3" a search for MAX stops at M and gives 1, so the order
    // of the list decides. Zero is the result for no answer, for a value that is no number and for
    // a real zero, so a caller that must tell these apart needs has() too.
    struct Row {
        const char* name;
        const char16_t* list;
        const char16_t* key;
        int expected;
    } rows[] = {
        {"decimal", u"MAX=2", u"MAX", 2},
        {"hexadecimal", u"KP=0x1f", u"KP", 31},
        {"shorter name answers", u"K=5", u"KP", 5},
        {"longer name does not", u"KPX=5", u"KP", 0},
        {"first that answers", u"M=1;MAX=3", u"MAX", 1},
        {"minus is a sign", u"T-3", u"T", 3},
        {"negative", u"MAX=-4", u"MAX", -4},
        {"part without sign read whole", u"T", u"T", 0},
        {"number without sign", u"7", u"7", 7},
        {"not a number", u"T=x", u"T", 0},
        {"none answers", u"L=4", u"T", 0},
        {"huge is held at the limit", u"KP=99999999999", u"KP", 2147483647},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZAVElementCode list(u"");
        // addModifier keeps the lower-case x that hexadecimal values need: "0x1f" gives 1 * 16 +
        // 15 = 31. The list constructor would turn it into "0X1F". A text with semicolons handed
        // over in one call is still cut into separate parts.
        list.addModifier(row.list);
        EXPECT_EQ(list.value(row.key), row.expected);
    }
}

TEST(ZAVElementCode, LevelValueOfTheFirstLevelPart)
{
    struct Row {
        const char* name;
        const char16_t* list;
        const char16_t* expected;
    } rows[] = {
        {"level", u"V;L=4", u"4"},
        {"base level", u"L=B", u"B"},
        {"bare L is itself", u"L", u"L"},
        {"none", u"V;T=3", u""},
        {"first wins", u"L=2;L=3", u"2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ZAVElementCode list(row.list);
        // A missing level comes back as empty text, while a bare "L" comes back as itself, so the
        // result need not be a digit or B.
        EXPECT_EQ(text(list.levelValue()), row.expected);
    }
}

TEST(ZAVElementCode, PartHelpers)
{
    // Selects the static helper a row runs. The argument is unused for Level and Count, is a
    // single letter for Prefix and Mark, and is a whole text for Suffix. The first four refuse to
    // strip a text down to nothing, as "4", "3", "F" and "<" show, but stripSuffix may leave it
    // empty.
    enum Helper { Level, Count, Prefix, Mark, Suffix };
    struct Row {
        const char* name;
        Helper helper;
        const char16_t* text;
        const char16_t* arg;
        bool changed;
        const char16_t* after;
        int number;
    } rows[] = {
        {"level", Level, u"CSp4", nullptr, true, u"CSp", 4},
        {"level before star", Level, u"CSp4*", nullptr, true, u"CSp*", 4},
        {"base level", Level, u"StSqB", nullptr, true, u"StSq", 0},
        {"level 0", Level, u"CSp0", nullptr, true, u"CSp", 0},
        {"level 9 refused", Level, u"CSp9", nullptr, false, u"CSp9", -1},
        {"lone digit refused", Level, u"4", nullptr, false, u"4", -1},
        {"lower b is no level", Level, u"CSpb", nullptr, false, u"CSpb", -1},
        {"count", Count, u"3Lz", nullptr, true, u"Lz", 3},
        {"count 9 refused", Count, u"9Lz", nullptr, false, u"9Lz", -1},
        {"count 0 refused", Count, u"0Lz", nullptr, false, u"0Lz", -1},
        {"lone count refused", Count, u"3", nullptr, false, u"3", -1},
        {"prefix", Prefix, u"FCSp", u"F", true, u"CSp", 0},
        {"prefix before lower case", Prefix, u"Fe", u"F", false, u"Fe", 0},
        {"prefix alone", Prefix, u"F", u"F", false, u"F", 0},
        {"other prefix", Prefix, u"CCoSp", u"F", false, u"CCoSp", 0},
        {"mark", Mark, u"3Lz<", u"<", true, u"3Lz", 0},
        {"lone mark stays", Mark, u"<", u"<", false, u"<", 0},
        {"suffix", Suffix, u"CoSpV1", u"V1", true, u"CoSp", 0},
        {"suffix is case-sensitive", Suffix, u"CoSpV1", u"v1", false, u"CoSpV1", 0},
        {"whole text as suffix", Suffix, u"V1", u"V1", true, u"", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        str t(row.text);
        // Starting at -1 shows that a refused level or count leaves the number alone, as with
        // "CSp9". Zero cannot stand for refusal, because it is the result for both "StSqB" and
        // "CSp0".
        int number = -1;
        bool changed = false;
        switch (row.helper) {
        case Level: changed = ZAVElementCode::stripLevel(t, number); break;
        case Count: changed = ZAVElementCode::stripLeadingCount(t, number); break;
        // This helper reports no number, nor do the two below, so the test sets 0 itself to
        // satisfy the shared comparison after the switch.
        case Prefix: changed = ZAVElementCode::stripPrefixLetter(t, row.arg[0]); number = 0; break;
        case Mark: changed = ZAVElementCode::stripTrailingMark(t, row.arg[0]); number = 0; break;
        case Suffix: changed = ZAVElementCode::stripSuffix(t, row.arg); number = 0; break;
        }
        EXPECT_EQ(changed, row.changed);
        EXPECT_EQ(text(t), row.after);
        EXPECT_EQ(number, row.number);
    }
}

TEST(ZAVElementCode, MatchPartPeelsMarksInItsOrder)
{
    // The modifiers are listed in the order they come off. "FCCoSp4V" against "CoSp" loses V, then
    // the level as L=4, then F and C from the front, which gives "V;L=4;F;C". The marks must stand
    // in the expected order: "CCoSp3b2V2" matches, but "CCoSp3V2b2" does not. Signs such as < and
    // * come off without leaving a modifier. After kp up to four letters are taken, from the end,
    // so "kpYNT" gives "T;N;Y" and a fifth letter makes the match fail.
    struct Row {
        const char16_t* code;
        const char16_t* part;
        bool matches;
        const char16_t* modifiers;
    } rows[] = {
        {u"Lz", u"Lz", true, u""},
        {u"Lz", u"3Lz<", true, u"T=3"},
        {u"Lz", u"3Lzq", true, u"q;T=3"},
        {u"CoSp", u"FCCoSp4V", true, u"V;L=4;F;C"},
        {u"kp", u"kpYNT", true, u"T;N;Y"},
        {u"KP", u"KPY", true, u"Y"},
        {u"Lz", u"Lz<", true, u""},
        {u"Lz", u"<3Lz>", true, u"T=3"},
        {u"Lz", u"3Lze", true, u"e;T=3"},
        {u"Lz", u"3Lz!q", true, u"q;!;T=3"},
        {u"Lz", u"3Lzbq", false, u""},
        {u"Lz", u"3Lz$#*", true, u"T=3"},
        {u"StSq", u"StSqB", true, u"L=B"},
        {u"CCoSp", u"CCoSp3b2V2", true, u"V2;b2;L=3"},
        {u"CCoSp", u"CCoSp3V2b2", false, u""},
        {u"Tw", u"3Tw2p", true, u"2p;T=3"},
        {u"CSp", u"CSp4*", true, u"L=4"},
        {u"CSp", u"FCSp", true, u"F"},
        {u"Lz", u"lz", false, u""},
        {u"Lz", u"3T", false, u""},
        {u"F", u"3Lzq", false, u""},
        {u"Lz", u"", false, u""},
        {u"", u"3Lz", false, u""},
        {u"kp", u"kpYYYY", true, u"Y;Y;Y;Y"},
        {u"kp", u"kpYYYYY", false, u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(row.part)) + " as " +
                     testing::PrintToString(std::u16string(row.code)));
        ZAVElementCode modifiers(u"");
        // The leftover entry proves that matchPart empties the list before filling it. The rows
        // that do not match expect an empty list too, so a caller can reuse one list for several
        // parts.
        modifiers.addModifier(u"stale");
        EXPECT_EQ(ZAVElementCode::matchPart(row.part, row.code, modifiers), row.matches);
        EXPECT_EQ(text(modifiers), row.modifiers);
    }
}

TEST(ZAVElementCode, ComposePartFromRulesAndModifiers)
{
    // The count comes from the rules alone, so an old T=3 is lost, while a level in the rules
    // overrides the old one. The last row gives the order of writing: F, C, count 2, X, 2p, V, V1,
    // e, !, q, b; a level goes between key and V, as in "FCCoSp4V". V steps from none to V1 to V2
    // and back to none, and P does the same with 2p and 3p, whereas V1, V2 and 2P switch
    // themselves off when already set.
    struct Row {
        const char* name;
        const char16_t* key;
        const char16_t* rules;
        const char16_t* modifiers;
        const char16_t* expected;
    } rows[] = {
        {"delete", u"Lz", u"DEL;T=3", u"q", u""},
        {"count from the rules", u"Lz", u"T=3", u"", u"3Lz"},
        {"count of old part not carried", u"Lz", u"", u"T=3;q", u"Lzq"},
        {"zero count not written", u"Lz", u"T=0", u"", u"Lz"},
        {"level rule carries both prefixes", u"CoSp", u"L=4", u"V;L=2;F;C", u"FCCoSp4V"},
        {"prefixes not carried without a rule", u"CoSp", u"", u"V;L=2;F;C", u"CoSp2V"},
        {"F rule carries C", u"CoSp", u"F", u"C", u"FCCoSp"},
        {"C rule carries F", u"CoSp", u"C", u"F", u"FCCoSp"},
        {"2P carries F", u"Tw", u"2P", u"F", u"FTw2p"},
        {"level from the rules wins", u"StSq", u"L=B", u"L=4", u"StSqB"},
        {"V steps to V1", u"CCoSp", u"V", u"", u"CCoSpV1"},
        {"V steps to V2", u"CCoSp", u"V", u"V1", u"CCoSpV2"},
        {"V steps back to none", u"CCoSp", u"V", u"V2", u"CCoSp"},
        {"V keeps a plain V", u"CCoSp", u"V", u"V", u"CCoSpVV1"},
        {"V1 flips off", u"CCoSp", u"V1", u"V1", u"CCoSp"},
        {"V1 clears V2", u"CCoSp", u"V1", u"V2", u"CCoSpV1"},
        {"V2 clears V1", u"CCoSp", u"V2", u"V1", u"CCoSpV2"},
        {"P steps to 2p", u"Tw", u"P", u"", u"Tw2p"},
        {"P steps to 3p", u"Tw", u"P", u"2p", u"Tw3p"},
        {"P steps back to none", u"Tw", u"P", u"3p", u"Tw"},
        {"2P flips off", u"Tw", u"2P", u"2p", u"Tw"},
        {"3P clears 2p", u"Tw", u"3P", u"2p", u"Tw3p"},
        {"E writes e", u"Lz", u"E", u"", u"Lze"},
        {"bang from the rules", u"Lz", u"!", u"", u"Lz!"},
        {"bang from the old part", u"Lz", u"", u"!", u"Lz!"},
        {"rule words cannot give q or b", u"Lz", u"q;b", u"", u"Lz"},
        {"every piece in its place", u"X", u"F;C;T=2;E;!", u"2p;V;V1;q;b", u"FC2X2pVV1e!qb"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The constructor upper-cases the words, so a rule "q;b" becomes "Q;B" and cannot pass for
        // the lower-case marks, which come from the modifiers.
        const ZAVElementCode rules(row.rules);
        ZAVElementCode modifiers(u"");
        if (*row.modifiers)
            modifiers.addModifier(row.modifiers);
        // The old content shows that composePart replaces the text instead of adding to it. With
        // DEL the result is empty and the call still returns true, so a caller recognises a
        // deletion by the empty text.
        str out(u"old");
        EXPECT_TRUE(ZAVElementCode::composePart(out, row.key, rules, modifiers));
        EXPECT_EQ(text(out), row.expected);
    }
}

TEST(ZAVElementCode, ApplyKey)
{
    struct Row {
        const char* name;
        const char16_t* start;  // null: a cleared code without parts
        // The key "+" closes the current part: "3Lz" becomes "3Lz+", and the next "Lz" then starts
        // a new part although the one before it matches. A second "+" adds nothing.
        const char16_t* key;
        // MAX limits how many parts may match. With ADD;MAX=2;L=4, "CCoSp3" has one match and
        // gains a second part, while "CCoSp3+CCoSp2" already has two, so the last match is
        // rewritten to "CCoSp4". ONCE acts as a limit of one, even against a T rule that would
        // otherwise append: "3Lz" with T=2;ONCE becomes "2Lz".
        const char16_t* rules;
        // When false, an earlier match is left alone and the key is appended, unless MAX or ONCE
        // makes it look further. A kp part at the end is passed over, so "Lz" still reaches the
        // jump in "3Lz+kpY".
        bool searchAll;
        const char16_t* expected;
    } rows[] = {
        // Appending.
        {"first part", u"", u"Lz", u"T=3", true, u"3Lz"},
        {"first part of a cleared code", nullptr, u"2A", u"", true, u"2A"},
        {"count rule always appends", u"3Lz", u"Lz", u"T=3", true, u"3Lz+3Lz"},
        {"ADD appends", u"CCoSp3", u"CCoSp", u"ADD", true, u"CCoSp3+CCoSp"},
        {"trailing plus appends", u"3Lz+", u"Lz", u"", true, u"3Lz+Lz"},
        {"no match appends", u"3Lz", u"CCoSp", u"", true, u"3Lz+CCoSp"},
        {"plus ends the part", u"3Lz", u"+", u"", true, u"3Lz+"},
        {"plus twice", u"3Lz+", u"+", u"", true, u"3Lz+"},
        {"plus on an empty code", u"", u"+", u"", true, u""},
        // Replacing.
        {"search all replaces an earlier part", u"3Lzq+2T", u"Lz", u"", true, u"Lzq+2T"},
        {"only the last part without search all", u"3Lzq+2T", u"Lz", u"", false, u"3Lzq+2T+Lz"},
        {"last part replaced", u"2T+3Lzq", u"Lz", u"", false, u"2T+Lzq"},
        {"new level", u"CCoSp3V", u"CCoSp", u"L=4", true, u"CCoSp4V"},
        {"prefix carried", u"FCCoSp3", u"CCoSp", u"L=4", true, u"FCCoSp4"},
        {"replacing drops empty pieces", u"CCoSp3++2T", u"CCoSp", u"L=4", true, u"CCoSp4+2T"},
        {"key point part skipped", u"3Lz+kpY", u"Lz", u"E", true, u"Lze+kpY"},
        {"key point part skipped, last only", u"3Lz+kpY", u"Lz", u"E", false, u"Lze+kpY"},
        {"lone key point part appends", u"kpY", u"kp", u"", true, u"kpY+kp"},
        {"lone key point part appends, last only", u"kpY", u"kp", u"", false, u"kpY+kp"},
        // Deleting.
        {"delete first part", u"2A+3T", u"A", u"DEL", true, u"3T"},
        {"delete last match", u"2A+3T+2A", u"A", u"DEL", false, u"2A+3T"},
        {"delete without match", u"2A+3T", u"Lz", u"DEL", true, u"2A+3T"},
        // MAX and ONCE.
        {"MAX appends while fewer match", u"CCoSp3", u"CCoSp", u"ADD;MAX=2;L=4", true,
         u"CCoSp3+CCoSp4"},
        {"MAX then replaces the last match", u"CCoSp3+CCoSp2", u"CCoSp", u"ADD;MAX=2;L=4", true,
         u"CCoSp3+CCoSp4"},
        {"MAX outside append replaces", u"CCoSp3+2T", u"CCoSp", u"MAX=2;L=4", false,
         u"CCoSp4+2T"},
        {"ONCE replaces the match", u"CCoSp3+2T", u"CCoSp", u"ONCE;L=4", false, u"CCoSp4+2T"},
        {"ONCE appends without a match", u"2T", u"CCoSp", u"ONCE;L=4", false, u"2T+CCoSp4"},
        {"ONCE with a count appends no second", u"3Lz", u"Lz", u"T=2;ONCE", true, u"2Lz"},
        {"MAX carries the last part's marks only", u"CCoSp3V+2T", u"CCoSp", u"ONCE;L=4", true,
         u"CCoSp4+2T"},
        // Key points.
        {"key point 1 on a fresh kp", u"kp", u"kp", u"KP=1;YES", true, u"kpY"},
        {"key point 2 beyond the text", u"kp", u"kp", u"KP=2;NO", true, u"kp"},
        {"key point 2", u"kpY", u"kp", u"KP=2;NO", true, u"kpYN"},
        {"key point 1 again", u"kpYN", u"kp", u"KP=1;NO", true, u"kpNN"},
        {"key point T", u"kpY", u"kp", u"KP=2;T", true, u"kpYT"},
        {"key point without letter clears it", u"kpYN", u"kp", u"KP=1", true, u"kpN"},
        {"new kp part", u"3T", u"kp", u"KP=1;YES", true, u"3T+kpY"},
        {"new kp part after a plus", u"3T+", u"kp", u"KP=1;YES", true, u"3T+kpY"},
        {"new kp part too short", u"3T", u"kp", u"KP=2;YES", true, u"3T"},
        {"key point on a cleared code", nullptr, u"kp", u"KP=1;YES", true, u""},
        {"negative key point", u"kpYN", u"kp", u"KP=-1;YES", true, u"kpYN"},
        {"huge key point", u"kpYN", u"kp", u"KP=2147483647;YES", true, u"kpYN"},
        {"key point beyond drops nothing", u"3T++kpY", u"kp", u"KP=5;YES", true, u"3T++kpY"},
        {"key point rebuild", u"3T++kpY", u"kp", u"KP=2;NO", true, u"3T+kpYN"},
        {"key point not a number", u"3T", u"kp", u"KP=x;YES", true, u"3T+kp"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZAVElementCode code;
        // A null start and an empty start have the same text but zero parts against one, and
        // applyKey has to cope with both.
        if (row.start)
            code = row.start;
        else
            code.clear();
        // A KP rule edits one letter after kp, counted from 1. The position may be at most one
        // past the letters present: KP=2 turns "kpY" into "kpYN" but leaves "kp" as it is. Without
        // YES, NO or T the letter is removed, so KP=1 turns "kpYN" into "kpN". "KP=x" reads as 0
        // and the key is then handled like an ordinary one.
        code.applyKey(row.key, row.rules, row.searchAll);
        // Rebuilding a code drops its empty parts, so "3T++kpY" becomes "3T+kpYN". A key point out
        // of range must leave the text exactly as it was, double plus included.
        EXPECT_EQ(text(code), row.expected);
        // The parts always follow the text; a cleared code that stays empty keeps no parts.
        if (row.start || *row.expected)
            EXPECT_EQ(partsOf(code), partsOf(codeOf(row.expected)));
        else
            EXPECT_EQ(code.parts().count(), 0u);
    }
}

TEST(ZAVElementCode, PartQueries)
{
    struct Row {
        const char16_t* code;
        // Both indexes count from 0 and are -1 when nothing qualifies. Trailing words such as SEQ
        // are skipped, so "3Lz+3T+SEQ" gives 1 for both. The word test is case-sensitive here: in
        // "3T+seq" the last part counts as real.
        int lastJump;
        int lastReal;
        bool edgeJump;
        bool patternDance;
    } rows[] = {
        {u"3Lz+3T+SEQ", 1, 1, true, false},
        {u"CCoSp4", -1, 0, false, false},
        {u"2A+kpYN", 1, 1, false, false},
        {u"3F<+COMBO", 0, 0, true, false},
        {u"3LzTh", 0, 0, true, false},
        {u"2Twe", 0, 0, true, false},
        {u"1RW4+kpYY", 1, 1, false, true},
        {u"FS+TRANSITION", 0, 0, false, true},
        {u"SEQ+COMBO+REP+TRANSITION", -1, -1, false, false},
        {u"3T+seq", 0, 1, false, false},
        {u"", -1, 0, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(row.code)));
        const ZAVElementCode code = codeOf(row.code);
        EXPECT_EQ(code.lastJumpPart(), row.lastJump);
        EXPECT_EQ(code.lastRealPart(), row.lastReal);
        EXPECT_EQ(code.isEdgeJump(), row.edgeJump);
        EXPECT_EQ(code.isPatternDanceElement(), row.patternDance);
    }
    // The match is tried on each part with its marks peeled off, so "Lz" is found in "3Lz<"
    // although it is the second part.
    EXPECT_TRUE(codeOf(u"2A+3Lz<").matchesAny(u"Lz"));
    EXPECT_FALSE(codeOf(u"2A+3Lz<").matchesAny(u"F"));
    ZAVElementCode cleared;
    cleared.clear();
    // With no parts there is no index to return, whereas the empty text in the table gives 0
    // because its single empty part counts.
    EXPECT_EQ(cleared.lastRealPart(), -1);
    EXPECT_FALSE(cleared.matchesAny(u"Lz"));
}

TEST(ZAVElementCode, RemoveTrailingWord)
{
    struct Row {
        const char16_t* code;
        const char16_t* word;
        bool removed;
        const char16_t* after;
    } rows[] = {
        {u"3Lz+2T+SEQ", u"SEQ", true, u"3Lz+2T"},
        {u"3Lz+SEQ", u"COMBO", false, u"3Lz+SEQ"},
        {u"SEQ", u"SEQ", true, u""},
        {u"3Lz++REP", u"REP", true, u"3Lz+"},
        {u"3Lz", u"SEQ", false, u"3Lz"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(row.code)));
        ZAVElementCode code = codeOf(row.code);
        // The word must be the whole last part and goes together with the one plus before it.
        // "3Lz++REP" therefore becomes "3Lz+", which still ends in an empty part.
        EXPECT_EQ(code.removeTrailing(row.word), row.removed);
        EXPECT_EQ(text(code), row.after);
        EXPECT_EQ(partsOf(code), partsOf(codeOf(row.after)));
    }
    ZAVElementCode cleared;
    cleared.clear();
    EXPECT_FALSE(cleared.removeTrailing(u"SEQ"));
}

TEST(ZAVElementCode, ClearTransitionsOnlyWhenAllAreTransitions)
{
    struct Row {
        const char16_t* code;
        bool cleared;
        const char16_t* after;
    } rows[] = {
        {u"TRANSITION+transition", true, u""},
        {u"Transition", true, u""},
        {u"TRANSITION+3T", false, u"TRANSITION+3T"},
        {u"TRANSITION+", false, u"TRANSITION+"},
        {u"", false, u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(row.code)));
        ZAVElementCode code = codeOf(row.code);
        // All or nothing: a single other part, even the empty one after the plus in "TRANSITION+",
        // keeps the whole code. Case does not matter here, and an empty code reports false because
        // there was nothing to clear.
        EXPECT_EQ(code.clearTransitions(), row.cleared);
        EXPECT_EQ(text(code), row.after);
    }
}
