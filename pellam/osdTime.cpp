#include "pellam/osdTime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Milliseconds, truncated; what is not a number counts as 0 and the rest stays within reach of
// the text's fields.
int64_t milliseconds(double seconds)
{
    if (std::isnan(seconds))
        return 0;
    return static_cast<int64_t>(std::clamp(seconds * 1000.0, -1e15, 1e15));
}

} // namespace

osdTime::osdTime(double elapsed, double offset) : color(0 <= offset && offset < elapsed ? pastOffset : plain)
{
    const int64_t m = milliseconds(elapsed);
    // A time before the reference keeps its sign in each field, as the display always showed it.
    text.sprintf(u"%02lld:%02lld.%02lld", static_cast<long long>(m / 60000),
                 static_cast<long long>(m / 1000 - (m / 60000) * 60), static_cast<long long>((m % 1000) / 10));
}
