#include "strelka/CPublisherClock.h"

#include <chrono>
#include <thread>

namespace {

class CSystemClock final : public CPublisherClock {
public:
    int64_t counter() override
    {
        return std::chrono::steady_clock::now().time_since_epoch().count();
    }

    int64_t frequency() override
    {
        using period = std::chrono::steady_clock::period;
        return period::den / period::num;
    }

    void sleepMs(unsigned milliseconds) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }

    bool createTimer(HANDLE* timer, WAITORTIMERCALLBACK tick, void* parameter, DWORD dueTime,
                     DWORD period) override
    {
        return CreateTimerQueueTimer(timer, nullptr, tick, parameter, dueTime, period,
                                     WT_EXECUTEDEFAULT);
    }

    bool deleteTimer(HANDLE timer) override
    {
        return DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE);
    }
};

} // namespace

CPublisherClock& CPublisherClock::system()
{
    // Never destroyed: a caller may end its process while streams still publish, and their
    // timer threads go on using the clock until the very end.
    static CSystemClock* clock = new CSystemClock;
    return *clock;
}
