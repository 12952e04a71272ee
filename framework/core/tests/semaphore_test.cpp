/*
 * Exercises the counting semaphore alone, between threads, by name and through copies. The count
 * drives everything: a successful lock takes one, unlock gives one back, and isLocked asks whether
 * none is free without taking any. Calls to lock(0) probe without waiting, but a probe that
 * succeeds also takes a count, so the order of the checks matters.
 */
#include "framework/core/semaphore.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using vcore::semaphore;

TEST(Semaphore, IsLockedSenses)
{
    struct Row {
        const char* name;
        int maximum;
        int initial;
        bool locked;
    };
    const Row rows[] = {
        {"OneFreeCount", 1, 1, false},
        {"NoFreeCount", 1, 0, true},
        {"OneOfTwoFree", 2, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        semaphore s(row.maximum, row.initial);
        EXPECT_EQ(s.isLocked(), row.locked);
        // Asking changed nothing: exactly the initial counts can be taken.
        for (int i = 0; i < row.initial; ++i)
            EXPECT_TRUE(s.lock(0));
        EXPECT_FALSE(s.lock(0));
    }
}

TEST(Semaphore, LockTimesOutWhileTheCountIsTaken)
{
    semaphore s;
    ASSERT_TRUE(s.lock(0));
    EXPECT_FALSE(s.lock(0));
    EXPECT_FALSE(s.lock(20));
    s.unlock();
    EXPECT_TRUE(s.lock(0));
}

TEST(Semaphore, UnlockOnAnotherThreadEndsAWait)
{
    semaphore s(1, 0);
    std::atomic<bool> got{false};
    // A timeout of -1 waits without limit. Whether unlock runs before or after the thread reaches
    // lock, the count is there to take, so the test needs no sleep.
    std::thread waiter([&] { got = s.lock(-1); });
    s.unlock();
    waiter.join();
    EXPECT_TRUE(got.load());
    EXPECT_TRUE(s.isLocked());
}

TEST(Semaphore, OpeningAMissingNameWithoutCreatingGivesNoSemaphore)
{
    semaphore s(u"vcore-test-missing-semaphore", false, 1);
    EXPECT_EQ(s.handle(), nullptr);
    EXPECT_FALSE(s.lock(0));
    EXPECT_TRUE(s.isLocked());
}

TEST(Semaphore, NamedSemaphoreIsShared)
{
    semaphore first(u"vcore-test-shared-semaphore", true, 1);
    // The initial count of 5 has no effect on a semaphore that already exists: one lock through
    // first leaves second locked.
    semaphore second(u"vcore-test-shared-semaphore", false, 5);
    ASSERT_NE(second.handle(), nullptr);
    EXPECT_TRUE(first.lock(0));
    EXPECT_TRUE(second.isLocked());
    second.unlock();
    EXPECT_FALSE(first.isLocked());
}

TEST(Semaphore, CopyUsesTheSameSemaphoreAndLeavesItOpen)
{
    semaphore s;
    {
        semaphore copy(s);
        EXPECT_TRUE(copy.lock(0));
        EXPECT_TRUE(s.isLocked());
        semaphore assigned(3, 3);
        // assigned gives up its own three counts for the semaphore of s, so its unlock returns the
        // count that copy took.
        assigned = s;
        assigned.unlock();
    }
    EXPECT_TRUE(s.lock(0));
}
