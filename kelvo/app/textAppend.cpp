/*
 * Both functions count the characters of the value first and then put the padding in front, so a
 * value wider than `width` is written whole.
 */
#include "kelvo/app/textAppend.h"

namespace kelvo::app {

void appendNumber(vcore::str& out, int64_t value, uint32_t width)
{
    char16_t digits[24];
    uint32_t n = 0;
    // Negated in unsigned arithmetic: the lowest value has no positive twin.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        // Digits are stored lowest first, 405 as 5, 0, 4, and read backwards below. The loop runs
        // at least once, so zero still gets a digit.
        digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    // The sign uses up width: -5 at width 4 counts as 2 and becomes -005.
    const uint32_t used = n + (value < 0 ? 1 : 0);
    if (value < 0)
        out.appendChar(u'-');
    for (uint32_t i = used; i < width; ++i)
        out.appendChar(u'0');
    while (n)
        out.appendChar(digits[--n]);
}

void appendPadded(vcore::str& out, const char16_t* text, uint32_t width)
{
    const char16_t* t = text ? text : u"";
    uint32_t n = 0;
    while (t[n])
        ++n;
    for (uint32_t i = n; i < width; ++i)
        out.appendChar(u' ');
    out.append(t, n);
}

} // namespace kelvo::app
