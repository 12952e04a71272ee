#pragma once

#include "brisco/cutterSettings.h"
#include "framework/core/netPort.h"
#include "framework/core/str.h"
#include "framework/core/vObject.h"
#include "platform/types.h"

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class cutterLineReader;
class cutterLog;
class elem_combo;
class expertLinkOwner;

namespace vwin {
class vWidget;
}

// The DV cutter's side of the cutter link to the expert station. It waits for expert stations
// as a server (no address set) or connects to one as a client that reconnects by itself; it
// sends the cutter's messages to every connected station, or feeds them straight back into its
// own receive path while none is connected, so the cutter also works alone; it acts on what
// comes back (element names, points, review marks, participants, recording start and stop, the
// play position query and the clock); and it mirrors every message and log line as a datagram.
//
// The connections' service threads only read, keep the list of connected stations (under its
// lock) and post to the main window: each received line as WM_USER + 3 with a heap copy, each
// connection change as WM_USER + 1. The main window hands both to userEvent(). While the main
// window's queue is full a service thread waits for room, so a burst slows the station down and
// no line is lost; the wait ends when its port closes or the main thread takes the link's
// handlers off (then that line is dropped).
class expertLink : public vcore::vObject {
public:
    // The most expert stations served at once: the expert station, its backup and room for their
    // reconnects. When one more comes, the oldest that has sent no line makes room.
    static constexpr uint32_t kExperts = 8;

    // Where a dispatched message came from.
    enum class origin { expert, loopBack };

    // All borrowed, for the link's life.
    expertLink(const cutterSettings& settings, cutterLog& log, elem_combo& elements, expertLinkOwner& owner);
    expertLink(const expertLink&) = delete;
    expertLink& operator=(const expertLink&) = delete;
    ~expertLink() override;

    // Opens the expert port in its role and the mirror port; posts go to `window`.
    void open(HWND window);
    // Closes the expert port with its connections and the mirror port. Lines posted and not yet
    // handled are freed here (on the main window's thread).
    void close();

    void send(const vcore::str& text);
    void dispatch(const vcore::str& text, origin from);
    // WM_USER + n of the main window: 3 a received line (freed here), 1 a connection change.
    bool userEvent(int n, WPARAM wParam, LPARAM lParam);
    // Asks, then disconnects from every expert station, or without one opens the expert port
    // again. `parent` (borrowed) carries the question.
    void toggleConnection(vwin::vWidget* parent);

    size_t expertCount();
    const vcore::str& participant() const { return _participant; }
    vnet::netPort& expertPort() { return _expert; }
    vnet::netPort& mirrorPort() { return _mirror; }

private:
    struct expert {
        vnet::netPort* port; // the server's or the client port itself
        // Keeps a server's connection valid while it is listed or taken out of the list to be
        // closed, however its server and its own thread end meanwhile; empty for the client port.
        std::shared_ptr<vnet::netPort> held;
        vcore::str peer; // its address, for the connection label
    };

    // The ports' service threads (expertLink_connections.cpp).
    void opened(vcore::ioport* port);
    void closed(vcore::ioport* port);
    void received(vcore::ioport* port);
    void postConnectionChange();
    // Posts to `window`, waiting while its queue is full; false when it was not posted.
    bool postToWindow(HWND window, UINT message, LPARAM lParam);
    std::shared_ptr<cutterLineReader> readerOf(vcore::ioport* port);
    void openExpertPort();
    // Drops the connection from the list, as on its closing.
    void forget(vnet::netPort* port);

    // What dispatch() does per message (expertLink_dispatch.cpp).
    void elementName(const vcore::str& body);
    void participantText(const vcore::str& body);
    void reviewMark(const vcore::str& body);
    void point(const vcore::str& body, bool in);

    const cutterSettings& _settings;
    cutterLog& _log;
    elem_combo& _elements;
    expertLinkOwner& _owner;
    vnet::netPort _expert;
    vnet::netPort _mirror;
    std::atomic<HWND> _window{nullptr};
    // Set while the main thread takes the handlers off the ports, which waits for a handler that
    // runs: a line waiting for room in the main window's queue is dropped then.
    std::atomic<bool> _releasing{false};

    std::mutex _expertsLock; // guards _experts, also while sending
    std::vector<expert> _experts;
    std::mutex _readersLock; // guards the map, not the readers: each is used on its own thread
    std::map<vcore::ioport*, std::shared_ptr<cutterLineReader>> _readers;

    vcore::str _participant;
};
