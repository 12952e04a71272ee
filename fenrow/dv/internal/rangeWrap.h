#pragma once

// Frame numbers wrapped into a replay range, as a loop plays it.

#include <cstdint>
#include <optional>

namespace vvideo::internal {

// The number of frames of the range in..out; none for a reversed range and for one whose length
// wraps to 0 (0 to all bits set), which then wraps nothing and is never a divisor.
inline std::optional<uint64_t> rangeLength(uint64_t in, uint64_t out)
{
    if (out < in)
        return std::nullopt;
    const uint64_t length = out - in + 1;
    if (length == 0)
        return std::nullopt;
    return length;
}

// in + ((n - in) modulo length), the modulo never negative; n may lie anywhere, below 0 too.
inline uint64_t wrapInto(__int128 n, uint64_t in, uint64_t length)
{
    __int128 rest = (n - static_cast<__int128>(in)) % static_cast<__int128>(length);
    if (rest < 0)
        rest += length;
    return in + static_cast<uint64_t>(rest);
}

} // namespace vvideo::internal
