/*
 * Lifts the process's soft limit on open descriptors up to its hard limit, a step that needs no
 * special privilege.
 */
#include "platform/sys/openFiles.h"

#include "platform/sys/debugLog.h"

#include <cerrno>

#include <sys/resource.h>

namespace platform {

bool raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    // Nothing is left to raise, so repeated calls succeed.
    if (limit.rlim_cur == limit.rlim_max)
        return true;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        debugLog("sys", "the open-file limit stays as it was (errno %d)", errno);
        return false;
    }
    return true;
}

} // namespace platform
