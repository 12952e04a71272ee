// The time query of the RFC 868 time service (TCP port 37). No program of the system asks it.

#include "framework/core/internal/timeService.h"
#include "framework/core/netPort.h"

namespace vnet {

namespace {

// Public servers of the service; the first is the default and comes again fourth.
const char16_t* const kTimeServers[] = {u"time.nist.gov",     u"time-a-g.nist.gov", u"time-b-g.nist.gov",
                                        u"time.nist.gov",     u"time-c-g.nist.gov", u"time-d-g.nist.gov"};

// Seconds from 1601-01-01 to 1900-01-01, where the service counts from.
constexpr uint64_t kSecondsBefore1900 = 9435484800ULL;

} // namespace

namespace internal {

bool queryTimeService(uint64_t& ticks, const std::vector<std::u16string>& hosts, uint32_t port)
{
    // A client that keeps its socket when the server closes, so the answer can still be read.
    netPort p(nullptr, port, netPort::connClient | netPort::connKeep);
    for (const std::u16string& host : hosts) {
        p.resetEvents();
        p.port() = port;
        if (!p.open(host.c_str()))
            continue;
        unsigned char answer[4] = {};
        uint32_t done = 0;
        if (!p.waitData(1000) || !p.read(answer, 4, &done) || done != 4)
            continue;
        const uint64_t seconds = (static_cast<uint64_t>(answer[0]) << 24) | (answer[1] << 16) |
                                 (answer[2] << 8) | answer[3];
        ticks = (seconds + kSecondsBefore1900) * 10000000ULL;
        p.close();
        return true;
    }
    p.close();
    return false;
}

} // namespace internal

bool netPort::timeServer(uint64_t& ticks, const char16_t* host)
{
    std::vector<std::u16string> hosts;
    hosts.emplace_back(host ? host : kTimeServers[0]);
    for (size_t i = 1; i < sizeof kTimeServers / sizeof kTimeServers[0]; ++i)
        hosts.emplace_back(kTimeServers[i]);
    return internal::queryTimeService(ticks, hosts, 37);
}

} // namespace vnet
