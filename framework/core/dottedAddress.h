#pragma once

// The dotted form of an IPv4 address, read the one way for the ports and for the stations'
// settings and broker datagrams.

#include <cstdint>
#include <optional>

namespace vnet {

// Four decimal numbers of 0 to 255 separated by dots, and nothing else; host order. Nothing for
// a null text.
std::optional<uint32_t> dottedAddress(const char16_t* text);

} // namespace vnet
