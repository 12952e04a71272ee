#pragma once

// Threads behind kernel handles: a thread handle is signalled when its thread has ended, so the
// waits of kernel.h wait for threads too. Threads are never killed here; an owner asks its thread
// to stop and waits for it.
//
// Suspension holds a thread at its next wait (WaitForSingleObject, WaitForMultipleObjects and
// the message waits) rather than wherever it happens to be: a thread suspended there holds none
// of our locks, so suspending it cannot stall the rest of the process.
//
// Priorities keep their Win32 numbers and become nice values of the thread. Raising a thread
// above normal needs a privilege on Linux; without it the thread stays where it is, and the
// priority still reads back as set.

#include "platform/export.h"
#include "platform/sys/kernel.h"
#include "platform/types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

constexpr DWORD STILL_ACTIVE = 259;

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// Starts `start(parameter)` on a new thread at once; `stackSize` 0 takes the default. Creation
// flags are refused (ERROR_INVALID_PARAMETER): every thread here runs at once. The handle is
// closed with CloseHandle; the thread runs on when it is closed.
PLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                                 LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                                 LPDWORD threadId);
// A pseudo handle that names the calling thread in the calls below; it need not be closed.
PLATFORM_API HANDLE GetCurrentThread();
PLATFORM_API DWORD GetThreadId(HANDLE thread);
// STILL_ACTIVE while the thread runs, then what its start routine returned.
PLATFORM_API BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

// One of the THREAD_PRIORITY_* values; anything else fails (ERROR_INVALID_PARAMETER).
PLATFORM_API BOOL SetThreadPriority(HANDLE thread, int priority);
PLATFORM_API int GetThreadPriority(HANDLE thread);

// The previous suspend count, or (DWORD)-1 on failure. Only threads started by CreateThread can
// be suspended; the pseudo handle of such a thread names it too.
PLATFORM_API DWORD SuspendThread(HANDLE thread);
PLATFORM_API DWORD ResumeThread(HANDLE thread);

struct SYSTEM_INFO {
    DWORD dwPageSize;
    DWORD dwNumberOfProcessors;
};
using LPSYSTEM_INFO = SYSTEM_INFO*;

// The processors this process may run on and the page size.
PLATFORM_API void GetSystemInfo(LPSYSTEM_INFO info);
