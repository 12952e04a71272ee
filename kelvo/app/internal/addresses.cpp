/*
 * Picks the IPv4 addresses out of a text list and tells which addresses a single station can have.
 */
#include "kelvo/app/internal/addresses.h"

#include <string>

namespace kelvo::app {

std::vector<uint32_t> dottedAddresses(const char16_t* list)
{
    std::vector<uint32_t> out;
    if (!list)
        return out;
    std::u16string part;
    for (const char16_t* p = list;; ++p) {
        // The final null ends a part like a separator does, so the last address is read before
        // returning.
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
