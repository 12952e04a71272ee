/*
 * Builds a private network for the calling thread and sends hand-made UDP frames through it. The
 * constructor runs make, which saves the thread's present network, moves the thread into a new
 * one, asks the kernel over netlink for a veth pair, configures the interfaces by ioctl and opens
 * a raw socket on the far one. The first step that fails ends the sequence with a text that
 * failure() returns. homeNetwork_ and sender_ stay at -1 until they are opened, and the other
 * methods go by that to see what they may do.
 */
#include "framework/core/tests/vethLink.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_link.h>
#include <linux/if_packet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/veth.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vtest {

namespace {

constexpr char kNear[] = "vnear";
constexpr char kFar[] = "vfar";

// errno is read here, so the text names the last error recorded up to this call.
std::string failed(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// A netlink request under construction: nested attributes are opened and closed in order.
class Request {
public:
    // Starts the message with the two fixed headers a link request needs. The total length stays
    // zero until finish, because it is not known earlier.
    explicit Request(uint16_t type, uint16_t flags)
    {
        nlmsghdr h{};
        h.nlmsg_type = type;
        h.nlmsg_flags = flags;
        h.nlmsg_seq = 1;
        append(&h, sizeof h);
        ifinfomsg info{};
        info.ifi_family = AF_UNSPEC;
        append(&info, sizeof info);
    }
    // Returns an offset instead of a pointer, since later appends may move the vector's storage.
    size_t open(uint16_t type)
    {
        const size_t at = bytes_.size();
        rtattr a{};
        a.rta_type = type;
        append(&a, sizeof a);
        return at;
    }
    // The length runs from the attribute's header to the present end of the buffer, so close must
    // come before anything that belongs outside. Padding is counted: "vnear" takes 4 header bytes
    // and 6 of text, padded from 10 to 12, and rta_len becomes 12.
    void close(size_t at)
    {
        auto* a = reinterpret_cast<rtattr*>(bytes_.data() + at);
        a->rta_len = static_cast<unsigned short>(bytes_.size() - at);
    }
    void text(uint16_t type, const char* value)
    {
        const size_t at = open(type);
        append(value, std::strlen(value) + 1);
        close(at);
    }
    void append(const void* data, size_t n)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + n);
        // Netlink expects headers and attributes to start on four-byte boundaries; the gap is
        // filled with zeros.
        bytes_.resize(NLMSG_ALIGN(bytes_.size()), 0);
    }
    // Fills in the total length last. The bytes still belong to the Request, which must outlive
    // their use.
    const std::vector<uint8_t>& finish()
    {
        reinterpret_cast<nlmsghdr*>(bytes_.data())->nlmsg_len = static_cast<uint32_t>(bytes_.size());
        return bytes_;
    }

private:
    std::vector<uint8_t> bytes_;
};

std::string makeVethPair()
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return failed("no netlink socket");
    // NLM_F_EXCL refuses a name that already exists. NLM_F_ACK makes the kernel answer on success
    // too; without it the recv below would wait for a reply that does not come.
    Request r(RTM_NEWLINK, NLM_F_REQUEST | NLM_F_CREATE | NLM_F_EXCL | NLM_F_ACK);
    r.text(IFLA_IFNAME, kNear);
    const size_t linkInfo = r.open(IFLA_LINKINFO);
    r.text(IFLA_INFO_KIND, "veth");
    const size_t data = r.open(IFLA_INFO_DATA);
    const size_t peer = r.open(VETH_INFO_PEER);
    // The peer attribute holds an interface header of its own before its attributes, so the far
    // name goes in after it.
    ifinfomsg peerInfo{};
    peerInfo.ifi_family = AF_UNSPEC;
    r.append(&peerInfo, sizeof peerInfo);
    r.text(IFLA_IFNAME, kFar);
    r.close(peer);
    r.close(data);
    r.close(linkInfo);
    const std::vector<uint8_t>& bytes = r.finish();

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::string why;
    if (::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        why = failed("the link request was not sent");
    } else {
        alignas(nlmsghdr) char answer[4096];
        const ssize_t n = ::recv(fd, answer, sizeof answer, 0);
        const auto* h = reinterpret_cast<const nlmsghdr*>(answer);
        // NLMSG_ERROR is also the type of an acknowledgement: an error field of 0 means the pair
        // was made.
        if (n < static_cast<ssize_t>(NLMSG_LENGTH(sizeof(nlmsgerr))) || h->nlmsg_type != NLMSG_ERROR) {
            why = "no answer to the link request";
        } else if (const int error = static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error; error != 0) {
            // The kernel reports a negative errno value, so the sign is turned for strerror.
            errno = -error;
            why = failed("the veth pair was refused");
        }
    }
    ::close(fd);
    return why;
}

std::string setUp(int fd, const char* name, uint32_t address, MacAddress& mac)
{
    ifreq request{};
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    // Address, mask, flags and hardware address share one union inside ifreq. Each ioctl result
    // must be used before the next request overwrites it.
    auto* in = reinterpret_cast<sockaddr_in*>(&request.ifr_addr);
    in->sin_family = AF_INET;
    in->sin_addr.s_addr = htonl(address);
    if (::ioctl(fd, SIOCSIFADDR, &request) != 0)
        return failed(std::string("no address for ") + name);
    in->sin_addr.s_addr = htonl(0xFFFFFF00);
    if (::ioctl(fd, SIOCSIFNETMASK, &request) != 0)
        return failed(std::string("no network mask for ") + name);
    // SIOCSIFFLAGS replaces the whole set, so the present flags are read first and only IFF_UP is
    // added.
    if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0)
        return failed(std::string("no flags of ") + name);
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0)
        return failed(std::string("cannot bring up ") + name);
    if (::ioctl(fd, SIOCGIFHWADDR, &request) != 0)
        return failed(std::string("no hardware address of ") + name);
    std::memcpy(mac.data(), request.ifr_hwaddr.sa_data, mac.size());
    return {};
}

// The Internet checksum: big-endian 16-bit words are added, carries are folded back in and the
// result is inverted. A sum of 0x1234A folds to 0x234B and gives 0xDCB4. An odd last byte would be
// left out, but the one caller passes 20 bytes.
uint16_t checksum(const uint8_t* p, size_t n)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < n; i += 2)
        sum += uint32_t{p[i]} << 8 | p[i + 1];
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// Writes network byte order whatever the machine's own: 40000 is 0x9C40 and goes out as 9C 40.
void put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void put32(uint8_t* p, uint32_t v)
{
    put16(p, static_cast<uint16_t>(v >> 16));
    put16(p + 2, static_cast<uint16_t>(v));
}

} // namespace

// A failed step still leaves a constructed object, so the destructor runs and takes the thread
// back. Callers learn of the failure from failure().
VethLink::VethLink(uint32_t nearAddress, uint32_t farAddress) : farAddress_(farAddress)
{
    failure_ = make(nearAddress, farAddress);
}

std::string VethLink::make(uint32_t nearAddress, uint32_t farAddress)
{
    // thread-self and not self, because threads of one process can be in different networks and
    // self follows the main thread.
    homeNetwork_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (homeNetwork_ < 0)
        return failed("the thread's network cannot be kept");
    // Only the calling thread moves; the machine's network is never touched.
    if (::unshare(CLONE_NEWNET) != 0) {
        ::close(homeNetwork_);
        // Marks that there is nothing to go back to, for the destructor and setInterfaceUp.
        homeNetwork_ = -1;
        return failed("no network of its own");
    }
    // From here on a failure returns with homeNetwork_ still open, which the destructor needs to
    // leave the new network.
    if (std::string why = makeVethPair(); !why.empty())
        return why;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return failed("no socket for the interfaces");
    // The loopback's hardware address is not wanted; nearMac_ just takes it until the next call
    // overwrites it. A new network starts with its loopback down, so it has to be brought up here.
    std::string why = setUp(fd, "lo", 0x7F000001, nearMac_);
    if (why.empty())
        why = setUp(fd, kNear, nearAddress, nearMac_);
    if (why.empty())
        why = setUp(fd, kFar, farAddress, farMac_);
    ::close(fd);
    if (!why.empty())
        return why;
    farIndex_ = static_cast<int>(::if_nametoindex(kFar));
    // Protocol 0: the sender receives nothing.
    sender_ = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (sender_ < 0 || farIndex_ == 0)
        return failed("no raw sender on the far interface");
    return {};
}

// Has to run on the thread that made the link, as setns moves only its caller.
VethLink::~VethLink()
{
    if (sender_ >= 0)
        ::close(sender_);
    if (homeNetwork_ >= 0) {
        // The network and its link go once nothing uses them any more.
        (void)::setns(homeNetwork_, CLONE_NEWNET);
        ::close(homeNetwork_);
    }
}

bool VethLink::setInterfaceUp(const char* name, bool up)
{
    // Without a network of its own the thread would be changing the machine's interfaces.
    if (homeNetwork_ < 0)
        return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    bool done = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (done) {
        request.ifr_flags = static_cast<short>(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
        done = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return done;
}

bool VethLink::sendFromFar(const MacAddress& toMac, uint32_t toIp, const std::string& payload)
{
    if (sender_ < 0)
        return false;
    // Ethernet, IPv4 and UDP headers before the payload. The vector starts zeroed, so fields not
    // set below are 0. A payload of 4 bytes gives a frame of 46, an IP length of 32 and a UDP
    // length of 12.
    std::vector<uint8_t> frame(14 + 20 + 8 + payload.size());
    uint8_t* p = frame.data();
    std::memcpy(p, toMac.data(), 6);
    std::memcpy(p + 6, farMac_.data(), 6);
    put16(p + 12, ETH_P_IP);
    uint8_t* ip = p + 14;
    // Version 4 and a header of five 32-bit words, which is 20 bytes.
    ip[0] = 0x45;
    put16(ip + 2, static_cast<uint16_t>(20 + 8 + payload.size()));
    ip[8] = 64;
    ip[9] = IPPROTO_UDP;
    put32(ip + 12, farAddress_);
    put32(ip + 16, toIp);
    // Comes after the other header fields, while the checksum's own two bytes are still zero, as
    // the sum must cover them so.
    put16(ip + 10, checksum(ip, 20));
    uint8_t* udp = ip + 20;
    // The ports are fixed, so an ordinary UDP receiver has to be bound to 40001. The UDP checksum
    // stays 0, which over IPv4 means that none was computed.
    put16(udp, 40000);
    put16(udp + 2, 40001);
    put16(udp + 4, static_cast<uint16_t>(8 + payload.size()));
    std::memcpy(udp + 8, payload.data(), payload.size());

    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = farIndex_;
    to.sll_halen = 6;
    std::memcpy(to.sll_addr, toMac.data(), 6);
    return ::sendto(sender_, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(frame.size());
}

} // namespace vtest
