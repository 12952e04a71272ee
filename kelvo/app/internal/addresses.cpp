#include "kelvo/app/internal/addresses.h"

#include <string>

namespace kelvo::app {

std::optional<uint32_t> dottedAddress(const char16_t* text)
{
    if (!text)
        return std::nullopt;
    uint32_t ip = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *text++ != u'.')
            return std::nullopt;
        uint32_t value = 0;
        int digits = 0;
        for (; *text >= u'0' && *text <= u'9' && digits < 4; ++text, ++digits)
            value = value * 10 + static_cast<uint32_t>(*text - u'0');
        if (digits == 0 || digits > 3 || value > 255)
            return std::nullopt;
        ip = (ip << 8) | value;
    }
    if (*text)
        return std::nullopt;
    return ip;
}

std::vector<uint32_t> dottedAddresses(const char16_t* list)
{
    std::vector<uint32_t> out;
    if (!list)
        return out;
    std::u16string part;
    for (const char16_t* p = list;; ++p) {
        if (*p && *p != u' ' && *p != u',') {
            part += *p;
            continue;
        }
        if (std::optional<uint32_t> ip = dottedAddress(part.c_str()))
            out.push_back(*ip);
        part.clear();
        if (!*p)
            return out;
    }
}

bool isUnicast(uint32_t ip)
{
    const uint32_t first = ip >> 24;
    return first != 0 && first < 224;
}

} // namespace kelvo::app
