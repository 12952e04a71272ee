// The accepted clients of a server port: accepting, the guarded list, and deleting the ports
// of closed clients once their threads have ended.

#include "framework/core/netPort.h"

#include "framework/core/internal/netSocket.h"
#include "platform/sys/debugLog.h"

#include <algorithm>
#include <thread>

namespace vnet {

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

void netPort::_acceptEvent(const socketPtr& s)
{
    netPort* c = createClient(_name, _port, _conntype, _porttype, _protocol);
    if (!c)
        return;
    c->_asyncData = _asyncData;

    uint32_t ip = 0;
    uint32_t port = 0;
    bool nothingWaiting = false;
    socketPtr accepted = s->accept(ip, port, nothingWaiting);
    if (!accepted) {
        delete c;
        // Out of descriptors or memory: the connection stays queued, so wait before the next try
        // instead of spinning on it.
        if (!nothingWaiting)
            _pause(100);
        return;
    }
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
    c->_porttype = _porttype.load();
    c->_protocol = _protocol.load();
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

void netPort::_retire(netPort* c)
{
    std::lock_guard<std::mutex> guard(_clientsLock);
    _clients.remove(c);
    if (std::find(_retired.begin(), _retired.end(), c) == _retired.end())
        _retired.push_back(c);
}

void netPort::_closeClients()
{
    std::vector<netPort*> taken;
    {
        std::lock_guard<std::mutex> guard(_clientsLock);
        for (uint32_t i = 0; i < _clients.count(); ++i)
            taken.push_back(_clients[i]);
        while (_clients.count())
            _clients.remove(0u);
    }
    for (netPort* c : taken) {
        if (!c->_server.exchange(nullptr)) {
            // A client closing on its own thread at this moment retires itself: it is waited
            // for, so it never reaches a server that is gone by then.
            _awaitRetirement(c);
            continue;
        }
        c->close();
        std::lock_guard<std::mutex> guard(_clientsLock);
        _retired.push_back(c);
    }
    _reap(false);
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
            if (!waitForThreads && !c->finished())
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
