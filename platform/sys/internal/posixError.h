#pragma once

// The last error for a failed system call of this area, from its errno.

#include "platform/types.h"

namespace platform::internal {

DWORD errorFromErrno(int error);
// Sets the last error from `error` and answers FALSE, so a failing call can return it.
BOOL failWithErrno(int error);

} // namespace platform::internal
