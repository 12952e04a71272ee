#pragma once

#include <string>

namespace programs {

// Moves the calling thread, and with it every process it starts from then on, into a network of
// its own whose only interface is its loopback, brought up. The programs' shipped settings
// broadcast to the rink's network and listen on fixed ports; in such a network they reach this
// machine's loopback alone and share no port with other tests. Empty when it worked, else why not.
std::string enterOwnNetwork();

} // namespace programs
