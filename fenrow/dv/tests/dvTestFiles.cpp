/*
 * Builds frames that carry a number and moves little-endian integers in and out of strings, the
 * 64-bit forms being two 32-bit ones, low half first.
 */
#include "fenrow/dv/tests/dvTestFiles.h"

namespace dvtest {

std::string numberedFrame(uint32_t size, uint32_t n)
{
    std::string frame(size, '\0');
    // Only whole words are filled: with a size of 10, bytes 8 and 9 stay zero.
    for (size_t i = 0; i + 4 <= size; i += 4)
        put32(frame, i, n);
    return frame;
}

uint32_t get32(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    // Goes from the highest byte down, so 78 56 34 12 reads as 0x12345678; at() throws past the
    // end.
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return v;
}

uint16_t get16(const std::string& bytes, size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes.at(at)) |
                                 static_cast<unsigned char>(bytes.at(at + 1)) << 8);
}

uint64_t get64(const std::string& bytes, size_t at)
{
    return get32(bytes, at) | static_cast<uint64_t>(get32(bytes, at + 4)) << 32;
}

void put32(std::string& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<char>(v >> (8 * i));
}

void put64(std::string& bytes, size_t at, uint64_t v)
{
    put32(bytes, at, static_cast<uint32_t>(v));
    put32(bytes, at + 4, static_cast<uint32_t>(v >> 32));
}

std::string fourccAt(const std::string& bytes, size_t at)
{
    return bytes.substr(at, 4);
}

} // namespace dvtest
