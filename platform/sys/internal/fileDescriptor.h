#pragma once

// The descriptor behind a file handle, for the areas that hand files to the system (a child's
// standard output).

#include "platform/sys/internal/kernelObject.h"
#include "platform/types.h"

#include <memory>

namespace platform::internal {

// -1 (ERROR_INVALID_HANDLE) when the handle is no file. `keep` holds the file open while the
// caller uses the descriptor, even when the handle is closed meanwhile.
int fileDescriptorOf(HANDLE file, std::shared_ptr<KernelObject>& keep);

} // namespace platform::internal
