#include "tests/support/processSockets.h"

#include "tests/support/tempDir.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>

#include <dirent.h>
#include <unistd.h>

namespace vtest {

namespace {

// The inode numbers of the process's sockets.
std::set<unsigned long> socketInodes(pid_t pid)
{
    std::set<unsigned long> inodes;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return inodes;
    while (const dirent* entry = ::readdir(dir)) {
        char target[128];
        const std::string link = folder + "/" + entry->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        const std::string text(target, static_cast<size_t>(n));
        // "socket:[12345]"
        if (text.rfind("socket:[", 0) == 0)
            inodes.insert(std::strtoul(text.c_str() + 8, nullptr, 10));
    }
    ::closedir(dir);
    return inodes;
}

// The kernel's hexadecimal address: IPv4 as one 32-bit number in the machine's order, IPv6 as
// four of them. Sets `loopback` on the way.
std::string addressText(const std::string& hex, bool& loopback)
{
    auto word = [&](size_t i) { return static_cast<uint32_t>(std::strtoul(hex.substr(i * 8, 8).c_str(), nullptr, 16)); };
    // The words hold the address's bytes in memory order (little-endian here).
    auto bytes = [](uint32_t w) {
        return std::vector<unsigned>{w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF, (w >> 24) & 0xFF};
    };
    std::ostringstream out;
    if (hex.size() == 8) {
        const std::vector<unsigned> b = bytes(word(0));
        out << b[0] << '.' << b[1] << '.' << b[2] << '.' << b[3];
        loopback = b[0] == 127;
        return out.str();
    }
    std::vector<unsigned> b;
    for (size_t i = 0; i < 4; ++i)
        for (unsigned x : bytes(word(i)))
            b.push_back(x);
    bool zeroUpTo10 = true;
    for (size_t i = 0; i < 10; ++i)
        zeroUpTo10 = zeroUpTo10 && b[i] == 0;
    const bool mapped = zeroUpTo10 && b[10] == 0xFF && b[11] == 0xFF;
    const bool one = zeroUpTo10 && b[10] == 0 && b[11] == 0 && b[12] == 0 && b[13] == 0 && b[14] == 0 && b[15] == 1;
    loopback = one || (mapped && b[12] == 127);
    out << std::hex;
    for (size_t i = 0; i < 16; i += 2)
        out << (i ? ":" : "") << ((b[i] << 8) | b[i + 1]);
    return out.str();
}

// The lowest port the system chooses for a socket bound to port 0.
int lowestChosenPort()
{
    std::istringstream range(readFile("/proc/sys/net/ipv4/ip_local_port_range"));
    int low = 0;
    return range >> low ? low : 32768;
}

} // namespace

std::string HeldSocket::text() const
{
    return protocol + " " + address + ":" + std::to_string(port) + (listening ? " listening" : "");
}

std::vector<HeldSocket> socketsOf(pid_t pid)
{
    std::vector<HeldSocket> held;
    const std::set<unsigned long> inodes = socketInodes(pid);
    if (inodes.empty())
        return held;
    for (const char* protocol : {"tcp", "udp", "tcp6", "udp6"}) {
        // The table of the process's own network: "sl local rem st tx:rx tr:when retr uid timeout inode".
        std::istringstream table(readFile("/proc/" + std::to_string(pid) + "/net/" + protocol));
        std::string line;
        std::getline(table, line);
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
            unsigned long inode = 0;
            if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
                continue;
            const size_t colon = local.find(':');
            if (!inodes.count(inode) || colon == std::string::npos)
                continue;
            HeldSocket s;
            s.protocol = protocol;
            s.address = addressText(local.substr(0, colon), s.loopback);
            s.port = static_cast<int>(std::strtol(local.c_str() + colon + 1, nullptr, 16));
            // TCP_LISTEN is state 0A.
            s.listening = s.protocol.rfind("tcp", 0) == 0 && state == "0A";
            held.push_back(s);
        }
    }
    return held;
}

std::vector<std::string> socketsBeyondLoopback(pid_t pid)
{
    std::vector<std::string> out;
    const int lowest = lowestChosenPort();
    for (const HeldSocket& s : socketsOf(pid)) {
        // An unbound socket holds no port and has sent nothing yet.
        if (s.port == 0)
            continue;
        const bool stream = s.protocol.rfind("tcp", 0) == 0;
        if (s.port < lowest || (stream && !s.loopback))
            out.push_back(s.text());
    }
    return out;
}

} // namespace vtest
