#pragma once

// The 8-bit ("A") forms of the calls: each byte is the character of its value, and a character
// above U+00FF has no byte and becomes '?'.

#include "platform/types.h"

#include <string>

namespace platform::internal {

inline std::u16string wideFromAnsi(LPCSTR text)
{
    std::u16string out;
    for (; text && *text; ++text)
        out.push_back(static_cast<unsigned char>(*text));
    return out;
}

inline std::string ansiFromWide(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text)
        out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    return out;
}

} // namespace platform::internal
