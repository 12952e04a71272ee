#pragma once

// What the programs learn of the volume that holds a folder: its free space, and the sector
// size that unbuffered transfers must keep to (files.h, FILE_FLAG_NO_BUFFERING). Both come
// through one seam, platform::VolumeFacts: the real one asks the file system; tests install a
// fake, so that either sector size can be tried on any disk.
//
// A "root" here is any folder (or file): a volume has no drive letter to name it by.

#include "platform/export.h"
#include "platform/types.h"

#include <string>

namespace platform {

struct VolumeInfo {
    ULONGLONG freeBytes = 0;  // what the caller may still write
    ULONGLONG totalBytes = 0;
    DWORD sectorSize = 512;   // offsets and sizes of direct transfers are multiples of it
    DWORD clusterSize = 4096; // the unit of allocation, a multiple of the sector size
};

class VolumeFacts {
public:
    virtual ~VolumeFacts() = default;
    // The volume holding `path` (an OS path in UTF-8); false, with the last error set, when the
    // path cannot be reached.
    virtual bool factsOf(const std::string& path, VolumeInfo& out) = 0;
};

// Makes `facts` the process's source and answers the one it replaces; null puts the real one
// back. `facts` is borrowed and must outlive its installation.
PLATFORM_API VolumeFacts* installVolumeFacts(VolumeFacts* facts);

} // namespace platform

// The sector size is the file system's alignment for direct transfers where it tells one, else
// the logical block size of its device, else 512. Clusters are counted up to 0xFFFFFFFF. A null
// root is the working folder; a drive's root ("D:\", logicalDrives.h) is the drive's folder.
// FALSE with ERROR_PATH_NOT_FOUND when the root does not exist or names no drive.
PLATFORM_API BOOL GetDiskFreeSpaceW(LPCWSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                                    LPDWORD freeClusters, LPDWORD totalClusters);
PLATFORM_API BOOL GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                                    LPDWORD freeClusters, LPDWORD totalClusters);
