#pragma once

#include "fenrow/dv/dvAlloc.h"
#include "fenrow/dv/dvBaseFilter.h"
#include "fenrow/dv/dvFrameLoad.h"
#include "fenrow/dv/dvMediaType.h"
#include "fenrow/dv/dvReplay.h"
#include "fenrow/dv/internal/periodicTick.h"
#include "fenrow/dv/internal/threadStart.h"
#include "framework/core/semaphore.h"
#include "framework/core/vObject.h"
#include "framework/core/winthread.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace vvideo {

class dvFrame;
class dvFrameStore;
class dvOutputPin;

// The source of the playback graph. Its pump decides once per frame period of the graph's
// clock which frame to show: in live mode the frame just captured, from the record ring; in a
// range replay the frames between the in and out points, from the ring while it holds them
// and otherwise from the record file through the loader, at any speed, either way, looping.
// On every pass it reports the play state to the caller's window (the info drain) and emits
// "playTime".
//
// The state lock (the semaphore base) guards the modes, positions, range, drain, store and
// current frame; the pump holds it while it decides the frame and while it fetches it, never
// while it waits. The loader's lock is taken inside it, never the other way round. Streaming
// waits are bounded and skip their work; members that carry a caller's change wait until they
// have the lock.
class dvPlayFilter : public vcore::vObject, public dvBaseFilter, public vwin::winthread, public vcore::semaphore {
public:
    // One reference for the caller; made on a thread that has joined COM.
    dvPlayFilter();

    // Live play from `store` (borrowed: it outlives the filter's use of it, until done) with
    // `type`, or the previous type when `type` is empty; false while no type is known.
    virtual bool init(dvFrameStore& store, dvMediaType& type);
    // A replay of `file` without a frame store; the type comes from the file.
    virtual bool playinit(uint64_t from, uint64_t to, const char16_t* file, double speed, int delay,
                          uint32_t maxFrames);
    // Ends the pump and releases the playback resources; the store is forgotten.
    virtual void done();

    // Replays from..to of `file` (null: the store's record file) in a loop. The same file and
    // range again restart at `from` at once; anything else starts the loader and waits `delay`
    // ms for it to read ahead. False when the loader cannot open the file.
    bool play(uint64_t from, uint64_t to, const char16_t* file, double speed, int delay, uint32_t maxFrames);
    // Back to the capture, at the number the next captured frame will get.
    bool live();
    // Back to live play at frame 0.
    bool reset();
    // To frame n; during a range replay n is wrapped into the range.
    void seekFrame(int64_t n);
    bool setPause(bool on);
    bool setSpeed(double speed);
    void setRecording(bool on);
    // The drain's window, message and record (borrowed until it is replaced); null for either
    // stops the reports. Once this returns the pump never writes the previous record again.
    // Answers the previous window.
    HWND setInfoDrain(HWND window, UINT message, play_info* info);
    void setBreaker(uint32_t ms) { _loader.setBreaker(ms); }
    uint32_t breaker() { return _loader.breaker(); }

    int64_t period();
    // The frame at the play position.
    int64_t frame();
    bool paused();
    // A range replay is active.
    bool playing();
    double speed();
    uint64_t playedFrame();

    HRESULT Run(REFERENCE_TIME start) override;
    // Keeps the clock with a reference; the advise on the previous one is cancelled.
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    // "Output".
    HRESULT EnumPins(IEnumPins** pins) override;
    // Paces the pump by the clock: a tick every period from now on; false without a clock.
    bool _initSync();

    dvOutputPin* outputPin() { return _output; }
    dvFrameLoad& loader() { return _loader; }

protected:
    ~dvPlayFilter() override;
    void run() override;

private:
    // What the pump decided for one pass.
    struct pass {
        int64_t frame = 0;
        int64_t start = 0;
        int64_t end = 0;
        bool discontinuity = false;
    };
    // Steps of a pass under the state lock: the frame to show, and the drain report.
    pass _decide();
    void _report(int64_t frame, uint64_t last);
    // The frame into the current picture, then the position on; under the state lock.
    void _fetch(int64_t frame);
    // The type's sizes and samples, `current` as the picture (the old one comes back in it),
    // and the pump's counts from the start; under the state lock.
    void _useType(const dvMediaType& type, std::unique_ptr<dvFrame>& current);
    // The state every start of a replay leaves behind, under the state lock.
    void _startReplay(uint64_t from, double speed);
    // A new grey picture of `frameSize` bytes; null without memory.
    static std::unique_ptr<dvFrame> _greyFrame(uint32_t frameSize);

    HWND _drainWindow = nullptr;
    UINT _drainMessage = 0;
    play_info* _drainInfo = nullptr;
    dvOutputPin* _output;
    dvAlloc _alloc;
    internal::periodicTick _tick;
    std::atomic<bool> _stop{false};
    uint32_t _frameSize = 0;
    // Read by the queries, so also without the lock when it does not come.
    std::atomic<int64_t> _period{0};
    int64_t _outputTime = 0;
    std::atomic<int64_t> _position{0};
    dvFrameStore* _store = nullptr;
    dvFrameLoad _loader;
    std::unique_ptr<dvFrame> _current;
    std::atomic<bool> _paused{false};
    std::atomic<bool> _loop{false};
    std::atomic<bool> _live{true};
    uint64_t _in = ~0ULL;
    uint64_t _out = ~0ULL;
    std::atomic<double> _speed{1.0};
    std::atomic<uint64_t> _played{0};
    bool _recording = false;
    dvMediaType _type;
    internal::threadStart _starting;
};

} // namespace vvideo
