/*
 * Builds two fresh network namespaces on Linux, links them with a veth pair through a netlink
 * request, and breaks or restores that link by planting and deleting ARP entries. The constructor
 * moves the calling thread through both namespaces and keeps a descriptor for each, plus one UDP
 * socket made in each. Those sockets let later interface and ARP calls reach either end without
 * the thread moving. setns and unshare act on the calling thread, so construction, destruction and
 * each farSide belong on one thread.
 */
#include "tests/support/cutCable.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/veth.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vtest {

namespace {

constexpr char kNear[] = "cnear";
constexpr char kFar[] = "cfar";
// Where a cut cable's frames go: a unicast address no interface has.
constexpr unsigned char kNobody[6] = {0x02, 0x00, 0x5E, 0x68, 0x00, 0x01};

// Reads errno, so it must run before another system call can change it; makeCable calls it before
// closing its socket.
std::string failed(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// Goes through thread-self because threads of one process can be in different networks. The open
// descriptor keeps the network alive even when no thread is in it.
int openNetwork()
{
    return ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
}

// A netlink request for a new link, built attribute by attribute; nested ones are closed in order.
class LinkRequest {
public:
    // NLM_F_EXCL makes an already taken name an error, and NLM_F_ACK makes the kernel answer on
    // success too, which is what makeCable waits for.
    LinkRequest()
    {
        nlmsghdr h{};
        h.nlmsg_type = RTM_NEWLINK;
        h.nlmsg_flags = NLM_F_REQUEST | NLM_F_CREATE | NLM_F_EXCL | NLM_F_ACK;
        h.nlmsg_seq = 1;
        append(&h, sizeof h);
        info();
    }
    void info()
    {
        ifinfomsg i{};
        i.ifi_family = AF_UNSPEC;
        append(&i, sizeof i);
    }
    // Returns an offset and not a pointer, since later appends may move the vector's storage. The
    // length stays 0 until close() gets the same offset.
    size_t open(uint16_t type)
    {
        const size_t at = _bytes.size();
        rtattr a{};
        a.rta_type = type;
        append(&a, sizeof a);
        return at;
    }
    // The length runs from the attribute's header to the current end, so everything appended since
    // open() is nested inside it. For the text "cnear" that is 4 header bytes plus 6, padded to
    // 12.
    void close(size_t at)
    {
        reinterpret_cast<rtattr*>(_bytes.data() + at)->rta_len = static_cast<unsigned short>(_bytes.size() - at);
    }
    void text(uint16_t type, const char* value)
    {
        const size_t at = open(type);
        append(value, std::strlen(value) + 1);
        close(at);
    }
    void number(uint16_t type, uint32_t value)
    {
        const size_t at = open(type);
        append(&value, sizeof value);
        close(at);
    }
    // The total length is known only now, so every attribute must be closed and nothing appended
    // afterwards.
    const std::vector<uint8_t>& finish()
    {
        reinterpret_cast<nlmsghdr*>(_bytes.data())->nlmsg_len = static_cast<uint32_t>(_bytes.size());
        return _bytes;
    }

private:
    // Pads with zeros to a multiple of 4, so the next header starts aligned as netlink requires.
    void append(const void* data, size_t n)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        _bytes.insert(_bytes.end(), p, p + n);
        _bytes.resize(NLMSG_ALIGN(_bytes.size()), 0);
    }
    std::vector<uint8_t> _bytes;
};

// The cable: its near end in the calling thread's network, its far end made in `farNetwork`.
std::string makeCable(int farNetwork)
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return failed("no netlink socket");
    LinkRequest r;
    r.text(IFLA_IFNAME, kNear);
    const size_t linkInfo = r.open(IFLA_LINKINFO);
    r.text(IFLA_INFO_KIND, "veth");
    const size_t data = r.open(IFLA_INFO_DATA);
    const size_t peer = r.open(VETH_INFO_PEER);
    // The peer's description starts with an ifinfomsg of its own, ahead of its attributes.
    r.info();
    r.text(IFLA_IFNAME, kFar);
    // The far end is created directly in the other network, so it never has to be moved there.
    r.number(IFLA_NET_NS_FD, static_cast<uint32_t>(farNetwork));
    r.close(peer);
    r.close(data);
    r.close(linkInfo);
    const std::vector<uint8_t>& bytes = r.finish();

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::string why;
    if (::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        why = failed("the cable request was not sent");
    } else {
        alignas(nlmsghdr) char answer[4096];
        const ssize_t n = ::recv(fd, answer, sizeof answer, 0);
        const auto* h = reinterpret_cast<const nlmsghdr*>(answer);
        // An acknowledgement is also an NLMSG_ERROR message, with error 0; a refusal carries a
        // negative errno value.
        if (n < static_cast<ssize_t>(NLMSG_LENGTH(sizeof(nlmsgerr))) || h->nlmsg_type != NLMSG_ERROR) {
            why = "no answer to the cable request";
        } else if (const int error = static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error; error != 0) {
            errno = -error;
            why = failed("the cable was refused");
        }
    }
    ::close(fd);
    return why;
}

// Brings `name` up in the network of `control`, with `address`/24 unless it is 0 (the loopback
// takes its own addresses as it comes up).
std::string bringUp(int control, const char* name, uint32_t address)
{
    ifreq request{};
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    if (address != 0) {
        auto* in = reinterpret_cast<sockaddr_in*>(&request.ifr_addr);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(address);
        if (::ioctl(control, SIOCSIFADDR, &request) != 0)
            return failed(std::string("no address for ") + name);
        in->sin_addr.s_addr = htonl(0xFFFFFF00);
        if (::ioctl(control, SIOCSIFNETMASK, &request) != 0)
            return failed(std::string("no network mask for ") + name);
    }
    // The flags overwrite the address in the request's union, while the name stays. Reading them
    // first keeps the flags already set when IFF_UP is added.
    if (::ioctl(control, SIOCGIFFLAGS, &request) != 0)
        return failed(std::string("no flags of ") + name);
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (::ioctl(control, SIOCSIFFLAGS, &request) != 0)
        return failed(std::string("cannot bring up ") + name);
    return {};
}

} // namespace

CutCable::CutCable(uint32_t nearAddress, uint32_t farAddress) : _nearAddress(nearAddress), _farAddress(farAddress)
{
    _failure = _make();
}

std::string CutCable::_make()
{
    _home = openNetwork();
    if (_home < 0)
        return failed("the thread's network cannot be kept");
    // Only the calling thread moves, first into the far network, then into the near one.
    if (::unshare(CLONE_NEWNET) != 0)
        return failed("no network of its own");
    // Both far descriptors must be taken before the second unshare, which moves the thread out of
    // that network.
    _far = openNetwork();
    _farControl = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (::unshare(CLONE_NEWNET) != 0)
        return failed("no second network");
    _near = openNetwork();
    _nearControl = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (_far < 0 || _near < 0 || _farControl < 0 || _nearControl < 0)
        return failed("the networks cannot be held");
    if (std::string why = makeCable(_far); !why.empty())
        return why;
    // A control socket's interface calls act on the network it was made in.
    for (const std::string& why : {bringUp(_nearControl, "lo", 0), bringUp(_nearControl, kNear, _nearAddress),
                                   bringUp(_farControl, "lo", 0), bringUp(_farControl, kFar, _farAddress)}) {
        if (!why.empty())
            return why;
    }
    return {};
}

CutCable::~CutCable()
{
    for (int fd : {_nearControl, _farControl, _near, _far}) {
        if (fd >= 0)
            ::close(fd);
    }
    // Without _home the thread never moved, because _make() returns before its first unshare.
    if (_home >= 0) {
        // The networks and the cable go once nothing uses them any more.
        (void)::setns(_home, CLONE_NEWNET);
        ::close(_home);
    }
}

bool CutCable::_misdirect(int control, const char* device, uint32_t peer, bool on)
{
    arpreq entry{};
    auto* address = reinterpret_cast<sockaddr_in*>(&entry.arp_pa);
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(peer);
    entry.arp_ha.sa_family = ARPHRD_ETHER;
    std::memcpy(entry.arp_ha.sa_data, kNobody, sizeof kNobody);
    // ATF_PERM keeps the entry from ageing out or being replaced by a learned address; ATF_COM
    // marks its hardware address as complete.
    entry.arp_flags = ATF_PERM | ATF_COM;
    std::strncpy(entry.arp_dev, device, sizeof entry.arp_dev - 1);
    return ::ioctl(control, on ? SIOCSARP : SIOCDARP, &entry) == 0;
}

bool CutCable::cut()
{
    if (!_failure.empty())
        return false;
    // Each end sends its frames to nobody: they leave, and the other end drops them unread.
    return _misdirect(_nearControl, kNear, _farAddress, true) && _misdirect(_farControl, kFar, _nearAddress, true);
}

bool CutCable::mend()
{
    if (!_failure.empty())
        return false;
    // Without the entries each end asks for its peer again, and finds it.
    const bool nearSide = _misdirect(_nearControl, kNear, _farAddress, false);
    // Stored separately so that the far entry is dropped even when dropping the near one failed.
    const bool farSide = _misdirect(_farControl, kFar, _nearAddress, false);
    return nearSide && farSide;
}

// Must not outlive the cable, whose descriptors it uses again on leaving.
CutCable::farSide::farSide(CutCable& cable) : _cable(cable)
{
    _entered = cable._failure.empty() && ::setns(cable._far, CLONE_NEWNET) == 0;
}

// Goes to the near network, not to wherever the thread was before, so an inner farSide's end would
// also take the thread out of an outer one.
CutCable::farSide::~farSide()
{
    if (_entered)
        (void)::setns(_cable._near, CLONE_NEWNET);
}

} // namespace vtest
