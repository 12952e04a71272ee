/*
 * Checks the conversions of str against published vectors and hand-made edge cases: digests,
 * Base64, UTF-8, a three-symbol code, escapes and two kinds of matching. Encoded bytes travel as
 * characters of the same value, so the helpers move between byte strings and str without any codec
 * of their own. Most tests walk a table of rows, and the row's name or input is traced so that a
 * failure can be located. Fixed strings get separate checks, because there the result is cut to
 * the capacity.
 */
#include "framework/core/str.h"

#include <gtest/gtest.h>

#include <string>

using namespace vcore;

namespace {

std::u16string text(const str& s)
{
    return std::u16string(s.getWCStr(), s.len());
}

// A string holding each byte as the character of its value.
str fromBytes(const std::string& bytes)
{
    // The loop reads unsigned char on purpose: byte 0xE9 has to become U+00E9, while a signed char
    // would be sign-extended to U+FFE9.
    str s;
    std::u16string chars;
    for (unsigned char b : bytes)
        chars += static_cast<char16_t>(b);
    s.setWStr(chars.c_str(), static_cast<uint32_t>(chars.size()));
    return s;
}

// Narrows each 16-bit unit to its low byte, so it suits strings whose units stay below 0x100, such
// as the output of encodeUTF8. Reading the units directly keeps the 8-bit copy behind getStr out
// of the check.
std::string bytesOf(const str& s)
{
    std::string bytes;
    for (uint32_t i = 0; i < s.len(); ++i)
        bytes += static_cast<char>(s.getWCStr()[i]);
    return bytes;
}

} // namespace

// The test suite of RFC 1321, appendix A.5.
TEST(StrCodecs, Md5MatchesThePublishedDigests)
{
    // The last two inputs cross MD5's 64-byte block. 62 bytes leave no room for the padding byte
    // and the 8-byte length, and 80 bytes fill more than one block by themselves.
    struct Row {
        const char16_t* input;
        const char16_t* digest;
    } rows[] = {
        {u"", u"d41d8cd98f00b204e9800998ecf8427e"},
        {u"a", u"0cc175b9c0f1b6a831c399e269772661"},
        {u"abc", u"900150983cd24fb0d6963f7d28e17f72"},
        {u"message digest", u"f96b697d7cb7938d525a2f31aaf161d0"},
        {u"abcdefghijklmnopqrstuvwxyz", u"c3fcd3d76192e4007dfb496cca67e13b"},
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         u"d174ab98d277d9f5a5611c2c9f419d9f"},
        {u"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         u"57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(str(row.input).getStr()));
        const str digest = str(row.input).md5();
        EXPECT_EQ(text(digest), row.digest);
        EXPECT_TRUE(digest.flags() & str::growable);
    }
    // The fourth byte lies beyond the count of 3; if it were hashed, the digest would differ from
    // that of "abc".
    const unsigned char data[] = {'a', 'b', 'c', 'x'};
    EXPECT_EQ(text(str().md5(data, 3)), u"900150983cd24fb0d6963f7d28e17f72");
    // The 8-bit form of a character beyond U+00FF is '?'.
    EXPECT_EQ(text(str(u"\u0141").md5()), text(str(u"?").md5()));
}

// The test vectors of RFC 4648, section 10.
TEST(StrCodecs, Base64MatchesThePublishedVectors)
{
    // The first rows cover the three padding cases. U+0141 is encoded by its low byte 0x41, giving
    // "QQ==", whereas md5 turns the same character into '?'. Bytes FF FE split into the six-bit
    // groups 63, 63 and 56, which are '/', '/' and '4'.
    struct Row {
        const char16_t* input;
        const char16_t* encoded;
    } rows[] = {
        {u"", u""},
        {u"f", u"Zg=="},
        {u"fo", u"Zm8="},
        {u"foo", u"Zm9v"},
        {u"foob", u"Zm9vYg=="},
        {u"fooba", u"Zm9vYmE="},
        {u"foobar", u"Zm9vYmFy"},
        {u"\u0141", u"QQ=="},
        {u"\u00FF\u00FE", u"//4="},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(str(row.input).getStr()));
        str s(row.input);
        EXPECT_EQ(&s.encodeBase64(), &s);
        EXPECT_EQ(text(s), row.encoded);
    }
    // With a source argument the old text of the target is replaced and the source is left alone;
    // without one the string encodes itself.
    const str source(u"ab");
    str target(u"old");
    target.encodeBase64(&source);
    EXPECT_EQ(text(target), u"YWI=");
    EXPECT_EQ(text(source), u"ab");
}

TEST(StrCodecs, Utf8RoundTrips)
{
    // U+1D11E is stored as two 16-bit units but has to come out as one four-byte sequence, not as
    // two three-byte ones. The literal after \xB8 is split because a hex escape would otherwise
    // swallow the following 'b' and 'e'.
    struct Row {
        const char* name;
        std::u16string text;
        std::string bytes;
    } rows[] = {
        {"ASCII", u"judge 1", "judge 1"},
        {"two bytes", u"\u00E9", "\xC3\xA9"},
        {"three bytes", u"\u20AC", "\xE2\x82\xAC"},
        {"surrogate pair is one sequence", u"\U0001D11E", "\xF0\x9D\x84\x9E"},
        {"mixed", u"K\u00F8benhavn \u2013 \U0001F600!",
         "K\xC3\xB8" "benhavn \xE2\x80\x93 \xF0\x9F\x98\x80!"},
        {"empty", u"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        str s(row.text.c_str());
        s.encodeUTF8();
        EXPECT_EQ(bytesOf(s), row.bytes);
        // After encoding, the 8-bit form is already current, so getStr yields the UTF-8 bytes
        // themselves.
        EXPECT_EQ(s.flags() & str::stale8, 0u);
        EXPECT_EQ(std::string(s.getStr()), row.bytes);
        s.decodeUTF8();
        EXPECT_EQ(text(s), row.text);
    }
    const str source(u"\u00E9");
    str target;
    target.encodeUTF8(&source);
    EXPECT_EQ(text(target), u"\u00C3\u00A9");
    str decoded;
    decoded.decodeUTF8(&target);
    EXPECT_EQ(text(decoded), u"\u00E9");
}

TEST(StrCodecs, MalformedUtf8KeepsItsBytesAsCharacters)
{
    // A byte that starts no valid sequence becomes the character of its own value, and decoding
    // goes on with the next byte. So FF C3 A9 gives U+00FF and then a properly decoded U+00E9, and
    // Latin-1 text passes through unchanged.
    struct Row {
        const char* name;
        std::string bytes;
        std::u16string text;
    } rows[] = {
        {"cut two-byte sequence", "a\xC3", u"a\u00C3"},
        {"cut three-byte sequence", "\xE2\x82", u"\u00E2\u0082"},
        {"cut four-byte sequence", "\xF0\x9D\x84", u"\u00F0\u009D\u0084"},
        {"stray continuation", "\x80x", u"\u0080x"},
        {"overlong", "\xC0\xAF", u"\u00C0\u00AF"},
        {"encoded surrogate", "\xED\xA0\x80", u"\u00ED\u00A0\u0080"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080"},
        {"bad continuation", "\xC3(", u"\u00C3("},
        {"Latin-1 text", "caf\xE9 cr\xE8me", u"caf\u00E9 cr\u00E8me"},
        {"valid after invalid", "\xFF\xC3\xA9", u"\u00FF\u00E9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        str s = fromBytes(row.bytes);
        s.decodeUTF8();
        EXPECT_EQ(text(s), row.text);
    }
}

TEST(StrCodecs, FixedStringsKeepWholeSequences)
{
    // Capacity 5 holds four characters and the terminator. "ab" takes two and the euro sign needs
    // three more bytes, so the sign is dropped whole instead of leaving a cut sequence.
    str encoded(5u, 0);
    encoded = u"ab\u20AC";
    encoded.encodeUTF8();
    EXPECT_EQ(bytesOf(encoded), "ab");
    EXPECT_EQ(encoded.bufferSize(), 5u);

    // Two four-byte sequences, each decoding to a surrogate pair. Capacity 4 has room for three
    // units: the first pair fits, and the single unit left over must not receive half of the
    // second. Capacity 3 fits one pair exactly, and capacity 2 fits none.
    const str pair = fromBytes("\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E");
    str decoded(4u, 0);
    decoded.decodeUTF8(&pair);
    EXPECT_EQ(text(decoded), u"\U0001D11E");
    str odd(3u, 0);
    odd.decodeUTF8(&pair);
    EXPECT_EQ(text(odd), u"\U0001D11E");
    str tiny(2u, 0);
    tiny.decodeUTF8(&pair);
    EXPECT_EQ(text(tiny), u"");
}

TEST(StrCodecs, ThreeSymbolCode)
{
    // Eight symbols stand for the values 0 to 7, so a symbol carries three bits and a character
    // takes three symbols; three characters therefore give nine.
    const char alphabet[] = "QWERTYUI";
    str s(u"Az\u00FF");
    const str coded = s.u4code(alphabet);
    ASSERT_EQ(coded.len(), 9u);
    // 'A' = 0x41: bit groups 1, 0, 1, lowest first.
    EXPECT_EQ(bytesOf(coded).substr(0, 3), "WQW");
    EXPECT_TRUE(coded.isU4Codec(alphabet));
    EXPECT_EQ(text(coded.u4decode(alphabet)), u"Az\u00FF");
    // Nine bits travel, eight come back.
    EXPECT_EQ(text(str(u"\u0141").u4code(alphabet).u4decode(alphabet)), u"\u0041");
    // A valid code has a length divisible by three and uses symbols of the alphabet: "QW" fails on
    // length, "QWX" on the X. The empty text passes. An alphabet of five symbols, as in "short",
    // gives an empty result.
    EXPECT_FALSE(str(u"QW").isU4Codec(alphabet));
    EXPECT_FALSE(str(u"QWX").isU4Codec(alphabet));
    EXPECT_TRUE(str(u"").isU4Codec(alphabet));
    EXPECT_EQ(str(u"A").u4code("short").len(), 0u);
}

TEST(StrCodecs, EscapesAreResolved)
{
    struct Row {
        const char* name;
        const char* input;
        std::u16string text;
    } rows[] = {
        {"tab", "a\\tb", u"a\tb"},
        {"controls", "\\a\\b\\e\\f\\n\\r\\v", u"\a\b\x1B\f\n\r\v"},
        {"backslash", "\\\\", u"\\"},
        {"c skips the next byte", "a\\cxy", u"ay"},
        {"hex", "\\x41", u"A"},
        {"hex stops at a non-digit", "\\x4G!", u"\u0004!"},
        {"unicode", "\\u0141", u"\u0141"},
        {"octal after zero", "\\0101", u"A"},
        {"other", "\\q", u"q"},
        {"final backslash", "ab\\", u"ab"},
        {"cut hex", "a\\x4", u"a"},
        {"cut unicode", "a\\u12", u"a"},
        {"8-bit bytes", "\xE9", u"\u00E9"},
        {"empty", "", u""},
        {"null", nullptr, u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starting from old text shows that empty and null input also replace what was there.
        str s(u"previous");
        s.setRegExpression(row.input);
        EXPECT_EQ(text(s), row.text);
    }
    str fixed(3u, 0);
    fixed.setRegExpression("abcdef");
    EXPECT_EQ(text(fixed), u"ab");
    EXPECT_EQ(str(u"x").getRegExpression().len(), 0u);
}

TEST(StrCodecs, MatchWeighsEarlyCharactersMost)
{
    // The expected fractions come from weights of 1000, 666 and 444 for the first three
    // characters, 2110 in total. A differing last character leaves 1000 + 666 = 1666, a differing
    // first one 666 + 444 = 1110. The shorter text sets how many characters are weighed, so "ab"
    // matches "abcdef" fully.
    struct Row {
        const char* name;
        const char16_t* a;
        const char16_t* b;
        float expected;
    } rows[] = {
        {"last differs", u"abc", u"ABD", 1666.0f / 2110.0f},
        {"equal ignoring case", u"Salchow", u"SALCHOW", 1.0f},
        {"first differs", u"abc", u"xbc", 1110.0f / 2110.0f},
        {"shorter text", u"abcdef", u"ab", 1.0f},
        {"empty text", u"abc", u"", 0.0f},
        {"empty string", u"", u"abc", 0.0f},
        {"null", u"abc", nullptr, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FLOAT_EQ(str(row.a).match(row.b), row.expected);
    }
    // Beyond the 16th step the weights are 0.
    const std::u16string longA = std::u16string(20, u'a');
    // The first difference is at the 18th character, where the weight no longer counts, so the
    // result is still exactly 1.
    const std::u16string longB = std::u16string(17, u'a') + u"xyz";
    EXPECT_FLOAT_EQ(str(longA.c_str()).match(longB.c_str()), 1.0f);
}

TEST(StrCodecs, WildcardMatch)
{
    // The pattern has to match from the start of the text but may end before it does, so "rep"
    // matches "report.txt". Case counts. The empty text matches the empty pattern but not "*".
    struct Row {
        const char16_t* text;
        const char16_t* pattern;
        bool expected;
    } rows[] = {
        {u"report.txt", u"rep*.txt", true},
        {u"report.txt", u"rep*.doc", false},
        {u"report.txt", u"rep", true},
        {u"report.txt", u"", false},
        {u"", u"", true},
        {u"", u"*", false},
        {u"report.txt", u"*", true},
        {u"report.txt", u"*.txt", true},
        {u"report.txt", u"r?port*", true},
        {u"report.txt", u"*or*t", true},
        {u"report.txt", u"*xy*", false},
        {u"report.txt", u"Rep*", false},
        {u"report.txt", u"report.txt.bak", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(str(row.pattern).getStr()));
        EXPECT_EQ(str(row.text).matchWildcard(str(row.pattern)), row.expected);
    }
}
