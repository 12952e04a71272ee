#pragma once

// What the library's two sources share in their pumps: the delivery of the sample filled on the
// previous pass, the marks of a sample shown as it arrives, and the end of a pump thread.

#include "platform/dshow/samples.h"

#include <atomic>
#include <cstdint>

namespace vwin {
class winthread;
}

namespace vvideo {
class dvAlloc;
class dvOutputPin;
} // namespace vvideo

namespace vvideo::internal {

class periodicTick;

// Delivers `prepared` (when there is one) through `pin` and releases it; `prepared` is null
// afterwards.
void deliverPrepared(dvOutputPin* pin, IMediaSample*& prepared);
// No presentation time, so the renderer shows it on arrival; the media times, a sync point,
// not preroll.
void stampForShowing(IMediaSample* sample, LONGLONG start, LONGLONG end, bool discontinuity);
// Asks the pump to stop and wakes it wherever it waits (the tick, a free sample), then waits
// for its end: `grace` ms, then as long as it takes. Nothing the pump uses may go before.
void endPump(vwin::winthread& pump, std::atomic<bool>& stop, periodicTick& tick, dvAlloc& samples, uint32_t grace);

} // namespace vvideo::internal
