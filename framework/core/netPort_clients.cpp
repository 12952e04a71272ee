// The accepted clients of a server port: accepting, the list that shares them, and letting go of
// them. A client is deleted by whoever lets go of it last (see the rule in netPort.h).

#include "framework/core/netPort.h"

#include "framework/core/internal/netSocket.h"
#include "framework/core/internal/serviceRun.h"
#include "platform/sys/debugLog.h"
#include "platform/sys/kernel.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vnet {

namespace {

// The send buffer of an accepted connection.
constexpr uint32_t kAcceptedSendBuffer = 16384;

void logPeer(uint32_t ip, uint32_t port, const char* what)
{
    platform::debugLog("net", "the peer %u.%u.%u.%u:%u %s", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF,
                       port, what);
}

} // namespace

std::shared_ptr<netPort> netPort::client(uint32_t i)
{
    std::lock_guard<std::mutex> guard(_clientsLock);
    return i < _clients.size() ? _clients[i] : nullptr;
}

uint32_t netPort::clientCount()
{
    std::lock_guard<std::mutex> guard(_clientsLock);
    return static_cast<uint32_t>(_clients.size());
}

bool netPort::anyClientConnected(const netPort* except)
{
    std::lock_guard<std::mutex> guard(_clientsLock);
    return std::any_of(_clients.begin(), _clients.end(),
                       [&](const clientPtr& c) { return c.get() != except && c->connected(); });
}

netPort* netPort::_owner()
{
    std::lock_guard<std::mutex> guard(_serverLock);
    return _server;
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
    // The client's thread and queue each need a wake-up counter; at the open-file limit there may
    // be none, and a connection nothing can wake could not be closed.
    const runPtr run = std::make_shared<internal::serviceRun>();
    if (!run->waker.valid()) {
        logPeer(ip, port, "refused: no wake-up counter for its thread");
        accepted->abort();
        return;
    }
    netPort* made = createClient(_name, _port, _conntype, _porttype, _protocol);
    if (!made) {
        accepted->abort();
        return;
    }
    // Held here until the report below has returned, whatever a handler or a close does meanwhile.
    const clientPtr c(made);
    c->_asyncData = _asyncData;
    // The system holds only a little of what waits for the peer: the rest waits in the
    // connection's queue, where its age shows, so a peer that falls behind is let go in time.
    accepted->setBufferSize(false, kAcceptedSendBuffer);
    c->_keepAlive = _keepAlive.load();
    c->_porttype = _porttype.load();
    c->_protocol = _protocol.load();
    c->_applyKeepAlive(*accepted);
    c->_setSocket(accepted);
    c->_portOpponent = port;
    c->_ip = ip;
    c->_opponentIP = ip;
    ip2str(ip, c->_opponent);
    c->_name = c->_opponent;
    c->_async = true;
    c->_conntype = connClient;
    c->_acceptedAt = GetTickCount64();
    c->_identifyWithin = _identifyWithin.load();
    if (!c->_connectionUp(accepted)) {
        accepted->abort();
        return;
    }
    c->setCallback(getCallback());
    {
        std::lock_guard<std::mutex> guard(_clientsLock);
        _clients.push_back(c);
    }
    {
        std::lock_guard<std::mutex> guard(c->_serverLock);
        c->_server = this;
    }
    if (!vOpen(*c))
        onOpen(*c);
    // The client's thread starts only now, so whoever took the report has connected its signals
    // before the client reports its first data. A client closed meanwhile (by the report's
    // handler, or with this server by another thread) starts nothing.
    std::lock_guard<std::mutex> control(c->_controlLock);
    std::lock_guard<std::mutex> guard(c->_serverLock);
    if (c->_server != this)
        return;
    if (c->_sock()) {
        c->_startService(run);
        return;
    }
    c->_server = nullptr;
    std::lock_guard<std::mutex> listGuard(_clientsLock);
    _clients.erase(std::remove(_clients.begin(), _clients.end(), c), _clients.end());
}

bool netPort::_makeRoom()
{
    std::lock_guard<std::mutex> guard(_clientsLock);
    uint32_t held = 0;
    // The silent connections (not said who they are, not being let go) of each peer address.
    std::map<uint32_t, std::vector<netPort*>> silent;
    for (const clientPtr& c : _clients) {
        if (c->_lettingGo)
            continue;
        ++held;
        if (!c->_identified)
            silent[c->_opponentIP].push_back(c.get());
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
    const std::string what = std::string(why) + ": connection reset";
    logPeer(_opponentIP, _portOpponent, what.c_str());
    if (socketPtr s = _sock())
        s->abort();
}

uint64_t netPort::_identifyDeadline() const
{
    if (_identifyWithin == 0 || _acceptedAt == 0 || _identified || _lettingGo)
        return 0;
    return _acceptedAt + _identifyWithin;
}

void netPort::_leaveServer()
{
    // The server's hold, let go once no lock of this client is held.
    clientPtr listed;
    // Under the client's own lock: a server that lets go of its clients meanwhile waits for this,
    // and is never reached once it has.
    std::lock_guard<std::mutex> guard(_serverLock);
    netPort* server = std::exchange(_server, nullptr);
    if (!server)
        return;
    std::lock_guard<std::mutex> listGuard(server->_clientsLock);
    auto at = std::find_if(server->_clients.begin(), server->_clients.end(),
                           [&](const clientPtr& c) { return c.get() == this; });
    if (at == server->_clients.end())
        return;
    listed = std::move(*at);
    server->_clients.erase(at);
}

void netPort::_closeClients(clock::time_point until, closeReports* reports)
{
    std::vector<clientPtr> taken;
    {
        std::lock_guard<std::mutex> guard(_clientsLock);
        taken.swap(_clients);
    }
    std::vector<clientPtr> closing;
    for (clientPtr& c : taken) {
        {
            // A client that left on its own (its peer closed) is its own thread's to finish.
            std::lock_guard<std::mutex> guard(c->_serverLock);
            if (c->_server != this)
                continue;
            c->_server = nullptr;
        }
        // Every client's thread is asked first, so they all end meanwhile, not one after another.
        c->_closing = true;
        c->stop(0);
        closing.push_back(std::move(c));
    }
    closeReports here;
    closeReports& told = reports ? *reports : here;
    for (const clientPtr& c : closing) {
        if (c->ownThread()) {
            // A client's handler closes its server: the client's turn may be held by a close on
            // another thread that waits for this very thread.
            c->_closeLocked(until, told);
        } else {
            std::lock_guard<std::mutex> control(c->_controlLock);
            c->_closeLocked(until, told);
        }
        // Its close report holds it from here on; a thread let go holds it too, and may still be
        // in this server's hooks: the server waits for it before it goes.
        if (c->releasedRunning()) {
            std::lock_guard<std::mutex> guard(_clientsLock);
            _lingering.erase(std::remove_if(_lingering.begin(), _lingering.end(),
                                            [](const std::weak_ptr<netPort>& w) { return w.expired(); }),
                             _lingering.end());
            _lingering.push_back(c);
        }
    }
    if (!reports)
        _report(here);
}

void netPort::_awaitLingering()
{
    std::vector<std::weak_ptr<netPort>> lingering;
    {
        std::lock_guard<std::mutex> guard(_clientsLock);
        lingering.swap(_lingering);
    }
    for (const std::weak_ptr<netPort>& w : lingering) {
        // Gone already: its thread ended and let go of it.
        if (clientPtr c = w.lock())
            c->awaitReleased();
    }
}

} // namespace vnet
