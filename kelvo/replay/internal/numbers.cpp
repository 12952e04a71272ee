/*
 * Tests for NaN and both int limits before casting, since converting a double outside int's range
 * is undefined behaviour.
 */
#include "kelvo/replay/internal/numbers.h"

#include <climits>
#include <cmath>

namespace kelvo::replay {

int truncated(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace kelvo::replay
