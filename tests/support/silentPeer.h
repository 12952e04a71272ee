#pragma once

// A TCP peer on loopback that takes nothing until the test tells it to: the stalled judge, cutter
// or monitor program. Its receive buffer is shrunk before it connects, so a station that writes to
// it fills the connection after a few kilobytes instead of megabytes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vtest {

class SilentPeer {
public:
    // Connects to 127.0.0.1:`port` with a receive buffer of about `receiveBuffer` bytes.
    explicit SilentPeer(uint16_t port, int receiveBuffer = 4096);
    ~SilentPeer();
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool send(const std::string& bytes);
    // Whether the station has ended the connection (closed or reset), asked without reading.
    bool dropped() const;
    // Reads until at least `n` bytes have arrived in all (what a station says on connecting),
    // or the deadline passed; true when they have.
    bool readAtLeast(size_t n, std::chrono::milliseconds deadline);
    // Starts reading: everything that arrives until the connection ends, without waiting.
    std::string readNow();
    // Reads until the station has ended the connection (closed or reset), or the deadline passed;
    // true when it ended. What arrived meanwhile is kept in received().
    bool readUntilEnded(std::chrono::milliseconds deadline);
    bool ended() const { return ended_; }
    const std::string& received() const { return received_; }

private:
    int fd_ = -1;
    bool ended_ = false;
    std::string received_;
};

} // namespace vtest
