#pragma once

#include "framework/core/netPort.h"
#include "framework/core/str.h"
#include "replay/hostlink/hostLinkReader.h"

#include <condition_variable>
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
// Nothing on the link is lost. The hand-over is a queue of its own with room for `capacity`
// entries, which the window takes in batches on one posted user event at a time (a window's
// message queue is bounded, and a post into a full one would drop the line). When the queue is
// full the service thread waits for room, so the connection stops being read and the peer's
// sending slows down. It waits holding nothing the window's thread needs: engine calls happen
// on the window's thread alone.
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
    // Entries waiting at most; a burst beyond that waits in the connection.
    static constexpr size_t capacity = 4096;

    // `window` is borrowed: it outlives the link, which is closed before it goes.
    vrLink(vwin::vWidget& window, uint16_t port);
    ~vrLink() override;

    // Connects, and keeps connecting. close() stops it; a wait for room in the queue then ends,
    // and what was read stays queued.
    void start();
    // Writes the text's 8-bit form as it is; lost while the link is down.
    void send(const vcore::str& text);

    // The window's thread: takes up to `most` entries in arrival order. When more wait, the
    // window is told again, so each batch leaves its message loop free in between.
    std::deque<entry> take(size_t most);

    bool vOpen(vcore::ioport& port) override;
    bool vClose(vcore::ioport& port) override;
    bool vData(vcore::ioport& port) override;

private:
    // The service thread: queues the entry, waiting while the queue is full (false when the
    // link is closing meanwhile: the entry goes with the connection).
    bool handOver(entry e);
    // Under m_lock: tells the window once that entries wait.
    void tellWindow();

    vwin::vWidget& m_window;
    hostLinkReader m_reader;

    std::mutex m_lock;
    std::condition_variable m_room;
    std::deque<entry> m_entries;
    // A user event is on its way to the window; guarded by m_lock.
    bool m_told = false;
};
