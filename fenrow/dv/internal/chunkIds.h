#pragma once

// What an AVI file's chunk ids may be.

#include <cstdint>

namespace vvideo::internal {

// Every byte of a chunk id is a printable character; anything else is no chunk.
inline bool isChunkId(uint32_t code)
{
    for (int i = 0; i < 4; ++i) {
        const uint32_t c = code >> (8 * i) & 0xFF;
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

} // namespace vvideo::internal
