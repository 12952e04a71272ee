/*
 * Carries the host link from its service thread to the window's thread. vData turns arriving bytes
 * into lines, while vOpen and vClose add openings and losses; all pass through one locked queue,
 * each followed by a posted user event, on which the window calls take. Replies go the other way
 * through send, which writes to the port on the caller's thread.
 */
#include "pellam/vrLink.h"

#include "framework/core/pendingBytes.h"
#include "framework/core/postMessageWaitingForRoom.h"
#include "framework/win/vWidget.h"
#include "platform/user/messages.h"

#include <algorithm>
#include <iterator>
#include <utility>

vrLink::vrLink(vwin::vWidget& window, uint16_t port)
    : vnet::netPort(u"Pellam", port, vnet::netPort::connClient | vnet::netPort::connReconnect), m_window(window)
{
}

vrLink::~vrLink()
{
    // Both steps must finish in this body: the handlers use m_reader, m_lock and m_entries, which
    // are destroyed right after it.
    close();
    // A service thread that the close let go may still be in this class's handlers.
    awaitReleased();
}

void vrLink::start()
{
    open(u"127.0.0.1", false, false, static_cast<int>(port()), false, true);
}

void vrLink::send(const vcore::str& text)
{
    vcore::str bytes(text);
    uint32_t done = 0;
    write(bytes.getStr(), bytes.len(), &done);
}

bool vrLink::queueForWindow(entry e)
{
    {
        // Released before the post, which may wait for room that only the window's thread can
        // make, and that thread needs this lock in take().
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.push_back(std::move(e));
    }
    return vcore::postMessageWaitingForRoom(m_window.winId(), WM_USER + entriesWaiting, 0, 0,
                                            [this] { return _closing.load(); });
}

std::deque<vrLink::entry> vrLink::take(size_t most)
{
    std::deque<entry> batch;
    std::lock_guard<std::mutex> guard(m_lock);
    // With 100 entries and a limit of 64, one call takes 64 and the next 36; an empty queue gives
    // an empty batch.
    const size_t n = std::min(most, m_entries.size());
    std::move(m_entries.begin(), m_entries.begin() + static_cast<long>(n), std::back_inserter(batch));
    m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<long>(n));
    return batch;
}

bool vrLink::vOpen(vcore::ioport&)
{
    // A new connection starts with a new line.
    m_reader.clear();
    queueForWindow({event::opened, {}});
    return true;
}

bool vrLink::vClose(vcore::ioport&)
{
    queueForWindow({event::lost, {}});
    return true;
}

bool vrLink::vData(vcore::ioport& port)
{
    // Everything there now is read, or no further data report comes.
    const vcore::pendingBytes bytes = vcore::readPending(port);
    m_reader.add(bytes.data, bytes.size, [this](const vcore::str& line) { queueForWindow({event::line, line}); });
    return true;
}
