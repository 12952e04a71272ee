/*
 * Sets and reports the priority class of the calling process by giving its Linux threads the nice
 * value that a fixed table pairs with the class. Setting walks the thread list and undoes its work
 * if a thread refuses; only a completed pass records the class. Reading returns that record if
 * there is one and otherwise derives a class from the current nice value. One mutex covers both,
 * so a reader never sees a change half done.
 */
#include "platform/sys/processPriority.h"

#include "platform/sys/errors.h"
#include "platform/sys/internal/posixError.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

struct ClassNice {
    DWORD priorityClass;
    int nice;
};

// From the lowest class to the highest.
constexpr ClassNice kClasses[] = {
    {IDLE_PRIORITY_CLASS, 19},
    {BELOW_NORMAL_PRIORITY_CLASS, 10},
    {NORMAL_PRIORITY_CLASS, 0},
    {ABOVE_NORMAL_PRIORITY_CLASS, -5},
    {HIGH_PRIORITY_CLASS, -10},
    {REALTIME_PRIORITY_CLASS, -20},
};

std::optional<int> niceOf(DWORD priorityClass)
{
    for (const ClassNice& c : kClasses)
        if (c.priorityClass == priorityClass)
            return c.nice;
    return std::nullopt;
}

// On a tie the lower class wins, because the table runs upward and only a strictly smaller
// distance replaces the best so far: nice 5 is 5 away from both 10 and 0 and gives
// BELOW_NORMAL_PRIORITY_CLASS.
DWORD classNearest(int nice)
{
    DWORD best = NORMAL_PRIORITY_CLASS;
    int distance = 1000;
    for (const ClassNice& c : kClasses) {
        if (std::abs(c.nice - nice) < distance) {
            distance = std::abs(c.nice - nice);
            best = c.priorityClass;
        }
    }
    return best;
}

// Linux keeps a nice value per thread: a process's priority is that of each of its threads.
std::vector<pid_t> threadsOfProcess()
{
    std::vector<pid_t> tids;
    DIR* dir = ::opendir("/proc/self/task");
    // Without the list only the main thread is adjusted: its thread id equals the process id.
    if (!dir)
        return {static_cast<pid_t>(::getpid())};
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long tid = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are not numbers.
        if (end != entry->d_name && *end == '\0' && tid > 0)
            tids.push_back(static_cast<pid_t>(tid));
    }
    ::closedir(dir);
    return tids;
}

std::mutex classLock;
std::optional<DWORD> classSet; // guarded by classLock

} // namespace

HANDLE GetCurrentProcess()
{
    return kCurrentProcess;
}

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass)
{
    if (process != kCurrentProcess) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const std::optional<int> nice = niceOf(priorityClass);
    if (!nice) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(classLock);
    std::vector<std::pair<pid_t, int>> changed;
    for (pid_t tid : threadsOfProcess()) {
        // -1 is also a valid nice value, so errno, cleared beforehand, tells an error from a
        // result.
        errno = 0;
        const int before = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        if (before == -1 && errno != 0)
            continue; // the thread has ended meanwhile
        if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), *nice) == 0) {
            changed.emplace_back(tid, before);
            continue;
        }
        // Saved at once, since the restoring calls below may overwrite errno.
        const int error = errno;
        if (error == ESRCH)
            continue;
        // Only a raise is refused; the threads already done go back to where they were (for
        // threads that were all at one priority, a lowering, which is always allowed).
        for (const auto& [done, old] : changed)
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(done), old);
        if (error == EACCES || error == EPERM)
            SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        else
            platform::internal::failWithErrno(error);
        return FALSE;
    }
    classSet = priorityClass;
    return TRUE;
}

DWORD GetPriorityClass(HANDLE process)
{
    if (process != kCurrentProcess) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> guard(classLock);
    // The recorded class wins even if the nice value was changed by other means since.
    if (classSet)
        return *classSet;
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    return errno == 0 ? classNearest(nice) : NORMAL_PRIORITY_CLASS;
}
