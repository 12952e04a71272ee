#pragma once

// Helpers shared by the file calls: paths, times and attributes.

#include "platform/sys/systemTime.h"
#include "platform/types.h"

#include <string>

#include <sys/stat.h>
#include <time.h>

namespace platform::internal {

// UTF-8 with every '\' as '/'.
std::string osPath(LPCWSTR path);
// The folder part of an OS path ("." when there is none).
std::string parentOf(const std::string& path);

FILETIME fileTimeOf(const timespec& t);
timespec timespecOf(const FILETIME& t);

// The attributes of `path` whose status (without following a link when `link` is set) is `st`.
DWORD attributesOf(const std::string& path, const struct stat& st, bool link);
// The creation time of an open file or a path (see files.h).
FILETIME creationTimeOf(int dirFd, const char* path, int flags, const struct stat& st);

// Sets the last error for a failed open or look-up of `path`: a missing folder on the way is
// ERROR_PATH_NOT_FOUND rather than ERROR_FILE_NOT_FOUND.
void failPath(int error, const std::string& path);

} // namespace platform::internal
