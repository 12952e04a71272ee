/*
 * Checks how each kind of tokenizer cuts a text and how the token array behind it behaves. The
 * table tests go through checkRows, which splits each text with the same tokenizer and compares
 * both the returned count and the tokens, so a row also shows that nothing of the row before is
 * left. The other tests cover indexes past the count, tokens added and taken by hand, copies, and
 * use through the base class. Tokens are views, so the split text is kept alive while they are
 * read.
 */
#include "framework/core/strtokens.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using namespace vcore;

namespace {

// Copies by pointer and length, so no terminator is needed behind a token, and the result outlives
// the next split.
std::vector<std::u16string> tokensOf(const strtokens& t)
{
    std::vector<std::u16string> out;
    for (uint32_t i = 0; i < t.count(); ++i)
        out.emplace_back(t[static_cast<int>(i)].getWCStr(), t[static_cast<int>(i)].len());
    return out;
}

using Tokens = std::vector<std::u16string>;

struct Row {
    const char* name;
    const char16_t* text;
    Tokens expected;
};

template <typename Tokenizer>
void checkRows(Tokenizer& tokenizer, const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Not const on purpose: strtokens_cpp changes the text it splits and gives no tokens for a
        // constant one.
        str text(row.text);
        EXPECT_EQ(tokenizer.splitStr(text), static_cast<int>(row.expected.size()));
        EXPECT_EQ(tokensOf(tokenizer), row.expected);
    }
}

} // namespace

// A separator stands between two tokens, so n of them give n + 1 tokens: "a,,b," has three and
// yields four, and an empty text yields one empty token.
TEST(Strtokens, VarSplitsAtEverySeparator)
{
    strtokens_var commas(u",");
    checkRows(commas, {
                          {"empty tokens", u"a,,b,", {u"a", u"", u"b", u""}},
                          {"empty text", u"", {u""}},
                          {"no separator", u"abc", {u"abc"}},
                      });
    strtokens_var blanks;
    checkRows(blanks, {{"default is a blank", u"x y\tz", {u"x", u"y\tz"}}});
    strtokens_var set(u";|");
    checkRows(set, {{"a set", u"a;b|c", {u"a", u"b", u"c"}}});
}

TEST(Strtokens, VarClipsALongSeparatorSet)
{
    // 63 separators fit; the 64th and later are dropped.
    std::u16string many(63, u'-');
    // Equal separators are not merged: the 63 '-' take all the places, and "b+c" stays whole.
    many += u"+";
    strtokens_var t(many.c_str());
    checkRows(t, {{"64th ignored", u"a-b+c", {u"a", u"b+c"}}});
}

TEST(Strtokens, CppKeepsQuotedPartsTogether)
{
    // Runs of separators count as one, so an empty token comes only from an empty pair of quotes.
    // A quote also ends the token before it, as in ab"cd", and one that is never closed takes the
    // rest of the text.
    strtokens_cpp t;
    checkRows(t, {
                     {"quoted", u"one \"two three\" four", {u"one", u"two three", u"four"}},
                     {"doubled quotes", u"say \"a \"\"b\"\" c\"", {u"say", u"a \"b\" c"}},
                     {"empty quoted", u"\"\" x", {u"", u"x"}},
                     {"glued", u"ab\"cd\"", {u"ab", u"cd"}},
                     {"quote then text", u"\"ab\"c d", {u"ab", u"c", u"d"}},
                     {"closing quote at the end", u"a \"\"", {u"a", u""}},
                     {"never closed", u"a \"b c", {u"a", u"b c"}},
                     {"runs of blanks", u"  a \t\r\n b  ", {u"a", u"b"}},
                     {"empty text", u"", {}},
                 });
}

TEST(Strtokens, CppRemovesDoubledQuotesFromTheSplitString)
{
    str text(u"say \"a \"\"b\"\" c\"");
    strtokens_cpp t(text);
    EXPECT_EQ(t.count(), 2u);
    // The split shortens the caller's own text, here from 15 characters to 13, one for each
    // doubled quote. A caller that still needs the original has to split a copy.
    EXPECT_EQ(std::u16string(text.getWCStr()), u"say \"a \"b\" c\"");
    // A constant string cannot be changed, so it gives no tokens.
    const str fixed(u"a b");
    EXPECT_EQ(t.splitStr(fixed), 0);
    // The refused split also clears the two tokens of the earlier one.
    EXPECT_EQ(t.count(), 0u);
    strtokens_cpp commas(u",");
    checkRows(commas, {{"own separators", u"a, b,\"c,d\"", {u"a", u" b", u"c,d"}}});
}

TEST(Strtokens, LineSplitsAtWhiteSpace)
{
    strtokens_line t;
    checkRows(t, {
                     {"runs", u"  a \t b  ", {u"a", u"b"}},
                     {"empty text", u"", {}},
                     {"only blanks", u" \r\n", {}},
                 });
    const str text(u"x y");
    // Unlike strtokens_cpp, this kind leaves the text as it is and so accepts a constant one.
    const strtokens_line atOnce(text);
    EXPECT_EQ(tokensOf(atOnce), (Tokens{u"x", u"y"}));
}

TEST(Strtokens, LinesSplitAtLineFeeds)
{
    // A line feed ends a line and does not separate two: "b\n" adds no empty token after it, while
    // a lone "\n" is one empty line. A CR is dropped only directly before the line feed.
    strtokens_lines t;
    checkRows(t, {
                      {"CR LF and empty line", u"a\r\n\r\nb\n", {u"a", u"", u"b"}},
                      {"last line without LF", u"a\nb", {u"a", u"b"}},
                      {"CR elsewhere stays", u"a\rb\n", {u"a\rb"}},
                      {"empty text", u"", {}},
                      {"only LF", u"\n", {u""}},
                  });
}

TEST(Strtokens, PathSplitsIntoParts)
{
    // An empty first part tells "\dir" from "dir". A separator at the end adds no part, but a
    // doubled one in the middle does.
    strtokens_path t;
    checkRows(t, {
                     {"leading separator", u"\\dir\\file.ext", {u"", u"dir", u"file.ext"}},
                     {"trailing separator", u"dir\\", {u"dir"}},
                     {"both kinds", u"c:/a\\b", {u"c:", u"a", u"b"}},
                     {"doubled", u"a//b", {u"a", u"", u"b"}},
                     {"empty text", u"", {}},
                 });
}

TEST(Strtokens, ArrayGrowsByFour)
{
    std::u16string text;
    for (int i = 0; i < 33; ++i)
        text += u"x ";
    strtokens_line t;
    const str s(text.c_str());
    EXPECT_EQ(t.splitStr(s), 33);
    // The 33rd token must survive the growth of the array. Reading past the count is allowed: 127
    // gives an empty token, 128 and -1 one with a null pointer.
    EXPECT_EQ(t[32], u"x");
    EXPECT_EQ(t[127].len(), 0u);
    EXPECT_EQ(t[128].getWCStr(), nullptr);
    EXPECT_EQ(t[-1].getWCStr(), nullptr);
    // Views past the count are empty after a shorter split.
    t.splitStr(str(u"a"));
    EXPECT_EQ(t[1].getWCStr(), nullptr);
}

TEST(Strtokens, TakeLastAndNewToken)
{
    strtokens t;
    // Taking from an empty array leaves the unsigned count at 0; it does not wrap around.
    EXPECT_EQ(t.takeLast().getWCStr(), nullptr);
    EXPECT_EQ(t.count(), 0u);
    // newToken adds a place and returns a reference to it, to be filled by assignment or by set
    // with a length, which cuts "second" to "sec".
    t.newToken() = u"first";
    t.newToken().set(u"second", 3);
    EXPECT_EQ(t.count(), 2u);
    EXPECT_EQ(t.takeLast(), u"sec");
    EXPECT_EQ(t.count(), 1u);
    EXPECT_EQ(t[1].getWCStr(), nullptr);
    t.clearAll();
    EXPECT_EQ(t.count(), 0u);
    EXPECT_EQ(t[0].getWCStr(), nullptr);
    // The base splits nothing.
    EXPECT_EQ(t.splitStr(str(u"a b")), 0);
}

TEST(Strtokens, CopiesHaveTheirOwnArray)
{
    const str text(u"a b c");
    strtokens_line t(text);
    // The copy is of the base type, which splits nothing itself but keeps the tokens it took over.
    // They still show the characters of `text`.
    strtokens copy(t);
    t.clearAll();
    EXPECT_EQ(tokensOf(copy), (Tokens{u"a", u"b", u"c"}));
    strtokens assigned;
    assigned = copy;
    copy.clearAll();
    EXPECT_EQ(assigned.count(), 3u);
}

TEST(Strtokens, KindsAreDeletedThroughTheBase)
{
    static_assert(std::has_virtual_destructor_v<strtokens>);
    // Deleting through a base pointer is undefined without a virtual destructor. The call below
    // also has to reach the derived splitStr, as the base would return 0.
    std::unique_ptr<strtokens> t = std::make_unique<strtokens_cpp>(u",");
    str text(u"a,b");
    EXPECT_EQ(t->splitStr(text), 2);
}
