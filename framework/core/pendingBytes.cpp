#include "framework/core/pendingBytes.h"

#include <vector>

namespace vcore {

pendingBytes readPending(ioport& port)
{
    // More than a datagram can carry.
    constexpr size_t kRoom = 65536;
    // Grown, never shrunk: the room is made once, not for every read.
    thread_local std::vector<uint8_t> store;
    size_t size = 0;
    for (;;) {
        if (store.size() < size + kRoom)
            store.resize(size + kRoom);
        uint32_t done = 0;
        if (!port.read(store.data() + size, static_cast<uint32_t>(kRoom), &done))
            done = 0;
        size += done;
        if (done < kRoom)
            return pendingBytes{store.data(), size};
    }
}

} // namespace vcore
