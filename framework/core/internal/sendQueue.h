#pragma once

// What a TCP connection still has to send, and the thread that sends it, so that no writer ever
// waits for its peer (sendQueue.cpp).

#include "framework/core/internal/netSocket.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vnet::internal {

// A write goes straight to the socket while nothing waits before it; what the socket cannot take
// at once waits here, in order, and a thread of the connection's own sends it as the peer takes
// it. That thread starts with the first bytes that have to wait.
//
// A peer that takes nothing for kStall while bytes wait, that leaves a block waiting longer than
// kLag (it takes something, but too slowly to keep up), or that lets more than kBound bytes pile
// up before a further write, is taken as gone: the connection is ended at once in both directions
// (reset, so the system keeps nothing for it either), which the port's service thread then
// reports as the peer's close. From then on every write fails.
class sendQueue {
public:
    // Bytes waiting at most when a further write comes; a single larger write is still taken.
    static constexpr size_t kBound = size_t{4} << 20;
    static constexpr std::chrono::milliseconds kStall{5000};
    // No peer is kept this far behind what is written to it.
    static constexpr std::chrono::milliseconds kLag{5000};

    // Whether a write may go to the socket on the writer's thread. A fan-out to many peers leaves
    // all of it to the connections' own threads, so the writer never makes a system call per peer.
    enum class sendNow { yes, no };

    // `socket` is shared for as long as the queue lives; `peer` names it in diagnostics.
    sendQueue(std::shared_ptr<netSocket> socket, uint32_t peer, uint32_t peerPort);
    ~sendQueue();
    sendQueue(const sendQueue&) = delete;
    sendQueue& operator=(const sendQueue&) = delete;

    // Takes all `n` bytes behind what waits: true, with `done` = n. False when the connection
    // failed or the peer is gone (then also when this write found it so), `done` holding what
    // went to the socket before the failure.
    bool put(const void* data, uint32_t n, uint32_t* done, sendNow now = sendNow::yes);
    // For a close: stops the sending thread, then gives what still waits to the socket for as
    // long as the peer keeps taking it, at most `idle` without progress and never past `until`.
    // Writes fail from now on. True when all of it went to the socket; what did not is dropped.
    bool finish(std::chrono::milliseconds idle,
                std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max());
    // Bytes waiting now.
    size_t waiting();
    // False when the queue has no wake-up counter: its thread could not be woken for a close.
    bool ready() const { return _waker.valid(); }

private:
    enum class state { open, finishing, gone, done };
    using clock = std::chrono::steady_clock;

    void _run();
    // Sends from the front while the socket takes bytes; false when the connection failed.
    bool _sendLocked();
    // The peer is gone: nothing more is sent, the connection ends now.
    void _goneLocked(const char* why);
    // Waits without the lock until the socket has room, a wake-up comes or `due` has passed.
    void _waitForRoom(std::unique_lock<std::mutex>& guard, clock::time_point due);

    // A write that waits, and when it was written.
    struct block {
        std::vector<uint8_t> bytes;
        clock::time_point written;
    };

    const std::shared_ptr<netSocket> _socket;
    const uint32_t _peer;
    const uint32_t _peerPort;
    netWaker _waker;

    std::mutex _lock;
    std::condition_variable _work;
    state _state = state::open;
    std::deque<block> _blocks;
    size_t _frontSent = 0; // of the front block
    size_t _bytes = 0;     // waiting in all blocks
    clock::time_point _lastProgress;
    std::thread _sender;
};

} // namespace vnet::internal
