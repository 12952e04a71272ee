/*
 * Wraps raw IPv4 sockets for tests. A peer owns one descriptor, with -1 standing for a failed
 * set-up, and reads it without blocking; the timed receive polls first and then drains whatever is
 * there. The listener runs a thread that accepts, notes the time and closes, sharing its state
 * with the owner under a mutex. Two free helpers find a free port and count open descriptors.
 */
#include "tests/support/loopbackPeer.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vtest {

namespace {

sockaddr_in address(const std::string& ip, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    return a;
}

int boundSocket(int type, const std::string& from)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Port 0 lets the system choose, so only the source address is fixed.
    const sockaddr_in a = address(from, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

LoopbackPeer LoopbackPeer::tcpClient(const std::string& from, uint16_t port)
{
    int fd = boundSocket(SOCK_STREAM, from);
    const sockaddr_in to = address("127.0.0.1", port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        fd = -1;
    }
    return LoopbackPeer(fd);
}

LoopbackPeer LoopbackPeer::udp(const std::string& from)
{
    return LoopbackPeer(boundSocket(SOCK_DGRAM, from));
}

LoopbackPeer::LoopbackPeer(LoopbackPeer&& other) noexcept : fd_(other.fd_)
{
    // Leaves the source without a descriptor, so that only one of the two destructors closes it.
    other.fd_ = -1;
}

LoopbackPeer::~LoopbackPeer()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool LoopbackPeer::send(const std::string& bytes)
{
    // MSG_NOSIGNAL turns a write to a closed connection into a false result instead of a SIGPIPE
    // that would end the test program. A partial send counts as failure too.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool LoopbackPeer::sendTo(const std::string& ip, uint16_t port, const std::string& bytes)
{
    const sockaddr_in to = address(ip, port);
    return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(bytes.size());
}

std::string LoopbackPeer::receiveNow()
{
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        // Stops on nothing waiting, end of stream and errors alike; peerClosed() tells them apart.
        if (n <= 0)
            return out;
        // Datagrams are joined here with no mark between them.
        out.append(buf, static_cast<size_t>(n));
    }
}

bool LoopbackPeer::peerClosed()
{
    char byte = 0;
    const ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // A peeked byte gives n == 1 and stays queued, so unread data means "not closed" until it is
    // received. With nothing queued, 0 is an orderly close, while an error such as ECONNRESET
    // counts as closed and EAGAIN as still open.
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

std::string LoopbackPeer::receive(size_t n, std::chrono::milliseconds deadline)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    std::string out;
    while (out.size() < n) {
        // Recomputed each round, so data that trickles in cannot stretch the total wait beyond the
        // deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        const std::string more = receiveNow();
        // Readable yet empty means the stream has ended or failed; polling again would return at
        // once and spin until the deadline.
        if (more.empty())
            break;
        // receiveNow() takes all that is queued, so the result can be longer than `n`.
        out += more;
    }
    return out;
}

// What the owner and the accepting thread share. `fd` is set before the thread starts and closed
// after it is joined, `done` is atomic, and `accepts` is touched only under `lock`.
struct ClosingListener::State {
    int fd = -1;
    std::atomic<bool> done{false};
    std::mutex lock;
    std::vector<std::chrono::steady_clock::time_point> accepts;
    std::thread thread;
};

ClosingListener::ClosingListener() : state_(new State)
{
    state_->fd = boundSocket(SOCK_STREAM, "127.0.0.1");
    // On failure port() stays 0 and no thread starts; the destructor copes with both.
    if (state_->fd < 0 || ::listen(state_->fd, 16) != 0)
        return;
    sockaddr_in a{};
    socklen_t size = sizeof a;
    ::getsockname(state_->fd, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
    State* s = state_;
    s->thread = std::thread([s] {
        while (!s->done) {
            pollfd p{s->fd, POLLIN, 0};
            // The 50 ms limit lets the loop look at `done` again when nobody connects.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept(s->fd, nullptr, nullptr);
            if (c < 0)
                continue;
            {
                std::lock_guard<std::mutex> guard(s->lock);
                s->accepts.push_back(std::chrono::steady_clock::now());
            }
            ::close(c);
        }
    });
}

ClosingListener::~ClosingListener()
{
    state_->done = true;
    // The thread uses the descriptor and the state, so it must be gone before either is released.
    if (state_->thread.joinable())
        state_->thread.join();
    if (state_->fd >= 0)
        ::close(state_->fd);
    delete state_;
}

std::vector<std::chrono::steady_clock::time_point> ClosingListener::accepts()
{
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->accepts;
}

uint16_t unusedPort()
{
    // Below the system's range of ephemeral ports: an ephemeral port can be handed to another
    // process's connection at any moment, and a client that keeps connecting to a port in that
    // range can even meet itself (TCP simultaneous open on loopback).
    constexpr uint16_t kFirst = 20000;
    constexpr uint16_t kCount = 12000;
    // Starting from the process id makes test programs that run side by side begin at different
    // ports.
    static std::atomic<uint32_t> next{static_cast<uint32_t>(::getpid()) * 7919u};
    for (int attempt = 0; attempt < 200; ++attempt) {
        // Ports run from 20000 to 31999. A counter at 791900 gives 20000 + 11900 = 31900, and the
        // next call, at 792877, gives 20877.
        const uint16_t port = static_cast<uint16_t>(kFirst + (next.fetch_add(977) % kCount));
        bool free = true;
        // The port must be free for both protocols, and binding the wildcard address also fails
        // when another socket holds the port on a single local address.
        for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
            const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
            const sockaddr_in a = address("0.0.0.0", port);
            if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
                free = false;
            if (fd >= 0)
                ::close(fd);
        }
        if (free)
            return port;
    }
    // No free port in 200 tries; 0 is never a valid result otherwise.
    return 0;
}

size_t openDescriptors()
{
    size_t n = 0;
    // The iterator's own descriptor is listed as well; it cancels out when two counts are
    // compared.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

} // namespace vtest
