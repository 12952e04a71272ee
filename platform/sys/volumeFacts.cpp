// Free space and sector sizes of volumes, through the replaceable VolumeFacts.
#include "platform/sys/volumeFacts.h"

#include "platform/sys/errors.h"
#include "platform/sys/internal/ansiText.h"
#include "platform/sys/internal/driveTable.h"
#include "platform/sys/internal/fileSystem.h"
#include "platform/sys/internal/posixError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using platform::VolumeFacts;
using platform::VolumeInfo;

namespace {

// 0 means no answer: the call failed, the file system does not report the alignment, or it reports
// 0 because the file takes no direct transfers.
DWORD directAlignment(int dirFd, const char* path, int flags)
{
    struct statx sx {};
    if (::statx(dirFd, path, flags, STATX_DIOALIGN, &sx) != 0 || !(sx.stx_mask & STATX_DIOALIGN))
        return 0;
    return sx.stx_dio_offset_align;
}

// A missing file and one that does not start with a number both give 0, which makes the caller try
// its next source.
DWORD numberIn(const std::string& file)
{
    std::ifstream in(file);
    unsigned long value = 0;
    return in >> value ? static_cast<DWORD>(value) : 0;
}

// File systems tell the alignment of direct transfers for regular files only; a folder is
// asked through a nameless file made in it, which vanishes when closed.
DWORD sectorSizeOf(const std::string& path, const struct stat& st)
{
    if (const DWORD align = directAlignment(AT_FDCWD, path.c_str(), 0))
        return align;
    if (S_ISDIR(st.st_mode)) {
        // This fails where the folder is not writable or the file system has no nameless files;
        // the block device is asked then.
        const int fd = ::open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const DWORD align = directAlignment(fd, "", AT_EMPTY_PATH);
            ::close(fd);
            if (align)
                return align;
        }
    }
    // The device's logical block size; a partition has it in its disk's folder.
    const std::string device =
        "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    if (const DWORD size = numberIn(device + "/queue/logical_block_size"))
        return size;
    // The entry is a symbolic link, so ".." is taken from its target: for a partition sda1 inside
    // the folder sda, it leads to sda/queue.
    if (const DWORD size = numberIn(device + "/../queue/logical_block_size"))
        return size;
    // Reached when the device number has no such entry, as with file systems in memory. The result
    // is thus never 0, and factsOf can divide by it.
    return 512;
}

class RealVolumeFacts : public VolumeFacts {
public:
    bool factsOf(const std::string& path, VolumeInfo& out) override
    {
        struct stat st {};
        struct statvfs vfs {};
        // statvfs is skipped when stat fails, so errno belongs to the call that failed.
        if (::stat(path.c_str(), &st) != 0 || ::statvfs(path.c_str(), &vfs) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                SetLastError(ERROR_PATH_NOT_FOUND);
            else
                platform::internal::failWithErrno(errno);
            return false;
        }
        // Block counts are in units of f_frsize; f_bsize only stands in when that is 0.
        const ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
        // f_bavail leaves out the blocks reserved for privileged users, which f_bfree would
        // include.
        out.freeBytes = static_cast<ULONGLONG>(vfs.f_bavail) * unit;
        out.totalBytes = static_cast<ULONGLONG>(vfs.f_blocks) * unit;
        out.sectorSize = sectorSizeOf(path, st);
        // A cluster holds whole sectors.
        const DWORD block = static_cast<DWORD>(std::max<ULONGLONG>(unit, out.sectorSize));
        // Rounds down to whole sectors: a unit of 4096 with sectors of 512 stays 4096, while a
        // unit of 1024 with sectors of 4096 was raised to 4096 above.
        out.clusterSize = block - block % out.sectorSize;
        return true;
    }
};

RealVolumeFacts realFacts;
// Never null, since installing null stores the real source; readers can call through it without a
// check.
std::atomic<VolumeFacts*> installedFacts{&realFacts};

// Caps the count instead of letting it wrap: 16 TiB in clusters of 4096 is 2^32, which would
// become 0 and is given as 0xFFFFFFFF. `clusterSize` must not be 0.
DWORD clustersIn(ULONGLONG bytes, DWORD clusterSize)
{
    return static_cast<DWORD>(std::min<ULONGLONG>(bytes / clusterSize, 0xFFFFFFFF));
}

} // namespace

namespace platform {

VolumeFacts* installVolumeFacts(VolumeFacts* facts)
{
    VolumeFacts* previous = installedFacts.exchange(facts ? facts : &realFacts);
    // The real source is answered as null, so a caller can restore the earlier state by installing
    // whatever it got back.
    return previous == &realFacts ? nullptr : previous;
}

} // namespace platform

BOOL GetDiskFreeSpaceW(LPCWSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                       LPDWORD totalClusters)
{
    std::string path = root && *root ? platform::internal::osPath(root) : ".";
    // A drive's root stands for its folder (logicalDrives.h).
    if (const char16_t letter = platform::internal::driveLetterOf(root)) {
        path = platform::internal::driveFolderOs(letter);
        if (path.empty()) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return FALSE;
        }
    }
    VolumeInfo facts;
    if (!installedFacts.load()->factsOf(path, facts))
        return FALSE;
    // An installed source may answer any numbers, so they are made consistent here: a sector has
    // at least 1 byte and a cluster at least one whole sector. Sector 4096 with cluster 6000 gives
    // 4096, one sector per cluster.
    const DWORD sector = std::max<DWORD>(facts.sectorSize, 1);
    const DWORD cluster = std::max(facts.clusterSize - facts.clusterSize % sector, sector);
    if (sectorsPerCluster)
        *sectorsPerCluster = cluster / sector;
    if (bytesPerSector)
        *bytesPerSector = sector;
    if (freeClusters)
        *freeClusters = clustersIn(facts.freeBytes, cluster);
    if (totalClusters)
        *totalClusters = clustersIn(facts.totalBytes, cluster);
    return TRUE;
}

BOOL GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                       LPDWORD totalClusters)
{
    const std::u16string wide = platform::internal::wideFromAnsi(root);
    // Null is passed on as null and keeps its meaning of the working folder.
    return GetDiskFreeSpaceW(root ? wide.c_str() : nullptr, sectorsPerCluster, bytesPerSector, freeClusters,
                             totalClusters);
}
