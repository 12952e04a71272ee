/*
 * Checks the locks vcore::mutex and vcore::mutex2 from the thread that holds them and from others.
 * Both let their holder lock again, so exclusion shows only from a second thread: onOtherThread()
 * runs one question there and waits for the answer, while Holder keeps a lock taken in the
 * background until it is destroyed.
 */
#include "framework/core/mutex.h"
#include "platform/sys/kernel.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using vcore::mutex;
using vcore::mutex2;

namespace {

// Runs `f` on another thread and answers its result.
bool onOtherThread(const std::function<bool()>& f)
{
    bool result = false;
    std::thread t([&] { result = f(); });
    t.join();
    return result;
}

// Holds a lock on another thread until released.
class Holder {
public:
    Holder(const std::function<void()>& take, const std::function<void()>& give)
    {
        // take and give are captured by value because the thread outlives the constructor's
        // arguments, which are temporaries at the call sites.
        thread_ = std::thread([this, take, give] {
            take();
            held_ = true;
            while (!release_)
                std::this_thread::yield();
            give();
        });
        vtest::waitFor([this] { return held_.load(); });
    }
    ~Holder()
    {
        release_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> held_{false};
    std::atomic<bool> release_{false};
    std::thread thread_;
};

} // namespace

TEST(Mutex, IsLockedSenses)
{
    mutex m;
    EXPECT_TRUE(m.isLocked()) << "free";
    ASSERT_TRUE(m.lock(0));
    EXPECT_TRUE(m.isLocked()) << "held by the asking thread";
    EXPECT_FALSE(onOtherThread([&] { return m.isLocked(); })) << "held by another thread";
    // One unlock() has to free the mutex although isLocked() was also asked twice on this thread;
    // a query that kept a hold would make the next check fail.
    m.unlock();
    EXPECT_TRUE(onOtherThread([&] { return m.isLocked(); })) << "released";
}

TEST(Mutex, LockRecordsTheOwnerAndTimesOutForOthers)
{
    mutex m;
    ASSERT_TRUE(m.lock(0));
    EXPECT_EQ(m.owner(), GetCurrentThreadId());
    EXPECT_TRUE(m.lock(0)) << "re-entry";
    EXPECT_FALSE(onOtherThread([&] { return m.lock(20); }));
    EXPECT_EQ(m.owner(), GetCurrentThreadId());
    m.unlock();
    EXPECT_EQ(m.owner(), 0u);
    m.unlock();
    EXPECT_TRUE(onOtherThread([&] {
        const bool got = m.lock(0);
        m.unlock();
        return got;
    }));
}

TEST(Mutex, AbandonedMutexIsNotTakenAndStaysUsable)
{
    mutex m;
    std::thread([&] { m.lock(0); }).join(); // ends while holding it
    // This false is no time-out: the thread that held the mutex has ended, and the next lock()
    // succeeds.
    EXPECT_FALSE(m.lock(0));
    // The abandoned wait gave it back, so another thread is not shut out.
    EXPECT_TRUE(onOtherThread([&] {
        const bool got = m.lock(0);
        m.unlock();
        return got;
    }));
}

TEST(Mutex2, ReentryIsNotCounted)
{
    mutex2 m;
    EXPECT_TRUE(m.lock());
    EXPECT_TRUE(m.lock());
    EXPECT_FALSE(onOtherThread([&] { return m.lock(0); }));
    m.unlock();
    EXPECT_TRUE(onOtherThread([&] {
        const bool got = m.lock(0);
        m.unlock();
        return got;
    }));
}

TEST(Mutex2, TimedLockGivesUpWhileAnotherThreadHoldsIt)
{
    mutex2 m;
    // Declared after m and so destroyed first: the thread unlocks m while it still exists.
    Holder holder([&] { m.lock(); }, [&] { m.unlock(); });
    EXPECT_FALSE(m.lock(0));
    EXPECT_FALSE(m.lock(20));
}

TEST(Mutex2, WaitsForTheHolder)
{
    mutex2 m;
    std::atomic<bool> got{false};
    // Held by pointer so the test can end the hold before waiter.join(), which could not return
    // otherwise.
    auto holder = std::make_unique<Holder>([&] { m.lock(); }, [&] { m.unlock(); });
    std::thread waiter([&] { got = m.lock(-1); });
    EXPECT_FALSE(got.load());
    holder.reset(); // releases it; the waiter then takes it
    waiter.join();
    EXPECT_TRUE(got.load());
}

TEST(Mutex2, GuardsACounter)
{
    mutex2 m;
    // A plain int, so two threads inside the lock at once could lose increments and miss the 4 *
    // 2000 = 8000 expected at the end.
    int counter = 0;
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                m.lock();
                ++counter;
                m.unlock();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, kThreads * kRounds);
}
