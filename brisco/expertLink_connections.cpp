// The expert link's connections, on the ports' service threads: they keep the list of connected
// expert stations and hand every received line and every change to the main window.

#include "brisco/expertLink.h"

#include "brisco/cutterLineReader.h"
#include "framework/core/pendingBytes.h"
#include "framework/core/postMessageWaitingForRoom.h"
#include "platform/sys/kernel.h"
#include "platform/user/messages.h"

#include <cstdio>
#include <vector>

namespace {

constexpr UINT kLineEvent = WM_USER + 3;
constexpr UINT kConnectionEvent = WM_USER + 1;

} // namespace

void expertLink::postConnectionChange()
{
    if (!_settings.netInfo)
        return;
    if (HWND window = _window.load())
        postToWindow(window, kConnectionEvent, 0);
}

bool expertLink::postToWindow(HWND window, UINT message, LPARAM lParam)
{
    // Holds nothing the main thread takes. On the main thread itself nothing waits.
    return vcore::postMessageWaitingForRoom(window, message, 0, lParam,
                                            [this, window] { return _releasing.load() || _window.load() != window; });
}

std::shared_ptr<cutterLineReader> expertLink::readerOf(vcore::ioport* port)
{
    std::lock_guard<std::mutex> guard(_readersLock);
    std::shared_ptr<cutterLineReader>& r = _readers[port];
    if (!r)
        r = std::make_shared<cutterLineReader>();
    return r;
}

void expertLink::opened(vcore::ioport* port)
{
    auto* connection = static_cast<vnet::netPort*>(port);
    if (!connection)
        return;
    connection->connect(u"onData", this, this, &expertLink::received);
    connection->connect(u"onClose", this, this, &expertLink::closed);
    vcore::str peer;
    vnet::netPort::ip2str(connection->opponentIP(), peer);
    {
        // A connection starts with an empty line, whatever an earlier one left.
        std::lock_guard<std::mutex> guard(_readersLock);
        _readers[port] = std::make_shared<cutterLineReader>();
    }
    {
        std::lock_guard<std::mutex> guard(_expertsLock);
        _experts.push_back({connection, connection->keep(), peer});
    }
    postConnectionChange();
}

void expertLink::closed(vcore::ioport* port)
{
    forget(static_cast<vnet::netPort*>(port));
}

// Out of the list before the main window hears of it, so that the label it shows is the new one.
void expertLink::forget(vnet::netPort* connection)
{
    if (!connection)
        return;
    connection->disconnect(this);
    // A client port that reconnects by itself is taken in again when it does.
    connection->connect(u"onOpen", this, this, &expertLink::opened);
    bool listed = false;
    {
        std::lock_guard<std::mutex> guard(_expertsLock);
        for (auto it = _experts.begin(); it != _experts.end(); ++it) {
            if (it->port == connection) {
                _experts.erase(it);
                listed = true;
                break;
            }
        }
    }
    {
        std::lock_guard<std::mutex> guard(_readersLock);
        _readers.erase(connection);
    }
    if (listed)
        postConnectionChange();
}

void expertLink::received(vcore::ioport* port)
{
    if (!port)
        return;
    Sleep(1);
    const vcore::pendingBytes bytes = vcore::readPending(*port);
    const std::shared_ptr<cutterLineReader> reader = readerOf(port);
    const std::vector<vcore::str> lines = reader->add(bytes.data, bytes.size);
    if (const uint32_t dropped = reader->takeDropped()) {
        vcore::str peer;
        vnet::netPort::ip2str(static_cast<vnet::netPort*>(port)->opponentIP(), peer);
        std::printf("%u received line(s) over %u bytes dropped from %s\n", dropped,
                    static_cast<unsigned>(cutterLineReader::kMaxLine), peer.getStr());
        std::fflush(stdout);
    }
    // An expert station that sent a whole line keeps its place when the port is full.
    if (!lines.empty())
        static_cast<vnet::netPort*>(port)->setIdentified();
    const HWND window = _window.load();
    for (const vcore::str& line : lines) {
        auto* copy = new vcore::str(line);
        // Belongs to the main window from here on; a window that is gone gets nothing. A full
        // queue holds this thread here, so the connection is not read and the station slows down.
        if (!window || !postToWindow(window, kLineEvent, reinterpret_cast<LPARAM>(copy)))
            delete copy;
    }
}
