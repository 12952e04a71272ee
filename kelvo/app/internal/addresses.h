#pragma once

// IPv4 addresses in the texts of layout attributes and broker datagrams; host order throughout.

#include "framework/core/dottedAddress.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kelvo::app {

// Four decimal numbers of 0 to 255 between dots, and nothing else.
using vnet::dottedAddress;
// The dotted addresses of a list separated by blanks or commas; parts that are none are left out.
std::vector<uint32_t> dottedAddresses(const char16_t* list);
// An address one station can have: not in 0.0.0.0/8, not multicast (224/4) or reserved (240/4),
// and not the limited broadcast. Loopback addresses count: stations may share a machine.
bool isUnicast(uint32_t ip);

} // namespace kelvo::app
