#pragma once

// Kernel objects and waits: events, semaphores and mutexes behind HANDLEs, waits for one or many
// of them, thread ids, sleeping and the tick count. Every timed wait and the tick count run on the
// monotonic clock, because the wall clock of a station is set from messages.
//
// Named objects are shared by name within the process (one namespace for all three kinds).

#include "platform/export.h"
#include "platform/types.h"

constexpr DWORD INFINITE = 0xFFFFFFFF;

constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED_0 = 0x00000080;
constexpr DWORD WAIT_ABANDONED = WAIT_ABANDONED_0;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Access rights: accepted by the Open calls; every handle has all of them.
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;
constexpr DWORD SEMAPHORE_MODIFY_STATE = 0x0002;
constexpr DWORD SEMAPHORE_ALL_ACCESS = 0x001F0003;
constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;

// Creation flags of CreateEventExW.
constexpr DWORD CREATE_EVENT_MANUAL_RESET = 0x00000001;
constexpr DWORD CREATE_EVENT_INITIAL_SET = 0x00000002;

// Accepted and ignored: handles are never inherited by child processes here.
struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Events. A name that another kind of object holds gives null (ERROR_INVALID_HANDLE); an existing
// event of that name is opened and GetLastError answers ERROR_ALREADY_EXISTS.
PLATFORM_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                                 LPCWSTR name);
PLATFORM_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                                 LPCSTR name);
PLATFORM_API HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags,
                                   DWORD access);
PLATFORM_API HANDLE OpenEventW(DWORD access, BOOL inherit, LPCWSTR name);
PLATFORM_API HANDLE OpenEventA(DWORD access, BOOL inherit, LPCSTR name);
PLATFORM_API BOOL SetEvent(HANDLE event);
PLATFORM_API BOOL ResetEvent(HANDLE event);

// Semaphores.
PLATFORM_API HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount,
                                     LONG maximumCount, LPCWSTR name);
PLATFORM_API HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initialCount,
                                     LONG maximumCount, LPCSTR name);
PLATFORM_API HANDLE OpenSemaphoreW(DWORD access, BOOL inherit, LPCWSTR name);
PLATFORM_API HANDLE OpenSemaphoreA(DWORD access, BOOL inherit, LPCSTR name);
// Fails with ERROR_TOO_MANY_POSTS, changing nothing, when the count would pass the maximum.
PLATFORM_API BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);

// Mutexes: re-entrant, owned by a thread. A mutex whose owner thread ends is abandoned: the next
// wait that takes it answers WAIT_ABANDONED_0 + i and owns it.
PLATFORM_API HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
PLATFORM_API HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
PLATFORM_API HANDLE OpenMutexW(DWORD access, BOOL inherit, LPCWSTR name);
PLATFORM_API HANDLE OpenMutexA(DWORD access, BOOL inherit, LPCSTR name);
// Fails with ERROR_NOT_OWNER when the calling thread does not own the mutex.
PLATFORM_API BOOL ReleaseMutex(HANDLE mutex);

PLATFORM_API BOOL CloseHandle(HANDLE object);

// Waits. A stale or foreign handle gives WAIT_FAILED (ERROR_INVALID_HANDLE); so do no handles,
// more than MAXIMUM_WAIT_OBJECTS, or one handle twice in a wait for all (ERROR_INVALID_PARAMETER).
PLATFORM_API DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
PLATFORM_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll,
                                          DWORD milliseconds);

// Threads and time.
PLATFORM_API DWORD GetCurrentThreadId();   // never 0, never reused within the process
PLATFORM_API DWORD GetCurrentProcessId();
PLATFORM_API void Sleep(DWORD milliseconds); // 0 yields the processor
PLATFORM_API DWORD GetTickCount();           // milliseconds on the monotonic clock, wrapping
PLATFORM_API ULONGLONG GetTickCount64();
