/*
 * Builds an H.264 unit bit by bit: the writers append to one bit list and return the object so
 * that calls chain, and nal() closes a copy of that list into bytes, which leaves the builder open
 * for more fields.
 */
#include "tests/support/rtsp/h264Bits.h"

namespace vtest {

H264Bits& H264Bits::u(int count, uint64_t value)
{
    for (int i = count - 1; i >= 0; --i)
        m_bits.push_back((value >> i) & 1);
    return *this;
}

H264Bits& H264Bits::ue(uint64_t value)
{
    // The loop finds the position of the highest set bit: value 3 gives code 4 (100), so width 2,
    // written as 00100. The bound of 63 keeps the shift below 64.
    const uint64_t code = value + 1;
    int width = 0;
    while (width < 63 && (code >> (width + 1)) != 0)
        ++width;
    u(width, 0);
    return u(width + 1, code);
}

H264Bits& H264Bits::se(int64_t value)
{
    // 1, -1, 2, -2, ... are the codes 1, 2, 3, 4, ...
    const uint64_t magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value)
                                         : static_cast<uint64_t>(value);
    return ue(value > 0 ? 2 * magnitude - 1 : 2 * magnitude);
}

Bytes H264Bits::nal(uint8_t header) const
{
    std::vector<bool> bits = m_bits;
    bits.push_back(true);
    while (bits.size() % 8 != 0)
        bits.push_back(false);
    Bytes out{header};
    int zeros = 0;
    for (size_t i = 0; i < bits.size(); i += 8) {
        uint8_t byte = 0;
        for (size_t b = 0; b < 8; ++b)
            byte = static_cast<uint8_t>(byte << 1 | (bits[i + b] ? 1 : 0));
        // No start code may appear inside a unit.
        if (zeros >= 2 && byte <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return out;
}

} // namespace vtest
