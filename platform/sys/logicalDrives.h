#pragma once

// Drive letters. A station names its disks by letter; here a letter names a folder. The drive
// table is part of the platform's settings (registry.h): the values of the key
// HKEY_LOCAL_MACHINE\Software\ZAV\Drives, each named by its letter ("D", either case) with the
// drive's folder, an absolute path, as its text. Without a table (no key, or no value naming a
// letter and an absolute folder) there is one drive, C: the working directory.
//
// A drive's root is its letter and a colon, with or without a backslash after it ("D:\", "d:").
// GetDiskFreeSpaceW (volumeFacts.h) takes roots too, and answers for the drive's folder.

#include "platform/export.h"
#include "platform/types.h"

#include <string>

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

// The drives: bit 0 for A up to bit 25 for Z.
PLATFORM_API DWORD GetLogicalDrives();

// DRIVE_FIXED when the drive's folder lies on a local block-device file system, or on the overlay
// that a container's root is made of; DRIVE_REMOTE on a network file system; DRIVE_RAMDISK in
// memory (tmpfs, ramfs); DRIVE_CDROM on a disc's file system; DRIVE_NO_ROOT_DIR for a root that
// names no drive, or a drive whose folder is missing; DRIVE_UNKNOWN for anything else. A null
// root is the working directory's drive.
PLATFORM_API UINT GetDriveTypeW(LPCWSTR root);

namespace platform {

// The folder of the drive with that letter (either case), as an absolute path without a
// trailing separator; empty when there is no such drive.
PLATFORM_API std::u16string driveFolder(char16_t letter);

} // namespace platform
