#include "pellam/vrLink.h"

#include "framework/win/vWidget.h"

#include <algorithm>
#include <vector>

namespace {

// The most read at once; whatever is left is read in the next turn.
constexpr uint64_t kChunk = 4096;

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

void vrLink::handOver(int n, vcore::str* line)
{
    // A window that is gone takes nothing: what was posted along is freed here.
    if (!m_window.postUserEvent(n, 0, reinterpret_cast<LPARAM>(line)))
        delete line;
}

bool vrLink::vOpen(vcore::ioport&)
{
    // A new connection starts with a new line.
    m_reader.clear();
    handOver(linkOpened, nullptr);
    return true;
}

bool vrLink::vClose(vcore::ioport&)
{
    handOver(linkLost, nullptr);
    return true;
}

bool vrLink::vData(vcore::ioport& port)
{
    // Everything there now is read, or no further data report comes.
    std::vector<uint8_t> chunk;
    for (uint64_t left = port.remain(); left > 0; left = port.remain()) {
        chunk.resize(static_cast<size_t>(std::min(left, kChunk)));
        uint32_t done = 0;
        if (!port.read(chunk.data(), static_cast<uint32_t>(chunk.size()), &done) || done == 0)
            break;
        m_reader.add(chunk.data(), done,
                     [this](const vcore::str& line) { handOver(linePosted, new vcore::str(line)); });
    }
    return true;
}
