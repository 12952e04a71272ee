// The service loop of a port: one wait per pass for the socket's events, then the reports. Every
// change the loop makes to the port is checked against its own run: a run let go by a close, once
// its handler has returned, finds that it is no longer current and ends without touching the port.

#include "framework/core/netPort.h"

#include "framework/core/internal/netSocket.h"
#include "framework/core/internal/serviceRun.h"
#include "platform/sys/debugLog.h"
#include "platform/sys/kernel.h"

namespace vnet {

namespace {

// At most one connection attempt in this time, however fast the refusals come.
constexpr uint64_t kAttemptSpacing = 100;
// A port that finds a silent peer within 13 s (keep-alive) gives up an attempt that nobody has
// answered in that time and makes a new one, whether or not the system ends it by then: where it
// does not, its repeats of one attempt grow apart, and a station back after a long power cut
// would wait a minute for the next one.
constexpr uint64_t kUnansweredAttempt = 13000;

} // namespace

netPort*& netPort::_servingPort()
{
    thread_local netPort* serving = nullptr;
    return serving;
}

void netPort::run()
{
    _servingPort() = this;
    _serve();
    _servingPort() = nullptr;
}

void netPort::_serve()
{
    internal::serviceRun& run = _ownRun();
    // The stop request is this run's own, set before its waker is woken, and looked at before
    // every wait and after every wake-up and report: a stop is never missed, and nothing that a
    // later start does undoes it.
    while (!_stopping()) {
        socketPtr s;
        if (!_currentSocket(s))
            break;
        if (!s) {
            // The socket was closed (the peer went): only a reconnecting port carries on.
            if (!(_conntype & connReconnect) || !_createSocket(run))
                break;
            continue;
        }
        if (!_servePass(s, run))
            break;
    }
}

void netPort::_pause(uint32_t ms)
{
    internal::netWaker& waker = _ownRun().waker;
    const uint64_t until = GetTickCount64() + ms;
    for (uint64_t now = GetTickCount64(); now < until && !_stopping(); now = GetTickCount64()) {
        bool woken = false;
        if (!waker.wait(nullptr, {}, static_cast<int>(until - now), woken))
            return;
    }
}

void netPort::_waitForNextAttempt(internal::serviceRun& run)
{
    const uint64_t due = run.lastAttempt + kAttemptSpacing;
    const uint64_t now = GetTickCount64();
    if (run.lastAttempt != 0 && now < due)
        _pause(static_cast<uint32_t>(due - now));
}

void netPort::_reportOpen()
{
    _open.set();
    if (!vOpen(*this))
        onOpen(*this);
}

bool netPort::_servePass(const socketPtr& s, internal::serviceRun& run)
{
    const bool streamClient = _isStream() && (_conntype & connClient);
    const bool listening = _isStream() && (_conntype & connServer);

    // A client that is not connected tries again on every pass; an unbound server or datagram
    // port binds again.
    if (!_connected) {
        if (streamClient) {
            if (!run.attemptPending) {
                _waitForNextAttempt(run);
                if (_stopping())
                    return true;
                if (!_bindOrConnect(s, run)) {
                    _freshSocket(run);
                    return true;
                }
            }
        } else {
            _bindOrConnect(s, run);
        }
    }
    // A datagram or raw port tells its open here, never while its opener holds the turn.
    if (run.openToReport) {
        run.openToReport = false;
        _reportOpen();
        if (_stopping())
            return true;
    }

    // A time-out that nobody would hear is not waited for: the thread sleeps until something
    // happens on the socket or a listener comes.
    std::optional<uint64_t> deadline;
    internal::socketEvents wanted;
    std::optional<internal::socketEvents> found;
    for (;;) {
        if (_stopping())
            return true;
        wanted = internal::socketEvents{};
        if (streamClient && !_connected) {
            wanted.connect = run.attemptPending;
        } else if (_connected && _asyncData && run.readArmed) {
            // After the peer's close only data still waiting is worth a report.
            wanted.read = !(_isStream() && run.closeReported && s->pending().value_or(0) == 0);
        }
        wanted.hangup = _isStream() && _connected && !listening && !run.closeReported;

        const uint64_t now = GetTickCount64();
        // A port still unbound binds again after each wait, heard or not.
        if (!deadline && (timeOutHeard() || (!_connected && !streamClient)))
            deadline = now + _timeout;
        int left = !deadline ? -1 : now < *deadline ? static_cast<int>(*deadline - now) : 0;
        // An accepted connection that has not said who it is in its time is let go; the wait then
        // meets its end.
        const uint64_t silentUntil = _identifyDeadline();
        if (silentUntil != 0 && now >= silentUntil) {
            _letGo("said nothing of who it is in its time");
            continue;
        }
        const bool silenceDue = silentUntil != 0 && (left < 0 || silentUntil - now < static_cast<uint64_t>(left));
        if (silenceDue)
            left = static_cast<int>(silentUntil - now);
        const uint64_t attemptUntil = wanted.connect && _keepAlive ? run.lastAttempt + kUnansweredAttempt : 0;
        if (attemptUntil != 0 && now >= attemptUntil) {
            _freshSocket(run);
            return true;
        }
        const bool attemptDue = attemptUntil != 0 && (left < 0 || attemptUntil - now < static_cast<uint64_t>(left));
        if (attemptDue)
            left = static_cast<int>(attemptUntil - now);
        bool woken = false;
        found = run.waker.wait(s.get(), wanted, left, woken);
        if (!found)
            return false;
        if (_stopping())
            return true;
        const bool any = found->read || found->connect || found->hangup || found->error;
        if (any)
            break;
        // A wake-up that only re-armed reading, came from a reader or brought a listener, or the
        // end of a silent connection's or an unanswered attempt's time: wait on for the rest.
        if ((woken || silenceDue || attemptDue) && (!deadline || GetTickCount64() < *deadline))
            continue;
        if (!vTimeOut(*this))
            onTimeOut(*this);
        return true;
    }

    if (wanted.connect && found->connect) {
        _connectEvent(s, run);
        return true;
    }
    if (!_isStream() || listening) {
        // Errors of datagram and listening sockets are fetched, so they are not met again.
        if (found->error)
            s->connectError();
    }

    bool peerClosed = false;
    if (_isStream() && !listening && !run.closeReported) {
        // A watched hang-up is reported as one; only without that watch does readable with
        // nothing waiting mean the peer has gone.
        peerClosed = found->hangup || found->error ||
                     (found->read && !wanted.hangup && s->pending().value_or(0) == 0);
        if (peerClosed)
            _closeEvent(s, run);
    }
    if (_stopping() || _sock() != s)
        return true;

    if (found->read && wanted.read) {
        if (listening)
            _acceptEvent(s);
        else if (!(peerClosed && s->pending().value_or(0) == 0))
            _readEvent(run);
    }
    return true;
}

void netPort::_connectEvent(const socketPtr& s, internal::serviceRun& run)
{
    run.attemptPending = false;
    // Refused or unreachable, or a connection that could not be given its queue: the next pass
    // tries again, on a fresh socket.
    if (s->connectError() != 0) {
        _freshSocket(run);
        return;
    }
    if (!_connectionUp(s)) {
        s->abort();
        _freshSocket(run);
        return;
    }
    _reportOpen();
}

void netPort::_reportData()
{
    _data.set();
    netPort* owner = _owner();
    if (!vData(*this)) {
        if (owner)
            owner->vData(*this);
        onData(*this);
    }
}

void netPort::_closeEvent(const socketPtr& s, internal::serviceRun& run)
{
    run.closeReported = true;
    if (s->pending().value_or(0) != 0)
        _reportData();
    if (_stopping())
        return;
    _close.set();
    netPort* owner = _owner();
    if (!vClose(*this)) {
        if (owner)
            owner->vClose(*this);
        onClose(*this);
    }
    // Asked to stop meanwhile: whoever asked closes the port.
    if ((_conntype & connKeep) || _stopping())
        return;
    _closeSocket();
    _leaveServer();
}

void netPort::_readEvent(internal::serviceRun& run)
{
    // No further report until somebody reads.
    run.readArmed = false;
    if (_isDatagram()) {
        std::lock_guard<std::mutex> guard(_readLock);
        std::lock_guard<std::mutex> socketGuard(_socketLock);
        if (!_mayChangeLocked())
            return;
        _dropHeld();
    }
    _reportData();
}

} // namespace vnet
