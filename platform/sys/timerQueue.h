#pragma once

// Periodic timers of the timer queue and the resolution calls of the multimedia timer.
//
// Each timer runs its callback on a thread of its own; ticks of one timer never overlap. A tick
// that comes too late runs at once, and the ticks it missed are not made up, so a slow callback
// does not cause a burst. Deleting a timer waits for a running tick, except when the tick itself
// deletes its timer: that call returns at once and the timer ends when the tick returns.

#include "platform/export.h"
#include "platform/types.h"

using WAITORTIMERCALLBACK = void (*)(PVOID parameter, BOOLEAN timerOrWaitFired);

constexpr ULONG WT_EXECUTEDEFAULT = 0x00000000;

// Only the default queue (null) exists. A period below 1 ms runs every millisecond: every
// timer here is periodic. Fails for a null result pointer or callback, or another queue.
PLATFORM_API BOOL CreateTimerQueueTimer(PHANDLE newTimer, HANDLE timerQueue,
                                        WAITORTIMERCALLBACK callback, PVOID parameter,
                                        DWORD dueTime, DWORD period, ULONG flags);

// Stops the timer and waits for a running tick whatever completionEvent says: every caller
// here frees what its ticks use right afterwards. A stale or unknown handle answers FALSE.
PLATFORM_API BOOL DeleteTimerQueueTimer(HANDLE timerQueue, HANDLE timer, HANDLE completionEvent);

using MMRESULT = UINT;

constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT TIMERR_NOCANDO = 97;

struct TIMECAPS {
    UINT wPeriodMin;
    UINT wPeriodMax;
};
using LPTIMECAPS = TIMECAPS*;

// The timers above keep to the millisecond on their own, so a requested resolution only needs
// to lie within the capabilities; it changes nothing.
PLATFORM_API MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size);
PLATFORM_API MMRESULT timeBeginPeriod(UINT period);
PLATFORM_API MMRESULT timeEndPeriod(UINT period);
