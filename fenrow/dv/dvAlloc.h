#pragma once

#include "platform/dshow/samples.h"

#include <cstdint>

namespace vvideo {

// A holder of the system memory allocator, from which the playback source takes the samples it
// sends: a fixed number of buffers of one size, committed by init.
class dvAlloc {
public:
    // Creates the allocator on the calling thread, which must have joined COM.
    dvAlloc();
    ~dvAlloc();
    dvAlloc(const dvAlloc&) = delete;
    dvAlloc& operator=(const dvAlloc&) = delete;

    // `count` buffers of `size` bytes; true only when the allocator committed them.
    bool init(uint32_t size, uint32_t count, uint32_t prefix, uint32_t align);
    // A new allocator for the calling thread in place of the one held.
    bool create();
    // Decommits; no samples until init again.
    void done();
    // Decommits and keeps the rest: a getSample that waits for a buffer on another thread
    // returns false at once, and so does every later one until init.
    void decommit();
    // A free buffer, waiting until one is free; a negative time is none. False before init, and
    // then the allocator is not asked.
    bool getSample(IMediaSample** out, int64_t start, int64_t stop);

    // The allocator held, without a reference of the caller's; null when none could be made.
    operator IMemAllocator*() const { return _allocator; }
    IMemAllocator* operator->() const { return _allocator; }
    // The buffers the last init asked for; 0 before init and after done.
    uint32_t count() const { return _count; }
    // The thread that made the allocator held; 0xFFFFFFFF while none is held.
    uint32_t threadID() const { return _thread; }

private:
    IMemAllocator* _allocator = nullptr;
    uint32_t _count = 0;
    uint32_t _thread = 0xFFFFFFFF;
};

} // namespace vvideo
