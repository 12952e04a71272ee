/*
 * Pins the size of the block in front of the first frame for six sector sizes: the junk makes up
 * whatever 16884 fixed bytes lack to a sector boundary, so 512 gives 12 and 16896, 33 sectors.
 */
#include "fenrow/dv/AVI_ODMLFileInfo.h"

#include <gtest/gtest.h>

using vvideo::AVI_ODMLFileInfo;

TEST(AviHeaderBlock, EndsOnASectorBoundary)
{
    struct Row {
        uint32_t sector;
        uint32_t junk;
        uint32_t block;
    };
    const Row rows[] = {{512, 12, 16896}, {1024, 524, 17408}, {2048, 1548, 18432}, {4096, 3596, 20480},
                        {8192, 7692, 24576}, {16384, 15884, 32768}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sector);
        EXPECT_EQ(AVI_ODMLFileInfo::headerJunkSize(row.sector), row.junk);
        EXPECT_EQ(AVI_ODMLFileInfo::headerBlockSize(row.sector), row.block);
        EXPECT_EQ(AVI_ODMLFileInfo::moviSizeField(row.sector), row.block - 8u);
    }
}
