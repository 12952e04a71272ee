/*
 * Numbers incoming samples into a ring of frames, hands them out again by number, and opens and
 * closes the file of a recording. add takes the next number from the pool's write counter, and
 * both get overloads find that frame until its slot is reused or the ring is flushed. These frame
 * paths give up when the store lock does not come in time. startRecord ends the previous writer
 * and closes its file before it opens the new one, and starts the thread last.
 */
#include "fenrow/dv/dvFrameStore.h"

#include "fenrow/dv/dvFrame.h"
#include "fenrow/dv/internal/semaphoreGuard.h"
#include "platform/dshow/samples.h"

#include <cstdio>

namespace vvideo {

namespace {

// The frame paths wait this long for the store lock, then skip their work.
constexpr int kFrameWait = 300;
constexpr int kFlushWait = 500;
// A writer asked to stop is given this long before the wait for it is logged.
constexpr uint32_t kWriterGrace = 1000;

} // namespace

dvFrameStore::dvFrameStore() = default;

dvFrameStore::~dvFrameStore()
{
    done();
}

bool dvFrameStore::init(uint32_t frameSize, uint64_t timePerFrame, uint32_t count)
{
    done();
    internal::semaphoreGuard guard(*this);
    _timePerFrame = timePerFrame;
    return _pool.init(frameSize, count);
}

void dvFrameStore::done()
{
    // The writer is stopped before the files it may be using are closed, and outside the lock, so
    // that it is not kept from ending by a lock held here.
    _endWriter();
    _closeFiles();
    internal::semaphoreGuard guard(*this);
    _pool.done();
}

void dvFrameStore::_endWriter()
{
    _stop = true;
    stop(kWriterGrace);
}

void dvFrameStore::_closeFiles()
{
    _recFile.close();
    _aviFile.close();
}

bool dvFrameStore::add(IMediaSample* sample)
{
    if (!sample)
        return false;
    internal::boundedGuard guard(*this, kFrameWait);
    if (!guard.held())
        return false;
    const uint32_t size = _pool.frameSize();
    // Only whole frames are numbered: a short one would be recorded as a frame.
    if (size == 0 || sample->GetActualDataLength() != static_cast<LONG>(size))
        return false;
    // The number is taken only after the size checks, so a rejected sample leaves no gap in the
    // numbering.
    const uint64_t n = _pool.incIn();
    dvFrame* slot = _pool.frame(n);
    if (!slot)
        return false;
    slot->setId(n);
    return slot->copyFrom(sample);
}

dvFrame* dvFrameStore::findFrame(uint64_t n)
{
    // Slots that hold no frame carry the number with all bits set.
    return n == dvFrame::noId ? nullptr : _pool.findFrame(n);
}

bool dvFrameStore::get(dvFrame* frame, uint64_t n)
{
    if (!frame)
        return false;
    internal::boundedGuard guard(*this, kFrameWait);
    if (!guard.held())
        return false;
    const dvFrame* held = findFrame(n);
    return held && held->copyTo(frame);
}

bool dvFrameStore::get(IMediaSample* sample, uint64_t n)
{
    if (!sample)
        return false;
    {
        internal::boundedGuard guard(*this, kFrameWait);
        if (!guard.held())
            return false;
        const dvFrame* held = findFrame(n);
        if (!held || !held->copyTo(sample))
            return false;
    }
    // Null pointers clear the sample's stream times, so none left from an earlier use go out with
    // this frame.
    sample->SetTime(nullptr, nullptr);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(TRUE);
    return true;
}

bool dvFrameStore::startRecord(const char16_t* name)
{
    const uint32_t size = _pool.frameSize();
    if (size == 0)
        return false;
    _endWriter();
    _closeFiles();
    {
        internal::semaphoreGuard guard(*this);
        vcore::str lower(name);
        lower.lower();
        bool opened = false;
        // The lower-cased name is searched from its second character on, so "Take.AVI" goes to the
        // AVI writer and "take.dv" to the record file.
        if (lower.findStr(u".avi", 1) >= 1) {
            opened = _aviFile.create(name, size);
        } else {
            _recFile.setFrameSize(size);
            opened = _recFile.open(name);
        }
        if (!opened)
            return false;
        // Numbering starts again at 0, and frames held from before can no longer be found by
        // number.
        _pool.flush();
        _lost = 0;
        _failedWrites = 0;
        _recordsSinceCommit = 0;
        _inGap = false;
    }
    // _endWriter left this set; it must be cleared before the thread starts, or the new writer
    // could see the old request to stop.
    _stop = false;
    _starting.start(*this);
    return true;
}

void dvFrameStore::stopRecord()
{
    // Unlike done, this keeps the pool, so frames still held can be fetched after the recording
    // ends.
    _endWriter();
    _closeFiles();
}

void dvFrameStore::fileFlush()
{
    internal::boundedGuard guard(*this, kFlushWait);
    if (guard.held() && _recFile.opened())
        _recFile.flush();
}

void dvFrameStore::flush()
{
    std::printf("flush record\n");
    std::fflush(stdout);
    internal::semaphoreGuard guard(*this);
    _pool.flush();
}

void dvFrameStore::setMaxFilesize(int64_t frames)
{
    internal::semaphoreGuard guard(*this);
    _frameLimit = frames;
}

void dvFrameStore::setRemoteFile(const char16_t* name)
{
    internal::semaphoreGuard guard(*this);
    _remoteFile = name;
}

} // namespace vvideo
