#include "kelvo/replay/internal/timeText.h"

#include "kelvo/replay/internal/numbers.h"

namespace kelvo::replay {

vcore::str timeText(double position, double zero)
{
    int t = truncated((position - zero) * 100.0);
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

} // namespace kelvo::replay
