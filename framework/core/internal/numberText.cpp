/*
 * Picks the base from the prefix: the integer readers skip "0x", parse the digits unsigned and
 * reinterpret the bits as signed, and the real reader hands hexadecimal on to them.
 */
#include "framework/core/internal/numberText.h"

#include "framework/core/str.h"
#include "framework/core/wtext.h"

namespace vcore::internal {

namespace {

bool hexPrefix(const char16_t* text)
{
    return text[0] == u'0' && text[1] == u'x';
}

} // namespace

int32_t readLong(const char16_t* text, const char16_t** end)
{
    if (hexPrefix(text))
        return static_cast<int32_t>(wtext::toULong(text + 2, end, 16));
    return wtext::toLong(text, end, 10);
}

int64_t readInt64(const char16_t* text, const char16_t** end)
{
    if (hexPrefix(text))
        return static_cast<int64_t>(wtext::toUInt64(text + 2, end, 16));
    return wtext::toInt64(text, end, 10);
}

double readReal(const char16_t* text, const char16_t** end)
{
    if (hexPrefix(text)) {
        // Ten characters are "0x" and eight digits, so "0xFFFFFFFF" is read at 64 bits as
        // 4294967295, not as -1.
        if (wtext::length(text, 10) >= 10)
            return static_cast<double>(readInt64(text, end));
        return static_cast<double>(readLong(text, end));
    }
    return wtext::toDouble(text, end);
}

void cutTrailingZeros(str& text, int keep)
{
    const int point = text.findChar(u'.', 0);
    // Without a point the zeros count, as in "100".
    if (point < 0)
        return;
    int decimals = static_cast<int>(text.len()) - point - 1;
    // With `keep` 1, "2.500" becomes "2.5"; with `keep` 0, "3.00" becomes "3".
    while (text.len() > 1) {
        const char16_t last = text.getWCStr()[text.len() - 1];
        if (last == u'0' && decimals > keep) {
            text.remove(static_cast<int>(text.len()) - 1, 1);
            --decimals;
            continue;
        }
        if (last == u'.')
            text.remove(static_cast<int>(text.len()) - 1, 1);
        break;
    }
}

} // namespace vcore::internal
