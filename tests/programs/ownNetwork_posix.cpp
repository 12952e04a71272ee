#include "tests/programs/ownNetwork.h"

#include <cerrno>
#include <cstring>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace programs {

std::string enterOwnNetwork()
{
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
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0)
            why = std::string("the loopback cannot be brought up: ") + std::strerror(errno);
    }
    ::close(fd);
    return why;
}

} // namespace programs
