#pragma once

// The RFC 868 time query behind netPort::timeServer, with the hosts and the port as arguments so
// that tests ask a server of their own on loopback.

#include <cstdint>
#include <string>
#include <vector>

namespace vnet::internal {

// Asks each host in turn on `port`; the first that delivers 4 bytes within a second gives the
// time in 100-ns ticks since 1601-01-01 UTC. False (ticks unchanged) when none did.
bool queryTimeService(uint64_t& ticks, const std::vector<std::u16string>& hosts, uint32_t port);

} // namespace vnet::internal
