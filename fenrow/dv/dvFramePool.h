#pragma once

#include "fenrow/dv/dvFrame.h"
#include "framework/core/semaphore.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vvideo {

// A ring of equal frames, shared by the thread that fills it and the threads that read it.
// Frame number n lives in slot n modulo count and carries its number, so a slot overwritten by
// a later frame no longer answers to the old one.
//
// Every operation holds the pool's lock for its own duration only. A frame handed out stays the
// pool's; callers copy its content under a lock of their own, and the filler changes a frame's
// number and content under that same lock.
class dvFramePool {
public:
    dvFramePool();
    ~dvFramePool();
    dvFramePool(const dvFramePool&) = delete;
    dvFramePool& operator=(const dvFramePool&) = delete;

    // count frames of frameSize bytes, all without a number, counters 0; false (and empty) when
    // count is 0 or the memory is not there.
    bool init(uint32_t frameSize, uint32_t count);
    // No frames; both counters all bits set.
    void done();
    // Counters 0, or both n; every frame forgets its number.
    void flush();
    void set(uint64_t n);

    // The frame of slot n modulo count, whatever number it holds; null when empty.
    dvFrame* frame(uint64_t n);
    // The first frame in slot order holding number id; null when none.
    dvFrame* findFrame(uint64_t id);
    // The frame with the smallest age counter, the first on a tie; null when empty.
    dvFrame* findOldest();
    void resetAccess();
    void lowerAccess();

    uint64_t inPos();
    uint64_t outPos();
    // Add 1 and answer the value before.
    uint64_t incIn();
    uint64_t incOut();
    // The read counter goes half a ring behind the write counter (64-bit wrap-around).
    uint64_t correctOut();
    // in - out, signed.
    int64_t advantage();
    // The writer is about to lap the reader: in - out + 1 reaches the count.
    bool overrun();
    bool underrun();

    uint32_t frameSize();
    uint32_t count();

private:
    void _clearIds();

    vcore::semaphore _lock;
    std::vector<std::unique_ptr<dvFrame>> _frames;
    uint32_t _frameSize = 0;
    uint32_t _count = 0;
    uint64_t _in = 0;
    uint64_t _out = 0;
};

} // namespace vvideo
