#include "platform/sys/timerQueue.h"

#include "platform/sys/debugLog.h"
#include "platform/sys/internal/kernelObject.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using platform::internal::KernelKind;
using platform::internal::KernelObject;

constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;

// A timer is a kernel object like any other, so its handle is generation-checked: a handle kept
// after its timer was deleted is refused, even when a new timer took the slot. Nobody waits on it.
struct Timer : KernelObject {
    Timer() : KernelObject(KernelKind::QueueTimer) {}
    bool ready(DWORD) override { return false; }
    bool take(DWORD) override { return false; }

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
    HANDLE handle = nullptr;
    {
        // The thread keeps its own reference: a timer deleted by its own tick lives until the
        // tick has returned. Its first tick waits for the lock, so the handle exists by then.
        std::lock_guard<std::mutex> timerGuard(timer->lock);
        try {
            timer->thread = std::thread([timer] { timer->run(); });
        } catch (const std::system_error&) {
            return FALSE;
        }
        handle = platform::internal::addKernelObject(timer);
        if (!handle)
            timer->stopped = true; // no handle to delete it by: it ends here
    }
    if (!handle) {
        timer->wake.notify_all();
        timer->thread.join();
        return FALSE;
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
    auto timer = std::static_pointer_cast<Timer>(platform::internal::takeKernelObject(handle, KernelKind::QueueTimer));
    if (!timer)
        return FALSE;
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
