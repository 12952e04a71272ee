#pragma once

#include "fenrow/dv/dvAVIFile.h"
#include "fenrow/dv/dvFramePool.h"
#include "fenrow/dv/dvRecFile.h"
#include "fenrow/dv/internal/threadStart.h"
#include "framework/core/semaphore.h"
#include "framework/core/str.h"
#include "framework/core/vObject.h"
#include "framework/core/winthread.h"

#include <atomic>
#include <cstdint>

struct IMediaSample;

namespace vvideo {

class dvFrame;

// Between the capture and the disk. The capture puts every frame into the ring, numbered in
// capture order; while a recording runs, the writer thread takes them in order and appends
// them to a .dv or an AVI file. The playback source reads the newest frames from the same ring.
//
// The store lock (the semaphore base) serialises the copies into and out of ring slots; the
// pool's own lock guards the counters and is never held while the store lock is awaited. The
// frame paths wait a bounded time and skip their work when the lock does not come; the members
// that carry a caller's change or tear down wait until they have it.
//
// The writer emits "poolInfo" (input counter, output counter, ring size) on its own thread on
// every pass with a backlog.
class dvFrameStore : public vcore::vObject, public vwin::winthread, public vcore::semaphore {
public:
    dvFrameStore();
    ~dvFrameStore() override;
    dvFrameStore(const dvFrameStore&) = delete;
    dvFrameStore& operator=(const dvFrameStore&) = delete;

    // Ends what ran (done), then a ring of `count` frames of `frameSize` bytes, counters 0;
    // false when the ring cannot be had.
    bool init(uint32_t frameSize, uint64_t timePerFrame, uint32_t count);
    // Ends the writer, closes the files and frees the ring.
    void done();
    // One captured frame into the ring under the next number. False for a null sample, an
    // empty ring, a sample that does not hold exactly one frame, or when the store lock did not
    // come: such a frame is not numbered.
    bool add(IMediaSample* sample);
    // Ring frame n into `frame` (borrowed) or into the sample's buffer; false when the ring
    // does not hold n, or the store lock did not come. The sample is then marked a sync point
    // and a discontinuity, without time stamps.
    bool get(dvFrame* frame, uint64_t n);
    bool get(IMediaSample* sample, uint64_t n);
    // The ring's frame holding n, or null; the ring's, valid while the ring is.
    dvFrame* findFrame(uint64_t n);

    // Ends a running recording, then records into `name`: AVI when its lower-case form holds
    // ".avi" after the first character, else a .dv file. On success the ring is emptied, so
    // the recording's frame 0 is the next one captured. False before any frame size is known
    // and when the file cannot be made.
    bool startRecord(const char16_t* name);
    // Ends the writer and closes the files.
    void stopRecord();
    // Commits the .dv file's records to disk, so a reader sees them all.
    void fileFlush();
    // Prints "flush record" and empties the ring.
    void flush();
    // Frames numbered at or above `frames` are not written; a negative value writes all.
    void setMaxFilesize(int64_t frames);
    // Kept for the callers; recording and replay never use it.
    void setRemoteFile(const char16_t* name);

    bool initialized() { return _pool.count() > 0; }
    uint64_t lastFrame() { return _pool.inPos(); }
    uint64_t writtenFrame() { return _pool.outPos(); }
    uint32_t frameSize() { return _pool.frameSize(); }
    uint32_t framesPerSecond() { return frameSize() == 144000 ? 25 : 30; }
    uint32_t ringSize() { return _pool.count(); }
    // The name of the .dv writer file.
    const char16_t* fileName() { return _recFile.addr(); }
    const char16_t* remoteFile() const { return _remoteFile; }

    // Records written grey because the capture had overwritten their frames, and writes the
    // file refused, since the last startRecord.
    uint64_t lostFrames() const { return _lost; }
    uint64_t failedWrites() const { return _failedWrites; }
    // The writer's priority as its thread reports it; normal before the first recording.
    int writerPriority() const { return _priority; }

protected:
    void run() override;

private:
    // The writer's end: stop flag, then a wait for the thread as long as it takes, so no file
    // is closed under a write.
    void _endWriter();
    void _closeFiles();
    // The next frame of the ring into the record (under the store lock) and onto the disk
    // (without it). A frame the capture has overwritten becomes `grey`, so every later frame
    // keeps its place in the file.
    void _writeNext(unsigned char* record, uint32_t recordSize, const dvFrame& grey);
    void _write(unsigned char* record, uint32_t recordSize, uint64_t n);
    void _endGap(uint64_t next);

    dvFramePool _pool;
    std::atomic<uint64_t> _timePerFrame{400000};
    std::atomic<bool> _stop{false};
    // The .dv file and the AVI file: opened and closed only while no writer runs.
    dvRecFile _recFile;
    dvAVIFile _aviFile;
    vcore::str _remoteFile;
    std::atomic<int64_t> _frameLimit{-1};

    // The writer's accounts, for the diagnostics, the tests and the benchmarks.
    std::atomic<uint64_t> _lost{0};
    std::atomic<uint64_t> _failedWrites{0};
    std::atomic<int> _priority{0}; // THREAD_PRIORITY_NORMAL
    uint64_t _recordsSinceCommit = 0; // the writer's own
    uint64_t _gapStart = 0;           // the writer's own: first lost number of the gap it is in
    bool _inGap = false;
    internal::threadStart _starting;
};

} // namespace vvideo
