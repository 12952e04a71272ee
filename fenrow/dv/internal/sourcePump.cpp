/*
 * Carries the steps the source pumps share: sending the sample prepared a pass earlier, marking a
 * sample, and ending the thread. The prepared pointer owns one reference, dropped once the sample
 * is sent, whatever the outcome.
 */
#include "fenrow/dv/internal/sourcePump.h"

#include "fenrow/dv/dvAlloc.h"
#include "fenrow/dv/dvOutputPin.h"
#include "fenrow/dv/internal/periodicTick.h"
#include "framework/core/winthread.h"

namespace vvideo::internal {

void deliverPrepared(dvOutputPin* pin, IMediaSample*& prepared)
{
    if (!prepared)
        return;
    pin->sendSample(prepared);
    prepared->Release();
    prepared = nullptr;
}

void stampForShowing(IMediaSample* sample, LONGLONG start, LONGLONG end, bool discontinuity)
{
    sample->SetTime(nullptr, nullptr);
    sample->SetMediaTime(&start, &end);
    sample->SetSyncPoint(TRUE);
    sample->SetPreroll(FALSE);
    sample->SetDiscontinuity(discontinuity);
}

void endPump(vwin::winthread& pump, std::atomic<bool>& stop, periodicTick& tick, dvAlloc& samples, uint32_t grace)
{
    // The flag is set before the wakes, so a pump that wakes finds it; the other way round it
    // could go back to waiting.
    stop = true;
    pump.stop(0);
    tick.wake();
    samples.decommit();
    pump.stop(grace);
}

} // namespace vvideo::internal
