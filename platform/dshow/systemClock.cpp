// The system reference clock: the monotonic clock in 100-ns units, with advises served by a
// thread of the clock.

#include "platform/dshow/internal/classes.h"

#include "platform/dshow/clock.h"
#include "platform/internal/comObject.h"
#include "platform/sys/kernel.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace platform::dshow {

namespace {

using Steady = std::chrono::steady_clock;
using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;

REFERENCE_TIME now()
{
    return std::chrono::duration_cast<Ticks>(Steady::now().time_since_epoch()).count();
}

Steady::time_point toSteady(REFERENCE_TIME t)
{
    return Steady::time_point(std::chrono::duration_cast<Steady::duration>(Ticks(t)));
}

struct Advise {
    DWORD_PTR cookie;
    REFERENCE_TIME due;
    REFERENCE_TIME period; // 0 for a one-time advise
    HANDLE object;         // the event or semaphore to signal; not owned
};

class SystemClock final : public platform::internal::ComObject<IReferenceClock> {
public:
    HRESULT GetTime(REFERENCE_TIME* time) override
    {
        if (!time)
            return E_POINTER;
        *time = now();
        return S_OK;
    }

    HRESULT AdviseTime(REFERENCE_TIME base, REFERENCE_TIME stream, HEVENT event, DWORD_PTR* cookie) override
    {
        if (!cookie)
            return E_POINTER;
        *cookie = 0;
        if (!event || base < 0 || stream < 0)
            return E_INVALIDARG;
        return add(Advise{0, base + stream, 0, reinterpret_cast<HANDLE>(event)}, cookie);
    }

    HRESULT AdvisePeriodic(REFERENCE_TIME start, REFERENCE_TIME period, HSEMAPHORE semaphore,
                           DWORD_PTR* cookie) override
    {
        if (!cookie)
            return E_POINTER;
        *cookie = 0;
        if (!semaphore || start < 0 || period <= 0)
            return E_INVALIDARG;
        return add(Advise{0, start, period, reinterpret_cast<HANDLE>(semaphore)}, cookie);
    }

    HRESULT Unadvise(DWORD_PTR cookie) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = advises_.begin(); it != advises_.end(); ++it)
            if (it->cookie == cookie) {
                advises_.erase(it);
                return S_OK;
            }
        return S_FALSE;
    }

private:
    ~SystemClock()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            ending_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    HRESULT add(Advise advise, DWORD_PTR* cookie)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!thread_.joinable()) {
                try {
                    thread_ = std::thread([this] { serve(); });
                } catch (...) {
                    return E_OUTOFMEMORY;
                }
            }
            advise.cookie = nextCookie_++;
            advises_.push_back(advise);
            *cookie = advise.cookie;
        }
        changed_.notify_all();
        return S_OK;
    }

    // The clock's thread: signals what is due, then sleeps until the next advise is due or the
    // list changes. It signals under the lock, so nothing is signalled after Unadvise returned.
    void serve()
    {
        std::unique_lock<std::mutex> guard(lock_);
        while (!ending_) {
            const REFERENCE_TIME t = now();
            for (auto it = advises_.begin(); it != advises_.end();) {
                if (it->due > t) {
                    ++it;
                    continue;
                }
                if (it->period == 0) {
                    SetEvent(it->object);
                    it = advises_.erase(it);
                    continue;
                }
                ReleaseSemaphore(it->object, 1, nullptr); // a full semaphore loses the tick
                // The first tick after now: ticks the thread was too late for are lost.
                it->due += ((t - it->due) / it->period + 1) * it->period;
                ++it;
            }
            if (advises_.empty()) {
                changed_.wait(guard);
                continue;
            }
            REFERENCE_TIME next = advises_.front().due;
            for (const Advise& a : advises_)
                next = std::min(next, a.due);
            changed_.wait_until(guard, toSteady(next));
        }
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Advise> advises_;
    DWORD_PTR nextCookie_ = 1;
    bool ending_ = false;
    std::thread thread_;
};

} // namespace

HRESULT createSystemClock(IUnknown*, REFIID iid, void** object)
{
    return platform::internal::createObject<SystemClock>(iid, object);
}

} // namespace platform::dshow
