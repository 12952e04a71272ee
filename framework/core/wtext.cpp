/*
 * Measures, compares, searches and converts null-terminated 16-bit text without following the
 * process locale. The four comparisons run through one loop and differ in fold, length limit and
 * whether the result is reduced to its sign. The integer readers share one digit scanner that
 * works in 64 bits, and two templates then fit its result to the target type. Reals are measured
 * first and then handed to the C library as ASCII.
 */
#include "framework/core/wtext.h"

#include "framework/core/internal/clocale.h"

#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>

namespace vcore::wtext {

size_t length(const char16_t* text)
{
    if (!text)
        return 0;
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

size_t length(const char16_t* text, size_t max)
{
    if (!text)
        return 0;
    size_t n = 0;
    while (n < max && text[n])
        ++n;
    return n;
}

namespace {

int sign(int d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

template <typename Fold>
int compareUpTo(const char16_t* a, const char16_t* b, size_t n, Fold fold)
{
    // Equal terminators end the loop, so SIZE_MAX serves as "no limit". "ab" against "abc" stops
    // at the third unit with 0 - 99 = -99. With `n` 0 the texts count as equal.
    for (size_t i = 0; i < n; ++i) {
        const int ca = fold(a[i]);
        const int cb = fold(b[i]);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    return 0;
}

int digitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z')
        return c - u'A' + 10;
    // Higher than the largest base, 36, so the terminator and other non-digits stop a digit loop.
    return 99;
}

// What the integer readers share: the magnitude saturated at `limit`, its sign and where the
// number ended.
struct Digits {
    uint64_t magnitude = 0;
    bool negative = false;
    bool overflow = false;
    const char16_t* end = nullptr;
};

Digits readDigits(const char16_t* text, int base, uint64_t limit)
{
    Digits d;
    d.end = text;
    if (!text || base < 0 || base == 1 || base > 36)
        return d;
    const char16_t* p = text;
    while (isSpace(*p))
        ++p;
    if (*p == u'-' || *p == u'+') {
        d.negative = *p == u'-';
        ++p;
    }
    // "0x" counts as a prefix only when a hexadecimal digit follows; otherwise the "0" alone is
    // the number.
    if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') &&
        digitValue(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        // The leading "0" is not skipped: it is the digit that makes a lone "0" a number. "019"
        // reads as octal 1 and stops at the 9.
        base = p[0] == u'0' ? 8 : 10;
    }
    const char16_t* first = p;
    for (; digitValue(*p) < base; ++p) {
        const uint64_t digit = static_cast<uint64_t>(digitValue(*p));
        // Digits after the overflow are still consumed, so the end lies behind the whole number.
        if (d.overflow)
            continue;
        // Tests magnitude * base + digit against the limit without wrapping. With limit 100, base
        // 10 and digit 5 the bound is 95 / 10 = 9: a magnitude of 9 gives 95, while 10 would give
        // 105 and overflows.
        if (d.magnitude > (limit - digit) / static_cast<uint64_t>(base)) {
            d.overflow = true;
            d.magnitude = limit;
        } else {
            d.magnitude = d.magnitude * static_cast<uint64_t>(base) + digit;
        }
    }
    // Without a digit the end stays at `text`, before the white space and sign already passed, so
    // " -" reads as 0 with nothing consumed.
    if (p != first)
        d.end = p;
    else
        d.negative = false;
    return d;
}

template <typename Signed>
Signed toSigned(const char16_t* text, const char16_t** end, int base)
{
    using Unsigned = std::make_unsigned_t<Signed>;
    // One more than the largest value: the magnitude of the smallest.
    const uint64_t minMagnitude = static_cast<uint64_t>(std::numeric_limits<Signed>::max()) + 1;
    Digits d = readDigits(text, base, UINT64_MAX);
    if (end)
        *end = d.end;
    if (d.negative) {
        // The smallest value is returned here because its magnitude, 2147483648 for 32 bits, does
        // not fit the signed type and could not be negated.
        if (d.overflow || d.magnitude >= minMagnitude)
            return std::numeric_limits<Signed>::min();
        return static_cast<Signed>(-static_cast<Signed>(d.magnitude));
    }
    if (d.overflow || d.magnitude > static_cast<uint64_t>(std::numeric_limits<Signed>::max()))
        return std::numeric_limits<Signed>::max();
    return static_cast<Signed>(static_cast<Unsigned>(d.magnitude));
}

template <typename Unsigned>
Unsigned toUnsigned(const char16_t* text, const char16_t** end, int base)
{
    const uint64_t max = std::numeric_limits<Unsigned>::max();
    Digits d = readDigits(text, base, UINT64_MAX);
    if (end)
        *end = d.end;
    // The range is checked before the sign is applied: for 32 bits "-1" gives 4294967295 by
    // wrapping, and "-4294967296" gives the same value by clamping.
    if (d.overflow || d.magnitude > max)
        return static_cast<Unsigned>(max);
    const Unsigned value = static_cast<Unsigned>(d.magnitude);
    return d.negative ? static_cast<Unsigned>(0u - value) : value;
}

// The length of the decimal real at p ("" when there is none), without leading white space.
size_t decimalLength(const char16_t* p)
{
    size_t i = 0;
    if (p[i] == u'+' || p[i] == u'-')
        ++i;
    size_t digits = 0;
    for (; p[i] >= u'0' && p[i] <= u'9'; ++i)
        ++digits;
    if (p[i] == u'.')
        for (++i; p[i] >= u'0' && p[i] <= u'9'; ++i)
            ++digits;
    // Digits on either side of the point are enough: "5." and ".5" are numbers, "." is not.
    if (!digits)
        return 0;
    if (p[i] == u'e' || p[i] == u'E') {
        size_t k = i + 1;
        if (p[k] == u'+' || p[k] == u'-')
            ++k;
        // The exponent counts only with a digit: "1e+" has length 1 and leaves "e+" unread.
        if (p[k] >= u'0' && p[k] <= u'9') {
            while (p[k] >= u'0' && p[k] <= u'9')
                ++k;
            i = k;
        }
    }
    return i;
}

} // namespace

int compare(const char16_t* a, const char16_t* b)
{
    return sign(compareUpTo(a, b, SIZE_MAX, [](char16_t c) { return int(c); }));
}

int compareN(const char16_t* a, const char16_t* b, size_t n)
{
    return sign(compareUpTo(a, b, n, [](char16_t c) { return int(c); }));
}

int compareI(const char16_t* a, const char16_t* b)
{
    return compareUpTo(a, b, SIZE_MAX, [](char16_t c) { return int(toLower(c)); });
}

int compareNI(const char16_t* a, const char16_t* b, size_t n)
{
    return compareUpTo(a, b, n, [](char16_t c) { return int(toLower(c)); });
}

const char16_t* findChar(const char16_t* text, char16_t c)
{
    if (!text || c == 0)
        return nullptr;
    for (; *text; ++text)
        if (*text == c)
            return text;
    return nullptr;
}

const char16_t* findStr(const char16_t* text, const char16_t* needle)
{
    if (!text || !needle)
        return nullptr;
    if (!*needle)
        return text;
    for (; *text; ++text) {
        size_t i = 0;
        // The needle unit compared here is never 0, so the end of the text is a mismatch and
        // nothing past it is read.
        while (needle[i] && text[i] == needle[i])
            ++i;
        if (!needle[i])
            return text;
    }
    return nullptr;
}

int32_t toLong(const char16_t* text, const char16_t** end, int base)
{
    return toSigned<int32_t>(text, end, base);
}

uint32_t toULong(const char16_t* text, const char16_t** end, int base)
{
    return toUnsigned<uint32_t>(text, end, base);
}

int64_t toInt64(const char16_t* text, const char16_t** end, int base)
{
    return toSigned<int64_t>(text, end, base);
}

uint64_t toUInt64(const char16_t* text, const char16_t** end, int base)
{
    return toUnsigned<uint64_t>(text, end, base);
}

double toDouble(const char16_t* text, const char16_t** end)
{
    if (end)
        *end = text;
    if (!text)
        return 0.0;
    const char16_t* p = text;
    while (isSpace(*p))
        ++p;
    const size_t n = decimalLength(p);
    if (!n)
        return 0.0;
    // The C library converts the digits exactly; the "C" locale object keeps its decimal point.
    std::string ascii(n, '\0');
    // The measured part holds only ASCII signs, digits, a point and "e" or "E", so the narrowing
    // loses nothing.
    for (size_t i = 0; i < n; ++i)
        ascii[i] = static_cast<char>(p[i]);
    if (end)
        *end = p + n;
    return strtod_l(ascii.c_str(), nullptr, internal::cLocale());
}

} // namespace vcore::wtext
