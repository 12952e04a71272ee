#pragma once

#include "platform/types.h"

namespace vcore::internal {

// Waits up to `ms` for `handle` while handling the calling thread's window messages, so that a
// window thread waiting for a worker keeps painting and answering. The wait has one deadline:
// time spent on messages counts against it. Answers what a wait for the handle answers
// (WAIT_OBJECT_0, WAIT_ABANDONED_0, WAIT_TIMEOUT or WAIT_FAILED).
DWORD waitPumpingMessages(HANDLE handle, DWORD ms);

} // namespace vcore::internal
