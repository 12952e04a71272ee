/*
 * Checks global memory blocks of both kinds through allocation, locking, resizing and freeing:
 * movable ones, reached through a handle and counting their locks, and fixed ones, whose handle is
 * the address itself.
 */
#include "platform/sys/globalMemory.h"

#include "platform/sys/errors.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(GlobalMemory, MovableBlockIsLockedAndCounted)
{
    HGLOBAL h = GlobalAlloc(GHND, 8);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 8u);
    auto* a = static_cast<uint8_t*>(GlobalLock(h));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a[7], 0) << "zero-initialised";
    std::memcpy(a, "abcdefgh", 8);
    // A second lock gives the same address and raises the count to 2, so it takes two unlocks to
    // release the block.
    EXPECT_EQ(GlobalLock(h), a);
    EXPECT_TRUE(GlobalUnlock(h)) << "one lock left";
    // The last unlock returns false although it succeeds. Only the last error tells it from a real
    // failure, so a 7 is planted to show that it is reset.
    SetLastError(7);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);

    ASSERT_EQ(GlobalReAlloc(h, 12, GMEM_ZEROINIT), h) << "a movable block keeps its handle";
    EXPECT_EQ(GlobalSize(h), 12u);
    auto* b = static_cast<uint8_t*>(GlobalLock(h));
    EXPECT_EQ(std::memcmp(b, "abcdefgh\0\0\0\0", 12), 0);
    GlobalUnlock(h);

    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalLock(h), nullptr) << "a freed handle is refused";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalSize(h), 0u);
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(h), h);
}

TEST(GlobalMemory, FixedBlockIsItsAddressAndMovesOnlyWhenAllowed)
{
    HGLOBAL h = GlobalAlloc(GPTR, 4);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalLock(h), h);
    EXPECT_FALSE(GlobalUnlock(h)) << "fixed blocks count no locks";
    std::memcpy(h, "wxyz", 4);
    // Growing may need a new address, which a fixed block gets only with GMEM_MOVEABLE.
    EXPECT_EQ(GlobalReAlloc(h, 16, 0), nullptr);
    EXPECT_EQ(GlobalSize(h), 4u);
    HGLOBAL moved = GlobalReAlloc(h, 16, GMEM_MOVEABLE);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(std::memcmp(moved, "wxyz", 4), 0);
    EXPECT_EQ(GlobalSize(moved), 16u);
    // The block may have grown in place; the old handle is dead only if the address changed.
    if (moved != h) {
        EXPECT_EQ(GlobalSize(h), 0u);
    }
    EXPECT_EQ(GlobalFree(moved), nullptr);

    HGLOBAL empty = GlobalAlloc(GMEM_FIXED, 0);
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(GlobalSize(empty), 0u);
    GlobalFree(empty);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, SIZE_T{0x80000000}), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}
