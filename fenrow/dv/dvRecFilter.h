#pragma once

#include "fenrow/dv/dvBaseFilter.h"
#include "fenrow/dv/dvFrameStore.h"
#include "fenrow/dv/dvSink.h"
#include "framework/core/semaphore.h"

#include <atomic>
#include <cstdint>

namespace vvideo {

class dvInputPin;
class dvOutputPin;

// The end of the capture graph: the DV splitter delivers the camera's frames to "Input", and
// the filter puts each into the record ring of its frame store, counts it, and passes it on
// through "Preview". The state lock (the semaphore base) guards paused and received; the
// receive lock keeps done from ending the store while a frame is being stored and forwarded.
class dvRecFilter : public dvBaseFilter, public dvSink, public vcore::semaphore {
public:
    // One reference for the caller.
    dvRecFilter();

    // Sets up the store for the input connection's type with a ring of `count` frames and
    // starts taking frames; false when the ring cannot be had.
    virtual bool init(uint32_t count);
    // Refuses frames from now on, waits for a frame in progress, then ends the store.
    virtual void done();

    bool receive(dvInputPin* pin, IMediaSample* sample) override;
    bool acceptFormat(dvInputPin* pin, dvMediaType& type) override;
    void notifyConnect(dvInputPin* pin) override;
    void notifyAllocator(dvInputPin* pin) override;

    // The input connection's type, with a format block of its own for the caller to free.
    void getMediaType(AM_MEDIA_TYPE& type);
    // "Input", then "Preview".
    HRESULT EnumPins(IEnumPins** pins) override;

    dvFrameStore& store() { return _store; }
    bool paused();
    // While paused, frames are counted and passed on but not stored.
    void setPause(bool on);
    // Frames received since the previous call.
    uint32_t frameCount();

    dvInputPin* inputPin() { return _input; }
    dvOutputPin* previewPin() { return _preview; }

protected:
    ~dvRecFilter() override;

private:
    dvInputPin* _input;
    dvOutputPin* _preview;
    dvFrameStore _store;
    vcore::semaphore _receiveLock{1};
    // Read without the lock at the start of every receive.
    std::atomic<bool> _stopped{false};
    std::atomic<bool> _paused{false};
    uint32_t _received = 0;
};

} // namespace vvideo
