/*
 * Raises the multimedia timer's resolution and releases it again. The period begin() returns must
 * go to end(), because timeEndPeriod() has to match the earlier request.
 */
#include "strelka/internal/timerResolution.h"

#include "platform/sys/timerQueue.h"
#include "strelka/CLogHandler.h"

#include <algorithm>

namespace timerResolution {

unsigned begin(const CLogHandler* logHandler, const char* who)
{
    TIMECAPS caps{};
    if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) {
        log(logHandler, 0, "%s -> timeGetDevCaps() failed", who);
        return 0;
    }
    // Asks for 1 ms, or the nearest period the device supports.
    const unsigned period = std::min(std::max(1u, caps.wPeriodMin), caps.wPeriodMax);
    timeBeginPeriod(period);
    log(logHandler, 20, "%s -> min=%d, max=%d, period=%d", who, static_cast<int>(caps.wPeriodMin),
        static_cast<int>(caps.wPeriodMax), static_cast<int>(period));
    return period;
}

void end(unsigned period)
{
    // A 0 means begin() requested nothing.
    if (period)
        timeEndPeriod(period);
}

} // namespace timerResolution
