#pragma once

#include "framework/core/export.h"

#include <cstdint>

namespace vcore {

// A counting semaphore, mostly used as a lock of count one with a bounded wait. Waits take
// milliseconds; -1 (all bits set) waits without limit. On a framework thread (winthread.h) a
// lock also fails, as on a time-out, when the thread is asked to stop.
//
// A copy refers to the same semaphore without owning it: only the object that created or opened
// the semaphore closes it, so the owner must outlive its copies' use (a stale handle only makes
// their calls fail).
class V_EXPORT semaphore {
public:
    // Initial and maximum count `count`; a name shares the semaphore with everyone who opens it.
    semaphore(int count = 1, const char16_t* name = nullptr);
    semaphore(int maximum, int initial);
    // Opens the semaphore of that name; when there is none and `create` is set, creates it with
    // initial and maximum count `count`; otherwise the handle stays null and every lock fails.
    semaphore(const char16_t* name, bool create, int count);
    semaphore(const semaphore& other);
    semaphore& operator=(const semaphore& other);
    ~semaphore();

    // True only when a count was taken within `ms`.
    bool lock(int ms);
    // The same wait while the calling thread's window messages are handled; `ms` is one
    // deadline for the whole wait, messages included.
    bool msglock(int ms);
    void unlock();
    // True when no count is free now. A free count is taken and given back at once.
    bool isLocked();

    void* handle() const { return _handle; }
    operator void*() const { return _handle; }

private:
    void _release();

    void* _handle = nullptr;
    bool _owns = true;
};

} // namespace vcore
