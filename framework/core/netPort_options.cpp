// Socket options of a port.

#include "framework/core/netPort.h"

#include "framework/core/internal/netSocket.h"
#include "platform/sys/debugLog.h"

#include <cerrno>

namespace vnet {

namespace {

// A silent peer is probed after 5 s, then every 2 s; four unanswered probes (or sent bytes left
// unacknowledged as long) end the connection: 13 s in all.
constexpr int kKeepAliveIdleS = 5;
constexpr int kKeepAliveIntervalS = 2;
constexpr int kKeepAliveProbes = 4;

} // namespace

void netPort::_applyKeepAlive(internal::netSocket& s) const
{
    if (_keepAlive && _isStream() && !s.setKeepAlive(kKeepAliveIdleS, kKeepAliveIntervalS, kKeepAliveProbes))
        platform::debugLog("net", "keep-alive not set (errno %d)", errno);
}

bool netPort::_noerr(int result)
{
    return result == 0 || errno == EAGAIN || errno == EWOULDBLOCK;
}

bool netPort::setBufferSize(uint32_t n)
{
    socketPtr s = _sock();
    if (!s)
        return false;
    const bool receive = s->setBufferSize(true, n) || internal::lastCallWouldBlock();
    const bool send = s->setBufferSize(false, n) || internal::lastCallWouldBlock();
    return receive && send;
}

bool netPort::setBroadcast(bool on)
{
    // Either way the port's writes go to the broadcast address from now on.
    _opponentIP = 0xFFFFFFFF;
    {
        std::lock_guard<std::mutex> guard(_addressLock);
        _opponent = u"255.255.255.255";
    }
    socketPtr s = _sock();
    return s && (s->setBroadcast(on) || internal::lastCallWouldBlock());
}

bool netPort::setBlocking(bool on)
{
    socketPtr s = _sock();
    if (!s)
        return false;
    // The service thread's socket must never block it, as the system refuses for an event-selected
    // socket.
    if (on && _async && running())
        return false;
    return s->setBlocking(on) || internal::lastCallWouldBlock();
}

bool netPort::setNoDelay(bool on)
{
    socketPtr s = _sock();
    return s && (s->setNoDelay(on) || internal::lastCallWouldBlock());
}

bool netPort::setTTL(uint32_t n)
{
    socketPtr s = _sock();
    return s && (s->setTTL(n) || internal::lastCallWouldBlock());
}

bool netPort::sniff(bool on)
{
    socketPtr s = _sock();
    if (!_isRaw() || !s)
        return false;
    // The socket was opened with the right; switching what it receives asks for it again.
    if (!internal::mayReceiveRaw())
        return false;
    return s->setReceiveOthers(on);
}

} // namespace vnet
