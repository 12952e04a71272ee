/*
 * Moves the calling thread between network namespaces by means of descriptors on its /proc entry.
 * enterOwnNetwork keeps the starting namespace in machineNetwork, unshares a new one and raises
 * its loopback. inMachineNetwork depends on that descriptor, so it returns false until
 * enterOwnNetwork has opened it.
 */
#include "tests/programs/ownNetwork.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace programs {

namespace {

// The network the thread started in, kept from its first move on.
int machineNetwork = -1;

} // namespace

std::string enterOwnNetwork()
{
    // Opened before unshare, after which the path would name the new namespace; a second call
    // keeps the first descriptor.
    if (machineNetwork < 0)
        machineNetwork = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    // Only the calling thread moves: the processes it forks and spawns follow it.
    if (::unshare(CLONE_NEWNET) != 0)
        return std::string("no network of its own: ") + std::strerror(errno);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::string("no socket in the new network: ") + std::strerror(errno);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::string why;
    if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        why = std::string("the loopback's state cannot be read: ") + std::strerror(errno);
    } else {
        // The flags just read are kept and two added, as SIOCSIFFLAGS sets the whole word.
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0)
            why = std::string("the loopback cannot be brought up: ") + std::strerror(errno);
    }
    ::close(fd);
    return why;
}

bool inMachineNetwork(const std::function<void()>& action)
{
    // Taken before the move, since this descriptor is the way back to the thread's own namespace.
    const int own = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (own < 0 || machineNetwork < 0 || ::setns(machineNetwork, CLONE_NEWNET) != 0) {
        if (own >= 0)
            ::close(own);
        return false;
    }
    action();
    const bool back = ::setns(own, CLONE_NEWNET) == 0;
    ::close(own);
    return back;
}

} // namespace programs
