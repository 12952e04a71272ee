#pragma once

// Play positions in 100 ns units from frame numbers and speeds given by callers. Frame numbers
// come in as any 64-bit value (a replay of 0 to -1, a seek far past the end), so the products
// wrap as the 64-bit numbers they are instead of overflowing.

#include <cstdint>
#include <limits>

namespace vvideo::internal {

// n × period, wrapped to 64 bits.
inline int64_t positionOf(uint64_t n, int64_t period)
{
    return static_cast<int64_t>(n * static_cast<uint64_t>(period));
}

// position + step, wrapped to 64 bits.
inline int64_t advanced(int64_t position, int64_t step)
{
    return static_cast<int64_t>(static_cast<uint64_t>(position) + static_cast<uint64_t>(step));
}

// period × speed, truncated toward zero and held within 64 bits.
inline int64_t stepOf(int64_t period, double speed)
{
    const double step = static_cast<double>(period) * speed;
    if (!(step == step))
        return 0;
    if (step >= static_cast<double>(std::numeric_limits<int64_t>::max()))
        return std::numeric_limits<int64_t>::max();
    if (step <= static_cast<double>(std::numeric_limits<int64_t>::min()))
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(step);
}

} // namespace vvideo::internal
