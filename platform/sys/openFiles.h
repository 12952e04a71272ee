#pragma once

// How many files and sockets this process may hold open at once.

#include "platform/export.h"

namespace platform {

// Raises the process's limit of open descriptors to the most the system allows it (its hard
// limit): a station holds a socket and a wake-up counter or two for every connection it serves.
// True when the limit is that now.
PLATFORM_API bool raiseOpenFileLimit();

} // namespace platform
