#pragma once

// A 64-bit frame number as the two 32-bit words the element list's signals carry it in.

#include <cstdint>

namespace brisco {

inline int low32(int64_t frame)
{
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(frame)));
}

inline int high32(int64_t frame)
{
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(frame) >> 32));
}

inline int64_t frameOf(int low, int high)
{
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) |
                                static_cast<uint32_t>(low));
}

} // namespace brisco
