#pragma once

// Memory for unbuffered transfers: aligned to 4096 bytes, which suits the sectors of every
// volume, and zeroed, so filler written from it is never stale memory.

#include <cstddef>

namespace vvideo::internal {

class alignedBuffer {
public:
    alignedBuffer() = default;
    explicit alignedBuffer(size_t n) { allocate(n); }
    ~alignedBuffer() { release(); }
    alignedBuffer(const alignedBuffer&) = delete;
    alignedBuffer& operator=(const alignedBuffer&) = delete;

    // Frees what was held, then holds n zeroed bytes; false (and empty) when there is no memory.
    bool allocate(size_t n);
    void release();

    unsigned char* data() const { return _data; }
    size_t size() const { return _size; }
    bool empty() const { return _data == nullptr; }

    static constexpr size_t alignment = 4096;

private:
    unsigned char* _data = nullptr;
    size_t _size = 0;
};

} // namespace vvideo::internal
