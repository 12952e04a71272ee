// The record writer: the frame store's thread, one per recording.
#include "fenrow/dv/dvFrameStore.h"

#include "fenrow/dv/dvFrame.h"
#include "fenrow/dv/internal/alignedBuffer.h"
#include "fenrow/dv/internal/littleEndian.h"
#include "fenrow/dv/internal/semaphoreGuard.h"
#include "fenrow/dv/internal/writerPriority.h"
#include "platform/sys/debugLog.h"
#include "platform/sys/kernel.h"
#include "platform/sys/threads.h"

#include <cstring>

namespace vvideo {

namespace {

constexpr int kFrameWait = 300;
// An idle writer looks at the ring this often.
constexpr int kIdleWait = 10;

} // namespace

void dvFrameStore::run()
{
    _starting.begun();
    const uint32_t frameSize = _pool.frameSize();
    const uint32_t ringSize = _pool.count();
    // One record: the .dv file's aligned record, or the AVI writer's frame slot.
    const uint32_t recordSize =
        _recFile.opened() ? _recFile.alignSize(static_cast<uint64_t>(frameSize) + 8) : _aviFile.getAVIFrameSize();
    internal::alignedBuffer record;
    if (recordSize < static_cast<uint64_t>(frameSize) + 8 || !record.allocate(recordSize)) {
        platform::debugLog("dv", "record writer: no record buffer of %u bytes", recordSize);
        return;
    }
    dvFrame grey(frameSize);
    if (grey.data()) {
        std::memset(grey.data(), 0, grey.size());
        grey.fillGray();
    }

    internal::writerPriority priority;
    _priority = GetThreadPriority(GetCurrentThread());
    for (;;) {
        const uint64_t in = _pool.inPos();
        const uint64_t out = _pool.outPos();
        const uint64_t backlog = in - out;
        if (backlog > 0) {
            emitSignal(u"poolInfo", in, out, ringSize);
            if (const std::optional<int> p = priority.next(backlog, ringSize)) {
                // A raise the system refuses leaves the thread where it is.
                SetThreadPriority(GetCurrentThread(), *p);
                _priority = GetThreadPriority(GetCurrentThread());
            }
            _writeNext(record.data(), recordSize, grey);
            Sleep(0);
        } else if (finishing(kIdleWait)) {
            break;
        }
        if (_stop || finishing())
            break;
    }
    if (_inGap)
        _endGap(_pool.outPos());
}

void dvFrameStore::_writeNext(unsigned char* record, uint32_t recordSize, const dvFrame& grey)
{
    internal::boundedGuard guard(*this, kFrameWait);
    // Nothing taken: the same frame is tried on the next pass.
    if (!guard.held())
        return;
    const uint64_t n = _pool.incOut();
    const dvFrame* slot = _pool.frame(n);
    if (!slot)
        return;
    const int64_t limit = _frameLimit;
    if (limit >= 0 && n >= static_cast<uint64_t>(limit))
        return;
    const bool held = slot->id() == n && static_cast<uint64_t>(slot->size()) + 8 <= recordSize;
    internal::putLE32(record, slot->size());
    internal::putLE32(record + 4, static_cast<uint32_t>(_timePerFrame));
    if (held)
        std::memcpy(record + 8, slot->data(), slot->size());
    guard.release();

    if (!held) {
        // The capture lapped the writer: frame n is gone. A grey record keeps its place.
        if (grey.data() && static_cast<uint64_t>(grey.size()) + 8 <= recordSize)
            std::memcpy(record + 8, grey.data(), grey.size());
        ++_lost;
        if (!_inGap) {
            _inGap = true;
            _gapStart = n;
        }
    } else if (_inGap) {
        _endGap(n);
    }
    _write(record, recordSize, n);
}

void dvFrameStore::_endGap(uint64_t next)
{
    _inGap = false;
    platform::debugLog("dv", "record writer: frames %llu to %llu were overwritten before they were written; grey "
                             "records stand in their place",
                       static_cast<unsigned long long>(_gapStart), static_cast<unsigned long long>(next - 1));
}

void dvFrameStore::_write(unsigned char* record, uint32_t recordSize, uint64_t n)
{
    if (_recFile.opened()) {
        uint32_t done = 0;
        if (!_recFile.write(record, recordSize, &done) || done != recordSize) {
            ++_failedWrites;
            platform::debugLog("dv", "record writer: frame %llu could not be written to the .dv file",
                               static_cast<unsigned long long>(n));
        }
        // About once per ring's worth of records, so a reader of the file sees them soon.
        const uint32_t ringSize = _pool.count();
        if (ringSize && ++_recordsSinceCommit % ringSize == 0)
            _recFile.flush();
    }
    if (_aviFile.opened()) {
        const uint32_t frameSize = internal::getLE32(record);
        if (!_aviFile.writeFrame(reinterpret_cast<char*>(record), frameSize, recordSize)) {
            ++_failedWrites;
            platform::debugLog("dv", "record writer: frame %llu could not be written to the AVI file",
                               static_cast<unsigned long long>(n));
        }
    }
}

} // namespace vvideo
