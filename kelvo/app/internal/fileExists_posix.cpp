/*
 * Asks stat() whether the path names anything; it follows symbolic links, so a dangling link
 * counts as absent.
 */
#include "kelvo/app/internal/fileExists.h"

#include "platform/sys/osText.h"

#include <sys/stat.h>

namespace kelvo::app {

bool fileExists(const char16_t* fileName)
{
    if (!fileName || !*fileName)
        return false;
    struct stat info {};
    return ::stat(platform::toOsText(fileName).c_str(), &info) == 0;
}

} // namespace kelvo::app
