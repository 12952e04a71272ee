/*
 * Checks the sector and cluster figures reported for a path, first against the real file system
 * and then against a fake with chosen values. The real figures are compared with statvfs, within a
 * tolerance because other programs may write in between. The fake replaces the source of the
 * figures while it is alive, which lets the tests set sector sizes and free space no real disk has
 * to offer.
 */
#include "platform/sys/errors.h"
#include "platform/sys/volumeFacts.h"
#include "tests/support/fakeVolumeFacts.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// A power of two has a single bit set, and n & (n - 1) clears the lowest one: 4096 & 4095 is 0,
// while 6 & 5 is 4. Zero would pass that test and is excluded first.
bool powerOfTwo(DWORD n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

} // namespace

TEST(VolumeFacts, RealVolumeOfTheWorkingFolder)
{
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD totalClusters = 0;
    ASSERT_TRUE(GetDiskFreeSpaceA(".", &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters));
    EXPECT_TRUE(powerOfTwo(bytesPerSector)) << bytesPerSector;
    EXPECT_GE(bytesPerSector, 512u);
    EXPECT_GE(sectorsPerCluster, 1u);
    EXPECT_GE(totalClusters, freeClusters);

    // The free space agrees with the file system's own count, up to what others wrote meanwhile.
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(".", &vfs), 0);
    // f_bavail counts blocks of f_frsize bytes. Both products are formed as doubles, since 32-bit
    // arithmetic would overflow on ordinary disks.
    const double expected = static_cast<double>(vfs.f_bavail) * vfs.f_frsize;
    const double reported = static_cast<double>(freeClusters) * sectorsPerCluster * bytesPerSector;
    // Cluster counts are 32 bits wide. With 4096-byte clusters they end near 16 TiB, and beyond
    // that the figures cannot agree. Below it, 1 percent plus 100 MB is allowed.
    if (expected < 0xFFFFFFFFull * 4096.0) {
        EXPECT_NEAR(reported, expected, expected * 0.01 + 1e8);
    }
}

TEST(VolumeFacts, FilesAndFoldersShareTheirVolume)
{
    ASSERT_EQ(::mkdir("sub", 0755), 0);
    DWORD folderSector = 0;
    DWORD fileSector = 0;
    FILE* f = std::fopen("sub/file.dv", "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_TRUE(GetDiskFreeSpaceA("sub", nullptr, &folderSector, nullptr, nullptr));
    // The file is asked for through the wide call with a backslash, so path translation is covered
    // as well.
    ASSERT_TRUE(GetDiskFreeSpaceW(u"sub\\file.dv", nullptr, &fileSector, nullptr, nullptr));
    EXPECT_EQ(folderSector, fileSector);
}

TEST(VolumeFacts, MissingPathIsRefused)
{
    SetLastError(ERROR_SUCCESS);
    // A marker value: a refused call must leave the output alone.
    DWORD bytesPerSector = 77;
    EXPECT_FALSE(GetDiskFreeSpaceA("no/such/folder", nullptr, &bytesPerSector, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(bytesPerSector, 77u);
}

TEST(VolumeFacts, FakeIsInstalledForItsLifetime)
{
    DWORD real = 0;
    ASSERT_TRUE(GetDiskFreeSpaceA(".", nullptr, &real, nullptr, nullptr));
    {
        // Picks a size that differs from the real one, so a fake that was not consulted would
        // show.
        vtest::FakeVolumeFacts fake(real == 4096 ? 512 : 4096);
        DWORD faked = 0;
        ASSERT_TRUE(GetDiskFreeSpaceA(".", nullptr, &faked, nullptr, nullptr));
        EXPECT_EQ(faked, real == 4096 ? 512u : 4096u);
        EXPECT_EQ(fake.asked(), 1);
    }
    DWORD after = 0;
    ASSERT_TRUE(GetDiskFreeSpaceA(".", nullptr, &after, nullptr, nullptr));
    EXPECT_EQ(after, real);
}

TEST(VolumeFacts, ClusterCountsStopAtTheirWidth)
{
    struct Row {
        const char* name;
        ULONGLONG freeBytes;
        DWORD freeClusters;
    };
    // A cluster is 8 sectors of 512 bytes, or 4096. 41060 free bytes make 10 whole clusters and
    // the rest is dropped; 2^50 bytes would be 2^38 clusters, which is held at the largest DWORD.
    const Row rows[] = {
        {"Small", 10 * 4096 + 100, 10},
        {"Huge", 1ULL << 50, 0xFFFFFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vtest::FakeVolumeFacts fake(512, row.freeBytes);
        DWORD sectorsPerCluster = 0;
        DWORD bytesPerSector = 0;
        DWORD freeClusters = 0;
        ASSERT_TRUE(GetDiskFreeSpaceA(nullptr, &sectorsPerCluster, &bytesPerSector, &freeClusters, nullptr));
        EXPECT_EQ(bytesPerSector, 512u);
        EXPECT_EQ(sectorsPerCluster, 8u);
        EXPECT_EQ(freeClusters, row.freeClusters);
    }
}
