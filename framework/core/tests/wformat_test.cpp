/*
 * Holds the printf-style formatter to fixed results, in its 16-bit and its 8-bit form. Two small
 * variadic wrappers format into a local buffer and return a string, so most conversions fit in
 * tables of got and expected. The remaining tests call the formatter directly, because they look
 * at what the wrappers hide: the characters kept, the size reported as needed, and the memory
 * behind the buffer. Long precisions are compared with snprintf, and huge ones are checked by
 * arithmetic on the needed size.
 */
#include "framework/core/wformat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

using namespace vcore;

namespace {

// Passes its arguments on as a va_list, so the table rows also cover the vformatW entry. The
// result is read up to the terminator and holds at most 511 characters.
std::u16string wide(const char16_t* format, ...)
{
    char16_t out[512];
    va_list args;
    va_start(args, format);
    vformatW(out, 512, format, args);
    va_end(args);
    return out;
}

std::string narrow(const char* format, ...)
{
    char out[512];
    va_list args;
    va_start(args, format);
    vformatA(out, 512, format, args);
    va_end(args);
    return out;
}

// got is computed while the table is being built, before the loop sets its trace. A crash inside
// the formatter is therefore not tied to a row's name.
struct WideRow {
    const char* name;
    std::u16string got;
    std::u16string expected;
};

} // namespace

TEST(WFormat, WideFormatsMeanWhatTheStationsWrite)
{
    // Two of these letters lie above U+00FF, so a detour through 8-bit text would lose them.
    const char16_t wideText[] = u"\u0141\u00F3d\u017A";
    const char bytes[] = "caf\xE9";
    // In a wide format %s takes wide text and %S 8-bit text, unless h or l says otherwise. l means
    // 32 bits for integers, which is why plain ints are passed to %ld. %hd keeps the low 16 bits:
    // 70000 - 65536 is 4464. A precision switches zero padding off for integers, a negative star
    // width aligns left, and a negative star precision counts as none given. Unknown conversions,
    // %n among them, are copied as they stand.
    const WideRow rows[] = {
        {"decimal", wide(u"%d", -42), u"-42"},
        {"width", wide(u"[%5d]", 42), u"[   42]"},
        {"left", wide(u"[%-5d]", 42), u"[42   ]"},
        {"zeros", wide(u"M%02d%02d", 3, 12), u"M0312"},
        {"zeros after sign", wide(u"%05d", -42), u"-0042"},
        {"plus", wide(u"%+d", 5), u"+5"},
        {"blank", wide(u"% d", 5), u" 5"},
        {"precision", wide(u"%.3d", 7), u"007"},
        {"precision beats zeros", wide(u"%05.3d", 7), u"  007"},
        {"hex", wide(u"%x %X", 255, 255), u"ff FF"},
        {"alternate hex", wide(u"%#x", 255), u"0xff"},
        {"alternate hex zeros", wide(u"%#06x", 255), u"0x00ff"},
        {"octal", wide(u"%o %#o", 8, 8), u"10 010"},
        {"unsigned", wide(u"%u", -1), u"4294967295"},
        {"l is 32 bits", wide(u"%ld %lu", -1, 0xFFFFFFFFu), u"-1 4294967295"},
        {"ll", wide(u"%lld", static_cast<long long>(INT64_MIN)), u"-9223372036854775808"},
        {"I64", wide(u"%I64u", static_cast<unsigned long long>(UINT64_MAX)),
         u"18446744073709551615"},
        {"h", wide(u"%hd %hu", 70000, 70000), u"4464 4464"},
        {"z", wide(u"%zu", SIZE_MAX), u"18446744073709551615"},
        {"star width", wide(u"[%*d]", 4, 7), u"[   7]"},
        {"negative star width", wide(u"[%*d]", -4, 7), u"[7   ]"},
        {"star precision", wide(u"%.*f", 2, 3.14159), u"3.14"},
        {"negative star precision", wide(u"%.*f", -1, 0.5), u"0.500000"},
        {"wide text", wide(u"%s!", wideText), u"\u0141\u00F3d\u017A!"},
        {"8-bit text", wide(u"%S!", bytes), u"caf\u00E9!"},
        {"h text is 8-bit", wide(u"%hs", bytes), u"caf\u00E9"},
        {"l text is wide", wide(u"%lS", wideText), wideText},
        {"text width", wide(u"[%-30s]", u"Anna"), u"[Anna                          ]"},
        {"text right", wide(u"[%6s]", u"ab"), u"[    ab]"},
        {"text zeros", wide(u"%05s", u"ab"), u"000ab"},
        {"text precision", wide(u"%.2s", u"abcdef"), u"ab"},
        {"star text precision", wide(u"%.*s", 3, u"abcdef"), u"abc"},
        {"null text", wide(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
        {"wide char", wide(u"%c", u'\u0141'), u"\u0141"},
        {"8-bit char", wide(u"%C", '\xE9'), u"\u00E9"},
        {"char width", wide(u"[%3c]", u'x'), u"[  x]"},
        {"fixed", wide(u"%f", 2.5), u"2.500000"},
        {"fixed precision", wide(u"%.2f", 2.345), u"2.35"},
        {"L reads a double", wide(u"%.12Lf", 0.1), u"0.100000000000"},
        {"exponent", wide(u"%e", 12345.678), u"1.234568e+04"},
        {"upper exponent", wide(u"%E", 12345.678), u"1.234568E+04"},
        {"general", wide(u"%g %g", 0.0001, 1e20), u"0.0001 1e+20"},
        {"upper general", wide(u"%G", 1e-10), u"1E-10"},
        {"real zeros", wide(u"%010.3f", -3.14159), u"-00003.142"},
        {"real plus", wide(u"%+.1f", 2.0), u"+2.0"},
        {"infinity is not zero padded", wide(u"%05f", INFINITY), u"  inf"},
        {"percent", wide(u"100%%"), u"100%"},
        {"unknown stays", wide(u"%y|%n", 1), u"%y|%n"},
        {"trailing percent", wide(u"50%"), u"50%"},
        {"literal beyond 8 bits", wide(u"\u20AC%d", 5), u"\u20AC5"},
    };
    for (const WideRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.got, row.expected);
    }
}

TEST(WFormat, PointerHasAllItsDigits)
{
    const std::u16string p = wide(u"%p", reinterpret_cast<void*>(uintptr_t{0xAB12}));
    // Two upper-case digits for each byte of a pointer: with 8-byte pointers, twelve zeros stand
    // before AB12.
    EXPECT_EQ(p, std::u16string(2 * sizeof(void*) - 4, u'0') + u"AB12");
}

// In an 8-bit format %s is 8-bit text and %S wide text, the reverse of the wide formats. A wide
// character up to 0xFF keeps its number as a byte, so U+00E9 becomes 0xE9, while U+0141 has no
// byte and becomes a question mark.
TEST(WFormat, EightBitFormatsTurnTheMeaningsRound)
{
    const char16_t wideText[] = u"\u0141x\u00E9";
    struct Row {
        const char* name;
        std::string got;
        std::string expected;
    } rows[] = {
        {"8-bit text", narrow("%s|", "abc"), "abc|"},
        {"wide text, characters above 8 bits become ?", narrow("%S|", wideText), "?x\xE9|"},
        {"l text is wide", narrow("%ls", wideText), "?x\xE9"},
        {"8-bit char", narrow("%c", 'q'), "q"},
        {"wide char", narrow("%C%C", u'\u0141', u'\u00E9'), "?\xE9"},
        {"numbers", narrow("%s %d %.2f", "open", 1010, 0.5), "open 1010 0.50"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.got, row.expected);
    }
}

TEST(WFormat, NeverWritesPastTheCapacityAndReportsTheSizeNeeded)
{
    // The capacity includes the terminator and needed does not. With 5 places, 12345 keeps "1234"
    // and reports 5. In the huge width row the digit would be character 100000, so only blanks
    // fit.
    struct Row {
        const char* name;
        size_t capacity;
        const char16_t* format;
        int value;
        std::u16string kept;
        size_t needed;
    } rows[] = {
        {"fits", 8, u"%d", 12345, u"12345", 5},
        {"exactly full", 6, u"%d", 12345, u"12345", 5},
        {"one short", 5, u"%d", 12345, u"1234", 5},
        {"room for the terminator only", 1, u"%d", 12345, u"", 5},
        {"huge width", 8, u"%100000d", 1, u"       ", 100000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        char16_t buffer[16];
        // The marks show any write past the capacity, which the last loop looks for.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        const formatResult r = formatW(buffer, row.capacity, row.format, row.value);
        // Reading the buffer as a string relies on a terminator being written even when the text
        // is cut.
        EXPECT_EQ(std::u16string(buffer), row.kept);
        EXPECT_EQ(r.length, row.kept.size());
        EXPECT_EQ(r.needed, row.needed);
        EXPECT_EQ(r.truncated(), row.needed > row.kept.size());
        for (size_t i = row.capacity; i < std::size(buffer); ++i)
            EXPECT_EQ(buffer[i], u'#') << "written at " << i;
    }
}

TEST(WFormat, MeasuresWithoutABuffer)
{
    // A null buffer with capacity 0 only measures: "port=1010" needs 9 characters and none is
    // stored.
    const formatResult r = formatW(nullptr, 0, u"%s=%d", u"port", 1010);
    EXPECT_EQ(r.needed, 9u);
    EXPECT_EQ(r.length, 0u);
    // One byte larger than the capacity passed on, so the last mark reveals a write too far.
    char small[4] = {'#', '#', '#', '#'};
    const formatResult n = formatA(small, 3, "%s", "abcdef");
    EXPECT_STREQ(small, "ab");
    EXPECT_EQ(small[3], '#');
    EXPECT_EQ(n.needed, 6u);
}

// A precision far beyond what any number has digits for only adds zeros, and the formatter
// writes them as the C library would, however many there are.
TEST(WFormat, PrecisionsBeyondTheDigitsMatchTheCLibrary)
{
    // real tells which of the two values the format consumes; the other one is unused.
    struct Row {
        const char* format;
        bool real;
        long long integer;
        double value;
    } rows[] = {
        {"%.100d", false, -42, 0},       {"%+.100d", false, 42, 0},     {"%#.100x", false, 0x1F, 0},
        {"%#.100o", false, 8, 0},        {"%.100lld", false, 0, 0},     {"%.1500f", true, 0, -1.0 / 3},
        {"%.1500e", true, 0, 6.02e23},   {"%#.1500g", true, 0, 1.5e-7}, {"%#.1500G", true, 0, 12.5},
        {"%.1500g", true, 0, 0.1},       {"%.1500f", true, 0, INFINITY}, {"%+.1500e", true, 0, 5e-324},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        std::string format(row.format);
        // The integers are passed as long long, so "%.100d" becomes "%.100lld" for both
        // formatters. Without the ll the C library would read an argument of the wrong type.
        if (!row.real && format.find("ll") == std::string::npos)
            format.insert(format.size() - 1, "ll");
        // Holds the longest result in full, about 1500 decimals with sign, point and exponent. A
        // cut text would spoil the comparison of needed with its length.
        char expected[4096];
        if (row.real)
            std::snprintf(expected, sizeof expected, format.c_str(), row.value);
        else
            std::snprintf(expected, sizeof expected, format.c_str(), row.integer);
        char got[4096];
        const formatResult r = row.real ? formatA(got, sizeof got, row.format, row.value)
                                        : formatA(got, sizeof got, format.c_str(), row.integer);
        EXPECT_STREQ(got, expected);
        EXPECT_EQ(r.needed, std::strlen(expected));
    }
}

// The work follows what the buffer holds, not what the format asks for: a precision or width of a
// billion into a small buffer is written and measured without making the billion characters.
TEST(WFormat, HugePrecisionsAndWidthsCostOnlyTheBuffer)
{
    constexpr size_t kBillion = 999999999;
    // needed is the billion plus what stands around it: the sign of -7 adds 1, "0x" adds 2, "2."
    // adds 2, and "2." with "e+00" adds 6. A width already includes the number, so it adds
    // nothing. %g drops trailing zeros, which leaves "2.5" with 3 characters whatever the
    // precision.
    struct Row {
        const char16_t* format;
        bool real;
        std::u16string kept;
        size_t needed;
    } rows[] = {
        {u"%.999999999d", false, u"-00000000000000", kBillion + 1},
        {u"%#.999999999x", false, u"0x0000000000000", kBillion + 2},
        {u"%999999999d", false, u"               ", kBillion},
        {u"%.999999999f", true, u"2.5000000000000", kBillion + 2},
        {u"%.999999999e", true, u"2.5000000000000", kBillion + 6},
        {u"%.999999999g", true, u"2.5", 3},
        {u"%0999999999.2f", true, u"000000000000000", kBillion},
    };
    for (const Row& row : rows) {
        // Narrows the format for the trace one character at a time, which works because the
        // formats are plain ASCII.
        SCOPED_TRACE(std::string(row.format, row.format + std::char_traits<char16_t>::length(row.format)));
        // Sixteen places keep 15 characters and the terminator, so the kept texts above are cut
        // there.
        char16_t buffer[16];
        const formatResult r = row.real ? formatW(buffer, 16, row.format, 2.5) : formatW(buffer, 16, row.format, -7);
        EXPECT_EQ(std::u16string(buffer), row.kept);
        EXPECT_EQ(r.needed, row.needed);
    }
    char16_t buffer[16];
    // Left alignment puts the blanks behind the number: -7 and 13 blanks fill the buffer. The bar
    // comes after the full width and makes needed one more than the billion.
    const formatResult r = formatW(buffer, 16, u"%-*d|", 1000000000, -7);
    EXPECT_EQ(std::u16string(buffer), u"-7             ");
    EXPECT_EQ(r.needed, 1000000001u);
}
