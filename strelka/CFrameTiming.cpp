/*
 * Turns the decoder's time base and ticks per frame into a period in milliseconds and a whole
 * frame rate.
 */
#include "strelka/CFrameTiming.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <limits>

CFrameTiming CFrameTiming::of(const AVCodecContext* context)
{
    if (!context)
        return {};
    return {context->time_base.num, context->time_base.den, context->ticks_per_frame};
}

double CFrameTiming::period(bool splitFields) const
{
    if (!usable())
        return 0.0;
    // With 1/50 and 2 ticks this gives 40 ms, or 20 ms with split fields.
    double result = static_cast<double>(num) * 1000.0 / static_cast<double>(den) *
                    static_cast<double>(ticksPerFrame);
    if (splitFields)
        result /= 2.0;
    return result;
}

int CFrameTiming::frameRate() const
{
    const int64_t divisor = static_cast<int64_t>(num) * ticksPerFrame;
    return divisor == 0 ? 0 : static_cast<int>(den / divisor);
}

unsigned CFrameTiming::wholePeriod(double period)
{
    // Converting a double beyond the unsigned range is undefined, so it is capped first.
    if (period >= static_cast<double>(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    if (period >= 1.0)
        return static_cast<unsigned>(period);
    return 1;
}
