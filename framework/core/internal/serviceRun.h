#pragma once

// One run of a port's service thread: its waker and what only that run keeps about its socket,
// so that a run let go by a close and a later run of the same port never share any of it.

#include "framework/core/internal/netSocket.h"

#include <atomic>
#include <cstdint>

namespace vnet::internal {

struct serviceRun {
    netWaker waker;
    // Read and written on the run's own thread only (and by the opener before it starts).
    bool closeReported = false;  // the peer's close was reported
    bool attemptPending = false; // a connection attempt is under way
    uint64_t lastAttempt = 0;
    bool openToReport = false;   // a datagram or raw port bound: its open is told by the run
    // Set by the port's readers: the next data may be reported.
    std::atomic<bool> readArmed{true};
};

} // namespace vnet::internal
