#pragma once

#include "framework/core/export.h"

#include <cstdint>

namespace vcore {

// A system event. Waits take milliseconds; 0xFFFFFFFF waits without limit. On a framework
// thread (winthread.h) a wait also ends, as on a time-out, when the thread is asked to stop.
//
// Only an event this object created or opened is closed by it: a copy, or an event made from a
// handle, refers to the event without owning it.
class V_EXPORT event {
public:
    static constexpr int manualReset = 1;
    static constexpr int initiallySet = 2;

    // Flags: manualReset, initiallySet. The default is an auto-reset event that is not set.
    event(int flags = 0, const char16_t* name = nullptr);
    // Opens the event of that name; when there is none and `create` is set, creates it.
    event(const char16_t* name, bool create, int flags);
    // Wraps a handle somebody else owns.
    event(void* handle);
    event(const event& other);
    event& operator=(const event& other);
    ~event();

    bool set();
    bool reset();
    // Whether the event is set now. Testing an auto-reset event does not consume it.
    bool isSet();
    bool wait(uint32_t ms);
    // The same wait while the calling thread's window messages are handled; `ms` is one
    // deadline for the whole wait, messages included.
    bool msgwait(uint32_t ms);

    // A wait on any handle.
    static bool wait(void* handle, uint32_t ms);
    // Waits for one (or, with `all`, every) handle: the index of the signalled handle, the
    // abandoned code plus the index, the failure code, or -1 on time-out.
    static int wait(void** handles, uint32_t count, bool all, uint32_t ms);

    void* handle() const { return _handle; }
    operator void*() const { return _handle; }

private:
    void _release();

    void* _handle = nullptr;
    bool _owns = true;
};

} // namespace vcore
