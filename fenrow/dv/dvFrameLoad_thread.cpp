// The loader's thread: it keeps about half a pool of frames ahead of the play position.
#include "fenrow/dv/dvFrameLoad.h"

#include "fenrow/dv/dvFrame.h"
#include "fenrow/dv/internal/alignedBuffer.h"
#include "fenrow/dv/internal/rangeWrap.h"
#include "fenrow/dv/internal/semaphoreGuard.h"
#include "framework/core/str.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vvideo {

namespace {

constexpr int kLockWait = 1000;
// An idle loader looks at the play position this often.
constexpr int kIdleWait = 10;
// A frame that is not there yet (a file being recorded) is looked for again after one frame
// period of the slower system, at the soonest.
constexpr uint32_t kRetryWait = 40;
// A lead no pool can hold: the loader starts again at the play position.
constexpr uint64_t kFar = ~0ULL;

} // namespace

void dvFrameLoad::run()
{
    _starting.begun();
    bool avi = false;
    uint32_t bufferSize = 0;
    uint32_t offset = 8;
    uint32_t half = 0;
    {
        internal::semaphoreGuard guard(*this);
        avi = _aviFile.opened();
        // A .dv record is read into the reader's own aligned buffer; an AVI frame into ours.
        bufferSize = avi ? _aviFile.getAVIFrameSize() : _playFile.bufferSize();
        offset = avi ? _aviFile.getDataOffset() : 8;
        half = _pool.count() / 2;
    }
    internal::alignedBuffer buffer;
    if (avi && !buffer.allocate(bufferSize))
        return;
    while (!_stop && !finishing()) {
        ++_passes;
        const choice next = _choose(half);
        if (!next.load) {
            if (finishing(kIdleWait))
                break;
            continue;
        }
        if (avi && !_aviFile.opened())
            break;
        const readResult result = _read(avi, next.frame, buffer.data(), bufferSize);
        if (result == readResult::read) {
            const unsigned char* data = avi ? buffer.data() : _playFile.data();
            _store(next.frame, data + offset, bufferSize > offset ? bufferSize - offset : 0);
        } else if (result == readResult::never) {
            if (!_stop)
                _giveUp(avi, next.frame);
            break;
        }
        uint32_t pause = 0;
        {
            internal::boundedGuard guard(*this, kLockWait);
            pause = _breaker;
        }
        if (result == readResult::later)
            pause = std::max(pause, kRetryWait);
        if (pause && finishing(static_cast<int>(pause)))
            break;
    }
}

void dvFrameLoad::_giveUp(bool avi, uint64_t frame)
{
    // The AVI reader has said why on its own line.
    if (!avi) {
        vcore::str name(_playFile.addr());
        std::printf("dvFrameLoad error: frame %llu of \"%.200s\" cannot be read; the replay loads no more\n",
                    static_cast<unsigned long long>(frame), name.getStr());
        std::fflush(stdout);
    }
    // Closed, a file is opened anew by the next replay of it.
    internal::boundedGuard guard(*this, kLockWait);
    if (guard.held())
        _closeFiles();
}

dvFrameLoad::choice dvFrameLoad::_choose(uint32_t half)
{
    choice c;
    internal::boundedGuard guard(*this, kLockWait);
    if (!guard.held())
        return c;
    const uint32_t count = _pool.count();
    const std::optional<uint64_t> length = internal::rangeLength(_in, _out);
    // Positions wrapped into the range; a range too long to wrap keeps them as they are.
    const uint64_t p = length ? internal::wrapInto(_play, _in, *length) : _play;
    const uint64_t q = length ? internal::wrapInto(_load, _in, *length) : _load;
    // How far the load position is ahead of the play position in the direction of play.
    const bool forward = _speed >= 0;
    const uint64_t ahead = forward ? q - p : p - q;
    const bool behind = forward ? q < p : p < q;
    uint64_t lead = ahead;
    if (behind)
        lead = length ? *length - (forward ? p - q : q - p) : kFar;
    if ((half <= lead && lead < count) || _speed == 0) {
        if (_holding(p))
            return c;
        c.frame = _load = p;
    } else {
        // A lead beyond the pool means a jump: loading starts again at the play position.
        c.frame = _load = lead >= count ? p : q;
    }
    c.load = true;
    return c;
}

dvFrameLoad::readResult dvFrameLoad::_read(bool avi, uint64_t frame, unsigned char* buffer, uint32_t bufferSize)
{
    if (avi) {
        {
            internal::boundedGuard guard(*this, kLockWait);
            // The AVI reader's frames are fixed when it opens; it would wrap a frame beyond them.
            // A replay that opens the file again sees the frames added since.
            if (!guard.held() || frame >= _aviFile.frames())
                return readResult::later;
            _aviFile.seekFrame(static_cast<uint32_t>(frame));
        }
        // The reader knows only whole frames of the file as it was: a read of one that fails
        // fails again.
        return _aviFile.readFrame(reinterpret_cast<char*>(buffer), 0, bufferSize) ? readResult::read
                                                                                     : readResult::never;
    }
    {
        internal::boundedGuard guard(*this, kLockWait);
        if (!guard.held())
            return readResult::later;
        // A file being recorded grows: a frame past the records counted so far may be there now.
        // One that is not is left for a later pass, never read from another place.
        if (frame >= _playFile.frameCount())
            _playFile.refresh();
        if (frame >= _playFile.frameCount() || !_playFile.seekFrame(static_cast<int64_t>(frame)))
            return readResult::later;
    }
    if (_playFile.readFrame())
        return readResult::read;
    // A record still being written is there in a moment; a read the system refuses is not.
    return _playFile.readRefused() ? readResult::never : readResult::later;
}

void dvFrameLoad::_store(uint64_t frame, const unsigned char* data, uint32_t available)
{
    internal::boundedGuard guard(*this, kLockWait);
    if (!guard.held())
        return;
    dvFrame* slot = _pool.frame(_pool.inPos());
    if (!slot || !slot->data())
        return;
    std::memcpy(slot->data(), data, std::min(slot->size(), available));
    slot->setId(frame);
    _pool.incIn();
    // A new range or file set while the frame was read has moved the load position: the frame
    // is kept under its own number, and the loading goes on from where the new range says.
    if (_load != frame)
        return;
    if (_speed >= 0)
        _load = frame + 1;
    else
        _load = frame <= _in ? _out : frame - 1;
}

} // namespace vvideo
