#include "framework/core/pendingBytes.h"

#include "framework/core/internal/readRoom.h"

namespace vcore {

pendingBytes readPending(ioport& port)
{
    // More than a datagram can carry.
    constexpr size_t kRoom = 65536;
    // Grown, never shrunk while the thread lives: the room is made once, not for every read, and
    // given back whole when the thread (a connection's) ends.
    thread_local internal::readRoom room;
    size_t size = 0;
    for (;;) {
        if (!room.reserve(size + kRoom))
            return pendingBytes{room.data(), size};
        uint32_t done = 0;
        if (!port.read(room.data() + size, static_cast<uint32_t>(kRoom), &done))
            done = 0;
        size += done;
        if (done < kRoom)
            return pendingBytes{room.data(), size};
    }
}

} // namespace vcore
