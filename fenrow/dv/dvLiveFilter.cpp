/*
 * Turns frames that the owner hands in whenever it has them into a stream of stamped samples.
 * addFrame copies a frame into the ring under the state lock; the pump thread in run copies the
 * newest into an allocator sample, stamps it and keeps it until the start of its next pass, when
 * it goes to the output pin. init has to set the ring, sizes and period before Run starts the tick
 * and the thread.
 */
#include "fenrow/dv/dvLiveFilter.h"

#include "fenrow/dv/dvFrame.h"
#include "fenrow/dv/dvOutputPin.h"
#include "fenrow/dv/internal/pinQueries.h"
#include "fenrow/dv/internal/semaphoreGuard.h"
#include "fenrow/dv/internal/sourcePump.h"

#include <cstring>
#include <new>

namespace vvideo {

namespace {

constexpr int kStateWait = 1000;
constexpr uint32_t kRing = 8;
constexpr uint32_t kSamples = 8;
constexpr int kPassPause = 10;
constexpr int kTickWait = 120;
constexpr uint32_t kPumpGrace = 1000;

} // namespace

dvLiveFilter::dvLiveFilter() : _output(new dvOutputPin(this, u"Output")) {}

dvLiveFilter::~dvLiveFilter()
{
    // The pump sends through _output, so it is ended before the pin loses the reference it was
    // created with.
    done();
    _output->Release();
}

bool dvLiveFilter::init(dvMediaType& type)
{
    _output->setType(&type);
    internal::semaphoreGuard guard(*this);
    if (_ring.init(type.frameSize(), kRing)) {
        // Slot 0 is what the pump copies while the input position is still 0, so this picture
        // fills the stream until a frame is added.
        dvFrame* first = _ring.frame(0);
        std::memset(first->data(), 0, first->size());
        first->fillGray();
    }
    _frameSize = type.frameSize();
    _period = type.timePerFrame();
    _alloc.init(_frameSize, kSamples, 0, 1);
    _outputTime = 0;
    return true;
}

bool dvLiveFilter::addFrame(const dvFrame& frame)
{
    internal::boundedGuard guard(*this, kStateWait);
    if (!guard.held() || _ring.count() == 0)
        return false;
    // The frame goes where the pump looks for the newest: the slot of the number it gets.
    dvFrame* slot = _ring.frame(_ring.incIn());
    ++_added;
    return slot && frame.copyTo(slot);
}

uint32_t dvLiveFilter::frames()
{
    internal::boundedGuard guard(*this, kStateWait);
    if (!guard.held())
        return 0;
    const uint32_t n = _added;
    _added = 0;
    return n;
}

int64_t dvLiveFilter::period()
{
    internal::boundedGuard guard(*this, kStateWait);
    // Not checked for a timeout: _period is atomic, so the read is whole even without the lock.
    return _period;
}

uint32_t dvLiveFilter::frameSize()
{
    internal::semaphoreGuard guard(*this);
    return _frameSize;
}

void dvLiveFilter::run()
{
    _starting.begun();
    IMediaSample* prepared = nullptr;
    while (!_stop && !finishing()) {
        internal::deliverPrepared(_output, prepared);
        if (finishing(kPassPause))
            break;
        LONGLONG start = 0;
        LONGLONG end = 0;
        bool discontinuity = false;
        {
            internal::boundedGuard guard(*this, kStateWait);
            if (!guard.held()) {
                _tick.wait(kTickWait);
                continue;
            }
            discontinuity = _outputTime == 0;
            start = _outputTime;
            end = _outputTime + _period;
            // The time moves on before a sample is had. With a period of 400000 the first pass
            // takes 0 to 400000 and the next 400000 to 800000; a pass that then gets no sample
            // leaves a gap and does not shift the later ones.
            _outputTime = end;
        }
        IMediaSample* sample = nullptr;
        if (!_alloc.getSample(&sample, -1, -1)) {
            _tick.wait(kTickWait);
            continue;
        }
        {
            internal::boundedGuard guard(*this, kStateWait);
            const uint64_t in = _ring.count() ? _ring.inPos() : 0;
            const dvFrame* newest = guard.held() ? _ring.frame(in ? in - 1 : 0) : nullptr;
            if (newest && newest->copyTo(sample)) {
                internal::stampForShowing(sample, start, end, discontinuity);
                prepared = sample;
                sample = nullptr;
            }
        }
        // Still set only when nothing was copied; otherwise prepared has taken over the reference.
        if (sample)
            sample->Release();
        _tick.wait(kTickWait);
    }
    if (prepared)
        prepared->Release();
}

void dvLiveFilter::done()
{
    // The pump is ended first because its loop reads the period and draws on the allocator that
    // are cleared below.
    internal::endPump(*this, _stop, _tick, _alloc, kPumpGrace);
    {
        internal::semaphoreGuard guard(*this);
        _frameSize = 0;
        _period = 0;
        _alloc.done();
    }
    _tick.cancel();
}

HRESULT dvLiveFilter::Run(REFERENCE_TIME streamStart)
{
    _initSync();
    // Cleared before the thread starts: run would leave its loop at once on a _stop that is still
    // true.
    _stop = false;
    _starting.start(*this);
    return dvBaseFilter::Run(streamStart);
}

HRESULT dvLiveFilter::SetSyncSource(IReferenceClock* clock)
{
    _tick.setClock(clock);
    return dvBaseFilter::SetSyncSource(clock);
}

bool dvLiveFilter::_initSync()
{
    return _tick.start(_period);
}

HRESULT dvLiveFilter::EnumPins(IEnumPins** pins)
{
    return internal::enumeratePins({static_cast<IPin*>(_output)}, pins);
}

} // namespace vvideo
