#include "fenrow/dv/dvPlayFilter.h"

#include "fenrow/dv/dvFrame.h"
#include "fenrow/dv/dvFrameStore.h"
#include "fenrow/dv/dvOutputPin.h"
#include "fenrow/dv/internal/pinQueries.h"
#include "fenrow/dv/internal/positions.h"
#include "fenrow/dv/internal/rangeWrap.h"
#include "fenrow/dv/internal/semaphoreGuard.h"
#include "fenrow/dv/internal/sourcePump.h"
#include "framework/core/str.h"
#include "platform/sys/kernel.h"

#include <cstring>
#include <new>
#include <utility>

namespace vvideo {

namespace {

constexpr int kQueryWait = 1000;
// The pump is asked to stop and woken first; this is its grace before the wait is logged.
constexpr uint32_t kPumpGrace = 100;
// The samples the pump fills, as the decoder takes them.
constexpr uint32_t kSamples = 8;
constexpr uint64_t kNone = ~0ULL;

} // namespace

dvPlayFilter::dvPlayFilter() : _output(new dvOutputPin(this, u"Output"))
{
    _type.initDVType(144000, true);
}

dvPlayFilter::~dvPlayFilter()
{
    done();
    _output->Release();
}

std::unique_ptr<dvFrame> dvPlayFilter::_greyFrame(uint32_t frameSize)
{
    auto frame = std::unique_ptr<dvFrame>(new (std::nothrow) dvFrame(frameSize));
    if (!frame || !frame->data())
        return nullptr;
    std::memset(frame->data(), 0, frame->size());
    frame->fillGray();
    return frame;
}

bool dvPlayFilter::init(dvFrameStore& store, dvMediaType& type)
{
    dvMediaType chosen(_type);
    if (type.majortype != GUID_NULL)
        chosen = type;
    {
        internal::semaphoreGuard guard(*this);
        _store = &store;
    }
    if (chosen.majortype == GUID_NULL)
        return false;
    _output->setType(&chosen);
    std::unique_ptr<dvFrame> current = _greyFrame(chosen.frameSize());

    internal::semaphoreGuard guard(*this);
    _useType(chosen, current);
    _speed = 1.0;
    _position = 0;
    _loop = false;
    _live = true;
    _in = _out = 0;
    return true;
}

void dvPlayFilter::_useType(const dvMediaType& type, std::unique_ptr<dvFrame>& current)
{
    _type = type;
    // The old picture goes after the lock is given back: the pump copies it under the lock.
    _current.swap(current);
    _frameSize = type.frameSize();
    _period = type.timePerFrame();
    _alloc.init(_frameSize, kSamples, 0, 1);
    _outputTime = 0;
    _paused = false;
    _played = kNone;
}

void dvPlayFilter::_startReplay(uint64_t from, double speed)
{
    _speed = speed;
    _position = internal::positionOf(from, _period);
    _in = _loader.inPoint();
    _out = _loader.outPoint();
    _loop = true;
    _live = false;
}

bool dvPlayFilter::play(uint64_t from, uint64_t to, const char16_t* file, double speed, int delay, uint32_t maxFrames)
{
    dvFrameStore* store = nullptr;
    {
        internal::semaphoreGuard guard(*this);
        store = _store;
    }
    if (!file && !store)
        return false;
    if (from > to)
        std::swap(from, to);
    const vcore::str name(file ? file : store->fileName());
    {
        internal::semaphoreGuard guard(*this);
        // The frames are loaded already: no reload, no delay. The range the loader settled on
        // is the one asked for only while it lies within the frames the file had when it was
        // opened; a range beyond them opens the file again, so a growing AVI file is read anew.
        if (_loader.hasFile(name) && _in == from && _out == to) {
            _speed = speed;
            _loop = true;
            _live = false;
            _position = internal::positionOf(from, _period);
            return true;
        }
    }
    // Every frame written so far on the disk, so the loader sees it.
    if (store)
        store->fileFlush();
    if (!_loader.init(name, from, to, maxFrames))
        return false;
    if (delay > 0)
        Sleep(static_cast<DWORD>(delay));
    internal::semaphoreGuard guard(*this);
    _startReplay(from, speed);
    return true;
}

bool dvPlayFilter::playinit(uint64_t from, uint64_t to, const char16_t* file, double speed, int delay,
                            uint32_t maxFrames)
{
    if (from > to)
        std::swap(from, to);
    if (!_loader.init(file, from, to, maxFrames))
        return false;
    if (delay > 0)
        Sleep(static_cast<DWORD>(delay));
    {
        internal::semaphoreGuard guard(*this);
        _startReplay(from, speed);
        _store = nullptr;
    }
    dvMediaType type;
    if (!_loader.getType(type))
        return false;
    _output->setType(&type);
    std::unique_ptr<dvFrame> current = _greyFrame(type.frameSize());
    if (!current)
        return false;

    internal::semaphoreGuard guard(*this);
    _useType(type, current);
    _startReplay(from, speed);
    return true;
}

bool dvPlayFilter::live()
{
    _loader.done();
    internal::semaphoreGuard guard(*this);
    _paused = false;
    _loop = false;
    _live = true;
    _position = _store ? internal::positionOf(_store->lastFrame(), _period) : 0;
    _speed = 1.0;
    return true;
}

bool dvPlayFilter::reset()
{
    _loader.done();
    internal::semaphoreGuard guard(*this);
    _speed = 1.0;
    _paused = false;
    _loop = false;
    _live = true;
    _position = 0;
    return true;
}

void dvPlayFilter::seekFrame(int64_t n)
{
    internal::semaphoreGuard guard(*this);
    if (_loop)
        if (const std::optional<uint64_t> length = internal::rangeLength(_in, _out))
            n = static_cast<int64_t>(internal::wrapInto(n, _in, *length));
    _position = internal::positionOf(static_cast<uint64_t>(n), _period);
}

bool dvPlayFilter::setPause(bool on)
{
    internal::semaphoreGuard guard(*this);
    _paused = on;
    return true;
}

bool dvPlayFilter::setSpeed(double speed)
{
    internal::semaphoreGuard guard(*this);
    _speed = speed;
    _loader.setSpeed(speed);
    return true;
}

void dvPlayFilter::setRecording(bool on)
{
    internal::semaphoreGuard guard(*this);
    _recording = on;
}

HWND dvPlayFilter::setInfoDrain(HWND window, UINT message, play_info* info)
{
    internal::semaphoreGuard guard(*this);
    HWND previous = _drainWindow;
    _drainWindow = window;
    _drainMessage = message;
    _drainInfo = info;
    return previous;
}

// The queries answer the newest values even when the lock does not come in time.
int64_t dvPlayFilter::period()
{
    internal::boundedGuard guard(*this, kQueryWait);
    return _period;
}

int64_t dvPlayFilter::frame()
{
    internal::boundedGuard guard(*this, kQueryWait);
    const int64_t period = _period;
    return period ? _position / period : 0;
}

bool dvPlayFilter::paused()
{
    internal::boundedGuard guard(*this, kQueryWait);
    return _paused;
}

bool dvPlayFilter::playing()
{
    internal::boundedGuard guard(*this, kQueryWait);
    return !_live;
}

double dvPlayFilter::speed()
{
    internal::boundedGuard guard(*this, kQueryWait);
    return _speed;
}

uint64_t dvPlayFilter::playedFrame()
{
    internal::boundedGuard guard(*this, kQueryWait);
    return _played;
}

void dvPlayFilter::done()
{
    // Woken and waited for first: the pump never meets the picture, the samples or the ring
    // going.
    internal::endPump(*this, _stop, _tick, _alloc, kPumpGrace);
    std::unique_ptr<dvFrame> current;
    {
        internal::semaphoreGuard guard(*this);
        _period = 0;
        _frameSize = 0;
        _loader.done();
        _alloc.done();
        _store = nullptr;
        _current.swap(current);
    }
    _initSync();
}

HRESULT dvPlayFilter::Run(REFERENCE_TIME streamStart)
{
    _initSync();
    _stop = false;
    _starting.start(*this);
    return dvBaseFilter::Run(streamStart);
}

HRESULT dvPlayFilter::SetSyncSource(IReferenceClock* clock)
{
    _tick.setClock(clock);
    return dvBaseFilter::SetSyncSource(clock);
}

bool dvPlayFilter::_initSync()
{
    return _tick.start(_period);
}

HRESULT dvPlayFilter::EnumPins(IEnumPins** pins)
{
    return internal::enumeratePins({static_cast<IPin*>(_output)}, pins);
}

} // namespace vvideo
