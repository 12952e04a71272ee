/*
 * Reads time through one process-wide pointer; install swaps it and returns the old one, ready to
 * be put back.
 */
#include "kelvo/replay/replayClock.h"

#include "platform/sys/kernel.h"

namespace {

replayClock* installed = nullptr;

} // namespace

uint64_t replayClock::milliseconds()
{
    return installed ? installed->now() : static_cast<uint64_t>(GetTickCount64());
}

replayClock* replayClock::install(replayClock* clock)
{
    replayClock* previous = installed;
    installed = clock;
    return previous;
}
