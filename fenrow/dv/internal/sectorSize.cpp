/*
 * Makes the name absolute, cuts it back to its folder and asks for the sector size there.
 */
#include "fenrow/dv/internal/sectorSize.h"

#include "platform/sys/files.h"
#include "platform/sys/volumeFacts.h"

#include <string>

namespace vvideo::internal {

std::optional<uint32_t> sectorSizeOf(const char* name)
{
    const DWORD needed = GetFullPathNameA(name, 0, nullptr, nullptr);
    if (needed == 0)
        return std::nullopt;
    std::string full(needed, '\0');
    const DWORD length = GetFullPathNameA(name, needed, full.data(), nullptr);
    // The first call counts the terminator, a successful second one does not: "/a/b.dv" needs 8
    // and gives 7. A length of 8 or more means the path no longer fitted.
    if (length == 0 || length >= needed)
        return std::nullopt;
    full.resize(length);
    const size_t slash = full.rfind('/');
    // "/a/b.dv" gives "/a"; "/b.dv" would give an empty name, so the root is named outright.
    const std::string folder = slash == 0 ? "/" : full.substr(0, slash);
    DWORD bytesPerSector = 0;
    if (!GetDiskFreeSpaceA(folder.c_str(), nullptr, &bytesPerSector, nullptr, nullptr) || bytesPerSector == 0)
        return std::nullopt;
    return bytesPerSector;
}

} // namespace vvideo::internal
