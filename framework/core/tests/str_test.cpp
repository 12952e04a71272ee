/*
 * Checks the core behaviour of str: construction, growth, clipping, comparison, searching,
 * editing, views, number conversion and export. The 16-bit text is the main form, and an 8-bit
 * copy is made from it or brought up to date when asked for. Growable strings enlarge their buffer
 * by doubling, while fixed ones keep their capacity and drop what does not fit. Many tests run a
 * table of rows, some of which hold results computed while the table is built, so the loop merely
 * compares them. Edits are also checked for the terminator that must follow the last character.
 */
#include "framework/core/str.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace vcore;

namespace {

std::u16string text(const str& s)
{
    return std::u16string(s.getWCStr(), s.len());
}

// A fixed string (flags 0) of the given capacity holding `t`.
str fixed(uint32_t capacity, const char16_t* t = nullptr)
{
    // Flags 0 leave out the growable bit, so the assignment below has to clip to the capacity,
    // which includes the terminator.
    str s(capacity, 0);
    if (t)
        s = t;
    return s;
}

// Puts the process locale back as it was.
class LocaleGuard {
public:
    // A null name asks for the current locale without changing it. The answer is copied because a
    // later setlocale call may overwrite the memory it points to.
    LocaleGuard() : _saved(std::setlocale(LC_ALL, nullptr)) {}
    ~LocaleGuard() { std::setlocale(LC_ALL, _saved.c_str()); }

private:
    std::string _saved;
};

} // namespace

TEST(Str, ConstructionPicksCapacityAndFlags)
{
    const strtoken view(u"abcdef", 3);
    const GUID guid = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
    // "ab" starts with capacity 3. Eight characters and the terminator need 9, so doubling goes
    // from 3 through 6 to 12, the capacity the copy below is expected to keep.
    str grown(u"ab");
    grown.append(u"cdefgh", 6);
    // Text gets its length plus one as capacity, and a smaller request is raised to that. The
    // value 2 in the flags marks growable strings; those built with flags 0 report 1.
    struct Row {
        const char* name;
        str s;
        uint32_t capacity;
        std::u16string text;
        uint32_t flags;
    } rows[] = {
        {"default", str(), 8, u"", 3},
        {"wide text", str(u"abc"), 4, u"abc", 3},
        {"wide text with more room", str(u"abc", 10), 10, u"abc", 3},
        {"asked below needed", str(u"abc", 2), 4, u"abc", 3},
        {"null text", str(static_cast<const char16_t*>(nullptr), 0, 0), 8, u"", 1},
        {"8-bit text", str("ab\xE9"), 4, u"ab\u00E9", 6},
        {"capacity", str(0u), 64, u"", 7},
        {"fixed capacity", str(20u, 0), 20, u"", 1},
        {"view", str(view), 4, u"abc", 7},
        {"copy keeps capacity", str(grown), 12, u"abcdefgh", 3},
        {"guid", str(guid), 256, u"{12345678-9ABC-DEF0-0102-030405060708}", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.s.bufferSize(), row.capacity);
        EXPECT_EQ(text(row.s), row.text);
        EXPECT_EQ(row.s.flags(), row.flags);
        EXPECT_EQ(row.s.getWCStr()[row.s.len()], 0);
    }
}

TEST(Str, GrowableStringsDoubleTheirCapacity)
{
    str s;
    // Capacity 8 holds seven characters and the terminator, so the eighth character forces the
    // step to 16.
    s.append(u"12345678", 8);
    EXPECT_EQ(s.bufferSize(), 16u);
    EXPECT_EQ(text(s), u"12345678");

    str abc(u"abc");
    abc += u'd';
    EXPECT_EQ(abc.bufferSize(), 8u);
    EXPECT_EQ(text(abc), u"abcd");

    // Growth keeps the text and replaces a current 8-bit copy by a fresh one.
    str eight("xy");
    // Asking for the 8-bit form first makes a current copy, which the growth below has to replace.
    EXPECT_STREQ(eight.getStr(), "xy");
    // 42 characters and the terminator need 43 units: the capacity of 3 doubles through 6, 12 and
    // 24 to 48.
    eight.fill(u'z', 40);
    EXPECT_EQ(eight.bufferSize(), 48u);
    EXPECT_EQ(text(eight), u"xy" + std::u16string(40, u'z'));
    EXPECT_EQ(std::string(eight.getStr()), "xy" + std::string(40, 'z'));
}

TEST(Str, LongTextsAreTakenWhole)
{
    // 70000 is above 65535, so a length held in 16 bits anywhere on the way would show up here.
    const std::u16string longText(70000, u'k');
    str s(longText.c_str());
    EXPECT_EQ(s.len(), 70000u);
    EXPECT_EQ(s.bufferSize(), 70001u);
    str big(100000u, 0);
    big = longText.c_str();
    EXPECT_EQ(big.len(), 70000u);
}

TEST(Str, FixedStringsClipAndKeepTheFirstCharacters)
{
    struct Row {
        const char* name;
        std::u16string got;
        std::u16string expected;
    };
    // Runs one edit on a fresh string with room for three characters and returns the text. The
    // capacity check inside proves that the edit clipped instead of growing. The lambdas capture
    // nothing, which lets them convert to a plain function pointer.
    auto run = [](void (*edit)(str&)) {
        str s = fixed(4);
        edit(s);
        EXPECT_EQ(s.bufferSize(), 4u);
        return text(s);
    };
    // Inserting "XYZ" into "ab" at 1 would give "aXYZb", and the first three characters are kept.
    // The Pascal text states its length 5 in its first byte. The net order row holds units with
    // swapped bytes, so 0x6100 becomes 'a'.
    const Row rows[] = {
        {"set", run([](str& s) { s = u"abcdef"; }), u"abc"},
        {"set 8-bit", run([](str& s) { s = "abcdef"; }), u"abc"},
        {"append when full", run([](str& s) { s = u"abcdef"; s += u"x"; }), u"abc"},
        {"append part", run([](str& s) { s = u"a"; s += u"bcdef"; }), u"abc"},
        {"char when full", run([](str& s) { s = u"abc"; s.appendChar(u'x'); }), u"abc"},
        {"fill", run([](str& s) { s.fill(u'-', 10); }), u"---"},
        {"pascal", run([](str& s) { s.appendPascal("\x05" "hello"); }), u"hel"},
        {"insert drops the excess", run([](str& s) { s = u"ab"; s.insert(1, u"XYZ"); }),
         u"aXY"},
        {"net order", run([](str& s) { s.setWStrNet(u"\x6100\x6200\x6300\x6400", 9); }),
         u"abc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.got, row.expected);
    }
}

TEST(Str, EightBitFormMapsBeyondLatin1ToQuestionMarks)
{
    str s(u"\u00C4b");
    // The literal is split because 'b' is a hex digit and would otherwise become part of the
    // escape.
    EXPECT_STREQ(s.getStr(), "\xC4" "b");
    // One foreign letter must not blank a whole log line.
    s = u"a\u0141b";
    EXPECT_STREQ(s.getStr(), "a?b");
    EXPECT_EQ(text(s), u"a\u0141b");

    const str fromByte("\xE9");
    EXPECT_EQ(text(fromByte), u"\u00E9");

    // Bytes set into an existing 8-bit buffer come out unchanged and current.
    str bytes("", 16);
    // The count of 2 ends the copy after \xFF, so the 'y' is not taken.
    bytes.setStr("x\xFFy", 2);
    EXPECT_EQ(bytes.flags() & str::stale8, 0u);
    EXPECT_STREQ(bytes.getStr(), "x\xFF");
    EXPECT_EQ(text(bytes), u"x\u00FF");

    // The copy follows every change of the text.
    bytes += u"\u20AC";
    EXPECT_STREQ(bytes.getStr(), "x\xFF?");
}

TEST(Str, UpdatesAfterCallersWroteIntoTheBuffersStayInside)
{
    str s(8u, 6);
    // Writing through the returned pointer does not tell the string its new length. updateT then
    // finds it from the terminator, while updateStr takes it as a count.
    std::strcpy(s.getStr(), "hello");
    s.updateT();
    EXPECT_EQ(text(s), u"hello");
    s.updateStr(2);
    EXPECT_EQ(text(s), u"he");
    // A count beyond the buffer is clamped to capacity - 1.
    s.updateStr(100);
    EXPECT_EQ(s.len(), 7u);

    str w(8u, 0);
    w.getWStr()[0] = u'a';
    w.getWStr()[1] = 0;
    // A count of 0 means that the length is measured up to the terminator, not that the text
    // becomes empty.
    w.updateWStr(0);
    EXPECT_EQ(text(w), u"a");
    // A count of 100 is clamped to 7, and the terminator goes into the last unit, index 7.
    w.updateWStr(100);
    EXPECT_EQ(w.len(), 7u);
    EXPECT_EQ(w.getWCStr()[7], 0);
}

TEST(Str, ComparesByUnitsOrIgnoringAsciiCase)
{
    // Null and empty are treated differently by the two kinds of call. The member functions take
    // null as equal to an empty string, while the static equal tells null from u"" and finds two
    // nulls equal.
    const str empty(u"");
    const str a(u"a");
    const str abc(u"abc");
    EXPECT_EQ(empty.compare(nullptr), 0);
    // Against null the result is the first character's value, 0x61 for 'a', not 1, so callers
    // should rely on the sign.
    EXPECT_EQ(a.compare(nullptr), 0x61);
    EXPECT_LT(str::compare(nullptr, u"a"), 0);
    EXPECT_GT(str::compare(u"a", nullptr), 0);
    EXPECT_EQ(str::compare(nullptr, nullptr), 0);
    EXPECT_TRUE(str::equal(nullptr, nullptr, true));
    EXPECT_FALSE(str::equal(u"", nullptr, true));
    EXPECT_EQ(abc.compare(u"abd"), -1);
    EXPECT_EQ(abc.compare(u"abb"), 1);
    EXPECT_EQ(abc.compare(u"ab"), 1);
    // The count limits the comparison to the first two characters, so the differing third one is
    // not seen.
    EXPECT_EQ(abc.compare(u"abX", 2), 0);
    EXPECT_EQ(abc.compareI(u"ABC"), 0);
    EXPECT_EQ(abc.compareI(u"ABX", 2), 0);
    // Case folding covers ASCII letters, so the two forms of the umlaut stay different.
    EXPECT_EQ(str::compareI(u"\u00E4", u"\u00C4") == 0, false);
    EXPECT_TRUE(abc.equal(u"ABC", false));
    EXPECT_FALSE(abc.equal(u"ABC", true));
    EXPECT_TRUE(empty.equal(nullptr, false));
    EXPECT_TRUE(abc == u"abc");
    EXPECT_TRUE(abc != u"ABC");
    EXPECT_TRUE(abc < u"abd");
    EXPECT_TRUE(abc >= u"abc");
    EXPECT_TRUE(abc == str(u"abc"));
    EXPECT_EQ(abc.CompareTo(str(u"abc")), 0);
    EXPECT_TRUE(abc == abc.left(3));
    // Comparing with a view takes its length into account: a shared beginning is not enough.
    EXPECT_TRUE(abc != abc.left(2));
}

TEST(Str, SearchesAnswerIndexesOrMinusOne)
{
    // The positions are a=0, ;=1, b=2, ;=3 and c=4, with length 5.
    const str s(u"a;b;c");
    // Results count from the start of the text even when the search starts later. A set finds the
    // position in the text where any of its characters occurs first, so "cb" gives the 'b' at 2
    // although 'c' is named first. The findRChar calls look backward, from the end or from the
    // given index.
    struct Row {
        const char* name;
        int got;
        int expected;
    } rows[] = {
        {"findStr", s.findStr(u";c"), 3},
        {"findStr from", s.findStr(u";", 2), 3},
        {"findStr null", s.findStr(nullptr), -1},
        {"findStr past the end", s.findStr(u"", 6), -1},
        {"findChar", s.findChar(u';'), 1},
        {"findChar from", s.findChar(u';', 2), 3},
        {"findChar at the length", s.findChar(u'a', 5), -1},
        {"findChar past the length", s.findChar(u'a', 9), -1},
        {"findChar set", s.findChar(u"cb", 0), 2},
        {"findChar one-character set", s.findChar(u";", 2), 3},
        {"findChar null set", s.findChar(static_cast<const char16_t*>(nullptr), 0), -1},
        {"findRChar", s.findRChar(u';'), 3},
        {"findRChar before", s.findRChar(u';', 2), 1},
        {"findRChar set", s.findRChar(u"ab"), 2},
        {"findRChar empty set", s.findRChar(u""), -1},
        {"findRChar empty text", str(u"").findRChar(u'a'), -1},
        {"countChar", s.countChar(u';'), 2},
        {"countChar from", s.countChar(u';', 2), 1},
        {"countChar empty text", str(u"").countChar(u'a'), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.got, row.expected);
    }
    const str abc(u"abc");
    // startsWith ignores ASCII case while endsWith, checked below, respects it.
    EXPECT_TRUE(abc.startsWith(u"AB"));
    EXPECT_FALSE(abc.startsWith(nullptr));
    EXPECT_FALSE(abc.startsWith(u"abcd"));
    EXPECT_TRUE(abc.endsWith(u"bc"));
    EXPECT_FALSE(abc.endsWith(u"BC"));
    EXPECT_FALSE(abc.endsWith(nullptr));
    // Asks whether the last character is one of the set, not whether the text ends with the whole
    // set.
    EXPECT_TRUE(abc.checkCharAtEnd(u"xc"));
    EXPECT_FALSE(str(u"").checkCharAtEnd(u"xc"));
}

TEST(Str, EditsKeepTheTextConsistent)
{
    struct Row {
        const char* name;
        std::u16string got;
        std::u16string expected;
    };
    // Applies one edit to a growable string holding the start text and returns the outcome,
    // checking the terminator on the way.
    auto run = [](const char16_t* start, void (*edit)(str&)) {
        str s(start);
        edit(s);
        EXPECT_EQ(s.getWCStr()[s.len()], 0);
        return text(s);
    };
    // A range is clipped to the text: remove(-2, 3) covers -2, -1 and 0, so just the 'a' goes, and
    // remove(-5, 3) touches nothing. The third argument of cleanStr limits how many characters are
    // examined: with 2, "A-B_C" loses the '-' at 1 but keeps the '_' at 3, and 0 means no limit.
    // The huge count in the last row shows that reading stops at the terminator.
    const Row rows[] = {
        {"remove", run(u"abcd", [](str& s) { s.remove(1, 2); }), u"ad"},
        {"remove before the start", run(u"abcd", [](str& s) { s.remove(-2, 3); }), u"bcd"},
        {"remove all before", run(u"abcd", [](str& s) { s.remove(-5, 3); }), u"abcd"},
        {"remove past the end", run(u"abcd", [](str& s) { s.remove(3, 10); }), u"abc"},
        {"remove at the end", run(u"abcd", [](str& s) { s.remove(4, 1); }), u"abcd"},
        {"removeTo", run(u"key=value", [](str& s) { s.removeTo(u"="); }), u"value"},
        {"removeTo missing", run(u"key", [](str& s) { s.removeTo(u"="); }), u"key"},
        {"insert", run(u"ad", [](str& s) { s.insert(1, u"bc"); }), u"abcd"},
        {"insert past the end", run(u"ab", [](str& s) { s.insert(9, u"c"); }), u"abc"},
        {"insert n", run(u"ad", [](str& s) { s.insert(1, u"bcX", 2); }), u"abcd"},
        {"lower", run(u"AbC\u00C4", [](str& s) { s.lower(); }), u"abc\u00C4"},
        {"upper", run(u"aBc\u00E4", [](str& s) { s.upper(); }), u"ABC\u00E4"},
        {"trim", run(u" \t x y \r\n", [](str& s) { s.trimStr(u" \t\r\n"); }), u"x y"},
        {"trim all", run(u"   ", [](str& s) { s.trimStr(u" "); }), u""},
        {"clean", run(u"a-b_c", [](str& s) { s.cleanStr(u"-_"); }), u"abc"},
        {"clean replace lower",
         run(u"A-B_C", [](str& s) { s.cleanStr(u"-_", u'.', 0, true); }), u"a.b.c"},
        {"clean replace first n",
         run(u"A-B_C", [](str& s) { s.cleanStr(u"-_", u'.', 2, false); }), u"A.B_C"},
        {"append view", run(u"ab", [](str& s) { s += str(u"xyz").right(2); }), u"abyz"},
        {"append 8-bit char", run(u"ab", [](str& s) { s += '\xE9'; }), u"ab\u00E9"},
        {"pascal", run(u"", [](str& s) { s.appendPascal("\x03" "abcdef"); }), u"abc"},
        {"clear", run(u"abc", [](str& s) { s.clear(); }), u""},
        {"net order", run(u"", [](str& s) { s.setWStrNet(u"\x4100\x4200", 0x3fffffff); }),
         u"AB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.got, row.expected);
    }
}

TEST(Str, TokCutsAtTheFirstSeparator)
{
    str s(u"a;b;c");
    // The head comes back as a string of its own, sized to fit, and the source loses both the head
    // and the separator.
    const str head = s.tok(u';');
    EXPECT_EQ(text(head), u"a");
    EXPECT_EQ(head.bufferSize(), 2u);
    EXPECT_EQ(head.flags(), 7u);
    EXPECT_EQ(text(s), u"b;c");

    str whole(u"abc");
    // Without a separator the whole text is handed over and the source ends up empty, so a loop
    // over tok can stop on an empty string.
    EXPECT_EQ(text(whole.tok(u';')), u"abc");
    EXPECT_EQ(text(whole), u"");

    const str sum = str(u"ab") + u"cd";
    EXPECT_EQ(text(sum), u"abcd");
    EXPECT_TRUE(sum.flags() & str::growable);
}

TEST(Str, ViewsClipToTheText)
{
    const str s(u"abcd");
    // The range covers -1, 0 and 1, and the part before the text is cut off, leaving two
    // characters.
    EXPECT_EQ(s.mid(-1, 3), u"ab");
    EXPECT_EQ(s.mid(1, 2), u"bc");
    EXPECT_EQ(s.mid(2, 10), u"cd");
    EXPECT_EQ(s.mid(9, 2).len(), 0u);
    // A start beyond the end is pulled back to the terminator, so even an empty view points into
    // the buffer.
    EXPECT_EQ(s.mid(9, 2).getWCStr(), s.getWCStr() + 4);
    EXPECT_EQ(s.right(10), u"abcd");
    EXPECT_EQ(s.right(1), u"d");
    EXPECT_EQ(s.left(2), u"ab");
    EXPECT_EQ(s.left(0).len(), 0u);
}

TEST(Str, AssigningFromItselfIsSafe)
{
    str s(u"abcdef");
    // Source and target overlap here, so the characters must be moved in a way that reads them
    // before they are overwritten.
    s = s.getWCStr() + 2;
    EXPECT_EQ(text(s), u"cdef");
    // The argument points into the string's own buffer. Eight characters do not fit the capacity
    // of 7 the string was built with, so the buffer is replaced in mid-call and the old one has to
    // last until its text is copied.
    s.append(s.getWCStr(), 4);
    s.append(s.getWCStr(), 8);
    EXPECT_EQ(text(s), u"cdefcdefcdefcdef");
    s = s;
    EXPECT_EQ(text(s), u"cdefcdefcdefcdef");
    // Inserts the string's own first two characters at index 2, so opening the gap must not spoil
    // the source.
    s.insert(2, s.getWCStr(), 2);
    EXPECT_EQ(text(s), u"cdcdefcdefcdefcdef");
}

TEST(Str, ReadsNumbersTheFrameworkWay)
{
    struct Row {
        const char* name;
        const char16_t* text;
        int32_t asLong;
        int64_t asInt64;
        double asDouble;
    } rows[] = {
        {"decimal", u"42", 42, 42, 42.0},
        {"negative", u"-17x", -17, -17, -17.0},
        {"hex", u"0x1F", 31, 31, 31.0},
        {"upper prefix is no prefix", u"0X1F", 0, 0, 0.0},
        {"hex wraps at 32 bits", u"0xFFFFFFFF", -1, 0xFFFFFFFF, 4294967295.0},
        {"nine characters of hex", u"0x7FFFFFF", 0x7FFFFFF, 0x7FFFFFF, 134217727.0},
        {"hex beyond 32 bits", u"0x100000000", -1, 0x100000000, 4294967296.0},
        {"comma", u"3,5", 3, 3, 3.5},
        {"comma and exponent", u"1,5E2", 1, 1, 150.0},
        {"point", u"2.75", 2, 2, 2.75},
        {"prefix after blank", u" 0x10", 0, 0, 0.0},
        {"nothing", u"abc", 0, 0, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const str s(row.text);
        EXPECT_EQ(s.toLong(), row.asLong);
        EXPECT_EQ(s.toInt64(), row.asInt64);
        EXPECT_EQ(s.toDouble(), row.asDouble);
    }
    str s(u"12;rest");
    char16_t* end = nullptr;
    EXPECT_EQ(s.toLong(&end), 12);
    // The end pointer is left on the first character not read, here the ';' at index 2.
    EXPECT_EQ(end, s.getWStr() + 2);
    EXPECT_EQ(s.toDouble(&end), 12.0);
    EXPECT_EQ(end, s.getWStr() + 2);
    str hex(u"0x1Fg");
    EXPECT_EQ(hex.toInt64(&end), 31);
    EXPECT_EQ(end, hex.getWStr() + 4);
    // The comma path reads a copy, so the end pointer stays as it was.
    str comma(u"1,5");
    // Cleared first, because the earlier calls left it pointing into another string.
    end = nullptr;
    EXPECT_EQ(comma.toDouble(&end), 1.5);
    EXPECT_EQ(end, nullptr);
}

TEST(Str, ToStrCutsZerosDownToTheDecimalsAsked)
{
    // The value is written with up to twelve decimals, then trailing zeros are cut until the
    // number of decimals asked for is left. That number is a minimum: 0.125 with one decimal keeps
    // all three, while 2.0 with two gives "2.00".
    struct Row {
        const char* name;
        str s;
        std::u16string expected;
    } rows[] = {
        {"int", str::toStr(-1234), u"-1234"},
        {"half", str::toStr(2.5, 0), u"2.5"},
        {"whole", str::toStr(2.0, 0), u"2"},
        {"whole with two decimals", str::toStr(2.0, 2), u"2.00"},
        {"more decimals than asked", str::toStr(0.125, 1), u"0.125"},
        {"zeros of the integer part stay", str::toStr(100.0, 0), u"100"},
        {"zero", str::toStr(0.0, 0), u"0"},
        {"negative", str::toStr(-0.5, 3), u"-0.500"},
        {"twelve decimals", str::toStr(1.0 / 3.0, 0), u"0.333333333333"},
        {"large", str::toStr(1e20, 0), u"100000000000000000000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(text(row.s), row.expected);
        EXPECT_EQ(row.s.flags() & 6u, 6u);
    }
    EXPECT_EQ(str::toStr(7).bufferSize(), 64u);
    // More than 64 characters still come out whole.
    EXPECT_EQ(str::toStr(1e100, 0).len(), 101u);
}

TEST(Str, CopiesAndBuffersOut)
{
    str s(u"abc\u00E9");
    char16_t wide[8];
    s.copyTo(wide);
    EXPECT_EQ(std::u16string(wide), u"abc\u00E9");
    char bytes[8];
    s.copyTo(bytes);
    EXPECT_STREQ(bytes, "abc\xE9");
    // The caller owns the returned BSTR and has to release it with SysFreeString. Its length
    // leaves out the terminator.
    BSTR b = s.oleStr();
    EXPECT_EQ(SysStringLen(b), 4u);
    SysFreeString(b);

    char pascal[260];
    s.toPascal(pascal);
    // The first byte holds the length and the characters follow, here with a terminator as well.
    EXPECT_EQ(pascal[0], 4);
    EXPECT_STREQ(pascal + 1, "abc\xE9");
    str full(std::u16string(300, u'p').c_str());
    // The filler makes stray writes visible. The length byte cannot exceed 255, so 300 characters
    // are cut to 255, filling indexes 1 to 255, and index 256 must still hold '#'.
    std::memset(pascal, '#', sizeof pascal);
    full.toPascal(pascal);
    EXPECT_EQ(static_cast<unsigned char>(pascal[0]), 255);
    EXPECT_EQ(pascal[255], 'p');
    EXPECT_EQ(pascal[256], '#');
}

TEST(Str, MemSizeAndCompact)
{
    str s(u"abc", 100);
    // 100 units of two bytes make 200. Calling getStr adds an 8-bit buffer of 100 bytes.
    EXPECT_EQ(s.memSize(), 200u);
    s.getStr();
    EXPECT_EQ(s.memSize(), 300u);
    // Shrinks to the text plus terminator, 4 units or 8 bytes, and drops the 8-bit buffer, which
    // the later getStr makes anew.
    s.compact();
    EXPECT_EQ(s.bufferSize(), 4u);
    EXPECT_EQ(s.memSize(), 8u);
    EXPECT_EQ(text(s), u"abc");
    EXPECT_STREQ(s.getStr(), "abc");
}

TEST(Str, LocaleSetsTheRuntimesLocaleAndTheFrameworkKeepsItsOwn)
{
    // The locale belongs to the whole process, so the guard comes first and restores it even when
    // an ASSERT leaves the test early.
    LocaleGuard restore;
    ASSERT_EQ(text(str::locale(u"C", LC_ALL)), u"C");
    EXPECT_EQ(text(str::locale(nullptr, LC_CTYPE)), u"C") << "a null name only asks";

    ASSERT_EQ(text(str::locale(u"C.UTF-8", LC_CTYPE)), u"C.UTF-8");
    // Asks the C runtime directly, to show that str::locale changed the real setting and not just
    // its own answer.
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C.UTF-8");
    EXPECT_GT(MB_CUR_MAX, 1u) << "the runtime converts multibyte text now";
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C") << "only the category asked for";

    // The framework's 8-bit form, case folding and numbers stay as they were.
    str s(u"\u00C4b\u00E4");
    // A conversion that followed the UTF-8 locale would give two bytes for U+00C4; the single byte
    // shows that the framework's own mapping is in use.
    EXPECT_STREQ(s.getStr(), "\xC4" "b\xE4");
    s.upper();
    EXPECT_EQ(text(s), u"\u00C4B\u00E4");
    EXPECT_EQ(text(str("\xE9")), u"\u00E9");
    EXPECT_DOUBLE_EQ(str(u"3,5").toDouble(), 3.5);

    // A name the runtime does not know changes nothing.
    EXPECT_EQ(text(str::locale(u"xx_XX.nowhere", LC_CTYPE)), u"");
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C.UTF-8");
}
