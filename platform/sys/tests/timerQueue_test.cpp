/*
 * Exercises the timer queue and multimedia timer calls with real callbacks at periods of a few
 * milliseconds or less. Callbacks report through atomics reached by their parameter pointer, so a
 * counter has to outlive its timer. To show that a deleted timer stays silent, a test starts a
 * second one and lets it tick several times before comparing the first one's count. Deletes pass
 * INVALID_HANDLE_VALUE, which asks the call to wait for a callback that is still running.
 */
#include "platform/sys/timerQueue.h"

#include "platform/sys/kernel.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The parameter must point to a std::atomic<int>; calls that do not come from an expired timer are
// not counted.
void countTick(PVOID parameter, BOOLEAN fired)
{
    if (fired)
        ++*static_cast<std::atomic<int>*>(parameter);
}

// A timer that is deleted when the test ends, whatever it checked.
class TimerGuard {
public:
    // Declared after its counter in the tests, so it is destroyed first and no tick can touch a
    // dead counter. The handle is null if creation failed.
    ~TimerGuard()
    {
        if (handle)
            DeleteTimerQueueTimer(nullptr, handle, INVALID_HANDLE_VALUE);
    }
    HANDLE handle = nullptr;
};

} // namespace

TEST(TimerQueue, TicksRepeatUntilDeleted)
{
    std::atomic<int> ticks{0};
    HANDLE timer = nullptr;
    ASSERT_TRUE(CreateTimerQueueTimer(&timer, nullptr, countTick, &ticks, 0, 1, WT_EXECUTEDEFAULT));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(vtest::waitFor([&] { return ticks >= 3; }));
    EXPECT_TRUE(DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE));
    // The delete has waited for any running callback, so this count is final.
    const int afterDelete = ticks;

    // A second timer's ticks give the first one every chance to tick again.
    std::atomic<int> witness{0};
    TimerGuard other;
    ASSERT_TRUE(CreateTimerQueueTimer(&other.handle, nullptr, countTick, &witness, 0, 1, 0));
    EXPECT_TRUE(vtest::waitFor([&] { return witness >= 5; }));
    // The witness ticked at least five times at the same period, time enough for a surviving first
    // timer to add to its count.
    EXPECT_EQ(ticks, afterDelete);
}

TEST(TimerQueue, PeriodZeroStillRepeats)
{
    std::atomic<int> ticks{0};
    TimerGuard timer;
    // Both the due time and the period are 0. Three ticks prove that the timer repeats and does
    // not stop after the first one.
    ASSERT_TRUE(CreateTimerQueueTimer(&timer.handle, nullptr, countTick, &ticks, 0, 0, 0));
    EXPECT_TRUE(vtest::waitFor([&] { return ticks >= 3; }));
}

TEST(TimerQueue, DeleteWaitsForTheRunningTick)
{
    struct Shared {
        std::atomic<bool> entered{false};
        std::atomic<bool> release{false};
        std::atomic<bool> finished{false};
    } shared;
    // Captures nothing, because only such a lambda converts to the plain function pointer the call
    // takes; its state travels through the parameter.
    auto slowTick = [](PVOID parameter, BOOLEAN) {
        auto* s = static_cast<Shared*>(parameter);
        // With a 1 ms period more ticks may follow the slow one; they leave at once.
        if (s->finished)
            return;
        s->entered = true;
        // Holds the tick open until the test lets go, so that the delete meets a running callback.
        vtest::waitFor([s] { return s->release.load(); });
        s->finished = true;
    };
    HANDLE timer = nullptr;
    ASSERT_TRUE(CreateTimerQueueTimer(&timer, nullptr, slowTick, &shared, 0, 1, 0));
    ASSERT_TRUE(vtest::waitFor([&] { return shared.entered.load(); }));

    std::atomic<bool> deleting{false};
    std::atomic<bool> finishedWhenDeleted{false};
    // The delete blocks until the tick ends, so it needs a thread of its own; the main thread must
    // stay free to release the tick.
    std::thread deleter([&] {
        deleting = true;
        EXPECT_TRUE(DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE));
        // Read straight after the delete returns: it is true only if the delete waited for the
        // tick to finish.
        finishedWhenDeleted = shared.finished.load();
    });
    ASSERT_TRUE(vtest::waitFor([&] { return deleting.load(); }));
    shared.release = true;
    deleter.join();
    EXPECT_TRUE(finishedWhenDeleted);
}

TEST(TimerQueue, TickMayDeleteItsOwnTimer)
{
    struct Shared {
        HANDLE timer = nullptr;
        // The first tick may come before CreateTimerQueueTimer has returned with the handle. Ticks
        // do nothing until this flag is set, and the atomic store also makes the plain handle
        // visible to them.
        std::atomic<bool> ready{false};
        std::atomic<int> ticks{0};
        // -1 means not yet called, which is distinct from both FALSE and TRUE.
        std::atomic<int> deleted{-1};
    } shared;
    auto selfDeleting = [](PVOID parameter, BOOLEAN) {
        auto* s = static_cast<Shared*>(parameter);
        if (!s->ready)
            return;
        // Asks for a waiting delete from inside the callback, which must not wait for itself. Only
        // the first tick deletes; a later one would raise the count to 2 and fail the check below.
        if (++s->ticks == 1)
            s->deleted = DeleteTimerQueueTimer(nullptr, s->timer, INVALID_HANDLE_VALUE);
    };
    ASSERT_TRUE(CreateTimerQueueTimer(&shared.timer, nullptr, selfDeleting, &shared, 0, 1, 0));
    shared.ready = true;
    ASSERT_TRUE(vtest::waitFor([&] { return shared.deleted != -1; }));
    EXPECT_EQ(shared.deleted, TRUE);

    std::atomic<int> witness{0};
    TimerGuard other;
    ASSERT_TRUE(CreateTimerQueueTimer(&other.handle, nullptr, countTick, &witness, 0, 1, 0));
    EXPECT_TRUE(vtest::waitFor([&] { return witness >= 5; }));
    EXPECT_EQ(shared.ticks, 1);
    // The handle is gone with its timer.
    EXPECT_FALSE(DeleteTimerQueueTimer(nullptr, shared.timer, INVALID_HANDLE_VALUE));
}

TEST(TimerQueue, RefusesBadArgumentsAndStaleHandles)
{
    std::atomic<int> ticks{0};
    HANDLE timer = nullptr;
    int queue = 0;
    // In turn: no place for the handle, no callback, a queue other than the default null one, a
    // null timer, and a pointer that was never a timer.
    EXPECT_FALSE(CreateTimerQueueTimer(nullptr, nullptr, countTick, &ticks, 0, 1, 0));
    EXPECT_FALSE(CreateTimerQueueTimer(&timer, nullptr, nullptr, &ticks, 0, 1, 0));
    EXPECT_FALSE(CreateTimerQueueTimer(&timer, &queue, countTick, &ticks, 0, 1, 0));
    EXPECT_FALSE(DeleteTimerQueueTimer(nullptr, nullptr, INVALID_HANDLE_VALUE));
    EXPECT_FALSE(DeleteTimerQueueTimer(nullptr, &queue, INVALID_HANDLE_VALUE));

    ASSERT_TRUE(CreateTimerQueueTimer(&timer, nullptr, countTick, &ticks, 0, 5, 0));
    EXPECT_TRUE(DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE));
    // The first delete used the handle up, so the second one must fail.
    EXPECT_FALSE(DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE));
}

// Timers made and deleted in turn reuse the same memory and the same table slots; a handle kept
// from an earlier one never reaches a later one, and only DeleteTimerQueueTimer ends a timer.
TEST(TimerQueue, StaleHandleNeverReachesALaterTimer)
{
    std::atomic<int> ticks{0};
    std::vector<HANDLE> stale;
    // Twenty rounds of create and delete give the later timer a good chance of landing where an
    // earlier one was.
    for (int i = 0; i < 20; ++i) {
        HANDLE h = nullptr;
        ASSERT_TRUE(CreateTimerQueueTimer(&h, nullptr, countTick, &ticks, 0, 1, 0));
        ASSERT_TRUE(DeleteTimerQueueTimer(nullptr, h, INVALID_HANDLE_VALUE));
        stale.push_back(h);
    }
    std::atomic<int> witness{0};
    TimerGuard live;
    ASSERT_TRUE(CreateTimerQueueTimer(&live.handle, nullptr, countTick, &witness, 0, 1, 0));
    for (HANDLE h : stale)
        EXPECT_FALSE(DeleteTimerQueueTimer(nullptr, h, INVALID_HANDLE_VALUE));
    // CloseHandle refuses a timer handle and leaves the timer running.
    EXPECT_FALSE(CloseHandle(live.handle));
    // Counted from here, so the three further ticks must come after the stale deletes and the
    // refused close.
    const int before = witness;
    EXPECT_TRUE(vtest::waitFor([&] { return witness >= before + 3; })) << "the live timer still ticks";
}

TEST(MultimediaTimer, ResolutionWithinTheCapabilities)
{
    TIMECAPS caps{};
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_GE(caps.wPeriodMax, caps.wPeriodMin);
    EXPECT_EQ(timeGetDevCaps(nullptr, sizeof caps), MMSYSERR_ERROR);
    // A size of 1 is too small for the structure, which is refused just like a null pointer.
    EXPECT_EQ(timeGetDevCaps(&caps, 1), MMSYSERR_ERROR);

    // Each accepted begin is paired with an end for the same period; 0 and one past the maximum
    // fall outside the range and need no end.
    EXPECT_EQ(timeBeginPeriod(caps.wPeriodMin), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(caps.wPeriodMin), TIMERR_NOERROR);
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
    EXPECT_EQ(timeBeginPeriod(caps.wPeriodMax + 1), TIMERR_NOCANDO);
}
