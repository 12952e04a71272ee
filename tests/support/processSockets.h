#pragma once

// The internet sockets a process holds, as the kernel lists them: what a test checks to know
// that a program it started reaches nothing beyond this machine's loopback and holds no fixed
// port another test could want at the same time.

#include <string>
#include <vector>

#include <sys/types.h>

namespace vtest {

struct HeldSocket {
    std::string protocol; // "tcp", "udp", "tcp6", "udp6"
    std::string address;  // the local address, dotted or as the kernel writes IPv6
    int port = 0;         // the local port; 0 while unbound
    bool listening = false;
    bool loopback = false; // the address is in 127.0.0.0/8 or ::1 (also as ::ffff:127.x.y.z)
    // "udp 0.0.0.0:16002", "tcp 127.0.0.1:41234 listening".
    std::string text() const;
};

// The sockets the process holds now; empty when it does not run or cannot be read.
std::vector<HeldSocket> socketsOf(pid_t pid);

// Those of them that a test's program must not hold, each as text(): one on a port below the
// range the system chooses ports from (a port fixed by a setting or a layout), and a TCP socket
// on an address beyond loopback. A datagram socket may listen on every address (a broker hears
// the loopback's broadcasts so); where it sends is not seen here. Unbound sockets are left out.
std::vector<std::string> socketsBeyondLoopback(pid_t pid);

} // namespace vtest
