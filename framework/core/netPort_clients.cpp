// The accepted clients of a server port: accepting, the guarded list, and deleting the ports
// of closed clients once their threads have ended.

#include "framework/core/netPort.h"

#include "framework/core/internal/netSocket.h"
#include "platform/sys/debugLog.h"
#include "platform/sys/kernel.h"

#include <algorithm>
#include <map>
#include <thread>
#include <vector>

namespace vnet {

namespace {

// The send buffer of an accepted connection.
constexpr uint32_t kAcceptedSendBuffer = 16384;

} // namespace

netPort* netPort::client(uint32_t i)
{
    std::lock_guard<std::mutex> guard(_clientsLock);
    return _clients[i];
}

uint32_t netPort::clientCount()
{
    std::lock_guard<std::mutex> guard(_clientsLock);
    return _clients.count();
}

bool netPort::anyClientConnected(const netPort* except)
{
    std::lock_guard<std::mutex> guard(_clientsLock);
    for (uint32_t i = 0; i < _clients.count(); ++i) {
        netPort* c = _clients[i];
        if (c != except && c->connected())
            return true;
    }
    return false;
}

void netPort::_acceptEvent(const socketPtr& s)
{
    uint32_t ip = 0;
    uint32_t port = 0;
    bool nothingWaiting = false;
    socketPtr accepted = s->accept(ip, port, nothingWaiting);
    if (!accepted) {
        // Out of descriptors or memory: the connection stays queued, so wait before the next try
        // instead of spinning on it.
        if (!nothingWaiting)
            _pause(100);
        return;
    }
    if (!_makeRoom()) {
        platform::debugLog("net", "a connection from %u.%u.%u.%u refused: every one of the %u held said who it is",
                           ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF, _clientLimit.load());
        accepted->abort();
        return;
    }
    netPort* c = createClient(_name, _port, _conntype, _porttype, _protocol);
    if (!c) {
        accepted->abort();
        return;
    }
    c->_asyncData = _asyncData;
    // The system holds only a little of what waits for the peer: the rest waits in the
    // connection's queue, where its age shows, so a peer that falls behind is let go in time.
    accepted->setBufferSize(false, kAcceptedSendBuffer);
    c->_keepAlive = _keepAlive.load();
    c->_porttype = _porttype.load();
    c->_protocol = _protocol.load();
    c->_applyKeepAlive(*accepted);
    c->_setSocket(std::move(accepted));
    c->_portOpponent = port;
    c->_server = this;
    c->_connected = true;
    c->_ip = ip;
    c->_opponentIP = ip;
    ip2str(ip, c->_opponent);
    c->_name = c->_opponent;
    c->_async = true;
    c->_conntype = connClient;
    c->_acceptedAt = GetTickCount64();
    c->_identifyWithin = _identifyWithin.load();
    c->_startQueue();
    c->setCallback(getCallback());
    {
        std::lock_guard<std::mutex> guard(_clientsLock);
        if (!_clients.add(c))
            platform::debugLog("net", "the client list cannot grow: a client runs outside it");
    }
    if (!vOpen(*c))
        onOpen(*c);
    // The client's thread starts only now, so whoever took the report has connected its signals
    // before the client reports its first data.
    if (c->_sock()) {
        c->_startService();
    } else if (c->_server.exchange(nullptr)) {
        _retire(c); // closed by the report's handler
    }
}

bool netPort::_makeRoom()
{
    std::lock_guard<std::mutex> guard(_clientsLock);
    uint32_t held = 0;
    // The silent connections (not said who they are, not being let go) of each peer address.
    std::map<uint32_t, std::vector<netPort*>> silent;
    for (uint32_t i = 0; i < _clients.count(); ++i) {
        netPort* c = _clients[i];
        if (c->_lettingGo)
            continue;
        ++held;
        if (!c->_identified)
            silent[c->_opponentIP].push_back(c);
    }
    if (held < _clientLimit)
        return true;
    // The peer address that holds the most silent connections gives up its oldest: a device that
    // floods the port makes room with its own connections, never with another peer's newest, so a
    // station that connects meanwhile has its time to say who it is.
    const std::vector<netPort*>* most = nullptr;
    for (const auto& [address, connections] : silent) {
        if (!most || connections.size() > most->size())
            most = &connections;
    }
    if (!most)
        return false;
    netPort* oldest = *std::min_element(most->begin(), most->end(),
                                        [](const netPort* a, const netPort* b) { return a->_acceptedAt < b->_acceptedAt; });
    oldest->_letGo("makes room for a newer connection");
    return true;
}

void netPort::_letGo(const char* why)
{
    if (_lettingGo.exchange(true))
        return;
    const uint32_t ip = _opponentIP;
    platform::debugLog("net", "the peer %u.%u.%u.%u:%u %s: connection reset", ip >> 24, (ip >> 16) & 0xFF,
                       (ip >> 8) & 0xFF, ip & 0xFF, _portOpponent.load(), why);
    if (socketPtr s = _sock())
        s->abort();
}

uint64_t netPort::_identifyDeadline() const
{
    if (_identifyWithin == 0 || _acceptedAt == 0 || _identified || _lettingGo)
        return 0;
    return _acceptedAt + _identifyWithin;
}

void netPort::_retire(netPort* c)
{
    {
        std::lock_guard<std::mutex> guard(_clientsLock);
        _clients.remove(c);
        if (std::find(_retired.begin(), _retired.end(), c) == _retired.end())
            _retired.push_back(c);
    }
    // The server's thread deletes it, and with it its thread and descriptors, at once rather
    // than at the next connection.
    _wakeService();
}

void netPort::_closeClients(clock::time_point until, closeReports* reports)
{
    std::vector<netPort*> taken;
    {
        std::lock_guard<std::mutex> guard(_clientsLock);
        for (uint32_t i = 0; i < _clients.count(); ++i)
            taken.push_back(_clients[i]);
        while (_clients.count())
            _clients.remove(0u);
    }
    std::vector<netPort*> closing;
    for (netPort* c : taken) {
        if (!c->_server.exchange(nullptr)) {
            // A client closing on its own thread at this moment retires itself: it is waited
            // for, so it never reaches a server that is gone by then.
            _awaitRetirement(c);
            continue;
        }
        // Every client's thread is asked first, so they all end meanwhile, not one after another.
        c->_closing = true;
        c->stop(0);
        closing.push_back(c);
    }
    closeReports here;
    closeReports& told = reports ? *reports : here;
    for (netPort* c : closing) {
        {
            std::lock_guard<std::mutex> control(c->_controlLock);
            c->_closeLocked(until, told);
        }
        std::lock_guard<std::mutex> guard(_clientsLock);
        _retired.push_back(c);
    }
    // Told by whoever holds the list, before any of them is deleted.
    if (!reports)
        _report(here);
}

void netPort::_awaitRetirement(netPort* c)
{
    // The client has only its own retirement call left to make, which takes no other lock.
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(_clientsLock);
            if (std::find(_retired.begin(), _retired.end(), c) != _retired.end())
                return;
        }
        std::this_thread::yield();
    }
}

bool netPort::_retiredWaiting()
{
    std::lock_guard<std::mutex> guard(_clientsLock);
    return !_retired.empty();
}

void netPort::_reap(bool waitForThreads)
{
    std::vector<netPort*> dead;
    {
        std::lock_guard<std::mutex> guard(_clientsLock);
        auto kept = std::remove_if(_retired.begin(), _retired.end(), [&](netPort* c) {
            // A client whose thread is the caller is below us on the stack: it is left to itself.
            if (c->ownThread()) {
                if (waitForThreads)
                    platform::debugLog("net", "a client port closed from its own thread stays allocated");
                return false;
            }
            // A client whose thread was let go is deleted once that thread has ended too.
            if (!waitForThreads && (!c->finished() || c->releasedRunning()))
                return false;
            dead.push_back(c);
            return true;
        });
        _retired.erase(kept, _retired.end());
    }
    for (netPort* c : dead)
        delete c;
}

} // namespace vnet
