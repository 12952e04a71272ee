#pragma once

// Sockets of the test's own on loopback addresses, for the peers a port cannot play itself: a
// client from another loopback address, a sender of datagrams from a foreign address, a listener
// that counts connection attempts.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vtest {

class LoopbackPeer {
public:
    // A TCP client bound to `from` (for example "127.0.0.3"), connected to 127.0.0.1:`port`.
    static LoopbackPeer tcpClient(const std::string& from, uint16_t port);
    // A datagram socket bound to `from` on a port the system chooses.
    static LoopbackPeer udp(const std::string& from);

    LoopbackPeer(LoopbackPeer&& other) noexcept;
    LoopbackPeer& operator=(LoopbackPeer&&) = delete;
    ~LoopbackPeer();

    bool valid() const { return fd_ >= 0; }
    bool send(const std::string& bytes);
    bool sendTo(const std::string& address, uint16_t port, const std::string& bytes);
    // What has arrived by now, without waiting.
    std::string receiveNow();
    // True once the peer has closed the connection and every byte it sent has been read.
    bool peerClosed();
    // Waits until `n` bytes have arrived or the deadline passed.
    std::string receive(size_t n, std::chrono::milliseconds deadline = std::chrono::milliseconds(10000));

private:
    explicit LoopbackPeer(int fd) : fd_(fd) {}
    int fd_;
};

// Listens on 127.0.0.1 on a port the system chooses, accepts every connection and closes it at
// once, noting the monotonic time of each accept.
class ClosingListener {
public:
    ClosingListener();
    ~ClosingListener();
    ClosingListener(const ClosingListener&) = delete;
    ClosingListener& operator=(const ClosingListener&) = delete;

    uint16_t port() const { return port_; }
    std::vector<std::chrono::steady_clock::time_point> accepts();

private:
    struct State;
    State* state_;
    uint16_t port_ = 0;
};

// A port number that was free a moment ago (bound and released, for TCP and UDP), outside the
// system's ephemeral range, for a peer that must use a known port (a client that starts before
// its server, a server that restarts on the same port).
uint16_t unusedPort();

// The number of descriptors the process has open.
size_t openDescriptors();

} // namespace vtest
