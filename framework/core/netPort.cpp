// The port's logic: opening, closing, reading and writing. The service loop is in
// netPort_service.cpp, the clients of a server in netPort_clients.cpp, the socket calls in
// netPort_posix.cpp.

#include "framework/core/netPort.h"

#include "framework/core/internal/netSocket.h"
#include "framework/core/internal/plainNumber.h"
#include "framework/core/internal/sendQueue.h"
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
    // A service thread let go still runs this object's code until its handler returns.
    awaitReleased();
    _reap(true);
}

void netPort::stopAsked(void* context)
{
    if (context)
        static_cast<internal::netWaker*>(context)->wake();
}

internal::netWaker& netPort::_ownWaker() const
{
    return *static_cast<internal::netWaker*>(runContext());
}

void netPort::_wakeService()
{
    wakerPtr waker;
    {
        std::lock_guard<std::mutex> guard(_socketLock);
        waker = _service;
    }
    if (waker)
        waker->wake();
}

void netPort::_startService()
{
    auto waker = std::make_shared<internal::netWaker>();
    {
        std::lock_guard<std::mutex> guard(_socketLock);
        _service = waker;
    }
    start(std::move(waker));
}

netPort::socketPtr netPort::_sock()
{
    std::lock_guard<std::mutex> guard(_socketLock);
    return _socket;
}

void netPort::_setSocket(socketPtr s)
{
    socketPtr old;
    queuePtr queue;
    {
        std::lock_guard<std::mutex> guard(_socketLock);
        // A service thread asked to stop installs nothing: the close that asked clears the port,
        // and may have started another run on it already.
        if (s && ownThread() && _stopping())
            return;
        old = std::move(_socket);
        _socket = std::move(s);
        queue = std::move(_sendQueue);
    }
    // A queue still here belongs to the old socket: what the socket takes now, then it ends.
    if (queue)
        queue->finish(std::chrono::milliseconds(0));
    // `old` closes here, outside the lock, once no other thread holds it any more.
}

void netPort::_startQueue()
{
    if (!_async || !_isStream())
        return;
    std::lock_guard<std::mutex> guard(_socketLock);
    if (_socket)
        _sendQueue = std::make_shared<internal::sendQueue>(_socket, _opponentIP.load(), _portOpponent.load());
}

netPort::queuePtr netPort::_queue()
{
    std::lock_guard<std::mutex> guard(_socketLock);
    return _sendQueue;
}

netPort::queuePtr netPort::_takeQueue()
{
    std::lock_guard<std::mutex> guard(_socketLock);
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
    if (!_createSocket())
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
        bound = _bindOrConnect();
    if (!_async) {
        _connected = bound;
        return bound;
    }
    _startService();
    return true;
}

bool netPort::_createSocket()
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
    _closeReported = false;
    _attemptPending = false;
    _readArmed = true;
    _setSocket(std::move(s));
    return true;
}

// A new connection attempt gets a new socket; the failed one goes without a report.
bool netPort::_freshSocket()
{
    socketPtr s = internal::netSocket::create(_porttype, _protocol);
    if (s) {
        s->setReuseAddress(true);
        s->setBlocking(false);
        _applyKeepAlive(*s);
    }
    _attemptPending = false;
    _closeReported = false;
    _readArmed = true;
    _setSocket(std::move(s));
    return _sock() != nullptr;
}

bool netPort::_bindOrConnect()
{
    socketPtr s = _sock();
    if (!s)
        return false;
    const bool isServer = (_conntype & connServer) != 0;
    _opponentIP = _ip.load();
    _portOpponent = _port.load();
    {
        std::lock_guard<std::mutex> guard(_addressLock);
        _opponent = _name;
    }

    if (_isRaw()) {
        // The interface may come up later: an unbound raw port tries again on every pass.
        if (!s->bindInterfaceOf(_ip))
            return false;
        _connected = true;
        if (_async && (_conntype & connClient)) {
            _open.set();
            if (!vOpen(*this))
                onOpen(*this);
        }
        return true;
    }

    if ((_conntype & connClient) && _isDatagram()) {
        if ((_conntype & connMulticast) && _bind(*s, 0, 0)) {
            if (_port == 0)
                _port = s->boundPort().value_or(0);
            s->setMulticastTTL(2);
            _connected = true;
            return true;
        }
        // A fresh local port chosen by the system; the port field keeps where datagrams go.
        if (!_bind(*s, 0, 0) && !internal::lastCallWouldBlock())
            return false;
        if (_port == 0)
            _port = s->boundPort().value_or(0);
        _connected = true;
        if (_async) {
            _open.set();
            if (!vOpen(*this))
                onOpen(*this);
        }
        return true;
    }

    if ((_conntype & connClient) && _isStream()) {
        _lastAttempt = GetTickCount64();
        const internal::connectResult r = s->connect(_ip, _port);
        if (r != internal::connectResult::failed) {
            _attemptPending = true;
            return true;
        }
    }

    if (_connected || (!isServer && !_isDatagram()))
        return false;
    if (!_bind(*s, isServer ? _bindAddress.load() : 0, _port) && !internal::lastCallWouldBlock())
        return false;
    if (_port == 0)
        _port = s->boundPort().value_or(0);
    if ((_conntype & connMulticast) && s->joinGroup(_ip)) {
        s->setMulticastTTL(2);
        _connected = true;
        return true;
    }
    if (_isStream() && !s->listen())
        return false;
    // A server reports no open of its own, only one for every client it accepts.
    _connected = true;
    return true;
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
    for (netPort* p : reports)
        p->onClose(*p);
    _reap(false);
}

void netPort::_closeLocked(clock::time_point until, closeReports& reports)
{
    _closing = true;
    _wake.set();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now()).count();
    release(static_cast<uint32_t>(std::max<int64_t>(left, 0)));
    _closeSocket(until, &reports);
    {
        std::lock_guard<std::mutex> guard(_socketLock);
        _service.reset();
    }
    _ip = 0;
}

void netPort::_closeFromOwnThread()
{
    _closing = true;
    _wake.set();
    stop(0);
    {
        // A run that was let go no longer owns the port: another may have opened it since.
        std::lock_guard<std::mutex> guard(_socketLock);
        if (_service.get() != runContext())
            return;
    }
    _closeSocket();
    _ip = 0;
}

void netPort::_closeSocket(clock::time_point until, closeReports* reports)
{
    if (until == clock::time_point::max())
        until = clock::now() + kCloseBound;
    socketPtr s;
    {
        std::lock_guard<std::mutex> guard(_socketLock);
        // One close reports a socket's end: a service thread let go may still be closing it.
        if (!_socketClosing) {
            s = _socket;
            _socketClosing = s != nullptr;
        }
    }
    if (s) {
        _closeClients(until, reports);
        // What was written before the close goes out first, as long as the peer takes it. A peer
        // that did not get all of it in time is reset: its stream ends short, and must not look
        // whole.
        const queuePtr written = _takeQueue();
        if (!written || written->finish(kCloseFlush, until))
            s->shutdownSend();
        else
            s->abort();
        if (reports)
            reports->push_back(this);
        else
            onClose(*this);
        queuePtr queue;
        {
            std::lock_guard<std::mutex> guard(_socketLock);
            if (_socket == s) {
                _socket.reset();
                queue = std::move(_sendQueue);
            }
            _socketClosing = false;
        }
        if (queue)
            queue->finish(std::chrono::milliseconds(0));
    }
    {
        std::lock_guard<std::mutex> guard(_readLock);
        _dropHeld();
    }
    _connected = false;
    _portOpponent = 0;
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
    _readArmed = true;
    if (_servingPort() != this)
        _wakeService();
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
    // failing client neither stops the others nor fails the write. Each client's own thread sends.
    std::lock_guard<std::mutex> writer(_writeLock);
    std::lock_guard<std::mutex> guard(_clientsLock);
    uint32_t last = 0;
    for (uint32_t i = 0; i < _clients.count(); ++i) {
        netPort* c = _clients[i];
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
    return _connected && queue->put(data, n, done, internal::sendQueue::sendNow::no);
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
    for (uint32_t i = 0; i < _clients.count(); ++i) {
        netPort* c = _clients[i];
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
