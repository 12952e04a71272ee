#include "framework/core/ioport.h"

#include "platform/sys/kernel.h"

namespace vcore {

ioport::ioport(const char16_t* name, uint32_t port, bool async)
    : iobase(name), _port(port), _async(async)
{
}

ioport::~ioport()
{
    // Derived ports stop their thread in their own destructor; one still running here must end
    // before the events below are closed.
    stop(120);
}

void ioport::close()
{
    _closing = true;
    _wake.set();
    if (running())
        stop(200);
}

bool ioport::waitOpen(uint32_t ms)
{
    return _open.wait(ms);
}

bool ioport::waitClose(uint32_t ms)
{
    return _close.wait(ms);
}

bool ioport::waitData(uint32_t ms)
{
    return _data.wait(ms);
}

bool ioport::waitChar(char& c, uint32_t ms)
{
    if (remain() == 0 && !waitData(ms))
        return false;
    uint32_t done = 0;
    return read(&c, 1, &done) && done == 1;
}

void ioport::setOpponentName(const char16_t* name)
{
    _opponentName = name;
}

void ioport::resetEvents()
{
    _data.reset();
    _close.reset();
    _open.reset();
}

bool ioport::vOpen(ioport&)
{
    return false;
}

bool ioport::vClose(ioport&)
{
    return false;
}

bool ioport::vData(ioport&)
{
    return false;
}

bool ioport::vTimeOut(ioport&)
{
    _baseTimeOutHook = true;
    return false;
}

bool ioport::timeOutHeard()
{
    return !_baseTimeOutHook || getCallback() != nullptr || hasLinks(u"onTimeOut");
}

void ioport::listenersChanged()
{
    if (_onListenersChanged)
        _onListenersChanged(*this);
}

// A lock without time limit is always taken, also while the thread is being stopped: its
// UNLOCK must never give back what was not taken.
void ioport::LOCK()
{
    WaitForSingleObject(_lock.handle(), INFINITE);
}

void ioport::UNLOCK()
{
    _lock.unlock();
}

void ioport::report(const char16_t* source, const char16_t* name, ioport& port)
{
    // The texts are made only for a listener: a port reports every read.
    if (getCallback())
        callback(str(source), str(name), &port);
    emitSignal(name, &port);
}

void ioport::onOpen(ioport& port)
{
    report(u"ioPort", u"onOpen", port);
}

void ioport::onClose(ioport& port)
{
    report(u"ioPort", u"onClose", port);
}

void ioport::onData(ioport& port)
{
    report(u"ioPort", u"onData", port);
}

void ioport::onTimeOut(ioport& port)
{
    report(u"ioPort", u"onTimeOut", port);
}

} // namespace vcore
