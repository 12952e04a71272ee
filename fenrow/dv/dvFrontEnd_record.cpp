// Where the default recording goes: the fixed drive with the most free space.

#include "fenrow/dv/dvFrontEnd.h"

#include "framework/core/file.h"
#include "platform/sys/logicalDrives.h"
#include "platform/sys/volumeFacts.h"
#include "platform/user/messageBox.h"

#include <string>

namespace vvideo {

namespace {

// A replay needs room for a whole performance: about 7,500 PAL frames.
constexpr uint64_t kSpaceNeeded = 1080000000ULL;
constexpr const char16_t* kDefaultName = u"temp.dv";

} // namespace

bool dvFrontEnd::initRecord()
{
    // Only the default name moves; a name the user gave stays where it is.
    if (_recFile != kDefaultName)
        return true;
    const DWORD drives = GetLogicalDrives();
    uint64_t best = 0;
    std::u16string bestFolder;
    for (char16_t letter = u'Z'; letter >= u'A'; --letter) {
        if (!(drives & (1u << (letter - u'A'))))
            continue;
        const char16_t root[] = {letter, u':', u'\\', 0};
        if (GetDriveTypeW(root) != DRIVE_FIXED)
            continue;
        DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
        if (!GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
            continue;
        const std::u16string folder = platform::driveFolder(letter);
        if (folder.empty())
            continue;
        uint64_t space = static_cast<uint64_t>(sectorsPerCluster) * bytesPerSector * freeClusters;
        // The new recording replaces an old one there.
        const std::u16string previous = folder + u"/" + kDefaultName;
        const int64_t previousSize = vcore::file::getFileSize(previous.c_str());
        if (previousSize > 0)
            space += static_cast<uint64_t>(previousSize);
        // Only more space wins: of two equal drives, the later letter stays.
        if (bestFolder.empty() || space > best) {
            best = space;
            bestFolder = folder;
        }
    }
    if (bestFolder.empty() || best <= kSpaceNeeded) {
        MessageBoxA(nullptr, "Not enough disk space for video replay!", "Oxbel", MB_OK);
        return false;
    }
    const std::u16string placed = bestFolder + u"/" + kDefaultName;
    _recFile = placed.c_str();
    _playFile = _recFile;
    _placedFile = _recFile;
    return true;
}

} // namespace vvideo
