#pragma once

// A test that plays a busy main thread: the thread reads nothing from its queue until the queue is
// full, so that what other threads hand over must wait for room.

#include "platform/sys/errors.h"
#include "platform/user/messages.h"
#include "tests/support/waitFor.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace vtest {

// Waits until a post to `window` (one of the calling thread's) is refused for want of room: until
// other threads have filled the calling thread's queue. Of that queue it takes out only its own
// probes, each at once, so what those threads hand over stays and the probes never take its room.
// Ten thousand lines take their time to be handed over by a link's thread on a busy machine.
inline bool waitUntilQueueFull(HWND window, std::chrono::milliseconds deadline = std::chrono::minutes(2))
{
    constexpr UINT kProbe = WM_APP + 0x3FFF;
    return waitFor(
        [window] {
            if (PostMessageW(window, kProbe, 0, 0)) {
                MSG probe;
                PeekMessageW(&probe, window, kProbe, kProbe, PM_REMOVE);
                return false;
            }
            return GetLastError() == ERROR_NOT_ENOUGH_QUOTA;
        },
        deadline);
}

// Fills the queue of `window` (one of the calling thread's) with WM_NULL, which windows ignore,
// until a post is refused for want of room; true then.
inline bool fillQueue(HWND window)
{
    while (PostMessageW(window, WM_NULL, 0, 0)) {
    }
    return GetLastError() == ERROR_NOT_ENOUGH_QUOTA;
}

// Runs `work` on the calling thread, which reads nothing from its queue meanwhile, as a station's
// main thread does while it closes a link. A `work` that waits for that queue could never end:
// after `bound` a watchdog says what did not end and ends the test program, instead of leaving it
// hanging.
inline void runWhileQueueUnread(const char* what, std::chrono::milliseconds bound, const std::function<void()>& work)
{
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> guard(lock);
        if (changed.wait_for(guard, bound, [&] { return done; }))
            return;
        std::fprintf(stderr, "%s did not end within %lld ms while its thread read nothing: it waits for that queue\n",
                     what, static_cast<long long>(bound.count()));
        std::abort();
    });
    work();
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    changed.notify_all();
    watchdog.join();
}

} // namespace vtest
