/*
 * Exercises waits on events, semaphores and mutexes, along with named objects, closing of handles,
 * thread ids, ticks and the last-error value. Many tests set up an object, act on it from one or
 * more threads and then probe it with a wait of zero milliseconds. Such a probe shows the state
 * without blocking, but it also takes what it finds: a semaphore count, an auto-reset signal or a
 * mutex. The order of the probes is therefore part of each check. Several waits across threads are
 * limited to 10000 milliseconds, so that a lost wake-up fails the test instead of hanging it.
 */
#include "platform/sys/errors.h"
#include "platform/sys/kernel.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// Keeps a mutex owned by another thread until destroyed.
class MutexHolder {
public:
    explicit MutexHolder(HANDLE mutex)
    {
        // Created before the thread starts, because the thread waits on it as soon as it has the
        // mutex.
        release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::atomic<bool> taken{false};
        // The mutex handle is captured by value: the parameter is gone once the constructor
        // returns, while the thread still needs it to release the mutex.
        thread_ = std::thread([&, mutex] {
            WaitForSingleObject(mutex, INFINITE);
            taken = true;
            WaitForSingleObject(release_, INFINITE);
            // Only the owner may release a mutex, so this has to happen on the thread that took
            // it.
            ReleaseMutex(mutex);
        });
        // Ownership must be settled before a test looks at the mutex, or a short wait might still
        // find it free.
        vtest::waitFor([&] { return taken.load(); });
    }
    ~MutexHolder()
    {
        // The order matters: the signal lets the thread finish, the join waits until it has
        // released the mutex, and only then is the event it waited on closed.
        SetEvent(release_);
        thread_.join();
        CloseHandle(release_);
    }

private:
    HANDLE release_;
    std::thread thread_;
};

// The objects a row of the wait table names.
struct WaitObjects {
    WaitObjects()
    {
        handles["set"] = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        handles["setAuto"] = CreateEventW(nullptr, FALSE, TRUE, nullptr);
        handles["unset"] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        handles["sem1"] = CreateSemaphoreW(nullptr, 1, 1, nullptr);
        handles["sem0"] = CreateSemaphoreW(nullptr, 0, 1, nullptr);
        handles["mutex"] = CreateMutexW(nullptr, FALSE, nullptr);
        handles["heldMutex"] = CreateMutexW(nullptr, FALSE, nullptr);
        // A value that was once a real handle and is now stale, which is a different case from a
        // value that was never issued.
        HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        CloseHandle(closed);
        handles["closed"] = closed;
        handles["invalid"] = INVALID_HANDLE_VALUE;
        handles["null"] = nullptr;
        holder = std::make_unique<MutexHolder>(handles["heldMutex"]);
    }
    ~WaitObjects()
    {
        // The holder's thread still uses heldMutex, so it has to end before the loop closes that
        // handle.
        holder.reset();
        for (auto& [name, h] : handles)
            if (name != "closed" && name != "invalid" && name != "null")
                CloseHandle(h);
    }
    std::map<std::string, HANDLE> handles;
    std::unique_ptr<MutexHolder> holder;
};

struct WaitRow {
    const char* name;
    // Keys into WaitObjects::handles; their order is the order of the wait, so it decides the
    // index in the result.
    std::vector<const char*> objects;
    bool all;
    DWORD ms;
    DWORD result;
    DWORD error; // checked when the result is WAIT_FAILED
};

} // namespace

TEST(Waits, ResultTable)
{
    // For a wait on any object the result carries the index of the lowest ready one: with unset,
    // setAuto and set, entries 1 and 2 are ready and the answer is WAIT_OBJECT_0 + 1. A repeated
    // handle is accepted in a wait for any but refused in a wait for all. One bad handle fails the
    // whole wait, even when an object before it is ready.
    const WaitRow rows[] = {
        {"SetEvent", {"set"}, false, 0, WAIT_OBJECT_0, 0},
        {"UnsetEventTimesOutAtOnce", {"unset"}, false, 0, WAIT_TIMEOUT, 0},
        {"UnsetEventTimesOutLater", {"unset"}, false, 20, WAIT_TIMEOUT, 0},
        {"IndexOfTheReadyObject", {"unset", "sem0", "set"}, false, 0, WAIT_OBJECT_0 + 2, 0},
        {"FirstReadyObjectWins", {"unset", "setAuto", "set"}, false, 0, WAIT_OBJECT_0 + 1, 0},
        {"AllWithOneUnset", {"set", "unset"}, true, 0, WAIT_TIMEOUT, 0},
        {"AllReady", {"set", "sem1", "mutex"}, true, 0, WAIT_OBJECT_0, 0},
        {"EmptySemaphore", {"sem0"}, false, 0, WAIT_TIMEOUT, 0},
        {"FreeMutex", {"mutex"}, false, 0, WAIT_OBJECT_0, 0},
        {"MutexHeldByAnotherThread", {"heldMutex"}, false, 10, WAIT_TIMEOUT, 0},
        {"SameHandleTwiceInAnyWait", {"set", "set"}, false, 0, WAIT_OBJECT_0, 0},
        {"SameHandleTwiceInAllWait", {"set", "set"}, true, 0, WAIT_FAILED, ERROR_INVALID_PARAMETER},
        {"ClosedHandle", {"closed"}, false, 0, WAIT_FAILED, ERROR_INVALID_HANDLE},
        {"InvalidHandleValue", {"invalid"}, false, 0, WAIT_FAILED, ERROR_INVALID_HANDLE},
        {"NullHandle", {"null"}, false, 0, WAIT_FAILED, ERROR_INVALID_HANDLE},
        {"StaleAmongGood", {"set", "closed"}, false, 0, WAIT_FAILED, ERROR_INVALID_HANDLE},
        {"NoHandles", {}, false, 0, WAIT_FAILED, ERROR_INVALID_PARAMETER},
    };
    for (const WaitRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Built anew for each row, because a successful wait changes setAuto, sem1 and mutex and
        // would spoil the rows after it.
        WaitObjects objects;
        std::vector<HANDLE> handles;
        // A name missing from the map makes at() throw, so a misspelt row cannot pass unnoticed.
        for (const char* name : row.objects)
            handles.push_back(objects.handles.at(name));
        // Clears what creating and closing the objects may have left, so that the error checked
        // below comes from the wait.
        SetLastError(0);
        const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(handles.size()),
                                                    handles.data(), row.all, row.ms);
        EXPECT_EQ(result, row.result);
        if (row.result == WAIT_FAILED) {
            EXPECT_EQ(GetLastError(), row.error);
        }
    }
}

TEST(Waits, MoreThanTheLimitFails)
{
    HANDLE e = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    // One entry over the limit. Repeats are allowed in a wait for any, as the table above shows,
    // so the count alone is what makes this fail.
    std::vector<HANDLE> handles(MAXIMUM_WAIT_OBJECTS + 1, e);
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, 0),
              WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(e);
}

TEST(Waits, TimedWaitNeverEndsBeforeItsTime)
{
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A steady clock is needed here, since a change of the system time would falsify the measured
    // span.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(e, 30), WAIT_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    CloseHandle(e);
}

TEST(Waits, SetFromAnotherThreadEndsTheWait)
{
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The set may come before or after the wait begins; an auto-reset event stays set until a wait
    // consumes it, so both orders give the same result.
    std::thread setter([&] { SetEvent(e); });
    EXPECT_EQ(WaitForSingleObject(e, 10000), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT); // consumed by the wait
    CloseHandle(e);
}

TEST(Waits, AutoResetEventReleasesOneWaiterPerSet)
{
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    constexpr int kWaiters = 4;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(e, 10000) == WAIT_OBJECT_0)
                ++woken;
        });
    for (int i = 1; i <= kWaiters; ++i) {
        SetEvent(e);
        // Each set has to be consumed before the next one. Setting an event that is already set
        // adds nothing, so two quick sets could wake a single waiter and leave another to time
        // out.
        ASSERT_TRUE(vtest::waitFor([&] { return woken.load() >= i; }));
    }
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), kWaiters);
    // Had one set released two waiters, a later set would have found nobody and stayed set.
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    CloseHandle(e);
}

TEST(Waits, ManualResetEventReleasesEveryWaiterAndStaysSet)
{
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(e, 10000) == WAIT_OBJECT_0)
                ++woken;
        });
    // Some threads may not be waiting yet. They get through all the same, because a manual-reset
    // event stays set until ResetEvent.
    SetEvent(e);
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 3);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    ResetEvent(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    CloseHandle(e);
}

TEST(Waits, WaitForAllTakesNothingUntilEverythingIsReady)
{
    HANDLE a = CreateSemaphoreW(nullptr, 0, 5, nullptr);
    HANDLE b = CreateSemaphoreW(nullptr, 0, 5, nullptr);
    HANDLE both[] = {a, b};
    // Starts as a failure, so that only a result written by the waiter can satisfy the check
    // below.
    std::atomic<DWORD> result{WAIT_FAILED};
    std::thread waiter([&] { result = WaitForMultipleObjects(2, both, TRUE, 10000); });

    ReleaseSemaphore(a, 1, nullptr);
    // The waiter cannot take a alone, so it is still there for us.
    EXPECT_EQ(WaitForSingleObject(a, 10000), WAIT_OBJECT_0);
    // The waiter needs one count from each semaphore at the same time, and the wait above has used
    // up the first count of a.
    ReleaseSemaphore(a, 1, nullptr);
    ReleaseSemaphore(b, 1, nullptr);
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    // Nothing may be left over: a was released twice and taken once here and once by the waiter, b
    // was released once and taken once.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
    CloseHandle(a);
    CloseHandle(b);
}

TEST(Waits, WaitForAnyTakesOnlyOneObject)
{
    HANDLE a = CreateSemaphoreW(nullptr, 1, 1, nullptr);
    HANDLE b = CreateSemaphoreW(nullptr, 1, 1, nullptr);
    HANDLE both[] = {a, b};
    // Both are ready and the lower index is reported. The two probes that follow show that b kept
    // its count while a lost its own.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
    CloseHandle(a);
    CloseHandle(b);
}

TEST(Semaphore, CountsAcrossThreads)
{
    constexpr int kItems = 2000;
    HANDLE items = CreateSemaphoreW(nullptr, 0, 16, nullptr);
    // Starts full while items starts empty. Each count moves from one to the other, so together
    // they never exceed 16 and no release can go past its maximum.
    HANDLE space = CreateSemaphoreW(nullptr, 16, 16, nullptr);
    std::thread producer([&] {
        for (int i = 0; i < kItems; ++i) {
            WaitForSingleObject(space, INFINITE);
            ReleaseSemaphore(items, 1, nullptr);
        }
    });
    int taken = 0;
    // Stops at a wait that times out as well as at the full number, so a lost count shows as a
    // smaller total.
    while (taken < kItems && WaitForSingleObject(items, 10000) == WAIT_OBJECT_0) {
        ++taken;
        ReleaseSemaphore(space, 1, nullptr);
    }
    producer.join();
    EXPECT_EQ(taken, kItems);
    EXPECT_EQ(WaitForSingleObject(items, 0), WAIT_TIMEOUT);
    CloseHandle(items);
    CloseHandle(space);
}

TEST(Semaphore, ReleasePastTheMaximumChangesNothing)
{
    HANDLE s = CreateSemaphoreW(nullptr, 1, 3, nullptr);
    LONG previous = -1;
    // Takes the count from 1 to the maximum of 3; previous receives the value before the release.
    EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
    EXPECT_EQ(previous, 1);
    // Reset to a value no semaphore count can have, so that a write by the refused release would
    // be seen.
    previous = -1;
    EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    EXPECT_EQ(previous, -1);
    // Exactly three waits succeed, which proves that the refused release left the count at 3.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    CloseHandle(s);
}

TEST(Semaphore, ImpossibleCountsAreRefused)
{
    // Refused in turn: an initial count above the maximum, a negative count and a maximum of zero.
    // The error check covers the last of them.
    EXPECT_EQ(CreateSemaphoreW(nullptr, 2, 1, nullptr), nullptr);
    EXPECT_EQ(CreateSemaphoreW(nullptr, -1, 1, nullptr), nullptr);
    EXPECT_EQ(CreateSemaphoreW(nullptr, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Mutex, IsReentrantAndOnlyItsOwnerReleasesIt)
{
    // TRUE makes the creating thread the owner at once, so the wait below is a second acquisition
    // and two releases are needed.
    HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    std::atomic<DWORD> otherWait{0};
    std::atomic<BOOL> otherRelease{TRUE};
    // Joined at once, so both results are final when they are read.
    std::thread([&] {
        otherRelease = ReleaseMutex(m);
        otherWait = WaitForSingleObject(m, 0);
    }).join();
    EXPECT_FALSE(otherRelease.load());
    EXPECT_EQ(otherWait.load(), WAIT_TIMEOUT);

    EXPECT_TRUE(ReleaseMutex(m));
    // Must be another thread: the owner's own wait would succeed again and say nothing about
    // whether the mutex is free.
    std::thread([&] { otherWait = WaitForSingleObject(m, 0); }).join();
    EXPECT_EQ(otherWait.load(), WAIT_TIMEOUT); // still held once
    EXPECT_TRUE(ReleaseMutex(m));
    // Both acquisitions are given back by now, so this thread no longer owns the mutex.
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    CloseHandle(m);
}

TEST(Mutex, OwnerThreadEndingAbandonsIt)
{
    HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
    // The thread takes the free mutex and ends without releasing it.
    std::thread([&] { WaitForSingleObject(m, 0); }).join();
    EXPECT_EQ(WaitForSingleObject(m, 10000), WAIT_ABANDONED_0);
    EXPECT_TRUE(ReleaseMutex(m)); // the abandoning wait made us the owner
    // The abandoned state is reported once; after a regular release the mutex behaves like any
    // other.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
}

TEST(NamedObjects, CreateTwiceOpensTheSameObject)
{
    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, u"station.ready");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // Asks for an auto-reset event that starts set. Neither wish counts, because the name already
    // exists and its object is returned through a second handle.
    HANDLE second = CreateEventW(nullptr, FALSE, TRUE, u"station.ready");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_NE(first, second);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT); // the first call's state counts
    SetEvent(first);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    // The narrow call finds the same object as the wide ones.
    HANDLE byName = OpenEventA(EVENT_ALL_ACCESS, FALSE, "station.ready");
    EXPECT_NE(byName, nullptr);
    CloseHandle(byName);
    CloseHandle(second);
    CloseHandle(first);
    // The name lives as long as the object's handles, so all three have to be closed before this
    // lookup can fail.
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"station.ready"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(NamedObjects, NamesAreSharedByAllKindsAndCaseMatters)
{
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, u"shared");
    // The name already belongs to an event, so asking for another kind fails instead of making a
    // second object.
    EXPECT_EQ(CreateSemaphoreW(nullptr, 1, 1, u"shared"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"shared"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    HANDLE other = CreateSemaphoreW(nullptr, 1, 1, u"SHARED");
    EXPECT_NE(other, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE sem = OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, u"SHARED");
    // Takes the single count through one handle; the next wait finds none through the other, so
    // both lead to the same semaphore.
    EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_TIMEOUT);
    CloseHandle(sem);
    CloseHandle(other);
    CloseHandle(e);
}

TEST(Handles, ClosingTwiceFails)
{
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_TRUE(CloseHandle(e));
    EXPECT_FALSE(CloseHandle(e));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // A stale handle is refused by the other calls too, not just by CloseHandle.
    EXPECT_FALSE(SetEvent(e));
    EXPECT_FALSE(CloseHandle(nullptr));
}

TEST(Handles, WrongKindIsRefused)
{
    HANDLE s = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    EXPECT_FALSE(SetEvent(s));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ReleaseMutex(s));
    CloseHandle(s);
}

TEST(Threads, IdsAreDistinctStableAndNeverZero)
{
    const DWORD mine = GetCurrentThreadId();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(GetCurrentThreadId(), mine);
    std::vector<DWORD> ids(4);
    std::vector<std::thread> threads;
    // Each thread writes to its own element, and the vector must not grow before the joins, since
    // growing could move the elements. Nothing keeps the four threads alive together, so the check
    // also expects the id of an ended thread not to go straight to the next one.
    for (auto& id : ids)
        threads.emplace_back([&id] { id = GetCurrentThreadId(); });
    for (auto& t : threads)
        t.join();
    ids.push_back(mine);
    for (size_t i = 0; i < ids.size(); ++i)
        for (size_t j = i + 1; j < ids.size(); ++j)
            EXPECT_NE(ids[i], ids[j]);
}

TEST(Threads, TickCountNeverGoesBack)
{
    const ULONGLONG start = GetTickCount64();
    Sleep(5);
    // Ties the two calls together: a sleep of 5 must show as at least 5 ticks.
    EXPECT_GE(GetTickCount64(), start + 5);
}

TEST(LastError, IsPerThread)
{
    SetLastError(1234);
    // Joined before the check, so the other thread's value has certainly been written when this
    // one is read.
    std::thread([] { SetLastError(99); }).join();
    EXPECT_EQ(GetLastError(), 1234u);
}
