#pragma once

#include "framework/core/netPort.h"
#include "framework/core/str.h"
#include "replay/hostlink/hostLinkReader.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace vwin {
class vWidget;
}

// The host window's end of the host link: a client port to 127.0.0.1 that connects again after
// every loss. Its service thread only gathers lines; it hands each one, and each opening and
// loss of the connection, in arrival order to the window, whose thread executes them.
//
// Nothing on the link is lost. Each entry goes into a queue of the link's and is announced to the
// window by a user event of its own, posted the way every link hands work over: while the
// window's message queue is full the service thread waits for room, so the connection stops
// being read and the peer's sending slows down. The window takes the entries in batches, so an
// event may find its entry taken already. The service thread waits holding nothing the window's
// thread needs: engine calls happen on the window's thread alone.
class vrLink : public vnet::netPort {
public:
    // What the window's thread takes from the queue.
    enum class event { line, opened, lost };
    struct entry {
        event kind;
        vcore::str text; // the line, for event::line
    };

    // The user event that tells the window entries are waiting.
    static constexpr int entriesWaiting = 20;

    // `window` is borrowed: it outlives the link, which is closed before it goes.
    vrLink(vwin::vWidget& window, uint16_t port);
    ~vrLink() override;

    // Connects, and keeps connecting. close() stops it; a wait for room in the window's queue
    // then ends, and what was read stays queued.
    void start();
    // Writes the text's 8-bit form as it is; lost while the link is down.
    void send(const vcore::str& text);

    // The window's thread: takes up to `most` entries in arrival order; the events of the rest
    // are still on their way, so each batch leaves its message loop free in between.
    std::deque<entry> take(size_t most);

    bool vOpen(vcore::ioport& port) override;
    bool vClose(vcore::ioport& port) override;
    bool vData(vcore::ioport& port) override;

private:
    // The service thread: queues the entry and posts the window its event, waiting while the
    // window's queue is full (false when the link is closing meanwhile: no event goes out for it).
    bool queueForWindow(entry e);

    vwin::vWidget& m_window;
    hostLinkReader m_reader;

    std::mutex m_lock;
    std::deque<entry> m_entries;
};
