/*
 * Wraps a kernel semaphore handle and remembers whether this object must close it. Both locks hand
 * the wait to internal helpers and count only WAIT_OBJECT_0 as success, so a time-out, a stop
 * request and a failed wait look alike to the caller. A successful lock has to be paired with one
 * unlock.
 */
#include "framework/core/semaphore.h"

#include "framework/core/internal/messageWait.h"
#include "framework/core/internal/threadStop.h"
#include "platform/sys/kernel.h"

namespace vcore {

semaphore::semaphore(int count, const char16_t* name)
    : _handle(CreateSemaphoreW(nullptr, count, count, name))
{
}

semaphore::semaphore(int maximum, int initial)
    : _handle(CreateSemaphoreW(nullptr, initial, maximum, nullptr))
{
}

semaphore::semaphore(const char16_t* name, bool create, int count)
    : _handle(OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, name))
{
    if (!_handle && create)
        _handle = CreateSemaphoreW(nullptr, count, count, name);
}

semaphore::semaphore(const semaphore& other) : _handle(other._handle), _owns(false) {}

semaphore& semaphore::operator=(const semaphore& other)
{
    // Self-assignment must be skipped: releasing first would close the very handle about to be
    // copied.
    if (this != &other) {
        _release();
        _handle = other._handle;
        _owns = false;
    }
    return *this;
}

semaphore::~semaphore()
{
    _release();
}

void semaphore::_release()
{
    if (_handle && _owns)
        CloseHandle(_handle);
    _handle = nullptr;
}

bool semaphore::lock(int ms)
{
    return internal::waitOrStop(_handle, static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
}

bool semaphore::msglock(int ms)
{
    return internal::waitPumpingMessages(_handle, static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
}

void semaphore::unlock()
{
    ReleaseSemaphore(_handle, 1, nullptr);
}

bool semaphore::isLocked()
{
    // Any result but a taken count reads as locked, so a null handle answers true as well.
    if (WaitForSingleObject(_handle, 0) != WAIT_OBJECT_0)
        return true;
    ReleaseSemaphore(_handle, 1, nullptr);
    return false;
}

} // namespace vcore
