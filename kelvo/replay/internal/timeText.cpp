#include "kelvo/replay/internal/timeText.h"

#include "kelvo/replay/internal/numbers.h"

#include <cmath>

namespace kelvo::replay {

namespace {

// Hundredths, signed, into the display's text.
vcore::str formatted(int t)
{
    char16_t sign = u' ';
    if (t < 0) {
        sign = u'-';
        // The most negative value has no positive twin.
        t = t == -2147483647 - 1 ? 2147483647 : -t;
    }
    vcore::str text;
    text.sprintf(u"%c%02d:%02d.%02d", sign, t / 6000, (t / 100) % 60, t % 100);
    return text;
}

} // namespace

vcore::str timeText(double position, double zero)
{
    return formatted(truncated((position - zero) * 100.0));
}

vcore::str linkTimeText(double position, double zero)
{
    const double milliseconds = std::round(position * 1000.0) - std::round(zero * 1000.0);
    return formatted(truncated(milliseconds / 10.0));
}

} // namespace kelvo::replay
