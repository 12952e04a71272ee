#pragma once

#include "fenrow/dv/dvAVIFile.h"
#include "fenrow/dv/dvFramePool.h"
#include "fenrow/dv/dvPlayFile.h"
#include "fenrow/dv/internal/threadStart.h"
#include "framework/core/semaphore.h"
#include "framework/core/str.h"
#include "framework/core/winthread.h"

#include <atomic>
#include <cstdint>

namespace vvideo {

class dvFrame;
class dvMediaType;

// The replay's frames from the record file. Given a .dv or AVI file and a range, a thread of
// its own keeps a pool filled with the frames just ahead of the one being shown, in the
// direction of play, and the playback pump takes them by number when the record ring no longer
// holds them. The breaker, a pause after every frame read, keeps it from starving a recording
// on the same disk.
//
// The loader's lock (the semaphore base) guards the points, positions, speed and breaker, the
// readers' opening, closing and seeking, and the copy of a frame; it is never held across a
// read or a sleep. The pool's own lock is taken inside it, never the other way round.
class dvFrameLoad : public vwin::winthread, public vcore::semaphore {
public:
    dvFrameLoad();
    ~dvFrameLoad() override;
    dvFrameLoad(const dvFrameLoad&) = delete;
    dvFrameLoad& operator=(const dvFrameLoad&) = delete;

    // Opens `file` (AVI when its lower-case form holds ".avi" after the first character, else
    // .dv) with the range from..to (from <= to) and a pool of at most `count` frames, and starts
    // loading. The same .dv file again only changes the range, unclamped, keeping the frames
    // loaded; the same file and range change nothing. False when the file cannot be opened,
    // holds fewer than two frames, or the pool cannot be had: the loader is then idle.
    bool init(const char16_t* file, uint64_t from, uint64_t to, uint32_t count);
    // The loaded frame `frame` into `dst` (borrowed); the frame becomes the play position and
    // the step from the previous one gives the direction of loading. False when `dst` is null,
    // the frame is not loaded, or the lock did not come (nothing changes then).
    bool get(dvFrame* dst, uint64_t frame);
    // The open file's media type into `type`; false while no file is open.
    bool getType(dvMediaType& type);
    // A pause of `ms` after every frame read.
    void setBreaker(uint32_t ms);
    void setSpeed(double speed);
    // Stops loading, waits for the thread, closes both readers and empties the pool.
    void done();

    uint64_t inPoint();
    uint64_t outPoint();
    uint32_t breaker();
    // The .dv reader.
    dvPlayFile& file() { return _playFile; }
    // Whether a reader has `name` open (case ignored).
    bool hasFile(const char16_t* name);

    // For tests and diagnostics: whether the pool holds `frame`, the pool's size, the frames
    // loaded since the file was opened, the passes the thread has made, and the speed in use (-1, 0 or +1 once
    // a frame was asked for).
    bool loaded(uint64_t frame);
    uint32_t poolSize();
    uint64_t framesLoaded();
    uint64_t passes() const { return _passes; }
    double speed();

protected:
    void run() override;

private:
    struct choice {
        bool load = false;
        uint64_t frame = 0;
    };
    // The frame to load on this pass, under the lock.
    choice _choose(uint32_t half);
    enum class readResult {
        read,
        later, // not there yet, or the lock did not come: tried again a frame period on
        never, // the file cannot give it: loading ends
    };
    // Reads `frame` (the .dv reader's buffer or `buffer`).
    readResult _read(bool avi, uint64_t frame, unsigned char* buffer, uint32_t bufferSize);
    // After a read that cannot succeed: one line on standard output (the AVI reader writes its
    // own), and both readers closed.
    void _giveUp(bool avi, uint64_t frame);
    // The frame just read into the next pool slot, and the load position on.
    void _store(uint64_t frame, const unsigned char* data, uint32_t available);
    const dvFrame* _holding(uint64_t frame);
    void _closeFiles();

    dvFramePool _pool;
    uint64_t _in = 0;
    uint64_t _load = 0;
    uint64_t _play = 0;
    uint64_t _out = 0;
    double _speed = 1.0;
    bool _dynamic = false;
    std::atomic<bool> _stop{false};
    dvPlayFile _playFile;
    dvAVIFile _aviFile;
    vcore::str _aviName; // of the file the AVI reader has open
    uint32_t _breaker = 0;
    std::atomic<uint64_t> _passes{0};
    internal::threadStart _starting;
};

} // namespace vvideo
