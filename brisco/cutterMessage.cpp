/*
 * Converts between the link's framed 8-bit texts and the program's strings, and reads numbers out
 * of fixed positions in them. The functions keep no state, and the two readers return an empty
 * optional for a value they refuse.
 */
#include "brisco/cutterMessage.h"

#include <algorithm>
#include <cstdint>

namespace brisco {

namespace {

constexpr char kSTX = 0x02;
constexpr char kETX = 0x03;
constexpr int kElements = 20;

bool digit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

std::string bytesOf(const vcore::str& text)
{
    vcore::str copy(text);
    const char* b = copy.getStr();
    return std::string(b, b + copy.len());
}

std::string framedOf(const vcore::str& text)
{
    return kSTX + bytesOf(text) + kETX;
}

vcore::str bodyOf(const vcore::str& text)
{
    uint32_t n = text.len();
    while (n > 0 && (text.getWCStr()[n - 1] == u'\r' || text.getWCStr()[n - 1] == u'\n'))
        --n;
    return vcore::str(text.mid(0, static_cast<int>(n)));
}

std::optional<int> elementAt(const vcore::str& text, uint32_t at)
{
    if (text.len() < at + 2)
        return std::nullopt;
    const char16_t* p = text.getWCStr() + at;
    if (!digit(p[0]) || !digit(p[1]))
        return std::nullopt;
    // "07" gives 7, while "00" and "21" fall outside the range and give nothing.
    const int n = (p[0] - u'0') * 10 + (p[1] - u'0');
    if (n < 1 || n > kElements)
        return std::nullopt;
    return n;
}

std::optional<int64_t> frameAt(const vcore::str& text, uint32_t at)
{
    // A start beyond the text is moved to its end, so the result is 0 and nothing is read outside.
    const char16_t* p = text.getWCStr() + std::min(at, text.len());
    const char16_t* end = text.getWCStr() + text.len();
    bool negative = false;
    if (p < end && (*p == u'-' || *p == u'+'))
        negative = *p++ == u'-';
    // Gathered as a negative number, whose range reaches one further.
    int64_t value = 0;
    for (; p < end && digit(*p); ++p) {
        const int d = *p - u'0';
        // Tested before the multiplication, which could overflow. With -922337203685477580
        // gathered, a next digit 8 gives exactly INT64_MIN and passes; a 9 is refused.
        if (value < (INT64_MIN + d) / 10)
            return std::nullopt;
        value = value * 10 - d;
    }
    if (negative)
        return value;
    // The lowest value has no positive counterpart: 9223372036854775808 is refused, but accepted
    // with a minus sign.
    if (value == INT64_MIN)
        return std::nullopt;
    return -value;
}

} // namespace brisco
