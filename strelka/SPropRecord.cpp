/*
 * Cuts the attribute at its commas and decodes each piece into the bytes of one parameter set.
 */
#include "strelka/SPropRecord.h"

namespace {

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

std::vector<uint8_t> base64Decode(const std::string& text)
{
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=')
            break;
        const int value = base64Value(c);
        if (value < 0)
            continue;
        // Each character adds six bits at the low end, and a byte leaves once eight are waiting:
        // "Z0" gives 25 and 52, so 1652 >> 4 = 0x67, with four bits left over.
        bits = bits << 6 | static_cast<uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    return bytes;
}

} // namespace

std::vector<SPropRecord> parseSPropParameterSets(const std::string& text)
{
    std::vector<SPropRecord> records;
    size_t start = 0;
    // The <= admits an empty last piece; start then becomes size + 1 and ends the loop.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        SPropRecord record{base64Decode(text.substr(start, comma - start))};
        if (!record.bytes.empty())
            records.push_back(std::move(record));
        start = comma + 1;
    }
    return records;
}
