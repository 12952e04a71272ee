/*
 * Number conversions and a sum that stay defined where the plain C++ ones do not, by testing the
 * range before the cast.
 */
#include "kelvo/app/internal/numbers.h"

#include "framework/core/wtext.h"

#include <cmath>
#include <limits>

namespace kelvo::app {

int32_t readInt(const char16_t* text)
{
    if (!text)
        return 0;
    // Only a lower-case x counts: "0x1F" gives 31, while "0X1F" goes to the decimal reader.
    if (text[0] == u'0' && text[1] == u'x')
        return static_cast<int32_t>(vcore::wtext::toULong(text + 2, nullptr, 16));
    return vcore::wtext::toLong(text, nullptr, 10);
}

int32_t toInt32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

float toFloat(double v)
{
    // Not-a-number fails both tests and is passed on as a float NaN, unlike in toInt32().
    if (v > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::max();
    if (v < -std::numeric_limits<float>::max())
        return -std::numeric_limits<float>::max();
    return static_cast<float>(v);
}

int32_t addClamped(int32_t a, int32_t b)
{
    // Summed in 64 bits, since overflow of a signed 32-bit sum is undefined.
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}

} // namespace kelvo::app
