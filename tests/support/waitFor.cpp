/*
 * Polls a condition until it holds or the deadline passes, running the caller's idle step or a
 * short sleep between tries.
 */
#include "tests/support/waitFor.h"

#include <thread>

namespace vtest {

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline,
             const std::function<void()>& idle)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (condition())
            return true;
        // One last look, in case it came true since the check above.
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        if (idle)
            idle();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace vtest
