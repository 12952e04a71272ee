#pragma once

// The room a thread reads a port's pending bytes into (readRoom_posix.cpp). It is mapped memory of
// its own, given back to the system whole when it goes: a connection's thread that ends leaves
// nothing of it behind in the allocator's arenas, however many connections came and went.

#include <cstddef>
#include <cstdint>

namespace vcore::internal {

class readRoom {
public:
    readRoom() = default;
    ~readRoom();
    readRoom(const readRoom&) = delete;
    readRoom& operator=(const readRoom&) = delete;

    // Grows to at least `n` bytes, keeping what it holds; false, unchanged, when there is no
    // memory for it.
    bool reserve(size_t n);
    uint8_t* data() const { return _data; }
    size_t size() const { return _size; }

private:
    uint8_t* _data = nullptr;
    size_t _size = 0;
};

} // namespace vcore::internal
