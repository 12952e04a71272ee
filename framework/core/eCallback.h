#pragma once

#include "framework/core/export.h"

#include <atomic>

namespace vcore {

class str;

// The single listener of an eCaller: one operation told the source and the event by name.
class V_EXPORT eCallback {
public:
    eCallback() = default;
    eCallback(const eCallback&) {}
    eCallback& operator=(const eCallback&) { return *this; }
    virtual ~eCallback() = default;

    virtual void onCallback(const str& source, const str& event, void* data);
};

// An object that reports its events to at most one listener. The listener may be set on one
// thread while the events are reported on another (a port's service thread).
class V_EXPORT eCaller {
public:
    eCaller() = default;
    eCaller(const eCaller& other) : _listener(other._listener.load()) {}
    eCaller& operator=(const eCaller& other)
    {
        _listener = other._listener.load();
        return *this;
    }

    // Borrowed: the listener must stay alive while it is set. Null removes it.
    void setCallback(eCallback* listener) { _listener = listener; }
    eCallback* getCallback() const { return _listener; }
    // Tells the listener, if any; a null `data` hands over this eCaller itself.
    void callback(const str& source, const str& event, void* data);

private:
    std::atomic<eCallback*> _listener{nullptr};
};

} // namespace vcore
