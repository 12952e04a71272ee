/*
 * Reads and writes 16-, 32- and 64-bit numbers one byte at a time, lowest byte first, so the
 * pointer needs no alignment. The 64-bit forms are two 32-bit ones, low half first. Nothing checks
 * a length: the caller provides the 2, 4 or 8 bytes.
 */
#pragma once

// The record files' numbers are little-endian, whatever the machine.

#include <cstdint>

namespace vvideo::internal {

inline uint16_t getLE16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t getLE32(const unsigned char* p)
{
    // Each byte is widened before its shift; as a plain int, a p[3] of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

inline uint64_t getLE64(const unsigned char* p)
{
    return static_cast<uint64_t>(getLE32(p)) | static_cast<uint64_t>(getLE32(p + 4)) << 32;
}

inline void putLE16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void putLE32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void putLE64(unsigned char* p, uint64_t v)
{
    putLE32(p, static_cast<uint32_t>(v));
    putLE32(p + 4, static_cast<uint32_t>(v >> 32));
}

// A four-character code as the file stores it: the first character in the lowest byte.
constexpr uint32_t fourcc(const char (&code)[5])
{
    // "RIFF" gives 0x46464952, the number getLE32 reads from those four bytes.
    return static_cast<uint32_t>(static_cast<unsigned char>(code[0])) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3])) << 24;
}

} // namespace vvideo::internal
