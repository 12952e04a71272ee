/*
 * Keeps at most one periodic advise on the clock, whose ticks release the semaphore. setClock,
 * start and cancel take the mutex; _cancel relies on its caller holding it.
 */
#include "fenrow/dv/internal/periodicTick.h"

namespace vvideo::internal {

periodicTick::periodicTick() = default;

periodicTick::~periodicTick()
{
    setClock(nullptr);
}

void periodicTick::_cancel()
{
    if (_clock && _cookie)
        _clock->Unadvise(_cookie);
    _cookie = 0;
}

void periodicTick::setClock(IReferenceClock* clock)
{
    std::lock_guard<std::mutex> guard(_lock);
    _cancel();
    // The new reference is taken before the old one is dropped, so setting the clock already held
    // cannot destroy it in between.
    if (clock)
        clock->AddRef();
    if (_clock)
        _clock->Release();
    _clock = clock;
}

void periodicTick::cancel()
{
    std::lock_guard<std::mutex> guard(_lock);
    _cancel();
}

bool periodicTick::start(int64_t period)
{
    std::lock_guard<std::mutex> guard(_lock);
    if (!_clock)
        return false;
    _cancel();
    if (period == 0)
        return true;
    // Takes a tick left over from the previous advise, waiting 1 ms at most; otherwise the first
    // wait would return early.
    _tick.lock(1);
    REFERENCE_TIME now = 0;
    _clock->GetTime(&now);
    DWORD_PTR cookie = 0;
    if (_clock->AdvisePeriodic(now + period, period, reinterpret_cast<HSEMAPHORE>(_tick.handle()), &cookie) != S_OK)
        return false;
    _cookie = cookie;
    return true;
}

} // namespace vvideo::internal
