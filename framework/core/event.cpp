/*
 * Wraps a system event handle and remembers whether to close it. Objects that create or open an
 * event keep _owns set, while copies and wrapped handles clear it, so an owner must outlive those
 * that borrow from it. Waits go through internal helpers, whose result codes are reduced here to a
 * bool or an index.
 */
#include "framework/core/event.h"

#include "framework/core/internal/messageWait.h"
#include "framework/core/internal/threadStop.h"
#include "platform/sys/kernel.h"

namespace vcore {

event::event(int flags, const char16_t* name)
    : _handle(CreateEventW(nullptr, (flags & manualReset) != 0, (flags & initiallySet) != 0, name))
{
}

event::event(const char16_t* name, bool create, int flags)
    : _handle(OpenEventW(EVENT_ALL_ACCESS, FALSE, name))
{
    if (!_handle && create)
        _handle = CreateEventW(nullptr, (flags & manualReset) != 0, (flags & initiallySet) != 0, name);
}

event::event(void* handle) : _handle(handle), _owns(false) {}

event::event(const event& other) : _handle(other._handle), _owns(false) {}

event& event::operator=(const event& other)
{
    if (this != &other) {
        // Must come before _owns changes, because _release() reads it to decide about the old
        // handle.
        _release();
        _handle = other._handle;
        _owns = false;
    }
    return *this;
}

event::~event()
{
    _release();
}

void event::_release()
{
    if (_handle && _owns)
        CloseHandle(_handle);
    _handle = nullptr;
}

bool event::set()
{
    return SetEvent(_handle) != FALSE;
}

bool event::reset()
{
    return ResetEvent(_handle) != FALSE;
}

bool event::isSet()
{
    // A successful zero wait consumes an auto-reset signal, so SetEvent puts it back; a
    // manual-reset event is unaffected by the second set.
    if (WaitForSingleObject(_handle, 0) != WAIT_OBJECT_0)
        return false;
    SetEvent(_handle);
    return true;
}

bool event::wait(uint32_t ms)
{
    return wait(_handle, ms);
}

bool event::msgwait(uint32_t ms)
{
    return internal::waitPumpingMessages(_handle, ms) == WAIT_OBJECT_0;
}

bool event::wait(void* handle, uint32_t ms)
{
    return internal::waitOrStop(handle, ms) == WAIT_OBJECT_0;
}

int event::wait(void** handles, uint32_t count, bool all, uint32_t ms)
{
    const DWORD r = internal::waitOrStop(count, handles, all, ms);
    return r == WAIT_TIMEOUT ? -1 : static_cast<int>(r);
}

} // namespace vcore
