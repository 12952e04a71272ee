#pragma once

// The record writer's thread priority, raised as the ring fills so the writer catches up before
// the capture laps it.

#include "platform/sys/threads.h"

#include <cstdint>
#include <optional>

namespace vvideo::internal {

class writerPriority {
public:
    // Highest past half a ring of backlog, above normal past a third, else below normal; both
    // divisions are integer divisions (a ring of 50: 26 and more, 17 to 25, 16 and less).
    static int choose(uint64_t backlog, uint32_t ringSize)
    {
        if (backlog > ringSize / 2)
            return THREAD_PRIORITY_HIGHEST;
        if (backlog > ringSize / 3)
            return THREAD_PRIORITY_ABOVE_NORMAL;
        return THREAD_PRIORITY_BELOW_NORMAL;
    }

    // The priority to set now; none while the choice is the one set last. Below normal counts
    // as set at first, so the thread keeps the normal priority it started with until the
    // backlog calls for a change.
    std::optional<int> next(uint64_t backlog, uint32_t ringSize)
    {
        const int wanted = choose(backlog, ringSize);
        if (wanted == _last)
            return std::nullopt;
        _last = wanted;
        return wanted;
    }

private:
    int _last = THREAD_PRIORITY_BELOW_NORMAL;
};

} // namespace vvideo::internal
