#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kelvo::internal {

// A real from a message or a settings file as a 32-bit integer: truncated towards zero, clamped
// to the integer range (a converted infinity or a huge value is undefined behaviour otherwise),
// and 0 for not-a-number.
inline int32_t toInt32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// a + b, held at the ends of the range instead of wrapping.
inline int32_t addClamped(int32_t a, int32_t b)
{
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}

} // namespace kelvo::internal
