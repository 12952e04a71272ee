/*
 * Cuts the system's host name at its first dot and copies it as UTF-16 only when it fits with its
 * terminator.
 */
#include "platform/sys/computerName.h"

#include "platform/sys/errors.h"
#include "platform/sys/internal/posixError.h"
#include "platform/sys/osText.h"

#include <cerrno>
#include <string>

#include <limits.h>
#include <unistd.h>

BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size)
{
    // A null buffer passes with a size of 0, which asks for the room needed.
    if (!size || (!buffer && *size > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return platform::internal::failWithErrno(errno);
    std::string shortName(host);
    shortName = shortName.substr(0, shortName.find('.'));
    const std::u16string name = platform::fromOsText(shortName);
    // For "box.lan" the name is "box": a size of 3 fails and becomes 4, while 4 succeeds and
    // becomes 3.
    if (name.size() + 1 > *size) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    name.copy(buffer, name.size());
    buffer[name.size()] = 0;
    *size = static_cast<DWORD>(name.size());
    return TRUE;
}
