#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vtest {

// The processes of the process group `group` that still run (neither ended nor waiting to be
// reaped), each as "<pid> <name>".
std::vector<std::string> runningMembers(pid_t group);

// Waits until `child`, a child of this process, has ended, without reaping it, so that what it
// left in its process group can still be seen. False when it still runs at the deadline.
bool waitEnded(pid_t child, std::chrono::milliseconds deadline);

} // namespace vtest
