#pragma once

#include "fenrow/dv/dvAlloc.h"
#include "fenrow/dv/dvBaseFilter.h"
#include "fenrow/dv/dvFramePool.h"
#include "fenrow/dv/dvMediaType.h"
#include "fenrow/dv/internal/periodicTick.h"
#include "fenrow/dv/internal/threadStart.h"
#include "framework/core/semaphore.h"
#include "framework/core/winthread.h"

#include <atomic>
#include <cstdint>

namespace vvideo {

class dvFrame;
class dvOutputPin;

// A source fed frame by frame by its owner: once per frame period its pump sends the newest
// frame added, or a grey picture until the first one comes. No positions, speeds or ranges.
// The state lock (the semaphore base) guards the ring, the sizes and the media times.
class dvLiveFilter : public dvBaseFilter, public vwin::winthread, public vcore::semaphore {
public:
    // One reference for the caller; made on a thread that has joined COM.
    dvLiveFilter();

    // Frames of `type` from now on: a ring of 8 with a grey picture first. Always true.
    virtual bool init(dvMediaType& type);
    // Ends the pump and releases the samples; the ring stays until the filter goes.
    virtual void done();
    // A copy of `frame` becomes the newest; false when the lock did not come or nothing was
    // copied.
    virtual bool addFrame(const dvFrame& frame);
    // Frames added since the previous call.
    uint32_t frames();
    int64_t period();
    uint32_t frameSize();

    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    // "Output".
    HRESULT EnumPins(IEnumPins** pins) override;
    bool _initSync();

    dvOutputPin* outputPin() { return _output; }

protected:
    ~dvLiveFilter() override;
    void run() override;

private:
    dvOutputPin* _output;
    dvAlloc _alloc;
    internal::periodicTick _tick;
    std::atomic<bool> _stop{false};
    uint32_t _frameSize = 0;
    std::atomic<int64_t> _period{0};
    int64_t _outputTime = 0;
    dvFramePool _ring;
    uint32_t _added = 0;
    internal::threadStart _starting;
};

} // namespace vvideo
