#pragma once

// Reference clocks. The system clock runs on the monotonic clock in 100-ns units, so setting
// the station's time never moves it. Its advises signal platform kernel objects from a thread
// of the clock.

#include "platform/dshow/mediaTypes.h"

// Kernel handles as the clock takes them (platform/sys/kernel.h).
using HEVENT = DWORD_PTR;
using HSEMAPHORE = DWORD_PTR;

struct IReferenceClock : IUnknown {
    virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;
    // Sets `event` once the clock reaches base + stream (at once when that has passed).
    virtual HRESULT AdviseTime(REFERENCE_TIME base, REFERENCE_TIME stream, HEVENT event, DWORD_PTR* cookie) = 0;
    // Releases `semaphore` by one at start and every period after it. A tick that finds the
    // semaphore full is lost, never queued; ticks the clock's thread was too late for are lost
    // as well.
    virtual HRESULT AdvisePeriodic(REFERENCE_TIME start, REFERENCE_TIME period, HSEMAPHORE semaphore,
                                   DWORD_PTR* cookie) = 0;
    // Stops an advise of either kind; S_FALSE for a cookie the clock does not know.
    virtual HRESULT Unadvise(DWORD_PTR cookie) = 0;

protected:
    ~IReferenceClock() = default;
};
PLATFORM_INTERFACE_ID(IReferenceClock)

extern PLATFORM_API const CLSID CLSID_SystemClock;
