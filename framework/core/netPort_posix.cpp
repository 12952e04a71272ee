// The port's socket calls: the only place that speaks to the system's sockets.

#include "framework/core/internal/netSocket.h"

#include "platform/sys/debugLog.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace vnet::internal {

namespace {

sockaddr_in addressOf(uint32_t ip, uint32_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

bool setInt(int fd, int level, int name, int value)
{
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0;
}

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

thread_local int lastError = 0;

bool failed()
{
    lastError = errno;
    return false;
}

// Waits for `events` on one descriptor; false on time-out or failure.
bool pollOne(int fd, short events, int ms)
{
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, ms);
        if (r > 0)
            return true;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

bool lastCallWouldBlock()
{
    return wouldBlock(lastError);
}

std::shared_ptr<netSocket> netSocket::create(uint32_t type, uint32_t protocol)
{
    const int fd = ::socket(AF_INET, static_cast<int>(type) | SOCK_CLOEXEC, static_cast<int>(protocol));
    if (fd < 0) {
        lastError = errno;
        platform::debugLog("net", "no socket of type %u, protocol %u (errno %d)", type, protocol, errno);
        return nullptr;
    }
    lastError = 0;
    return std::shared_ptr<netSocket>(new netSocket(fd, false));
}

netSocket::~netSocket()
{
    ::close(_fd);
}

bool netSocket::bind(uint32_t ip, uint32_t port)
{
    const sockaddr_in a = addressOf(ip, port);
    if (::bind(_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        return failed();
    lastError = 0;
    return true;
}

std::optional<uint32_t> netSocket::boundPort() const
{
    sockaddr_in a{};
    socklen_t size = sizeof a;
    if (::getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        return std::nullopt;
    return ntohs(a.sin_port);
}

connectResult netSocket::connect(uint32_t ip, uint32_t port)
{
    const sockaddr_in a = addressOf(ip, port);
    // An interrupted connect goes on by itself, so EINTR counts as an attempt in progress.
    const int r = ::connect(_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    if (r == 0) {
        lastError = 0;
        return connectResult::done;
    }
    lastError = errno;
    if (errno == EINPROGRESS || errno == EINTR || wouldBlock(errno))
        return connectResult::pending;
    return connectResult::failed;
}

int netSocket::connectError() const
{
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return errno;
    if (error == 0) {
        // Writable without an error can still mean "not connected" after a reset.
        sockaddr_in peer{};
        socklen_t peerSize = sizeof peer;
        if (::getpeername(_fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
            return errno;
    }
    return error;
}

bool netSocket::listen()
{
    if (::listen(_fd, SOMAXCONN) != 0)
        return failed();
    return true;
}

std::shared_ptr<netSocket> netSocket::accept(uint32_t& ip, uint32_t& port, bool& nothingWaiting)
{
    sockaddr_in a{};
    socklen_t size = sizeof a;
    int fd;
    do {
        fd = ::accept4(_fd, reinterpret_cast<sockaddr*>(&a), &size, SOCK_CLOEXEC | SOCK_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    nothingWaiting = fd < 0 && (wouldBlock(errno) || errno == ECONNABORTED);
    if (fd < 0) {
        lastError = errno;
        return nullptr;
    }
    ip = ntohl(a.sin_addr.s_addr);
    port = ntohs(a.sin_port);
    return std::shared_ptr<netSocket>(new netSocket(fd, false));
}

bool netSocket::_waitWritable(int ms) const
{
    return pollOne(_fd, POLLOUT, ms);
}

uint32_t netSocket::sendAll(const void* data, uint32_t n, int stallMs, bool& ok)
{
    const auto* p = static_cast<const char*>(data);
    uint32_t sent = 0;
    ok = true;
    while (sent < n) {
        const ssize_t r = ::send(_fd, p + sent, n - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r > 0) {
            sent += static_cast<uint32_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && wouldBlock(errno) && _waitWritable(stallMs))
            continue;
        lastError = r < 0 ? errno : EPIPE;
        platform::debugLog("net", "send stopped after %u of %u bytes (errno %d)", sent, n, lastError);
        ok = false;
        break;
    }
    return sent;
}

int64_t netSocket::sendNow(const void* data, uint32_t n)
{
    for (;;) {
        const ssize_t r = ::send(_fd, data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r >= 0)
            return r;
        if (errno == EINTR)
            continue;
        if (wouldBlock(errno))
            return 0;
        lastError = errno;
        return -1;
    }
}

void netSocket::abort()
{
    const linger reset{1, 0};
    (void)::setsockopt(_fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::shutdown(_fd, SHUT_RDWR);
}

bool netSocket::sendTo(const void* data, uint32_t n, uint32_t ip, uint32_t port, int stallMs, uint32_t source)
{
    sockaddr_in a = addressOf(ip, port);
    iovec part{const_cast<void*>(data), n};
    msghdr m{};
    m.msg_name = &a;
    m.msg_namelen = sizeof a;
    m.msg_iov = &part;
    m.msg_iovlen = 1;
    // The source travels with each datagram, so the socket keeps receiving on every address.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (source != 0) {
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&m);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_spec_dst.s_addr = htonl(source);
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    for (;;) {
        const ssize_t r = ::sendmsg(_fd, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r >= 0)
            return static_cast<uint32_t>(r) == n;
        if (errno == EINTR)
            continue;
        if (wouldBlock(errno) && _waitWritable(stallMs))
            continue;
        return failed();
    }
}

std::optional<uint32_t> netSocket::pending() const
{
    int n = 0;
    if (::ioctl(_fd, FIONREAD, &n) != 0 || n < 0)
        return std::nullopt;
    return static_cast<uint32_t>(n);
}

int64_t netSocket::receive(void* data, uint32_t n, bool all)
{
    ssize_t r;
    do {
        r = ::recv(_fd, data, n, all ? MSG_WAITALL : MSG_DONTWAIT);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        lastError = errno;
    return r;
}

int64_t netSocket::receiveFrom(void* data, uint32_t n, uint32_t& ip, uint32_t& port)
{
    sockaddr_storage a{};
    socklen_t size = sizeof a;
    char none = 0;
    ssize_t r;
    do {
        r = ::recvfrom(_fd, n ? data : &none, n, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), &size);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        lastError = errno;
        return r;
    }
    if (a.ss_family == AF_INET) {
        const auto* from = reinterpret_cast<const sockaddr_in*>(&a);
        ip = ntohl(from->sin_addr.s_addr);
        port = ntohs(from->sin_port);
    } else if (_packet) {
        // A packet's sender is the source address of its IPv4 header.
        ip = 0;
        port = 0;
        if (r >= 20) {
            const auto* b = static_cast<const uint8_t*>(data) + 12;
            ip = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
        }
    }
    return r;
}

void netSocket::shutdownSend()
{
    ::shutdown(_fd, SHUT_WR);
}

bool netSocket::setReuseAddress(bool on)
{
    return setInt(_fd, SOL_SOCKET, SO_REUSEADDR, on) || failed();
}

bool netSocket::setBroadcast(bool on)
{
    return setInt(_fd, SOL_SOCKET, SO_BROADCAST, on) || failed();
}

bool netSocket::setBlocking(bool on)
{
    const int flags = ::fcntl(_fd, F_GETFL);
    if (flags < 0)
        return failed();
    return ::fcntl(_fd, F_SETFL, on ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0 || failed();
}

bool netSocket::setNoDelay(bool on)
{
    return setInt(_fd, IPPROTO_TCP, TCP_NODELAY, on) || failed();
}

bool netSocket::setKeepAlive(int idleS, int intervalS, int count)
{
    const int userTimeoutMs = (idleS + intervalS * count) * 1000;
    const bool set = setInt(_fd, SOL_SOCKET, SO_KEEPALIVE, 1) && setInt(_fd, IPPROTO_TCP, TCP_KEEPIDLE, idleS) &&
                     setInt(_fd, IPPROTO_TCP, TCP_KEEPINTVL, intervalS) && setInt(_fd, IPPROTO_TCP, TCP_KEEPCNT, count) &&
                     setInt(_fd, IPPROTO_TCP, TCP_USER_TIMEOUT, userTimeoutMs);
    return set || failed();
}

bool netSocket::setTTL(uint32_t ttl)
{
    return setInt(_fd, IPPROTO_IP, IP_TTL, static_cast<int>(ttl)) || failed();
}

bool netSocket::setMulticastTTL(uint32_t ttl)
{
    return setInt(_fd, IPPROTO_IP, IP_MULTICAST_TTL, static_cast<int>(ttl)) || failed();
}

bool netSocket::joinGroup(uint32_t group)
{
    ip_mreq request{};
    request.imr_multiaddr.s_addr = htonl(group);
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    return ::setsockopt(_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0 || failed();
}

bool netSocket::setBufferSize(bool receive, uint32_t n)
{
    return setInt(_fd, SOL_SOCKET, receive ? SO_RCVBUF : SO_SNDBUF, static_cast<int>(n)) || failed();
}

std::shared_ptr<netSocket> netSocket::createPacketReceiver()
{
    // Protocol 0 receives nothing: no packet of another interface queues up before the bind.
    const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        lastError = errno;
        platform::debugLog("net", "no packet socket (errno %d)", errno);
        return nullptr;
    }
    lastError = 0;
    return std::shared_ptr<netSocket>(new netSocket(fd, true));
}

bool netSocket::bindInterfaceOf(uint32_t ip)
{
    if (!_packet)
        return false;
    std::string name;
    bool loopback = false;
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0)
        return failed();
    for (const ifaddrs* a = all; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        if (ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr) != ip)
            continue;
        name = a->ifa_name;
        loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        break;
    }
    ::freeifaddrs(all);
    const int index = name.empty() ? 0 : static_cast<int>(::if_nametoindex(name.c_str()));
    if (index == 0) {
        platform::debugLog("net", "no interface holds the raw port's address");
        return false;
    }
    std::lock_guard<std::mutex> guard(_packetLock);
    // The filter first: from the bind on, only what it lets through queues up.
    if (!_filterPackets(_others, loopback))
        return false;
    sockaddr_ll a{};
    a.sll_family = AF_PACKET;
    a.sll_protocol = htons(ETH_P_ALL);
    a.sll_ifindex = index;
    if (::bind(_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        return failed();
    _interface = index;
    _loopback = loopback;
    return true;
}

// The kernel's filter on the packet socket: IPv4 only; the packets addressed to other machines
// only while they are asked for (some drivers hand them on without promiscuous receive); on the
// loopback interface the sent copy of each packet is left out, so every packet comes once.
bool netSocket::_filterPackets(bool others, bool loopback)
{
    constexpr uint32_t kType = SKF_AD_OFF + SKF_AD_PKTTYPE;
    constexpr uint32_t kProtocol = SKF_AD_OFF + SKF_AD_PROTOCOL;
    const uint32_t refusedType = others ? 0xFFFF : PACKET_OTHERHOST; // 0xFFFF: no such type
    const uint32_t refusedCopy = loopback ? PACKET_OUTGOING : 0xFFFF;
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kType),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, refusedType, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, refusedCopy, 3, 0),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kProtocol),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ETH_P_IP, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFF), // the whole packet
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    return ::setsockopt(_fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0 || failed();
}

bool netSocket::setReceiveOthers(bool on)
{
    std::lock_guard<std::mutex> guard(_packetLock);
    if (!_packet || _interface == 0)
        return false;
    if (_others == on)
        return true;
    packet_mreq request{};
    request.mr_ifindex = _interface;
    request.mr_type = PACKET_MR_PROMISC;
    // The membership ends with the socket, so a port that ends while sniffing leaves the
    // interface as it found it.
    if (::setsockopt(_fd, SOL_PACKET, on ? PACKET_ADD_MEMBERSHIP : PACKET_DROP_MEMBERSHIP, &request,
                     sizeof request) != 0)
        return failed();
    if (!_filterPackets(on, _loopback)) {
        const int undo = on ? PACKET_DROP_MEMBERSHIP : PACKET_ADD_MEMBERSHIP;
        (void)::setsockopt(_fd, SOL_PACKET, undo, &request, sizeof request);
        return false;
    }
    _others = on;
    return true;
}

bool mayReceiveRaw()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    // The calling thread's own set: capabilities are held per thread.
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    return (data[CAP_TO_INDEX(CAP_NET_RAW)].effective & CAP_TO_MASK(CAP_NET_RAW)) != 0;
}

// Whoever needs the counter says so in the log when there is none (valid()).
netWaker::netWaker() : _fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

netWaker::~netWaker()
{
    if (_fd >= 0)
        ::close(_fd);
}

void netWaker::wake()
{
    const uint64_t one = 1;
    if (_fd >= 0)
        (void)!::write(_fd, &one, sizeof one);
}

std::optional<socketEvents> netWaker::wait(const netSocket* socket, const socketEvents& wanted, int ms,
                                           bool& woken)
{
    pollfd fds[2] = {{_fd, POLLIN, 0}, {socket ? socket->descriptor() : -1, 0, 0}};
    if (wanted.read)
        fds[1].events |= POLLIN;
    if (wanted.connect || wanted.write)
        fds[1].events |= POLLOUT;
    if (wanted.hangup)
        fds[1].events |= POLLRDHUP;
    // A socket that waits for nothing would still report its errors and hang-ups at once.
    const nfds_t count = socket && fds[1].events ? 2 : 1;

    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(ms);
    int r;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        r = ::poll(fds, count, ms < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, left.count())));
        if (r >= 0 || errno != EINTR)
            break;
    }
    if (r < 0)
        return std::nullopt;
    woken = (fds[0].revents & POLLIN) != 0;
    if (woken) {
        uint64_t drained = 0;
        (void)!::read(_fd, &drained, sizeof drained);
    }
    socketEvents found;
    if (count == 2) {
        const short got = fds[1].revents;
        if (got & POLLNVAL)
            return std::nullopt;
        found.read = (got & POLLIN) != 0;
        found.connect = wanted.connect && (got & (POLLOUT | POLLERR | POLLHUP)) != 0;
        found.write = wanted.write && (got & (POLLOUT | POLLERR | POLLHUP)) != 0;
        found.hangup = (got & (POLLRDHUP | POLLHUP)) != 0;
        found.error = (got & POLLERR) != 0;
    }
    return found;
}

} // namespace vnet::internal
