#include "platform/sys/kernel.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

namespace {

// Ids come from a counter rather than the system's thread ids, which the system reuses: an id kept
// by a lock word or a window record must never name a later thread.
std::atomic<DWORD> nextThreadId{1};
thread_local DWORD currentThreadId = 0;

} // namespace

DWORD GetCurrentThreadId()
{
    if (currentThreadId == 0)
        currentThreadId = nextThreadId.fetch_add(1);
    return currentThreadId;
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(::getpid());
}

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

ULONGLONG GetTickCount64()
{
    using namespace std::chrono;
    return static_cast<ULONGLONG>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

DWORD GetTickCount()
{
    return static_cast<DWORD>(GetTickCount64());
}
