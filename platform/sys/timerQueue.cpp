#include "platform/sys/timerQueue.h"

#include "platform/sys/debugLog.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace {

using Clock = std::chrono::steady_clock;

constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;

struct Timer {
    WAITORTIMERCALLBACK callback = nullptr;
    PVOID parameter = nullptr;
    Clock::duration period{};
    Clock::time_point due{};

    std::mutex lock;
    std::condition_variable wake;
    bool stopped = false;
    std::thread thread;

    void run()
    {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            if (wake.wait_until(guard, due, [this] { return stopped; }))
                return;
            guard.unlock();
            callback(parameter, TRUE);
            guard.lock();
            due += period;
            const auto now = Clock::now();
            if (due < now)
                due = now;
        }
    }
};

// Live timers by handle: a handle is the timer's address, checked here before it is used, so a
// stale or foreign handle is refused instead of followed.
std::mutex tableLock;
std::unordered_map<HANDLE, std::shared_ptr<Timer>>& table()
{
    static auto* timers = new std::unordered_map<HANDLE, std::shared_ptr<Timer>>;
    return *timers;
}

} // namespace

BOOL CreateTimerQueueTimer(PHANDLE newTimer, HANDLE timerQueue, WAITORTIMERCALLBACK callback,
                           PVOID parameter, DWORD dueTime, DWORD period, ULONG /*flags*/)
{
    if (!newTimer || !callback || timerQueue)
        return FALSE;
    auto timer = std::make_shared<Timer>();
    timer->callback = callback;
    timer->parameter = parameter;
    timer->period = std::chrono::milliseconds(period < kPeriodMin ? kPeriodMin : period);
    timer->due = Clock::now() + std::chrono::milliseconds(dueTime);
    HANDLE handle = timer.get();
    try {
        // The thread keeps its own reference: a timer deleted by its own tick lives until the
        // tick has returned. It waits for the lock until its handle is complete.
        std::lock_guard<std::mutex> timerGuard(timer->lock);
        timer->thread = std::thread([timer] { timer->run(); });
    } catch (const std::system_error&) {
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard(tableLock);
        table().emplace(handle, timer);
    }
    platform::debugLog("timer", "timer %p created, due %u ms, period %u ms", handle, dueTime,
                       period);
    *newTimer = handle;
    return TRUE;
}

BOOL DeleteTimerQueueTimer(HANDLE timerQueue, HANDLE handle, HANDLE /*completionEvent*/)
{
    if (timerQueue)
        return FALSE;
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard<std::mutex> guard(tableLock);
        auto it = table().find(handle);
        if (it == table().end())
            return FALSE;
        timer = std::move(it->second);
        table().erase(it);
    }
    {
        std::lock_guard<std::mutex> guard(timer->lock);
        timer->stopped = true;
    }
    timer->wake.notify_all();
    // A tick that deletes its own timer must not wait for itself.
    if (timer->thread.get_id() == std::this_thread::get_id())
        timer->thread.detach();
    else
        timer->thread.join();
    platform::debugLog("timer", "timer %p deleted", handle);
    return TRUE;
}

MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size)
{
    if (!caps || size < sizeof(TIMECAPS))
        return MMSYSERR_ERROR;
    caps->wPeriodMin = kPeriodMin;
    caps->wPeriodMax = kPeriodMax;
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period)
{
    return period < kPeriodMin || period > kPeriodMax ? TIMERR_NOCANDO : TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT period)
{
    return period < kPeriodMin || period > kPeriodMax ? TIMERR_NOCANDO : TIMERR_NOERROR;
}
