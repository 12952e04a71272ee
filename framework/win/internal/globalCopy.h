#pragma once

#include "platform/sys/globalMemory.h"

#include <cstddef>

namespace vwin::internal {

// A movable global block holding a copy of `size` bytes at `data`, for the clipboard, a drag or
// a stream to take over; null when the block cannot be had.
HGLOBAL globalCopy(const void* data, size_t size);

} // namespace vwin::internal
