// The port's logic: opening, closing, reading and writing. The service loop is in
// netPort_service.cpp, the clients of a server in netPort_clients.cpp, the socket calls in
// netPort_posix.cpp.

#include "framework/core/netPort.h"

#include "framework/core/internal/netSocket.h"
#include "framework/core/internal/plainNumber.h"
#include "framework/core/internal/sendQueue.h"
#include "framework/core/internal/serviceRun.h"
#include "framework/core/netResolver.h"
#include "platform/sys/debugLog.h"
#include "platform/sys/kernel.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vnet {

namespace {

// A port without a service thread writes on the caller's thread: a peer that takes nothing for
// this long is taken as gone, and the write fails.
constexpr int kWriteStall = 5000;
// What was written before a close still goes out while the peer takes it, at most this long
// without progress.
constexpr std::chrono::milliseconds kCloseFlush{200};
// A close holds its caller at most this long, for the port and all its clients together: the
// service threads asked to stop end at their next wake-up, at once, and one still running after
// this is busy in a handler and is let go; what was written before the close goes out meanwhile.
constexpr std::chrono::milliseconds kCloseBound{500};
// The largest datagram the port sends; longer blocks become several.
constexpr uint32_t kDatagramMax = 32768;

constexpr uint32_t kLocalHost = 0x7F000001;
constexpr uint32_t kAllOnes = 0xFFFFFFFF;

} // namespace

netPort::netPort(const char16_t* name, uint32_t port, uint32_t conntype, uint32_t porttype, uint32_t protocol)
    : ioport(name, port, true), _conntype(conntype), _porttype(porttype), _protocol(protocol)
{
    // A new listener may want the time-outs the service thread stopped waiting for.
    _onListenersChanged = [](vcore::ioport& self) { static_cast<netPort&>(self)._wakeService(); };
    if (_conntype & connDatagram) {
        _porttype = dgram;
        _protocol = udp;
    }
}

netPort::~netPort()
{
    close();
    // A service thread let go still runs this object's code until its handler returns, and so
    // may a client's let go by this server's close, in this server's hooks.
    awaitReleased();
    _awaitLingering();
}

void netPort::stopAsked(void* context)
{
    if (context)
        static_cast<internal::serviceRun*>(context)->waker.wake();
}

internal::serviceRun& netPort::_ownRun() const
{
    return *static_cast<internal::serviceRun*>(runContext());
}

netPort::runPtr netPort::_newRun()
{
    auto run = std::make_shared<internal::serviceRun>();
    if (run->waker.valid())
        return run;
    platform::debugLog("net", "no wake-up counter for a service thread (errno %d)", errno);
    return nullptr;
}

bool netPort::_mayChangeLocked() const
{
    // A run let go by a close finds the port's run reset or replaced.
    return !ownThread() || (_service && _service.get() == runContext());
}

void netPort::_wakeService()
{
    runPtr run;
    {
        std::lock_guard<std::mutex> guard(_socketLock);
        run = _service;
    }
    if (run)
        run->waker.wake();
}

void netPort::_startService(const runPtr& run)
{
    {
        std::lock_guard<std::mutex> guard(_socketLock);
        _service = run;
    }
    // A server's client is kept by its own thread until that ends: no other holder's drop can
    // delete it under a running handler. A port its user owns is kept by its user.
    start(run, keep());
}

netPort::socketPtr netPort::_sock()
{
    std::lock_guard<std::mutex> guard(_socketLock);
    return _socket;
}

bool netPort::_currentSocket(socketPtr& s)
{
    std::lock_guard<std::mutex> guard(_socketLock);
    if (!_mayChangeLocked())
        return false;
    s = _socket;
    return true;
}

bool netPort::_setSocket(socketPtr s)
{
    socketPtr old;
    queuePtr queue;
    {
        std::lock_guard<std::mutex> guard(_socketLock);
        // A run let go installs nothing: the close that let it go clears the port, and may have
        // started another run on it already.
        if (!_mayChangeLocked())
            return false;
        old = std::move(_socket);
        _socket = std::move(s);
        queue = std::move(_sendQueue);
    }
    // A queue still here belongs to the old socket: what the socket takes now, then it ends.
    if (queue)
        queue->finish(std::chrono::milliseconds(0));
    // `old` closes here, outside the lock, once no other thread holds it any more.
    return true;
}

bool netPort::_connectionUp(const socketPtr& s)
{
    queuePtr queue;
    if (_async && _isStream()) {
        queue = std::make_shared<internal::sendQueue>(s, _opponentIP.load(), _portOpponent.load());
        if (!queue->ready()) {
            const uint32_t ip = _opponentIP;
            platform::debugLog("net", "no wake-up counter for the connection to %u.%u.%u.%u:%u (errno %d): closed",
                               ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF, _portOpponent.load(), errno);
            return false;
        }
    }
    std::lock_guard<std::mutex> guard(_socketLock);
    if (!_mayChangeLocked() || _socket != s)
        return false;
    _sendQueue = std::move(queue);
    _connected = true;
    return true;
}

netPort::queuePtr netPort::_queue()
{
    std::lock_guard<std::mutex> guard(_socketLock);
    return _sendQueue;
}

netPort::queuePtr netPort::_takeQueueOf(const socketPtr& s)
{
    std::lock_guard<std::mutex> guard(_socketLock);
    // The port's queue is its socket's: a later socket's is not this close's to end.
    if (_socket != s)
        return nullptr;
    return std::move(_sendQueue);
}

bool netPort::opened()
{
    return _sock() != nullptr;
}

bool netPort::connected()
{
    return _sock() && (!_isStream() || _connected);
}

bool netPort::open(int ip, bool udp, bool server, int port, bool fifth)
{
    vcore::str address;
    ip2str(static_cast<uint32_t>(ip), address);
    return open(address.getWCStr(), udp, server, port, fifth, true);
}

bool netPort::open(const char16_t* address, bool udpPort, bool serverPort, int port, bool fifth, bool again)
{
    if (ownThread()) {
        _closeFromOwnThread();
        platform::debugLog("net", "a port cannot be opened again from its own handler");
        return false;
    }
    closeReports reports;
    {
        std::lock_guard<std::mutex> control(_controlLock);
        _closeLocked(clock::now() + kCloseBound, reports);
    }
    _report(reports);
    reports.clear();
    std::unique_lock<std::mutex> control(_controlLock);
    // The old service thread reads the fields below: they change only once it is gone (and
    // another open made meanwhile is closed again).
    _closeLocked(clock::now() + kCloseBound, reports);
    if (udpPort) {
        _porttype = dgram;
        _protocol = udp;
        _conntype = serverPort ? connDatagram | connServer : connDatagram;
    } else {
        _porttype = stream;
        _protocol = tcp;
        _conntype = serverPort ? connServer : again ? connClient | connReconnect : connClient;
        if (fifth)
            _conntype |= connOption;
    }
    // A negative number becomes one above 65535, which open() refuses.
    _port = static_cast<uint32_t>(port);
    const bool opened = _openLocked(address);
    control.unlock();
    _report(reports);
    return opened;
}

bool netPort::open(const char16_t* address)
{
    if (ownThread()) {
        // The service thread cannot wait for itself to end and start again.
        _closeFromOwnThread();
        platform::debugLog("net", "a port cannot be opened again from its own handler");
        return false;
    }
    closeReports reports;
    bool opened;
    {
        std::lock_guard<std::mutex> control(_controlLock);
        _closeLocked(clock::now() + kCloseBound, reports);
        opened = _openLocked(address);
    }
    _report(reports);
    return opened;
}

bool netPort::_openLocked(const char16_t* address)
{
    _closing = false;
    if (address)
        _name = address;

    // "host:1010" opens host on port 1010; a longer suffix is part of the host name.
    const int colon = _name.findRChar(u':');
    if (colon >= 0) {
        const uint32_t digits = _name.len() - static_cast<uint32_t>(colon) - 1;
        const std::optional<uint32_t> number =
            digits >= 1 && digits <= 4 ? vcore::internal::plainNumber(_name.getWCStr() + colon + 1) : std::nullopt;
        if (number && *number > 0) {
            _port = *number;
            _name.remove(colon, static_cast<int>(digits) + 1);
        }
    }
    if (_port > 65535) {
        platform::debugLog("net", "port %u refused", _port.load());
        return false;
    }
    // Without a wake-up counter nothing could stop the service thread: the open fails instead.
    const runPtr run = _async ? _newRun() : std::make_shared<internal::serviceRun>();
    if (!run)
        return false;
    if (!_createSocket(*run))
        return false;

    uint32_t ip = url2ip(_name);
    if (_conntype & connMulticast) {
        const uint32_t high = ((ip >> 24) & 0xF0) | 0xE0;
        ip = (ip & 0x00FFFFFF) | (high << 24);
        ip2str(ip, _name);
    }
    _ip = ip;

    bool bound = false;
    if (!_async || (_conntype & connServer) || _isDatagram())
        bound = _bindOrConnect(_sock(), *run);
    if (!_async) {
        _connected = bound;
        return bound;
    }
    _startService(run);
    return true;
}

bool netPort::_createSocket(internal::serviceRun& run)
{
    _closeSocket();
    if (!(_conntype & (connClient | connServer)))
        _conntype |= connClient;
    socketPtr s = _isRaw() ? internal::netSocket::createPacketReceiver()
                           : internal::netSocket::create(_porttype, _protocol);
    if (!s)
        return false;
    if (!_isRaw() && ((_conntype & connServer) || _isDatagram()))
        s->setBroadcast(true);
    // Several programs on one machine bind the same datagram port.
    s->setReuseAddress(true);
    // The service thread never blocks on its socket.
    if (_async)
        s->setBlocking(false);
    _applyKeepAlive(*s);
    run.closeReported = false;
    run.attemptPending = false;
    run.readArmed = true;
    return _setSocket(std::move(s));
}

// A new connection attempt gets a new socket; the failed one goes without a report.
bool netPort::_freshSocket(internal::serviceRun& run)
{
    socketPtr s = internal::netSocket::create(_porttype, _protocol);
    if (s) {
        s->setReuseAddress(true);
        s->setBlocking(false);
        _applyKeepAlive(*s);
    }
    run.attemptPending = false;
    run.closeReported = false;
    run.readArmed = true;
    const bool had = s != nullptr;
    return _setSocket(std::move(s)) && had;
}

// On the opener's thread while it holds the turn, or on the service thread of `run` (then only
// while the run is current: each change of the port's state is checked under _socketLock).
bool netPort::_bindOrConnect(const socketPtr& s, internal::serviceRun& run)
{
    if (!s)
        return false;
    const bool isServer = (_conntype & connServer) != 0;
    // The port's state changes only while the calling run is the port's current one, and only
    // while `s` is still its socket.
    const auto change = [&](auto&& apply) {
        std::lock_guard<std::mutex> guard(_socketLock);
        if (!_mayChangeLocked() || _socket != s)
            return false;
        apply();
        return true;
    };
    const bool current = change([&] {
        _opponentIP = _ip.load();
        _portOpponent = _port.load();
        std::lock_guard<std::mutex> address(_addressLock);
        _opponent = _name;
    });
    if (!current)
        return false;

    if (_isRaw()) {
        // The interface may come up later: an unbound raw port tries again on every pass.
        if (!s->bindInterfaceOf(_ip))
            return false;
        if (!change([&] { _connected = true; }))
            return false;
        run.openToReport = _async && (_conntype & connClient);
        return true;
    }

    if ((_conntype & connClient) && _isDatagram()) {
        if ((_conntype & connMulticast) && _bind(*s, 0, 0)) {
            s->setMulticastTTL(2);
            return change([&] {
                if (_port == 0)
                    _port = s->boundPort().value_or(0);
                _connected = true;
            });
        }
        // A fresh local port chosen by the system; the port field keeps where datagrams go.
        if (!_bind(*s, 0, 0) && !internal::lastCallWouldBlock())
            return false;
        if (!change([&] {
                if (_port == 0)
                    _port = s->boundPort().value_or(0);
                _connected = true;
            }))
            return false;
        // Told by the service thread, once the opener has released the turn.
        run.openToReport = _async;
        return true;
    }

    if ((_conntype & connClient) && _isStream()) {
        run.lastAttempt = GetTickCount64();
        const internal::connectResult r = s->connect(_ip, _port);
        if (r != internal::connectResult::failed) {
            run.attemptPending = true;
            return true;
        }
    }

    if (_connected || (!isServer && !_isDatagram()))
        return false;
    if (!_bind(*s, isServer ? _bindAddress.load() : 0, _port) && !internal::lastCallWouldBlock())
        return false;
    if ((_conntype & connMulticast) && s->joinGroup(_ip)) {
        s->setMulticastTTL(2);
        return change([&] {
            if (_port == 0)
                _port = s->boundPort().value_or(0);
            _connected = true;
        });
    }
    if (_isStream() && !s->listen())
        return false;
    // A server reports no open of its own, only one for every client it accepts.
    return change([&] {
        if (_port == 0)
            _port = s->boundPort().value_or(0);
        _connected = true;
    });
}

// A port of the system's choice is one nobody holds: with address reuse on, the system may hand
// out a port that another socket with reuse already has, which would then take part of this
// port's datagrams. Reuse is switched on after the bind, so others can still join a port on
// purpose.
bool netPort::_bind(internal::netSocket& s, uint32_t ip, uint32_t port)
{
    if (port != 0)
        return s.bind(ip, port);
    s.setReuseAddress(false);
    const bool bound = s.bind(ip, 0);
    s.setReuseAddress(true);
    return bound;
}

void netPort::close()
{
    if (ownThread()) {
        _closeFromOwnThread();
        return;
    }
    closeReports reports;
    {
        std::lock_guard<std::mutex> control(_controlLock);
        _closeLocked(clock::now() + kCloseBound, reports);
    }
    _report(reports);
}

void netPort::_report(const closeReports& reports)
{
    // Each shared port is held until its report has returned.
    for (const closeReport& r : reports)
        r.port->onClose(*r.port);
}

void netPort::_closeLocked(clock::time_point until, closeReports& reports)
{
    _closing = true;
    _wake.set();
    if (ownThread()) {
        // A handler on the service thread (this port's, or a client's closing its server): only its
        // own run ends, and a run let go closes nothing, for another may have opened the port since.
        stop(0);
        _closeSocket(until, &reports);
        std::lock_guard<std::mutex> guard(_socketLock);
        if (_mayChangeLocked())
            _ip = 0;
        return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now()).count();
    release(static_cast<uint32_t>(std::max<int64_t>(left, 0)));
    {
        // From here on a thread let go changes nothing of the port: its run is not current.
        std::lock_guard<std::mutex> guard(_socketLock);
        _service.reset();
    }
    _closeSocket(until, &reports);
    _ip = 0;
}

void netPort::_closeFromOwnThread()
{
    // Without the turn: an open or close on another thread may hold it while it waits for this
    // very thread.
    closeReports reports;
    _closeLocked(clock::now() + kCloseBound, reports);
    _report(reports);
}

void netPort::_closeSocket(clock::time_point until, closeReports* reports)
{
    if (until == clock::time_point::max())
        until = clock::now() + kCloseBound;
    socketPtr s;
    if (!_currentSocket(s))
        return;
    // One close reports a socket's end: a service thread let go may still be closing it.
    if (s && s->claimClose()) {
        _closeClients(until, reports);
        // What was written before the close goes out first, as long as the peer takes it. A peer
        // that did not get all of it in time is reset: its stream ends short, and must not look
        // whole.
        const queuePtr written = _takeQueueOf(s);
        if (!written || written->finish(kCloseFlush, until))
            s->shutdownSend();
        else
            s->abort();
        if (reports)
            reports->push_back({this, keep()});
        else
            onClose(*this);
    }
    // The port forgets the socket unless a later open has put another in its place meanwhile (a
    // report held past a close's bound): that connection's state is not this close's.
    queuePtr queue;
    {
        std::lock_guard<std::mutex> guard(_readLock);
        std::lock_guard<std::mutex> socketGuard(_socketLock);
        if (!_mayChangeLocked() || _socket != s)
            return;
        _socket.reset();
        queue = std::move(_sendQueue);
        _dropHeld();
        _connected = false;
        _portOpponent = 0;
    }
    if (queue)
        queue->finish(std::chrono::milliseconds(0));
}

void netPort::_dropHeld()
{
    _held.clear();
    _heldOffset = 0;
    _hasHeld = false;
}

void netPort::nextDatagram()
{
    std::lock_guard<std::mutex> guard(_readLock);
    _dropHeld();
}

void netPort::_rearmRead()
{
    // Reading lets the service thread report the next data; it is told unless it reads itself.
    runPtr run;
    {
        std::lock_guard<std::mutex> guard(_socketLock);
        run = _service;
    }
    if (!run)
        return;
    run->readArmed = true;
    if (_servingPort() != this)
        run->waker.wake();
}

uint64_t netPort::remain()
{
    std::lock_guard<std::mutex> guard(_readLock);
    return _remainLocked();
}

uint64_t netPort::_remainLocked()
{
    if (_hasHeld) {
        const size_t left = _held.size() - _heldOffset;
        if (left == 0)
            _dropHeld();
        return left;
    }
    socketPtr s = _sock();
    if (!s)
        return 0;
    const std::optional<uint32_t> waiting = s->pending();
    if (!waiting)
        return 0;
    if (!_isDatagram())
        return *waiting;
    // A datagram is received once, into the held buffer, and copied out by read().
    _held.resize(*waiting);
    uint32_t sender = 0;
    uint32_t senderPort = 0;
    const int64_t got = s->receiveFrom(_held.data(), *waiting, sender, senderPort);
    _rearmRead();
    if (got < 0) {
        _dropHeld();
        return 0;
    }
    _held.resize(static_cast<size_t>(got));
    _heldOffset = 0;
    _hasHeld = true;
    _recordSender(sender);
    return static_cast<uint64_t>(got);
}

void netPort::_recordSender(uint32_t ip)
{
    _lastSender = ip;
    const bool ours = isLoopback(static_cast<int>(ip));
    _udpLoopback = ours;
    if (ours)
        return;
    _opponentIP = ip;
    std::lock_guard<std::mutex> guard(_addressLock);
    ip2str(ip, _opponent);
}

bool netPort::read(void* data, uint32_t n, uint32_t* done)
{
    if (done)
        *done = 0;
    if (!connected())
        return false;
    std::lock_guard<std::mutex> guard(_readLock);
    if (_isDatagram() && (!_hasHeld || _heldOffset >= _held.size()))
        _remainLocked();
    if (_hasHeld && _heldOffset < _held.size()) {
        const size_t take = std::min<size_t>(n, _held.size() - _heldOffset);
        std::memcpy(data, _held.data() + _heldOffset, take);
        _heldOffset += take;
        if (done)
            *done = static_cast<uint32_t>(take);
        return true;
    }
    if (_isDatagram())
        return false;
    socketPtr s = _sock();
    if (!s)
        return false;
    if (n == 0)
        return false;
    // An asynchronous port takes what is there without waiting: no need to ask how much first.
    const int64_t got = s->receive(data, n, !_async);
    if (_async && got <= 0)
        return false;
    _rearmRead();
    if (got < 0)
        return false;
    if (done)
        *done = static_cast<uint32_t>(got);
    return true;
}

bool netPort::write(const void* data, uint32_t n, uint32_t* done)
{
    return write(data, n, done, nullptr);
}

bool netPort::write(const void* data, uint32_t n, uint32_t* done, const uint32_t* exclude)
{
    if (done)
        *done = 0;
    if (n == 0 && !connected())
        return false;
    if (_isRaw())
        return false;
    if (_isDatagram()) {
        vcore::str target;
        {
            std::lock_guard<std::mutex> guard(_addressLock);
            target = _opponent;
        }
        return _sendDatagrams((_conntype & connServer) ? _broadcastAddress.load() : _datagramTarget(target), data, n, done);
    }
    if (!(_conntype & connServer))
        return _writeStream(data, n, done);

    // The fan-out answers true with the count of the last client that took the data, so one
    // failing client neither stops the others nor fails the write.
    std::lock_guard<std::mutex> writer(_writeLock);
    std::lock_guard<std::mutex> guard(_clientsLock);
    uint32_t last = 0;
    for (const clientPtr& c : _clients) {
        bool excluded = false;
        for (const uint32_t* e = exclude; e && *e; ++e)
            excluded = excluded || *e == c->ip();
        uint32_t sent = 0;
        if (!excluded && c->_writeQueued(data, n, &sent))
            last = sent;
    }
    if (done)
        *done = last;
    return true;
}

bool netPort::_writeQueued(const void* data, uint32_t n, uint32_t* done)
{
    const queuePtr queue = _queue();
    if (!queue)
        return write(data, n, done, nullptr);
    // What the socket takes now goes at once, without waiting: only the rest wakes the
    // connection's own thread, so a line to many peers wakes none while their sockets keep up.
    return _connected && queue->put(data, n, done);
}

bool netPort::_writeStream(const void* data, uint32_t n, uint32_t* done)
{
    if (_async) {
        const queuePtr queue = _queue();
        return queue && _connected && queue->put(data, n, done);
    }
    std::lock_guard<std::mutex> writer(_writeLock);
    socketPtr s = _sock();
    if (!s || !_connected)
        return false;
    bool ok = false;
    const uint32_t sent = s->sendAll(data, n, kWriteStall, ok);
    if (done)
        *done = sent;
    return ok;
}

uint32_t netPort::_datagramTarget(const vcore::str& text) const
{
    // The broadcast's own text is not a peer: url2ip would read it as "no address".
    if (text.len() == 0 || text == u"255.255.255.255")
        return _broadcastAddress;
    return url2ip(text);
}

bool netPort::_sendDatagrams(uint32_t ip, const void* data, uint32_t n, uint32_t* done)
{
    std::lock_guard<std::mutex> writer(_writeLock);
    socketPtr s = _sock();
    if (!s)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t sent = 0;
    bool ok = true;
    // An empty write is one empty datagram.
    do {
        const uint32_t size = std::min(n - sent, kDatagramMax);
        ok = s->sendTo(p + sent, size, ip, _port, kWriteStall, _sourceAddress);
        if (ok)
            sent += size;
    } while (ok && sent < n);
    if (done)
        *done = sent;
    return ok;
}

bool netPort::writeTo(int ip, const void* data, uint32_t n, uint32_t* done)
{
    if (done)
        *done = 0;
    const uint32_t target = static_cast<uint32_t>(ip);
    if (_isRaw())
        return false;
    if (_isDatagram()) {
        const bool broadcast = target == 0 || target == kLocalHost || target == kAllOnes;
        return _sendDatagrams(broadcast ? _broadcastAddress.load() : target, data, n, done);
    }
    std::lock_guard<std::mutex> writer(_writeLock);
    std::lock_guard<std::mutex> guard(_clientsLock);
    for (const clientPtr& c : _clients) {
        if (url2ip(c->opponent()) == target)
            c->_writeQueued(data, n, done);
    }
    return true;
}

bool netPort::writeTo(const char16_t* host, const void* data, uint32_t n, uint32_t* done)
{
    const uint32_t ip = host && *host ? url2ip(vcore::str(host)) : kAllOnes;
    return writeTo(static_cast<int>(ip), data, n, done);
}

bool netPort::writeTo(const char16_t* host, const vcore::str& text)
{
    vcore::str bytes(text);
    const char* p = bytes.getStr();
    return writeTo(host, p, static_cast<uint32_t>(std::strlen(p)), nullptr);
}

bool netPort::writeTo(int ip, const vcore::str& text)
{
    vcore::str bytes(text);
    const char* p = bytes.getStr();
    return writeTo(ip, p, static_cast<uint32_t>(std::strlen(p)), nullptr);
}

netPort* netPort::createClient(const char16_t* name, uint32_t port, uint32_t conntype, uint32_t porttype,
                               uint32_t protocol)
{
    return new netPort(name, port, conntype, porttype, protocol);
}

void netPort::onOpen(vcore::ioport& port)
{
    report(u"netPort", u"onOpen", port);
}

void netPort::onClose(vcore::ioport& port)
{
    report(u"netPort", u"onClose", port);
}

void netPort::onData(vcore::ioport& port)
{
    report(u"netPort", u"onData", port);
}

void netPort::onTimeOut(vcore::ioport& port)
{
    report(u"netPort", u"onTimeOut", port);
}

} // namespace vnet
