// The playback pump: one pass per tick of the graph's clock.
#include "fenrow/dv/dvPlayFilter.h"

#include "fenrow/dv/dvFrame.h"
#include "fenrow/dv/dvFrameStore.h"
#include "fenrow/dv/dvOutputPin.h"
#include "fenrow/dv/internal/positions.h"
#include "fenrow/dv/internal/rangeWrap.h"
#include "fenrow/dv/internal/semaphoreGuard.h"
#include "fenrow/dv/internal/sourcePump.h"
#include "platform/user/messages.h"

namespace vvideo {

namespace {

constexpr int kStateWait = 1000;
// The pause before every pass, and the longest wait for a tick: without a clock the pump
// still makes a pass now and then.
constexpr int kPassPause = 5;
constexpr int kTickWait = 120;
// A live picture that lags more than this creeps forward one extra frame per pass...
constexpr int64_t kCreepLag = 4;
// ...and one that lags more than this jumps to the capture.
constexpr int64_t kJumpLag = 25;

} // namespace

void dvPlayFilter::run()
{
    _starting.begun();
    IMediaSample* prepared = nullptr;
    while (!_stop && !finishing()) {
        internal::deliverPrepared(_output, prepared);
        if (finishing(kPassPause))
            break;

        pass p;
        {
            internal::boundedGuard guard(*this, kStateWait);
            // A pass whose lock did not come is tried again at the next tick.
            if (!guard.held()) {
                _tick.wait(kTickWait);
                continue;
            }
            p = _decide();
        }
        emitSignal(u"playTime");

        // Taken before the lock: the allocator may wait for the renderer to give a buffer back.
        IMediaSample* sample = nullptr;
        if (!_alloc.getSample(&sample, -1, -1))
            sample = nullptr;
        {
            internal::boundedGuard guard(*this, kStateWait);
            if (guard.held()) {
                _fetch(p.frame);
                if (sample && _current && _current->copyTo(sample)) {
                    internal::stampForShowing(sample, p.start, p.end, p.discontinuity);
                    prepared = sample;
                    sample = nullptr;
                }
            }
        }
        if (sample)
            sample->Release();
        _tick.wait(kTickWait);
    }
    if (prepared)
        prepared->Release();
}

dvPlayFilter::pass dvPlayFilter::_decide()
{
    pass p;
    uint64_t last = _store ? _store->lastFrame() : 0;
    // An ended ring counts nothing.
    if (last == ~0ULL)
        last = 0;
    p.discontinuity = _outputTime == 0;
    const int64_t period = _period;
    int64_t frame = period ? _position / period : 0;
    p.start = _outputTime;
    p.end = _outputTime + period;
    _outputTime += period;
    if (_loop)
        if (const std::optional<uint64_t> length = internal::rangeLength(_in, _out))
            frame = static_cast<int64_t>(internal::wrapInto(frame, _in, *length));
    if (_live && static_cast<__int128>(last) > static_cast<__int128>(frame) + kCreepLag) {
        frame = static_cast<__int128>(last) > static_cast<__int128>(frame) + kJumpLag ? static_cast<int64_t>(last)
                                                                                       : frame + 1;
        _position = internal::positionOf(static_cast<uint64_t>(frame), period);
    }
    _report(frame, last);
    p.frame = frame;
    return p;
}

void dvPlayFilter::_report(int64_t frame, uint64_t last)
{
    if (!_drainWindow || !_drainInfo)
        return;
    // Written under the state lock: once setInfoDrain has replaced the record, it is never
    // written again.
    *_drainInfo = play_info(static_cast<uint64_t>(frame), _in, _out, last, _loop, _recording);
    PostMessageW(_drainWindow, _drainMessage, static_cast<WPARAM>(static_cast<uint32_t>(frame)),
                 reinterpret_cast<LPARAM>(_drainInfo));
}

void dvPlayFilter::_fetch(int64_t frame)
{
    const auto n = static_cast<uint64_t>(frame);
    bool shown = n == _played;
    if (!shown && _current) {
        // The ring first; the loader only for frames the ring no longer or not yet holds.
        shown = (_store && _store->get(_current.get(), n)) || _loader.get(_current.get(), n);
    }
    // A frame neither holds keeps the picture and the position: the same frame is tried again.
    if (!shown)
        return;
    if (!_paused)
        _position = internal::advanced(_position, internal::stepOf(_period, _speed));
    _played = n;
}

} // namespace vvideo
