#include "pellam/vrLink.h"

#include "framework/win/vWidget.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace {

// The most read at once; whatever is left is read in the next turn.
constexpr uint64_t kChunk = 4096;
// While the queue is full the service thread looks again this often: a window event lost to a
// full message queue is told again, and a closing link stops the wait well within the time its
// close gives the thread.
constexpr std::chrono::milliseconds kRoomWait{50};

} // namespace

vrLink::vrLink(vwin::vWidget& window, uint16_t port)
    : vnet::netPort(u"Pellam", port, vnet::netPort::connClient | vnet::netPort::connReconnect), m_window(window)
{
}

vrLink::~vrLink()
{
    close();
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

void vrLink::tellWindow()
{
    if (m_told)
        return;
    // A full message queue takes nothing: the next hand-over or wait tells it again.
    m_told = m_window.postUserEvent(entriesWaiting, 0, 0);
}

bool vrLink::handOver(entry e)
{
    std::unique_lock<std::mutex> guard(m_lock);
    while (m_entries.size() >= capacity && !_closing) {
        tellWindow();
        m_room.wait_for(guard, kRoomWait);
    }
    if (_closing)
        return false;
    m_entries.push_back(std::move(e));
    tellWindow();
    return true;
}

std::deque<vrLink::entry> vrLink::take(size_t most)
{
    std::deque<entry> batch;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const size_t n = std::min(most, m_entries.size());
        std::move(m_entries.begin(), m_entries.begin() + static_cast<long>(n), std::back_inserter(batch));
        m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<long>(n));
        m_told = false;
        if (!m_entries.empty())
            tellWindow();
    }
    m_room.notify_all();
    return batch;
}

bool vrLink::vOpen(vcore::ioport&)
{
    // A new connection starts with a new line.
    m_reader.clear();
    handOver({event::opened, {}});
    return true;
}

bool vrLink::vClose(vcore::ioport&)
{
    handOver({event::lost, {}});
    return true;
}

bool vrLink::vData(vcore::ioport& port)
{
    // Everything there now is read, or no further data report comes.
    std::vector<uint8_t> chunk;
    for (uint64_t left = port.remain(); left > 0 && !_closing; left = port.remain()) {
        chunk.resize(static_cast<size_t>(std::min(left, kChunk)));
        uint32_t done = 0;
        if (!port.read(chunk.data(), static_cast<uint32_t>(chunk.size()), &done) || done == 0)
            break;
        m_reader.add(chunk.data(), done, [this](const vcore::str& line) { handOver({event::line, line}); });
    }
    return true;
}
