#include "framework/core/internal/threadStop.h"

#include "platform/sys/kernel.h"

#include <algorithm>
#include <vector>

namespace vcore::internal {

namespace {
thread_local HANDLE stopEvent = nullptr;

// 100 ms: a wait for all of several objects cannot take the stop event in, so it looks between
// slices; nothing of the system waits for all on a framework thread in a hurry.
constexpr DWORD kAllWaitSlice = 100;
} // namespace

HANDLE currentStopEvent()
{
    return stopEvent;
}

void setCurrentStopEvent(HANDLE stop)
{
    stopEvent = stop;
}

DWORD waitOrStop(HANDLE handle, DWORD ms)
{
    return waitOrStop(1, &handle, false, ms);
}

DWORD waitOrStop(DWORD count, const HANDLE* handles, bool all, DWORD ms)
{
    HANDLE stop = stopEvent;
    if (!stop || ms == 0 || count == 0 || !handles ||
        std::find(handles, handles + count, stop) != handles + count)
        return WaitForMultipleObjects(count, handles, all, ms);

    if (!all) {
        if (count >= MAXIMUM_WAIT_OBJECTS)
            return WaitForMultipleObjects(count, handles, all, ms);
        std::vector<HANDLE> withStop(handles, handles + count);
        withStop.push_back(stop);
        // The stop event comes last, so an object that is ready as well still wins.
        const DWORD r = WaitForMultipleObjects(count + 1, withStop.data(), FALSE, ms);
        return r == WAIT_OBJECT_0 + count ? WAIT_TIMEOUT : r;
    }

    const ULONGLONG start = GetTickCount64();
    for (;;) {
        DWORD slice = kAllWaitSlice;
        if (ms != INFINITE) {
            const ULONGLONG spent = GetTickCount64() - start;
            if (spent >= ms)
                slice = 0;
            else
                slice = std::min<DWORD>(slice, static_cast<DWORD>(ms - spent));
        }
        const DWORD r = WaitForMultipleObjects(count, handles, TRUE, slice);
        if (r != WAIT_TIMEOUT || slice == 0)
            return r;
        if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0)
            return WAIT_TIMEOUT;
    }
}

} // namespace vcore::internal
