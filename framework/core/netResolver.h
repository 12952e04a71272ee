#pragma once

#include "framework/core/export.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vnet {

// This machine's names and addresses as the system knows them: its interface addresses, its host
// name and the name look-ups. The real resolver asks the system; tests install one of their own,
// so they see a machine of their choosing and never ask a name server. Names are UTF-8;
// addresses are IPv4 in host order.
class V_EXPORT netResolver {
public:
    virtual ~netResolver() = default;
    // The addresses of the interfaces that are up, the loopback ones last; empty when the list
    // cannot be read.
    virtual std::optional<std::vector<uint32_t>> interfaceAddresses() = 0;
    virtual std::optional<std::string> hostName() = 0;
    // The first IPv4 address of a name.
    virtual std::optional<uint32_t> lookUp(const std::string& name) = 0;
    // The name registered for an address.
    virtual std::optional<std::string> reverseLookUp(uint32_t ip) = 0;
};

// Makes `resolver` the process's and answers the one it replaces; null puts the system's back.
// Borrowed: it must outlive its installation.
V_EXPORT netResolver* installNetResolver(netResolver* resolver);
V_EXPORT netResolver& currentNetResolver();

} // namespace vnet
