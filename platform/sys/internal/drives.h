#pragma once

// The drive names that CreateFileW hands to drives.cpp.

#include "platform/types.h"

namespace platform::internal {

// "\\.\PHYSICALDRIVE" followed by anything, in any case.
bool isPhysicalDriveName(LPCWSTR name);
// A handle of the drive, or INVALID_HANDLE_VALUE with the last error set.
HANDLE openPhysicalDrive(LPCWSTR name);

} // namespace platform::internal
