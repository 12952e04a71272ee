/*
 * Checks how drive letters map to folders, and what type and free space such a drive reports. The
 * table of drives lives in the registry, where setDrive writes one value per drive with the letter
 * as its name. Without a table the working directory serves as drive C; with one, only its usable
 * entries count. Each test creates its ConfigHome before it writes to or reads from the table.
 */
#include "platform/sys/errors.h"
#include "platform/sys/logicalDrives.h"
#include "platform/sys/registry.h"
#include "platform/sys/volumeFacts.h"
#include "tests/support/configHome.h"
#include "tests/support/fakeVolumeFacts.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns each byte into one UTF-16 unit, which is a true conversion for ASCII text only.
std::u16string wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

std::string cwd()
{
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Writes one value of the drive table: its name and text, or a number when `number` is set.
void setDrive(const std::u16string& name, const std::string& folder, bool number = false)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\ZAV\\Drives", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    if (number) {
        // The number itself does not matter; only its type, which is not text, is under test.
        const DWORD v = 7;
        RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    } else {
        const std::u16string text = wide(folder);
        // The size is in bytes and includes the terminator: a folder of 6 characters is stored as
        // 14 bytes.
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    }
    RegCloseKey(key);
}

ULONGLONG freeBytes(const char16_t* root)
{
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    if (!GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
        return 0;
    // Widened before multiplying, as the product of three DWORD values could wrap: 5 GiB would
    // come out as 1 GiB in 32 bits.
    return static_cast<ULONGLONG>(sectorsPerCluster) * bytesPerSector * freeClusters;
}

} // namespace

TEST(LogicalDrives, WithoutATableTheWorkingDirectoryIsDriveC)
{
    vtest::ConfigHome config;
    // One bit per letter, with A as bit 0, so C alone is bit 2.
    EXPECT_EQ(GetLogicalDrives(), 1u << 2);
    EXPECT_EQ(platform::driveFolder(u'C'), wide(cwd()));
    EXPECT_EQ(platform::driveFolder(u'c'), wide(cwd()));
    EXPECT_TRUE(platform::driveFolder(u'D').empty());
    // The tests' working directories lie on the build machine's disk.
    EXPECT_EQ(GetDriveTypeW(u"C:\\"), static_cast<UINT>(DRIVE_FIXED));
    // A null root asks about the working directory, which lies on the same disk.
    EXPECT_EQ(GetDriveTypeW(nullptr), static_cast<UINT>(DRIVE_FIXED));
    EXPECT_EQ(GetDriveTypeW(u"D:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
}

TEST(LogicalDrives, TheTableNamesTheDrivesAndTheirFolders)
{
    vtest::ConfigHome config;
    vtest::TempDir d("drive-d");
    vtest::TempDir f("drive-f");
    setDrive(u"D", d.path());
    // Lower case and with a trailing slash on purpose: the letter must be found as F and the
    // folder must come back without the slash.
    setDrive(u"f", f.path() + "/");
    // Not drives: a relative folder, a name that is no letter, a value that is no text.
    setDrive(u"G", "relative/folder");
    setDrive(u"HH", d.path());
    setDrive(u"I", d.path(), true);

    EXPECT_EQ(GetLogicalDrives(), (1u << 3) | (1u << 5)) << "the working directory is no drive beside a table";
    EXPECT_EQ(platform::driveFolder(u'D'), wide(d.path()));
    EXPECT_EQ(platform::driveFolder(u'F'), wide(f.path())) << "without its trailing separator";
    EXPECT_TRUE(platform::driveFolder(u'C').empty());

    struct Row {
        const char16_t* root;
        UINT type;
    };
    // A root is a letter and a colon, optionally followed by one slash of either kind. A folder
    // below the root, a letter without a colon and an empty text are not roots.
    const Row rows[] = {
        {u"D:\\", DRIVE_FIXED}, {u"d:", DRIVE_FIXED},          {u"F:/", DRIVE_FIXED},
        {u"C:\\", DRIVE_NO_ROOT_DIR}, {u"D:\\sub", DRIVE_NO_ROOT_DIR}, {u"D", DRIVE_NO_ROOT_DIR},
        {u"", DRIVE_NO_ROOT_DIR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.root, row.root + std::char_traits<char16_t>::length(row.root)));
        EXPECT_EQ(GetDriveTypeW(row.root), row.type);
    }
}

TEST(LogicalDrives, KindsOfFolders)
{
    vtest::ConfigHome config;
    vtest::TempDir d("drive-d");
    setDrive(u"D", d.path());
    setDrive(u"M", d.path() + "/missing");
    setDrive(u"P", "/proc");
    struct stat st {};
    // Not each system has this folder, so the drive is added and checked only where it exists.
    const bool shm = ::stat("/dev/shm", &st) == 0;
    if (shm)
        setDrive(u"R", "/dev/shm");
    EXPECT_EQ(GetDriveTypeW(u"D:\\"), static_cast<UINT>(DRIVE_FIXED));
    // The entry alone is not enough; the folder has to exist for the drive to have a type.
    EXPECT_EQ(GetDriveTypeW(u"M:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR)) << "a folder that is missing";
    EXPECT_EQ(GetDriveTypeW(u"P:\\"), static_cast<UINT>(DRIVE_UNKNOWN)) << "the kernel's own file system";
    if (shm) {
        EXPECT_EQ(GetDriveTypeW(u"R:\\"), static_cast<UINT>(DRIVE_RAMDISK));
    }
}

TEST(LogicalDrives, FreeSpaceOfADriveIsItsFolders)
{
    vtest::ConfigHome config;
    vtest::TempDir d("drive-d");
    vtest::TempDir e("drive-e");
    setDrive(u"D", d.path());
    setDrive(u"E", e.path());
    // The second argument is the free space of a path without an entry of its own, as the check of
    // the working directory below expects.
    vtest::FakeVolumeFacts volumes(512, 1ULL << 30);
    // The sizes differ from each other and from the default, so an answer taken from the wrong
    // folder cannot pass.
    volumes.setFreeBytes(d.path(), 3ULL << 30);
    volumes.setFreeBytes(e.path(), 5ULL << 30);

    EXPECT_EQ(freeBytes(u"D:\\"), 3ULL << 30);
    EXPECT_EQ(freeBytes(u"e:"), 5ULL << 30);
    EXPECT_EQ(freeBytes(u"."), 1ULL << 30) << "a path that is no root stays a path";

    SetLastError(ERROR_SUCCESS);
    // Starts with a value of its own to show that a failed call leaves the output alone; the other
    // outputs are null.
    DWORD sectors = 77;
    EXPECT_FALSE(GetDiskFreeSpaceW(u"Q:\\", &sectors, nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(sectors, 77u);
}
