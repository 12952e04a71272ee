#pragma once

#include <cstdint>
#include <optional>

namespace vcore::internal {

// A whole text that is one unsigned number: decimal digits, or "0x" and hexadecimal digits.
// Anything else, an empty text and a value above 32 bits give nothing.
inline std::optional<uint32_t> plainNumber(const char16_t* text)
{
    if (!text || !*text)
        return std::nullopt;
    const bool hex = text[0] == u'0' && text[1] == u'x';
    const char16_t* p = hex ? text + 2 : text;
    if (!*p)
        return std::nullopt;
    uint64_t value = 0;
    for (; *p; ++p) {
        int digit;
        if (*p >= u'0' && *p <= u'9')
            digit = *p - u'0';
        else if (hex && *p >= u'a' && *p <= u'f')
            digit = *p - u'a' + 10;
        else if (hex && *p >= u'A' && *p <= u'F')
            digit = *p - u'A' + 10;
        else
            return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

} // namespace vcore::internal
