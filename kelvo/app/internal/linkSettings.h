#pragma once

// Network settings of the links and the judges' hub, read from their layout attributes, so an
// installation (or a test on one machine) can move the broker and the servers:
//   "q7port"       the broker's UDP port; 16002 when missing, 0 lets the system choose
//   "q7broadcast"  where the broker's datagrams go: dotted addresses separated by blanks or
//                  commas; 255.255.255.255 when missing
//   "q7source"     the address the broker's datagrams come from; the system's choice when missing
//   "bindip"       the address the servers listen on; every address when missing

#include <cstdint>

class Q7Comm;
class xmlNode;

namespace kelvo::app {

void configureBroker(Q7Comm& broker, const xmlNode& owner);
uint32_t bindAddressOf(const xmlNode& owner);

} // namespace kelvo::app
