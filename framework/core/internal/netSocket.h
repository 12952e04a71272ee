#pragma once

// The socket calls of the port, in one place (netPort_posix.cpp). Addresses and ports are in
// host order here and become network order only inside these calls.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace vnet::internal {

enum class connectResult { done, pending, failed };

// What the service thread waits for on a socket, and what it found.
struct socketEvents {
    bool read = false;    // data, a datagram, or (listening) a connection to accept
    bool connect = false; // a connection attempt ended
    bool write = false;   // room to send (or the connection failed)
    bool hangup = false;  // the peer closed or the connection broke
    bool error = false;   // the socket has an error pending
};

// One socket. It is closed when the last holder lets it go, so a thread still using it never
// meets a descriptor that the system gave to somebody else meanwhile.
class netSocket {
public:
    // `type` and `protocol` as the system numbers them (1 stream, 2 datagram, 3 raw; 6 TCP,
    // 17 UDP). Null when the system refuses.
    static std::shared_ptr<netSocket> create(uint32_t type, uint32_t protocol);
    // A socket that receives the IPv4 packets of one interface, headers included (a cooked
    // packet socket). It takes nothing until bindInterfaceOf() has chosen the interface. Null
    // without the right to receive raw packets.
    static std::shared_ptr<netSocket> createPacketReceiver();
    ~netSocket();
    netSocket(const netSocket&) = delete;
    netSocket& operator=(const netSocket&) = delete;

    bool bind(uint32_t ip, uint32_t port);
    std::optional<uint32_t> boundPort() const;
    connectResult connect(uint32_t ip, uint32_t port);
    // The outcome of the last attempt: 0 when connected.
    int connectError() const;
    bool listen();
    // Null when nothing could be accepted; `wouldBlock` then tells whether nothing was waiting.
    std::shared_ptr<netSocket> accept(uint32_t& ip, uint32_t& port, bool& wouldBlock);

    // Sends all `n` bytes, waiting up to `stallMs` each time the system takes nothing. Answers
    // the bytes sent; `ok` false when they are not all. Never raises SIGPIPE.
    uint32_t sendAll(const void* data, uint32_t n, int stallMs, bool& ok);
    // Sends what the system takes now, never waiting: the bytes taken (0 when it has no room),
    // -1 when the connection failed. Never raises SIGPIPE.
    int64_t sendNow(const void* data, uint32_t n);
    // Ends the connection at once in both directions; closing the socket then resets it instead
    // of keeping what the peer never took.
    void abort();
    // One datagram, waiting up to `stallMs` for room; from `source` unless it is 0.
    bool sendTo(const void* data, uint32_t n, uint32_t ip, uint32_t port, int stallMs, uint32_t source = 0);
    // The bytes waiting (on a datagram socket: the size of the next datagram).
    std::optional<uint32_t> pending() const;
    // -1 on failure (nothing waiting included). With `all`, waits for all n bytes; without, takes
    // what is waiting and never waits.
    int64_t receive(void* data, uint32_t n, bool all);
    int64_t receiveFrom(void* data, uint32_t n, uint32_t& ip, uint32_t& port);
    void shutdownSend();

    bool setReuseAddress(bool on);
    bool setBroadcast(bool on);
    bool setBlocking(bool on);
    bool setNoDelay(bool on);
    // TCP keep-alive: probes after `idleS` seconds of silence, every `intervalS` seconds, and the
    // connection fails after `count` unanswered ones, or once sent bytes stay unacknowledged for
    // as long.
    bool setKeepAlive(int idleS, int intervalS, int count);
    bool setTTL(uint32_t ttl);
    bool setMulticastTTL(uint32_t ttl);
    bool joinGroup(uint32_t group);
    bool setBufferSize(bool receive, uint32_t n);

    // A packet receiver: binds to the interface that holds `ip`; false when none holds it.
    bool bindInterfaceOf(uint32_t ip);
    // A bound packet receiver: whether the packets of the interface that are addressed to other
    // machines come too (the interface's promiscuous receive, held for this socket only).
    bool setReceiveOthers(bool on);
    bool isPacketReceiver() const { return _packet; }

    int descriptor() const { return _fd; }
    // True once, for whoever reports the socket's end first: a service thread let go may still be
    // closing the socket that a later close finds.
    bool claimClose() { return !_closeClaimed.exchange(true); }

private:
    netSocket(int fd, bool packet) : _fd(fd), _packet(packet) {}
    bool _waitWritable(int ms) const;
    bool _filterPackets(bool others, bool loopback);

    const int _fd;
    const bool _packet;
    // The packet receiver's interface (0 until bound) and state, changed under _packetLock.
    std::mutex _packetLock;
    int _interface = 0;
    bool _loopback = false;
    bool _others = false;
    std::atomic<bool> _closeClaimed{false};
};

// The service thread's wait: the socket's events or a wake-up from another thread.
class netWaker {
public:
    netWaker();
    ~netWaker();
    netWaker(const netWaker&) = delete;
    netWaker& operator=(const netWaker&) = delete;

    // False when the system gave no wake-up counter (out of descriptors): nothing could wake the
    // waits, so a caller must not rely on it.
    bool valid() const { return _fd >= 0; }
    // Ends the current or the next wait.
    void wake();
    // Waits up to `ms` for what `wanted` asks of `socket` (none: only wake-ups and the time).
    // `woken` tells whether a wake-up ended the wait. Empty when the wait failed.
    std::optional<socketEvents> wait(const netSocket* socket, const socketEvents& wanted, int ms,
                                     bool& woken);

private:
    int _fd;
};

// True when the last socket call failed only because it would have had to wait.
bool lastCallWouldBlock();

// True when the calling thread holds the right to receive raw packets (CAP_NET_RAW).
bool mayReceiveRaw();

} // namespace vnet::internal
