#pragma once

// The drive table of logicalDrives.h, for the calls that take a drive's root.

#include "platform/types.h"

#include <string>

namespace platform::internal {

// The letter (upper case) that a root names: a letter and a colon, alone or with one '\' or '/'
// after it; 0 for anything else.
char16_t driveLetterOf(LPCWSTR root);

// The folder of the drive as an OS path; empty when there is no such drive.
std::string driveFolderOs(char16_t letter);

} // namespace platform::internal
