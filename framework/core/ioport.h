#pragma once

#include "framework/core/eCallback.h"
#include "framework/core/event.h"
#include "framework/core/export.h"
#include "framework/core/iobase.h"
#include "framework/core/semaphore.h"
#include "framework/core/str.h"
#include "framework/core/winthread.h"

#include <atomic>
#include <cstdint>

namespace vcore {

// The base of every communication port: a stream with a service thread of its own that reports
// what happens on it three ways, in this order: the virtual hook (vOpen, vClose, vData,
// vTimeOut; true means handled and ends the report), else the single listener (events
// "onOpen", "onClose", "onData", "onTimeOut"), and then the named signal of the same name with
// the port as its argument, a vcore::ioport* (slots take that type and may cast it down).
// Hooks, listener and signals run on the service thread; the open, close and data events let
// other threads wait for those moments.
class V_EXPORT ioport : public iobase, public vwin::winthread, public eCaller {
public:
    ioport(const char16_t* name, uint32_t port, bool async);
    // Not copyable: a copy would share the service thread of the original.
    ioport(const ioport&) = delete;
    ioport& operator=(const ioport&) = delete;
    ~ioport() override;

    // Asks the service thread to leave and waits for it (200 ms, then as long as it takes;
    // never on the service thread itself). Concrete ports extend it.
    void close() override;
    bool truncate() override { return false; }

    // True when the event was set within `ms`; each setting wakes one waiter once.
    virtual bool waitOpen(uint32_t ms);
    virtual bool waitClose(uint32_t ms);
    virtual bool waitData(uint32_t ms);
    // One byte, waiting up to `ms` for data when nothing remains to be read.
    virtual bool waitChar(char& c, uint32_t ms);
    virtual void setOpponentName(const char16_t* name);
    // Resets the data, close and open events.
    virtual void resetEvents();
    virtual bool vOpen(ioport& port);
    virtual bool vClose(ioport& port);
    virtual bool vData(ioport& port);
    // The base hook handles nothing, and notes that it ran: a port whose class leaves its
    // time-outs to it, with no listener and no slot of "onTimeOut", has nobody who hears them.
    virtual bool vTimeOut(ioport& port);

    // Slots connected and the listener set through the port are told to its service thread,
    // which may be waiting without a time-out that nobody heard.
    template <typename C, typename F>
    bool connect(const char16_t* name, C* object, const vObject* receiver, F slot)
    {
        const bool done = vObject::connect(name, object, receiver, slot);
        listenersChanged();
        return done;
    }
    template <typename C, typename F>
    bool connectSignal(const char16_t* name, C* object, const vObject* receiver, F slot)
    {
        const bool done = vObject::connectSignal(name, object, receiver, slot);
        listenersChanged();
        return done;
    }
    template <typename F>
    bool connectFunc(const char16_t* name, F function)
    {
        const bool done = vObject::connectFunc(name, function);
        listenersChanged();
        return done;
    }
    void setCallback(eCallback* listener)
    {
        eCaller::setCallback(listener);
        listenersChanged();
    }
    // Whether anyone would hear a time-out now (see vTimeOut).
    bool timeOutHeard();

    // A free name of the peer, set by the port's users.
    str& opponentName() { return _opponentName; }
    // The peer's address text. Written by the service thread: read it there, or while the port
    // is quiet.
    str& opponent() { return _opponent; }
    // For reading, and for setting before the port is opened; any thread may read it.
    std::atomic<uint32_t>& port() { return _port; }
    bool& async() { return _async; }
    // The service thread's wait in milliseconds.
    uint32_t& timeout() { return _timeout; }

protected:
    // Tells the concrete port that its listeners changed (through _onListenersChanged).
    void listenersChanged();

    // Takes the lock of the derived class's data without time limit.
    void LOCK();
    void UNLOCK();

    // For the service thread: the listener (source "ioPort"), then the signal of the same name.
    void onOpen(ioport& port);
    void onClose(ioport& port);
    void onData(ioport& port);
    void onTimeOut(ioport& port);
    // The same with another source text for the listener.
    void report(const char16_t* source, const char16_t* name, ioport& port);

    std::atomic<bool> _closing{false};
    event _wake;
    event _open;
    event _close;
    event _data;
    semaphore _lock{1};
    std::atomic<uint32_t> _port;
    str _opponent;
    str _opponentName;
    bool _async;
    uint32_t _timeout = 1000;
    // Set by the concrete port, which wakes its service thread there; not owned.
    void (*_onListenersChanged)(ioport& port) = nullptr;
    // The base vTimeOut ran: the class takes no time-outs itself.
    std::atomic<bool> _baseTimeOutHook{false};
};

} // namespace vcore
