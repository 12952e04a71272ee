#include "fenrow/dv/dvFrameLoad.h"

#include "fenrow/dv/dvFrame.h"
#include "fenrow/dv/dvMediaType.h"
#include "fenrow/dv/internal/rangeWrap.h"
#include "fenrow/dv/internal/semaphoreGuard.h"
#include "framework/core/str.h"

#include <algorithm>

namespace vvideo {

namespace {

constexpr int kLockWait = 1000;
// The thread reads one frame at most after it is asked to stop; this is its grace before the
// wait for it is logged.
constexpr uint32_t kThreadGrace = 100;

} // namespace

dvFrameLoad::dvFrameLoad() = default;

dvFrameLoad::~dvFrameLoad()
{
    done();
}

bool dvFrameLoad::init(const char16_t* file, uint64_t from, uint64_t to, uint32_t count)
{
    {
        internal::semaphoreGuard guard(*this);
        if (file && _playFile.opened() && vcore::str::compareI(_playFile.addr(), file) == 0) {
            // The same file: a new range reuses the frames and the thread; the file may have
            // grown, so the range is not clamped to what it held when it was opened.
            if (from != _in || to != _out) {
                _in = _load = _play = from;
                _out = to;
            }
            return true;
        }
    }
    done();

    internal::semaphoreGuard guard(*this);
    vcore::str lower(file);
    lower.lower();
    uint64_t frames = 0;
    uint32_t frameSize = 0;
    if (lower.findStr(u".avi", 1) >= 1) {
        if (!_aviFile.open(file))
            return false;
        _aviName = file;
        frames = _aviFile.frames();
        frameSize = _aviFile.getDataFrameSize();
    } else {
        if (!file || !_playFile.open(file, 0))
            return false;
        frames = _playFile.frameCount();
        frameSize = _playFile.frameSize();
    }
    // The last frame is never loaded: a .dv file being recorded may still be writing it.
    if (frames < 2) {
        _closeFiles();
        return false;
    }
    const uint64_t last = frames - 1;
    if (from >= last)
        from = last - 1;
    if (to >= last)
        to = last - 1;
    _out = to;
    _in = _load = _play = from;
    _breaker = 0;
    _dynamic = true;
    const uint64_t span = to - from + 1;
    if (!_pool.init(frameSize, static_cast<uint32_t>(std::min<uint64_t>(span, count)))) {
        _closeFiles();
        return false;
    }
    _passes = 0;
    _stop = false;
    _starting.start(*this);
    return true;
}

void dvFrameLoad::done()
{
    // The thread is waited for before the readers close: closing them under a read would free
    // what the read is using.
    _stop = true;
    stop(kThreadGrace);
    internal::semaphoreGuard guard(*this);
    _closeFiles();
    _pool.done();
    _in = _out = _load = _play = 0;
}

void dvFrameLoad::_closeFiles()
{
    _playFile.close();
    _aviFile.close();
}

const dvFrame* dvFrameLoad::_holding(uint64_t frame)
{
    // Empty slots carry the number with all bits set.
    return frame == dvFrame::noId ? nullptr : _pool.findFrame(frame);
}

bool dvFrameLoad::get(dvFrame* dst, uint64_t frame)
{
    if (!dst)
        return false;
    internal::boundedGuard guard(*this, kLockWait);
    if (!guard.held())
        return false;
    int64_t delta = static_cast<int64_t>(frame - _play);
    // A step across the loop's seam counts the short way round.
    if (const std::optional<uint64_t> length = internal::rangeLength(_in, _out);
        length && *length <= static_cast<uint64_t>(INT64_MAX)) {
        const auto l = static_cast<int64_t>(*length);
        if (delta > l)
            delta -= l;
        else if (delta < -l)
            delta += l;
    }
    _play = frame;
    _speed = delta < 0 ? -1.0 : delta > 0 ? 1.0 : 0.0;
    const dvFrame* held = _holding(frame);
    return held && held->copyTo(dst);
}

bool dvFrameLoad::getType(dvMediaType& type)
{
    internal::boundedGuard guard(*this, kLockWait);
    if (!guard.held())
        return false;
    if (_playFile.opened()) {
        type = _playFile.mediaType();
        return true;
    }
    if (_aviFile.opened()) {
        type.initVideoType(_aviFile.getDataFrameSize(), 0xFFFFFFFF);
        return true;
    }
    return false;
}

void dvFrameLoad::setBreaker(uint32_t ms)
{
    internal::semaphoreGuard guard(*this);
    _breaker = ms;
}

void dvFrameLoad::setSpeed(double speed)
{
    internal::semaphoreGuard guard(*this);
    _speed = speed;
}

uint64_t dvFrameLoad::inPoint()
{
    internal::semaphoreGuard guard(*this);
    return _in;
}

uint64_t dvFrameLoad::outPoint()
{
    internal::semaphoreGuard guard(*this);
    return _out;
}

uint32_t dvFrameLoad::breaker()
{
    internal::semaphoreGuard guard(*this);
    return _breaker;
}

bool dvFrameLoad::hasFile(const char16_t* name)
{
    internal::semaphoreGuard guard(*this);
    if (!name)
        return false;
    return (_playFile.opened() && vcore::str::compareI(_playFile.addr(), name) == 0) ||
           (_aviFile.opened() && _aviName.compareI(name) == 0);
}

bool dvFrameLoad::loaded(uint64_t frame)
{
    internal::semaphoreGuard guard(*this);
    return _holding(frame) != nullptr;
}

uint32_t dvFrameLoad::poolSize()
{
    internal::semaphoreGuard guard(*this);
    return _pool.count();
}

uint64_t dvFrameLoad::framesLoaded()
{
    internal::semaphoreGuard guard(*this);
    return _pool.count() ? _pool.inPos() : 0;
}

double dvFrameLoad::speed()
{
    internal::semaphoreGuard guard(*this);
    return _speed;
}

} // namespace vvideo
