/*
 * Provides Windows-style threads on top of pthreads, Linux nice values and the platform's kernel
 * objects. CreateThread registers a ThreadObject behind a handle and starts a detached pthread,
 * whose entry function fills in the object and runs the caller's routine. When the thread's local
 * objects are destroyed, ThreadEnd publishes the exit code and wakes the waiters. Handle calls
 * look the object up and read or change its state under systemLock(). Threads that were not
 * started here have no object: they get an id on first request and keep their priority in a
 * thread-local variable.
 */
#include "platform/sys/threads.h"

#include "platform/internal/waitable.h"
#include "platform/sys/debugLog.h"
#include "platform/sys/errors.h"
#include "platform/sys/internal/kernelObject.h"
#include "platform/sys/kernel.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using platform::internal::KernelKind;
using platform::internal::KernelObject;
using platform::internal::SystemGuard;
using platform::internal::systemLock;

namespace {

// Ids come from a counter rather than the system's thread ids, which the system reuses: an id kept
// by a lock word or a window record must never name a later thread.
std::atomic<DWORD> nextThreadId{1};
// 0 means no id yet. Ids start at 1, so 0 can also stand for a failed lookup.
thread_local DWORD currentThreadId = 0;

DWORD newThreadId()
{
    return nextThreadId.fetch_add(1);
}

// The kernel's own id, needed for setpriority. It is kept apart from the ids that callers see.
pid_t osThreadId()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// The nice value of a priority: the normal level 0, idle the weakest, time-critical the strongest.
int niceOf(int priority)
{
    // The default covers the normal level. Other numbers do not get this far, because
    // SetThreadPriority checks them first.
    switch (priority) {
    case THREAD_PRIORITY_IDLE:
        return 19;
    case THREAD_PRIORITY_LOWEST:
        return 10;
    case THREAD_PRIORITY_BELOW_NORMAL:
        return 5;
    case THREAD_PRIORITY_ABOVE_NORMAL:
        return -5;
    case THREAD_PRIORITY_HIGHEST:
        return -10;
    case THREAD_PRIORITY_TIME_CRITICAL:
        return -20;
    default:
        return 0;
    }
}

// The two extremes stand apart from the continuous range, so 5 and -7 are refused although they
// lie between the extremes.
bool validPriority(int priority)
{
    return priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL ||
           (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST);
}

// As far as the system lets us: raising needs a privilege, and without it the thread keeps its
// nice value.
void applyPriority(pid_t tid, int priority)
{
    // On Linux the nice value belongs to a single thread, and PRIO_PROCESS with a thread id
    // changes just that one. A refusal is only logged: callers still succeed, and the requested
    // level is what reads back.
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), niceOf(priority)) != 0)
        platform::debugLog("threads", "thread %d keeps its nice value for priority %d (errno %d)",
                           static_cast<int>(tid), priority, errno);
}

// The state of a thread, shared by its handles, its start record and the thread itself. It becomes
// ready when the thread ends and stays so, since taking it changes nothing; any number of waits
// can succeed.
class ThreadObject : public KernelObject {
public:
    explicit ThreadObject(DWORD id) : KernelObject(KernelKind::Thread), id(id) {}
    bool ready(DWORD) override { return ended; }
    bool take(DWORD) override { return false; }
    // Suspension works only through waits: nothing here stops running code, but a thread with a
    // count above 0 does not get past a wait.
    bool holdsItsWaits() override { return suspendCount > 0; }

    // Fixed at creation, so it can be read without the lock.
    const DWORD id;
    // Under systemLock().
    pid_t osTid = 0; // 0 until the thread runs
    bool ended = false;
    DWORD exitCode = STILL_ACTIVE;
    DWORD suspendCount = 0;
    int priority = THREAD_PRIORITY_NORMAL;
};

// The calling thread's priority when the platform did not start it.
thread_local int ownPriority = THREAD_PRIORITY_NORMAL;

// Marks the end of a platform thread. It is the first thread-local object the thread makes, so
// it is destroyed last: the thread counts as ended only after the other per-thread clean-ups
// are done, its own records (the message queue, abandoned mutexes) ended here first.
struct ThreadEnd {
    // Stays null in threads that were not started here, which turns the destructor into a no-op.
    std::shared_ptr<ThreadObject> object;
    DWORD exitCode = 0;

    // The records end before the flag is set, so whoever sees the thread ended also finds its
    // mutexes abandoned. The plain pointer to the object is cleared before the reference that
    // keeps it alive is given up.
    ~ThreadEnd()
    {
        if (!object)
            return;
        platform::internal::endThreadRecords();
        platform::internal::setCurrentThreadRecord(nullptr);
        SystemGuard guard(systemLock());
        // Flag and exit code change under one lock and before the wake-up, so a woken waiter reads
        // the final code.
        object->ended = true;
        object->exitCode = exitCode;
        object->signalWaiters();
        // This local would be destroyed before the guard, as it is declared later. Unlocking by
        // hand makes sure that dropping what may be the last reference happens outside the lock.
        std::shared_ptr<ThreadObject> last = std::move(object);
        guard.unlock();
    }
};
thread_local ThreadEnd threadEnd;

// Carries the arguments across pthread_create. Its reference keeps the object alive even if the
// caller closes the handle before the thread runs.
struct StartRecord {
    std::shared_ptr<ThreadObject> object;
    LPTHREAD_START_ROUTINE start;
    LPVOID parameter;
};

void* threadEntry(void* argument)
{
    // From here on the new thread owns the record; CreateThread deletes it only when no thread was
    // started.
    std::unique_ptr<StartRecord> record(static_cast<StartRecord*>(argument));
    threadEnd.object = record->object;
    // Without this, GetCurrentThreadId would draw a fresh number that differs from the one the
    // creator received.
    currentThreadId = record->object->id;
    platform::internal::setCurrentThreadRecord(record->object.get());
    {
        // The system id is published and the priority read under one lock. A SetThreadPriority
        // call that came earlier is applied here, a later one sees the id and applies itself, so
        // none is lost.
        SystemGuard guard(systemLock());
        record->object->osTid = osThreadId();
        if (record->object->priority != THREAD_PRIORITY_NORMAL)
            applyPriority(record->object->osTid, record->object->priority);
    }
    const LPTHREAD_START_ROUTINE start = record->start;
    const LPVOID parameter = record->parameter;
    // Released before the routine runs, which may take as long as the process; threadEnd still
    // holds the object.
    record.reset();
    // Only stored here. ThreadEnd passes it on once the thread's other local objects are gone.
    threadEnd.exitCode = start(parameter);
    return nullptr;
}

// A fixed value that means the calling thread, whichever thread uses it, so it must not be handed
// to another thread as a name for this one.
HANDLE pseudoHandle()
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
}

// The record behind a thread handle, or the calling thread's own for the pseudo handle (null
// when the platform did not start it; `self` then says it is the calling thread).
std::shared_ptr<ThreadObject> threadOf(HANDLE thread, bool& self)
{
    self = thread == pseudoHandle();
    if (self) {
        SystemGuard guard(systemLock());
        return threadEnd.object;
    }
    // The cast relies on the lookup being limited to objects of the Thread kind.
    return std::static_pointer_cast<ThreadObject>(
        platform::internal::findKernelObject(thread, KernelKind::Thread));
}

} // namespace

// A thread that was not started here gets its id on the first call and keeps it from then on.
DWORD GetCurrentThreadId()
{
    if (currentThreadId == 0)
        currentThreadId = newThreadId();
    return currentThreadId;
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(::getpid());
}

// 0 gives up the rest of the time slice. INFINITE needs its own loop, because taken as a number it
// would end after about 49.7 days.
void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    if (milliseconds == INFINITE) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Uses the steady clock, so setting the system time does not make it jump.
ULONGLONG GetTickCount64()
{
    using namespace std::chrono;
    return static_cast<ULONGLONG>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Keeps the low 32 bits and so wraps about every 49.7 days. Unsigned subtraction of two readings
// stays right across one wrap.
DWORD GetTickCount()
{
    return static_cast<DWORD>(GetTickCount64());
}

// The security attributes are ignored and no creation flags are supported, so a thread cannot be
// created suspended. A null start routine is refused as well.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId)
{
    if (!start || flags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The object and its handle come before the thread, so a failure up to pthread_create has no
    // running thread to undo, only the handle to close.
    auto object = std::make_shared<ThreadObject>(newThreadId());
    HANDLE handle = platform::internal::addKernelObject(object);
    if (!handle)
        return nullptr;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Nobody joins the pthread: its end is reported through the object, and the system reclaims
    // its resources by itself.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // 0 keeps the default stack size. A size the system rejects, such as one below its minimum,
    // fails the whole call.
    if (stackSize > 0 && pthread_attr_setstacksize(&attributes, stackSize) != 0) {
        pthread_attr_destroy(&attributes);
        CloseHandle(handle);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* record = new StartRecord{object, start, parameter};
    pthread_t thread;
    const int failed = pthread_create(&thread, &attributes, threadEntry, record);
    pthread_attr_destroy(&attributes);
    if (failed) {
        delete record;
        CloseHandle(handle);
        platform::debugLog("threads", "no thread could be started (error %d)", failed);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Written after the start, so the routine may already be running; it should ask
    // GetCurrentThreadId and not read the caller's variable.
    if (threadId)
        *threadId = object->id;
    SetLastError(ERROR_SUCCESS);
    return handle;
}

HANDLE GetCurrentThread()
{
    return pseudoHandle();
}

DWORD GetThreadId(HANDLE thread)
{
    bool self = false;
    std::shared_ptr<ThreadObject> object = threadOf(thread, self);
    // Goes by the calling thread and not by the object, so it also works in threads that have
    // none.
    if (self)
        return GetCurrentThreadId();
    return object ? object->id : 0;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode)
{
    bool self = false;
    std::shared_ptr<ThreadObject> object = threadOf(thread, self);
    // A missing output pointer is reported ahead of a bad handle. The calling thread without an
    // object is accepted and counts as still active.
    if (!exitCode || (!object && !self)) {
        SetLastError(exitCode ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Until the end the stored code is STILL_ACTIVE, so a routine that returns that same number
    // looks as if it were running.
    SystemGuard guard(systemLock());
    *exitCode = object ? object->exitCode : STILL_ACTIVE;
    return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int priority)
{
    bool self = false;
    std::shared_ptr<ThreadObject> object = threadOf(thread, self);
    if (!object && !self) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!validPriority(priority)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The calling thread has no object, so its level is kept in its own thread-local variable,
    // where no lock is needed.
    if (!object) {
        ownPriority = priority;
        applyPriority(osThreadId(), priority);
        return TRUE;
    }
    // The level is recorded even if the thread has not started or the system refuses the nice
    // value; GetThreadPriority returns this recorded level.
    SystemGuard guard(systemLock());
    object->priority = priority;
    // A thread that has not run yet takes its priority when it starts.
    if (object->osTid != 0 && !object->ended)
        applyPriority(object->osTid, priority);
    return TRUE;
}

int GetThreadPriority(HANDLE thread)
{
    bool self = false;
    std::shared_ptr<ThreadObject> object = threadOf(thread, self);
    if (!object && !self) {
        SetLastError(ERROR_INVALID_HANDLE);
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    if (!object)
        return ownPriority;
    SystemGuard guard(systemLock());
    return object->priority;
}

DWORD SuspendThread(HANDLE thread)
{
    bool self = false;
    std::shared_ptr<ThreadObject> object = threadOf(thread, self);
    // Looks at the object alone: a calling thread that was not started here has no count to raise
    // and is refused like a bad handle.
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    SystemGuard guard(systemLock());
    if (object->ended) {
        SetLastError(ERROR_ACCESS_DENIED);
        return static_cast<DWORD>(-1);
    }
    // Returns the count before the increase, so the first call gives 0. Suspensions add up and
    // need as many resumes.
    return object->suspendCount++;
}

DWORD ResumeThread(HANDLE thread)
{
    bool self = false;
    std::shared_ptr<ThreadObject> object = threadOf(thread, self);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    SystemGuard guard(systemLock());
    // The count does not go below 0. From 2, the first call returns 2 and the thread stays held;
    // the second returns 1, reaches 0 and wakes the waits that were held back. Ended threads are
    // accepted here, unlike in SuspendThread.
    const DWORD previous = object->suspendCount;
    if (previous > 0 && --object->suspendCount == 0)
        object->signalWaiters();
    return previous;
}

// Fills in the page size and the processor count and leaves the other fields as they were.
void GetSystemInfo(LPSYSTEM_INFO info)
{
    if (!info)
        return;
    const long page = ::sysconf(_SC_PAGESIZE);
    info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
    cpu_set_t set;
    CPU_ZERO(&set);
    int count = 0;
    // Counts the processors this thread may run on, which can be fewer than the machine has. If
    // that fails, the number online is used, and 1 as the last resort, so callers can divide by
    // it.
    if (::sched_getaffinity(0, sizeof(set), &set) == 0)
        count = CPU_COUNT(&set);
    if (count <= 0)
        count = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
    info->dwNumberOfProcessors = count > 0 ? static_cast<DWORD>(count) : 1;
}
