#pragma once

namespace kelvo::replay {

// A real truncated toward zero into an int, clamped to its range; a value that is not a number
// gives 0. Frame numbers and positions come from the network and from plug-ins.
int truncated(double value);

} // namespace kelvo::replay
