#pragma once

// Our own diagnostics: off unless the environment names the area, e.g. VDEBUG=user,gdi
// (VDEBUG=all enables every area). Lines go to standard error. The programs' log files are
// written elsewhere and keep their exact lines.

#include "platform/export.h"

namespace platform {

PLATFORM_API bool debugEnabled(const char* area);
PLATFORM_API void debugLog(const char* area, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

} // namespace platform
