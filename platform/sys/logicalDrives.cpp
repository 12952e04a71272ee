// Drive letters over the drive table of the platform's settings, and what kind of disk holds
// each drive's folder.

#include "platform/sys/logicalDrives.h"

#include "platform/sys/internal/driveTable.h"
#include "platform/sys/internal/registryStore.h"
#include "platform/sys/osText.h"
#include "platform/sys/registry.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Table = std::array<std::string, 26>;

constexpr const char16_t* kTableKey = u"HKEY_LOCAL_MACHINE\\Software\\ZAV\\Drives";

// Empty when getcwd fails, for instance because the folder was removed; callers take that as no
// drive.
std::string workingDirectory()
{
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

std::string withoutTrailingSlash(std::string path)
{
    // A lone "/" is kept, so the root folder does not turn into an empty entry, which would mean
    // no drive.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The table as the settings hold it now: read afresh on every call, as every registry call is.
Table readTable()
{
    using namespace platform::internal;
    Table table;
    bool any = false;
    if (const auto keys = loadRegistry(registryDirectory())) {
        const auto key = keys->find(foldRegistryName(kTableKey));
        if (key != keys->end()) {
            for (const RegistryValue& v : key->second.values) {
                if (v.name.size() != 1 || v.type != REG_SZ)
                    continue;
                // Both cases share a slot, so of "d" and "D" the later usable value wins.
                const char16_t letter = v.name[0] >= u'a' && v.name[0] <= u'z' ? v.name[0] - 32 : v.name[0];
                if (letter < u'A' || letter > u'Z')
                    continue;
                std::u16string folder;
                // The text is UTF-16 with the low byte first: 0x2F, 0x00 is "/". It ends at a zero
                // unit or with the data, and an odd last byte is dropped.
                for (size_t i = 0; i + 1 < v.data.size(); i += 2) {
                    const char16_t c = static_cast<char16_t>(v.data[i] | (v.data[i + 1] << 8));
                    if (c == 0)
                        break;
                    folder.push_back(c);
                }
                const std::string os = platform::toOsText(folder);
                if (os.empty() || os[0] != '/')
                    continue;
                table[letter - u'A'] = withoutTrailingSlash(os);
                any = true;
            }
        }
    }
    // The working directory stands in only when no value was usable; one valid entry for D is
    // enough to leave C without a folder.
    if (!any)
        table[u'C' - u'A'] = workingDirectory();
    return table;
}

// Mount points in /proc/self/mountinfo write blanks and a few other characters as "\ooo".
std::string unescaped(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // All three digits must lie inside the field: "\040" becomes a blank, while a backslash
        // without three octal digits after it is kept as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(static_cast<char>(std::strtol(digits.c_str(), nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

bool below(const std::string& path, const std::string& mountPoint)
{
    if (mountPoint == "/")
        return true;
    // The character after the prefix must be a slash or the end, else "/mnt/data" would seem to
    // hold "/mnt/database".
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

struct Mount {
    std::string type;
    std::string source;
};

// The mount that holds `path` (already resolved): the deepest mount point above it, and of
// several there the one mounted last, which hides the others.
Mount mountOf(const std::string& path)
{
    Mount found;
    size_t depth = 0;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, field;
        if (!(fields >> id >> parent >> device >> root >> point))
            continue;
        // The mount options and a varying number of optional fields come before the lone "-"; type
        // and source follow it.
        while (fields >> field && field != "-") {
        }
        Mount m;
        if (!(fields >> m.type >> m.source))
            continue;
        point = unescaped(point);
        // The ">=" lets a later mount at the same point replace an earlier one, while a shallower
        // one never displaces a deeper.
        if (below(path, point) && point.size() >= depth) {
            depth = point.size();
            found = m;
        }
    }
    return found;
}

UINT typeOfFolder(const std::string& folder)
{
    char resolved[PATH_MAX];
    struct stat st {};
    // Links are resolved first, because mount points are compared with the path as plain text.
    if (folder.empty() || !::realpath(folder.c_str(), resolved) || ::stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode))
        return DRIVE_NO_ROOT_DIR;
    const Mount m = mountOf(resolved);
    static const char* const remote[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "9p",
                                         "fuse.sshfs", "glusterfs"};
    for (const char* t : remote)
        if (m.type == t)
            return DRIVE_REMOTE;
    if (m.type == "tmpfs" || m.type == "ramfs")
        return DRIVE_RAMDISK;
    // Checked before the source, as a disc's source usually starts with "/dev/" too and would
    // count as fixed.
    if (m.type == "iso9660" || m.type == "udf")
        return DRIVE_CDROM;
    // A container's root is an overlay of folders that lie on the host's disks.
    if (m.source.rfind("/dev/", 0) == 0 || m.type == "overlay")
        return DRIVE_FIXED;
    return DRIVE_UNKNOWN;
}

} // namespace

namespace platform::internal {

// Gives the capital letter for "d:", "D:\" or "D:/", and 0 for anything longer, such as "D:\x".
// Each unit is read only once the one before it is known not to be the terminator.
char16_t driveLetterOf(LPCWSTR root)
{
    if (!root || !root[0] || root[1] != u':')
        return 0;
    const char16_t letter = root[0] >= u'a' && root[0] <= u'z' ? root[0] - 32 : root[0];
    if (letter < u'A' || letter > u'Z')
        return 0;
    if (root[2] == 0 || ((root[2] == u'\\' || root[2] == u'/') && root[3] == 0))
        return letter;
    return 0;
}

std::string driveFolderOs(char16_t letter)
{
    if (letter >= u'a' && letter <= u'z')
        letter -= 32;
    // Guards the index below: A to Z are 0 to 25.
    if (letter < u'A' || letter > u'Z')
        return std::string();
    return readTable()[letter - u'A'];
}

} // namespace platform::internal

DWORD GetLogicalDrives()
{
    const Table table = readTable();
    DWORD mask = 0;
    // With only C in the table, index 2 is filled and the mask is 4.
    for (size_t i = 0; i < table.size(); ++i)
        if (!table[i].empty())
            mask |= 1u << i;
    return mask;
}

UINT GetDriveTypeW(LPCWSTR root)
{
    // A null root skips the table, so the answer is for the working directory even when no drive
    // maps to it.
    if (!root)
        return typeOfFolder(workingDirectory());
    const char16_t letter = platform::internal::driveLetterOf(root);
    if (!letter)
        return DRIVE_NO_ROOT_DIR;
    return typeOfFolder(platform::internal::driveFolderOs(letter));
}

namespace platform {

std::u16string driveFolder(char16_t letter)
{
    return fromOsText(internal::driveFolderOs(letter));
}

} // namespace platform
