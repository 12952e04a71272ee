#pragma once

// Reading what a port's data report announced, on the port's service thread: the one reader that
// every link uses.

#include "framework/core/ioport.h"

#include <cstddef>
#include <cstdint>

namespace vcore {

struct pendingBytes {
    const uint8_t* data;
    size_t size;
};

// Everything the port has now, in the order it came, in the calling thread's own buffer (valid
// until the thread's next call). A read that fills the room asks again; the port is not asked
// how much is waiting first. A datagram never fills the room, so one call takes one datagram.
// Bytes that come later bring a data report of their own, since this one was read.
pendingBytes readPending(ioport& port);

} // namespace vcore
