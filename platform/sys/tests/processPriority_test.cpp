/*
 * Checks that a priority class reaches the process's threads as a nice value, that a refused raise
 * leaves the old class in place, and that bad classes and handles are rejected. The scenarios that
 * lower the priority or give up rights report to EXPECT_EXIT through _Exit codes, where 0 means
 * that every check held. The rejected calls run in the test process itself and must leave its
 * class as it was.
 */
#include "platform/sys/processPriority.h"

#include "platform/sys/errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Linux keeps a nice value per thread, and PRIO_PROCESS accepts a thread id, so this reads one
// thread and not the whole process. A failure gives -1, which no caller expects, so it counts as a
// mismatch.
int niceOfThread(pid_t tid)
{
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
}

// The kernel's id of the calling thread, which equals getpid() only in the main thread.
pid_t currentTid()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// The process loses the right to raise its priority, as a station's user account has none.
bool dropRaisePrivilege()
{
    // A pid of 0 means the calling thread. Capabilities belong to threads, so a thread already
    // running would keep its own.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 spreads each set over two 32-bit words; CAP_SYS_NICE is below 32 and so sits in
    // the first.
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    data[0].effective &= ~(1u << CAP_SYS_NICE);
    data[0].permitted &= ~(1u << CAP_SYS_NICE);
    data[0].inheritable &= ~(1u << CAP_SYS_NICE);
    if (::syscall(SYS_capset, &header, data) != 0)
        return false;
    // Without the capability, RLIMIT_NICE still allows nice values down to 20 minus the limit. At
    // 0 that bound is 20, so no raise is left.
    const rlimit none{0, 0};
    return ::setrlimit(RLIMIT_NICE, &none) == 0;
}

// Each scenario runs in a child process of its own, so the test program keeps its priority;
// the exit code names the first check that failed.
void lowerEveryThread()
{
    std::atomic<pid_t> workerTid{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        workerTid = currentTid();
        while (!stop)
            std::this_thread::yield();
    });
    // The worker must be running before the class is set, or the test would only cover threads
    // started later.
    while (workerTid == 0)
        std::this_thread::yield();
    // _Exit runs no destructors, so leaving while the worker is still joinable does not end in
    // std::terminate.
    if (!SetPriorityClass(GetCurrentProcess(), BELOW_NORMAL_PRIORITY_CLASS))
        std::_Exit(1);
    if (niceOfThread(currentTid()) != 10 || niceOfThread(workerTid) != 10)
        std::_Exit(2);
    // Outside the nice range of -20 to 19, so it cannot pass for a reading.
    int laterNice = -100;
    // A new thread inherits the nice value of the thread that starts it.
    std::thread later([&] { laterNice = niceOfThread(currentTid()); });
    later.join();
    if (laterNice != 10)
        std::_Exit(3);
    if (GetPriorityClass(GetCurrentProcess()) != BELOW_NORMAL_PRIORITY_CLASS)
        std::_Exit(4);
    stop = true;
    worker.join();
    std::_Exit(0);
}

void refusedRaiseChangesNothing()
{
    if (!dropRaisePrivilege())
        std::_Exit(10);
    if (!SetPriorityClass(GetCurrentProcess(), BELOW_NORMAL_PRIORITY_CLASS))
        std::_Exit(1);
    SetLastError(0);
    if (SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS))
        std::_Exit(2);
    if (GetLastError() != ERROR_PRIVILEGE_NOT_HELD)
        std::_Exit(3);
    if (GetPriorityClass(GetCurrentProcess()) != BELOW_NORMAL_PRIORITY_CLASS || niceOfThread(currentTid()) != 10)
        std::_Exit(4);
    // Lowering further stays allowed.
    if (!SetPriorityClass(GetCurrentProcess(), IDLE_PRIORITY_CLASS) || niceOfThread(currentTid()) != 19)
        std::_Exit(5);
    std::_Exit(0);
}

} // namespace

TEST(ProcessPriority, ClassAppliesToEveryThreadAndToThreadsStartedLater)
{
    // This style runs the test binary afresh for the child instead of going on from a bare fork,
    // which suits code that uses threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(lowerEveryThread(), testing::ExitedWithCode(0), "");
}

TEST(ProcessPriority, RaiseWithoutThePrivilegeFailsAndChangesNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(refusedRaiseChangesNothing(), testing::ExitedWithCode(0), "");
}

TEST(ProcessPriority, UnknownClassOrForeignProcessIsRefused)
{
    const HANDLE other = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x10010001));
    struct Row {
        const char* name;
        HANDLE process;
        DWORD priorityClass;
        DWORD error;
    } rows[] = {
        {"no class", GetCurrentProcess(), 0, ERROR_INVALID_PARAMETER},
        {"two classes at once", GetCurrentProcess(), IDLE_PRIORITY_CLASS | HIGH_PRIORITY_CLASS, ERROR_INVALID_PARAMETER},
        {"background mode", GetCurrentProcess(), 0x00100000, ERROR_INVALID_PARAMETER},
        {"another process", other, NORMAL_PRIORITY_CLASS, ERROR_INVALID_HANDLE},
        {"no process", nullptr, NORMAL_PRIORITY_CLASS, ERROR_INVALID_HANDLE},
    };
    const DWORD before = GetPriorityClass(GetCurrentProcess());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetLastError(0);
        EXPECT_FALSE(SetPriorityClass(row.process, row.priorityClass));
        EXPECT_EQ(GetLastError(), row.error);
    }
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), before);
    // A failed query returns 0, which is no priority class.
    EXPECT_EQ(GetPriorityClass(other), 0u);
}
