#pragma once

// The framework's waits on a framework thread also watch that thread's stop event, so a worker
// blocked in a wait notices at once that its owner wants it to end: threads are never killed,
// they are asked and waited for. A wait ended by the stop request answers as on a time-out.

#include "platform/types.h"

namespace vcore::internal {

// The stop event of the framework thread that runs on the calling thread, else null.
HANDLE currentStopEvent();
// Set by the thread itself when it starts and cleared when it ends.
void setCurrentStopEvent(HANDLE stop);

// WaitForSingleObject that also ends (WAIT_TIMEOUT) at the stop request.
DWORD waitOrStop(HANDLE handle, DWORD ms);
// WaitForMultipleObjects that also ends (WAIT_TIMEOUT) at the stop request. A wait for all
// looks at the request between slices of 100 ms.
DWORD waitOrStop(DWORD count, const HANDLE* handles, bool all, DWORD ms);

} // namespace vcore::internal
