/*
 * Maps errno numbers to Win32 error codes and stores the result as the last error, so that a call
 * built on POSIX functions can report its failure in one return statement.
 */
#include "platform/sys/internal/posixError.h"

#include "platform/sys/errors.h"

#include <cerrno>

namespace platform::internal {

DWORD errorFromErrno(int error)
{
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENOTSUP:
        return ERROR_NOT_SUPPORTED;
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    default:
        // Whatever the cases above do not name ends up here, so an unlisted failure never passes
        // for ERROR_SUCCESS.
        return ERROR_IO_DEVICE;
    }
}

// Takes the number as an argument, so a caller can save errno before its cleanup calls overwrite
// it.
BOOL failWithErrno(int error)
{
    SetLastError(errorFromErrno(error));
    return FALSE;
}

} // namespace platform::internal
