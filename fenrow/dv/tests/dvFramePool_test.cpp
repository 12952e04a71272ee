/*
 * Checks a ring of frame slots and the two running counters beside it, in for the writer and out
 * for the reader. A frame number picks its slot by remainder, and the id kept in the slot tells
 * whether that number is still held or a later one has taken its place. The counters do not wrap
 * at the pool size; their difference gives the advantage, overrun and underrun. Each frame's
 * access value decides which one is oldest.
 */
#include "fenrow/dv/dvFramePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

using vvideo::dvFrame;
using vvideo::dvFramePool;

namespace {

// Stores frame number n in its slot, as the record ring does.
void store(dvFramePool& pool, uint64_t n)
{
    pool.frame(n)->setId(n);
}

} // namespace

TEST(DvFramePool, EmptyPool)
{
    dvFramePool pool;
    EXPECT_EQ(pool.count(), 0u);
    EXPECT_EQ(pool.frame(0), nullptr);
    EXPECT_EQ(pool.findFrame(0), nullptr);
    EXPECT_EQ(pool.findOldest(), nullptr);
    EXPECT_FALSE(pool.init(1000, 0));
    pool.done();
    // With no frames both counters stand at the highest 64-bit value; a successful init starts
    // them at 0.
    EXPECT_EQ(pool.inPos(), ~0ULL);
    EXPECT_EQ(pool.outPos(), ~0ULL);
    EXPECT_EQ(pool.frameSize(), 0u);
}

TEST(DvFramePool, SlotsAndNumbers)
{
    dvFramePool pool;
    ASSERT_TRUE(pool.init(1000, 50));
    EXPECT_EQ(pool.count(), 50u);
    EXPECT_EQ(pool.frameSize(), 1000u);
    EXPECT_EQ(pool.frame(7), pool.frame(57));
    EXPECT_NE(pool.frame(7), pool.frame(8));
    EXPECT_EQ(pool.frame(7)->size(), 1000u);
    EXPECT_EQ(pool.frame(7)->id(), dvFrame::noId);

    store(pool, 7);
    EXPECT_EQ(pool.findFrame(7), pool.frame(7));
    // 57 and 7 leave the same remainder by 50, so this replaces the id in slot 7.
    store(pool, 57);
    EXPECT_EQ(pool.findFrame(7), nullptr) << "slot 7 holds frame 57 now";
    EXPECT_EQ(pool.findFrame(57), pool.frame(7));

    struct Row {
        const char* name;
        void (*forget)(dvFramePool&);
        uint64_t counters;
    };
    const Row rows[] = {
        {"Flush", [](dvFramePool& p) { p.flush(); }, 0},
        {"Set", [](dvFramePool& p) { p.set(1234); }, 1234},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Frames 100 to 149 fill all 50 slots, and the search below covers those numbers.
        for (uint64_t n = 0; n < 50; ++n)
            store(pool, n + 100);
        row.forget(pool);
        for (uint64_t n = 0; n < 200; ++n)
            ASSERT_EQ(pool.findFrame(n), nullptr) << n;
        EXPECT_EQ(pool.inPos(), row.counters);
        EXPECT_EQ(pool.outPos(), row.counters);
        EXPECT_EQ(pool.count(), 50u) << "the frames stay";
    }

    // A new init starts over with fresh frames.
    store(pool, 3);
    // Number 3 falls in slot 3 of the old ring and the new, so a leftover id would be found. The
    // counters stood at 1234, so the 0 below comes from init.
    ASSERT_TRUE(pool.init(2000, 4));
    EXPECT_EQ(pool.findFrame(3), nullptr);
    EXPECT_EQ(pool.frame(3)->size(), 2000u);
    EXPECT_EQ(pool.inPos(), 0u);
}

TEST(DvFramePool, Counters)
{
    dvFramePool pool;
    ASSERT_TRUE(pool.init(10, 50));
    EXPECT_TRUE(pool.underrun()) << "in = out";
    EXPECT_EQ(pool.incIn(), 0u);
    EXPECT_EQ(pool.incIn(), 1u);
    EXPECT_EQ(pool.incOut(), 0u);
    EXPECT_EQ(pool.inPos(), 2u);
    EXPECT_EQ(pool.outPos(), 1u);
    EXPECT_FALSE(pool.underrun());
    EXPECT_EQ(pool.advantage(), 1);

    struct Row {
        const char* name;
        uint64_t in;
        uint64_t out;
        bool overrun;
        bool underrun;
        int64_t advantage;
    };
    // With 50 slots, overrun begins at an advantage of 49, one short of a full ring.
    const Row rows[] = {
        {"Behind48", 148, 100, false, false, 48},
        {"Behind49", 149, 100, true, false, 49},
        {"Level", 100, 100, false, true, 0},
        {"ReaderAhead", 100, 103, false, true, -3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // set() moves both counters, so they start at the smaller value and one is stepped up: for
        // ReaderAhead, out goes from 100 to 103.
        pool.set(std::min(row.in, row.out));
        while (pool.inPos() < row.in)
            pool.incIn();
        while (pool.outPos() < row.out)
            pool.incOut();
        EXPECT_EQ(pool.overrun(), row.overrun);
        EXPECT_EQ(pool.underrun(), row.underrun);
        EXPECT_EQ(pool.advantage(), row.advantage);
    }

    // Half a ring behind the writer, with 64-bit wrap-around.
    pool.set(0);
    for (int i = 0; i < 10; ++i)
        pool.incIn();
    // Half of 50 is 25, and 10 - 25 = -15 is 2^64 - 15 when unsigned.
    EXPECT_EQ(pool.correctOut(), 0xFFFFFFFFFFFFFFF1ULL);
    EXPECT_EQ(pool.outPos(), 0xFFFFFFFFFFFFFFF1ULL);
    pool.set(100);
    EXPECT_EQ(pool.correctOut(), 75u);
}

TEST(DvFramePool, OldestFrame)
{
    dvFramePool pool;
    ASSERT_TRUE(pool.init(10, 4));
    // All equal: the first in slot order.
    EXPECT_EQ(pool.findOldest(), pool.frame(0));
    pool.resetAccess();
    for (uint64_t n = 0; n < 4; ++n)
        EXPECT_EQ(pool.frame(n)->access(), -1);
    pool.frame(0)->access() = 5;
    pool.frame(2)->access() = 3;
    // Access values 5, -1, 3, -1 become 4, -2, 2, -2, so slots 1 and 3 tie for lowest.
    pool.lowerAccess();
    EXPECT_EQ(pool.frame(0)->access(), 4);
    EXPECT_EQ(pool.frame(1)->access(), -2);
    EXPECT_EQ(pool.findOldest(), pool.frame(1)) << "the first of the two lowest";
}
