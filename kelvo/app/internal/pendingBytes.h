#pragma once

// Reading what a port's notification announced, on the port's service thread.

#include "framework/core/ioport.h"

#include <cstddef>
#include <cstdint>

namespace kelvo::app {

struct pendingBytes {
    const uint8_t* data;
    size_t size;
};

// Everything the port has now, in the order it came, in the calling thread's own buffer (valid
// until the thread's next call). A read that fills the room asks again; the port is not asked
// how much is waiting first. A datagram never fills the room, so one call takes one datagram.
pendingBytes readPending(vcore::ioport& port);

} // namespace kelvo::app
