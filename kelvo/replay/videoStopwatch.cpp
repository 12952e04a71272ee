#include "kelvo/replay/videoStopwatch.h"

#include "kelvo/replay/replayClock.h"

#include <cstdio>

void videoStopwatch::step()
{
    const uint32_t now = static_cast<uint32_t>(replayClock::milliseconds());
    uint32_t start = 0;
    // Only the first step starts it; a reading 0 would look stopped, so it counts as 1.
    if (_start.compare_exchange_strong(start, now ? now : 1))
        return;
    // Unsigned: right across the clock's wrap.
    const uint32_t elapsed = now - start;
    std::printf("---- Video Delay: %d ms\n ------\n", static_cast<int>(elapsed));
    std::fflush(stdout);
}
