/*
 * Implements two locks, one on a kernel mutex handle and one on a single word that holds the
 * holder's thread id. Both waits of the first end in _taken, which turns the wait result into
 * ownership. Copies share the handle, so they work only until the original closes it.
 */
#include "framework/core/mutex.h"

#include "framework/core/internal/messageWait.h"
#include "framework/core/internal/threadStop.h"
#include "platform/sys/interlocked.h"
#include "platform/sys/kernel.h"

namespace vcore {

mutex::mutex() : _handle(CreateMutexA(nullptr, FALSE, nullptr)) {}

mutex::mutex(const mutex& other) : _handle(other._handle), _owns(false) {}

mutex& mutex::operator=(const mutex& other)
{
    if (this != &other) {
        // An original closes its own mutex here and from then on only borrows the other's handle.
        _release();
        _handle = other._handle;
        _owner = 0;
        _owns = false;
    }
    return *this;
}

mutex::~mutex()
{
    _release();
}

void mutex::_release()
{
    if (_handle && _owns) {
        ReleaseMutex(_handle);
        CloseHandle(_handle);
    }
    _handle = nullptr;
}

// An abandoned mutex comes to the waiter owned, but its data may be half changed: it is given
// back at once, so the caller that reads false does not keep it locked for everyone else.
bool mutex::_taken(DWORD waitResult)
{
    if (waitResult == WAIT_ABANDONED_0) {
        ReleaseMutex(_handle);
        return false;
    }
    if (waitResult != WAIT_OBJECT_0)
        return false;
    _owner = GetCurrentThreadId();
    return true;
}

bool mutex::lock(int ms)
{
    return _taken(internal::waitOrStop(_handle, static_cast<DWORD>(ms)));
}

bool mutex::msglock(int ms)
{
    return _taken(internal::waitPumpingMessages(_handle, static_cast<DWORD>(ms)));
}

void mutex::unlock()
{
    ReleaseMutex(_handle);
    _owner = 0;
}

bool mutex::isLocked()
{
    const DWORD r = WaitForSingleObject(_handle, 0);
    if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED_0)
        return false;
    // Undoes the probe's own take: a thread holding it twice goes to three and back to two.
    ReleaseMutex(_handle);
    return true;
}

bool mutex2::_tryLock(LONG self)
{
    // Returns the old word: 0 means just taken, self means already held, and another id is left in
    // place.
    const LONG found = InterlockedCompareExchange(&_word, self, 0);
    return found == 0 || found == self;
}

bool mutex2::lock()
{
    const LONG self = static_cast<LONG>(GetCurrentThreadId());
    for (DWORD retry = 0; !_tryLock(self); ++retry)
        Sleep(retry & 1);
    return true;
}

bool mutex2::lock(int ms)
{
    if (static_cast<DWORD>(ms) == INFINITE)
        return lock();
    const LONG self = static_cast<LONG>(GetCurrentThreadId());
    // Negative values other than -1 count as 0, and even 0 gets one attempt, since the loop tries
    // before checking the clock.
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(ms < 0 ? 0 : ms);
    for (;;) {
        if (_tryLock(self))
            return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return false;
        Sleep(static_cast<DWORD>(now & 1));
    }
}

void mutex2::unlock()
{
    InterlockedExchange(&_word, 0);
}

} // namespace vcore
