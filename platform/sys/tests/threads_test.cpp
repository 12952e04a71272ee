/*
 * Runs real threads through the Windows-style thread calls and checks their exit codes, ids,
 * suspension, priority and handles. Each thread function gets a pointer to a Shared record,
 * through which the test and the thread pass events, mutexes and results. The Thread wrapper
 * starts a function and waits for it on destruction, so the Shared record has to be declared
 * before it and outlive it. A test whose thread waits on the event must set that event before the
 * wrapper goes out of scope.
 */
#include "platform/sys/errors.h"
#include "platform/sys/kernel.h"
#include "platform/sys/threads.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The handles stay null unless a test creates them. The atomics are written by the thread and read
// by the test.
struct Shared {
    HANDLE go = nullptr;
    HANDLE mutex = nullptr;
    std::atomic<DWORD> id{0};
    std::atomic<bool> took{false};
};

DWORD reportId(LPVOID p)
{
    static_cast<Shared*>(p)->id = GetCurrentThreadId();
    return 42;
}

DWORD waitForGo(LPVOID p)
{
    auto* s = static_cast<Shared*>(p);
    WaitForSingleObject(s->go, INFINITE);
    s->took = true;
    return 0;
}

// Returns while still owning the mutex, which leaves it abandoned.
DWORD keepMutex(LPVOID p)
{
    WaitForSingleObject(static_cast<Shared*>(p)->mutex, INFINITE);
    return 0;
}

// Hands its priority out as the exit code; the cast lets negative levels travel through a DWORD.
DWORD priorityOfSelf(LPVOID)
{
    return static_cast<DWORD>(GetThreadPriority(GetCurrentThread()));
}

// Owns the handle. The destructor waits without a limit, so a thread that is never released hangs
// the test instead of outliving its data.
class Thread {
public:
    Thread(LPTHREAD_START_ROUTINE f, Shared& s) { handle = CreateThread(nullptr, 0, f, &s, 0, &id); }
    ~Thread()
    {
        if (handle) {
            WaitForSingleObject(handle, INFINITE);
            CloseHandle(handle);
        }
    }
    HANDLE handle;
    // The initializer runs before the constructor body, so the id that CreateThread writes there
    // is not overwritten with 0.
    DWORD id = 0;
};

TEST(Threads, HandleIsSignalledWithTheExitCodeWhenTheThreadEnds)
{
    Shared s;
    Thread t(reportId, s);
    ASSERT_NE(t.handle, nullptr);
    ASSERT_EQ(WaitForSingleObject(t.handle, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t.handle, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(s.id.load(), t.id);
    // The thread is over, but its handle is still open and keeps the record that knows the id.
    EXPECT_EQ(GetThreadId(t.handle), t.id);
    EXPECT_NE(t.id, GetCurrentThreadId());
}

TEST(Threads, RunningThreadIsStillActive)
{
    Shared s;
    s.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Thread t(waitForGo, s);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t.handle, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // A timeout of 0 only polls: the thread is held by its event and cannot have ended.
    EXPECT_EQ(WaitForSingleObject(t.handle, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(s.go);
    EXPECT_EQ(WaitForSingleObject(t.handle, 10000), WAIT_OBJECT_0);
    CloseHandle(s.go);
}

TEST(Threads, SuspendedThreadTakesNothingUntilResumed)
{
    Shared s;
    s.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Thread t(waitForGo, s);
    // Both calls return the count from before, so 0 and then 1; two resumes are needed to undo
    // them.
    EXPECT_EQ(SuspendThread(t.handle), 0u);
    EXPECT_EQ(SuspendThread(t.handle), 1u);
    SetEvent(s.go);
    // The event is set by now, yet the thread's wait must not be satisfied while the count is 2.
    EXPECT_EQ(WaitForSingleObject(t.handle, 200), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(s.took);
    // 2 goes to 1 and the thread stays held; the next call takes 1 to 0 and lets the wait finish.
    EXPECT_EQ(ResumeThread(t.handle), 2u);
    EXPECT_EQ(ResumeThread(t.handle), 1u);
    EXPECT_EQ(WaitForSingleObject(t.handle, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(s.took);
    // Resuming an ended thread is harmless and reports 0.
    EXPECT_EQ(ResumeThread(t.handle), 0u);
    CloseHandle(s.go);
}

TEST(Threads, MutexesAreAbandonedBeforeTheEndIsSignalled)
{
    Shared s;
    s.mutex = CreateMutexW(nullptr, FALSE, nullptr);
    Thread t(keepMutex, s);
    ASSERT_EQ(WaitForSingleObject(t.handle, 10000), WAIT_OBJECT_0);
    // A zero timeout is enough, because the mutex must already be abandoned when the end is
    // signalled. This wait also takes ownership, hence the release below.
    EXPECT_EQ(WaitForSingleObject(s.mutex, 0), WAIT_ABANDONED_0);
    ReleaseMutex(s.mutex);
    CloseHandle(s.mutex);
}

TEST(Threads, PriorityReadsBackAsSet)
{
    Shared s;
    s.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Thread t(waitForGo, s);
    // Accepted are the levels from lowest to highest plus idle and time-critical; 5 and -7 lie
    // between those ranges. The last row is an accepted one, and its level is what must read back.
    struct Row {
        int priority;
        BOOL accepted;
    } rows[] = {{THREAD_PRIORITY_LOWEST, TRUE}, {THREAD_PRIORITY_TIME_CRITICAL, TRUE},
                {THREAD_PRIORITY_IDLE, TRUE},   {5, FALSE},
                {-7, FALSE},                    {THREAD_PRIORITY_BELOW_NORMAL, TRUE}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.priority);
        EXPECT_EQ(SetThreadPriority(t.handle, row.priority), row.accepted);
    }
    EXPECT_EQ(GetThreadPriority(t.handle), THREAD_PRIORITY_BELOW_NORMAL);
    SetEvent(s.go);
    CloseHandle(s.go);
}

TEST(Threads, NewThreadStartsAtTheNormalPriority)
{
    Shared s;
    Thread t(priorityOfSelf, s);
    ASSERT_EQ(WaitForSingleObject(t.handle, 10000), WAIT_OBJECT_0);
    // 99 is no priority level, so a call that wrote nothing would show.
    DWORD code = 99;
    GetExitCodeThread(t.handle, &code);
    EXPECT_EQ(static_cast<int>(code), THREAD_PRIORITY_NORMAL);
}

TEST(Threads, StaleHandleIsRefused)
{
    Shared s;
    // Made without the wrapper, whose destructor would wait on and close this handle a second
    // time.
    HANDLE h = CreateThread(nullptr, 0, reportId, &s, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
    CloseHandle(h);
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeThread(h, &code));
    EXPECT_EQ(SuspendThread(h), static_cast<DWORD>(-1));
    EXPECT_EQ(GetThreadPriority(h), THREAD_PRIORITY_ERROR_RETURN);
}

TEST(Threads, SystemReportsItsProcessors)
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
    EXPECT_GT(info.dwPageSize, 0u);
}

} // namespace
