/*
 * Reads the steady clock in whole milliseconds; its starting point is unspecified, so only the
 * difference between two readings means anything.
 */
#include "corvane/MonotonicClock.h"

#include <chrono>

namespace {

class SteadyClock final : public MonotonicClock {
public:
    qint64 milliseconds() const override
    {
        using namespace std::chrono;
        return duration_cast<std::chrono::milliseconds>(steady_clock::now().time_since_epoch())
            .count();
    }
};

} // namespace

const MonotonicClock& MonotonicClock::steady()
{
    static const SteadyClock clock;
    return clock;
}
