#include "platform/sys/kernel.h"

#include "platform/internal/waitable.h"
#include "platform/sys/errors.h"

#include <algorithm>
#include <array>
#include <memory>

namespace platform::internal {

DWORD waitForHandles(SystemGuard& guard, DWORD count, const HANDLE* handles, bool all, DWORD ms,
                     Waitable* extra)
{
    if (count > MAXIMUM_WAIT_OBJECTS || (count == 0 && !extra) || (count > 0 && !handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // The objects are held for the whole wait, so closing a handle meanwhile cannot free them.
    // On the stack: a message loop waits once for every message it takes.
    std::array<std::shared_ptr<Waitable>, MAXIMUM_WAIT_OBJECTS> held;
    std::array<Waitable*, MAXIMUM_WAIT_OBJECTS> objects{};
    for (DWORD i = 0; i < count; ++i) {
        std::shared_ptr<Waitable> w = findKernelWaitable(handles[i]);
        if (!w) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        if (all && std::find(objects.begin(), objects.begin() + i, w.get()) != objects.begin() + i) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        objects[i] = w.get();
        held[i] = std::move(w);
    }
    const DWORD result = waitForObjects(guard, objects.data(), count, all, ms, extra);
    // Released under the lock, where every other holder releases them too.
    for (DWORD i = 0; i < count; ++i)
        held[i].reset();
    return result;
}

} // namespace platform::internal

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds)
{
    return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds)
{
    platform::internal::SystemGuard guard(platform::internal::systemLock());
    return platform::internal::waitForHandles(guard, count, objects, waitAll != FALSE, milliseconds,
                                              nullptr);
}
