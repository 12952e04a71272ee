#pragma once

#include <functional>
#include <string>

namespace programs {

// Moves the calling thread, and with it every process it starts from then on, into a network of
// its own whose only interface is its loopback, brought up. The programs' shipped settings
// broadcast to the rink's network and listen on fixed ports; in such a network they reach this
// machine's loopback alone and share no port with other tests. Empty when it worked, else why not.
std::string enterOwnNetwork();

// Runs `action` with the calling thread back in the machine's network, the one it left first, and
// then returns the thread to its own network; false, without running it, when the thread cannot
// move.
bool inMachineNetwork(const std::function<void()>& action);

} // namespace programs
