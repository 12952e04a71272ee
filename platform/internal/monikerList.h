#pragma once

// An enumerator over a fixed list of monikers, for the running object table and the device
// enumerator.

#include "platform/com/moniker.h"

#include <vector>

namespace platform::internal {

// Takes over one reference to each moniker of `monikers`; the enumerator starts with one
// reference for the caller. Null when memory runs out (the references are then released).
IEnumMoniker* makeMonikerList(std::vector<IMoniker*> monikers);

} // namespace platform::internal
