// What arrives on the link's ports, on their service threads.

#include "kelvo/app/ZAVCommClient.h"

#include "framework/core/pendingBytes.h"
#include "kelvo/app/lease.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiMainThread.h"

#include <cstdio>
#include <vector>

vcore::str ZAVCommClient::_peerText(vcore::ioport* port)
{
    auto* net = static_cast<vnet::netPort*>(port);
    vcore::str text;
    vnet::netPort::ip2str(net->opponentIP(), text);
    // A peer on this machine is shown by the address others know it by.
    if (text == u"127.0.0.1")
        net->getHostName(&text, 0);
    return text;
}

void ZAVCommClient::_onMainOpen(vcore::ioport* port)
{
    if (!port)
        return;
    auto* connection = static_cast<vnet::netPort*>(port);
    const vcore::str peer = _peerText(port);
    std::printf("Client connected: %s %d\n", vcore::str(peer).getStr(), static_cast<int>(connection->portOpponent()));
    std::fflush(stdout);
    // A client knows its peer again after the port's own reconnect, which no broker report or
    // dialog entry follows: the broker's rules weigh datagrams against where the link works.
    if (connection == &_main && (_main.conntype() & vnet::netPort::connServer) == 0) {
        _connectedAddress = connection->opponentIP();
        _connectedPort = static_cast<int32_t>(connection->portOpponent());
    }
    connection->connect(u"onClose", &_mainSlots, &_slots, &mainSlots::closed);
    connection->connect(u"onData", &_mainSlots, &_slots, &mainSlots::data);
    _postConnection(true);
    {
        std::lock_guard<std::mutex> guard(_buffersLock);
        _buffers[port] = std::make_shared<kelvo::app::lineBuffer>(kelvo::app::lineBuffer::rule::protocol);
    }
    onConnected(peer);
}

void ZAVCommClient::_onMainClose(vcore::ioport* port)
{
    if (!port)
        return;
    auto* connection = static_cast<vnet::netPort*>(port);
    const vcore::str peer = _peerText(port);
    std::printf("Client disconnected: %s %d\n", vcore::str(peer).getStr(),
                static_cast<int>(connection->portOpponent()));
    std::fflush(stdout);
    _connectedAddress = 0;
    _connectedPort = 0;
    // The closed connection's bytes are gone with it, whatever the others still send.
    {
        std::lock_guard<std::mutex> guard(_buffersLock);
        _buffers.erase(port);
    }
    connection->disconnect(&_mainSlots);
    if (_main.anyClientConnected(connection))
        return;
    _postConnection(false);
    onDisconnected(peer);
}

void ZAVCommClient::_onMainData(vcore::ioport* port)
{
    if (!port)
        return;
    const vcore::pendingBytes bytes = vcore::readPending(*port);
    std::shared_ptr<kelvo::app::lineBuffer> buffer;
    {
        std::lock_guard<std::mutex> guard(_buffersLock);
        auto it = _buffers.find(port);
        if (it == _buffers.end())
            it = _buffers.emplace(port, std::make_shared<kelvo::app::lineBuffer>(kelvo::app::lineBuffer::rule::protocol))
                     .first;
        buffer = it->second;
    }
    // Each connection's data comes on that connection's thread only: its buffer needs no lock.
    buffer->add(bytes.data, static_cast<uint32_t>(bytes.size));
    const std::shared_ptr<const settings> held = _settings();
    const settings& s = *held;
    if (const uint32_t dropped = buffer->takeDropped()) {
        std::printf("[%s %s] %u received line(s) over %u characters dropped\n", vcore::str(s.type).getStr(),
                    vcore::str(s.index).getStr(), dropped, buffer->cap());
        std::fflush(stdout);
    }
    // The port log gets what came and every line in one piece, before any line is handed on:
    // nothing the main thread answers can come before it.
    kelvo::app::lease<vcore::str> entries;
    entries->clear();
    _log.entry(u" in", buffer->text(), *entries);

    const bool handOn = s.mode.compareI(u"writeonly") != 0;
    thread_local std::vector<uiCmd*> lines;
    lines.clear();
    kelvo::app::lease<vcore::str> line;
    while (buffer->takeLine(*line)) {
        // A peer that sent a whole line is a station or a server, not an idle stranger: when a
        // serving link is full, it keeps its place.
        static_cast<vnet::netPort*>(port)->setIdentified();
        // A write-only link takes its lines out all the same, so its buffer holds only what is
        // unfinished.
        if (!handOn)
            continue;
        _log.entry(u"cmd", *line, *entries);
        uiCmd* raw = uiCmd::take(uiCmds::zav_message_raw);
        raw->addArg(s.type.getWCStr());
        raw->addArg(s.index.getWCStr());
        raw->addArg(line->getWCStr());
        lines.push_back(raw);
    }
    _log.write(*entries);
    // A full queue of the main thread holds this thread here, so the port is not read meanwhile
    // and the peer's sending slows down.
    for (uiCmd* raw : lines)
        uiPostToMain(s.log != 0 ? uiPostedLoggedCommand : uiPostedCommand, nullptr, raw, &_going);
}

void ZAVCommClient::_onUdpData(vcore::ioport* port)
{
    if (!port)
        return;
    const vcore::pendingBytes bytes = vcore::readPending(*port);
    vcore::str text;
    for (size_t i = 0; i < bytes.size; ++i)
        text.appendChar(static_cast<char16_t>(bytes.data[i]));
    _log.entry(u"UDP", text);
}

void ZAVCommClient::_onBrokerCommand(const vcore::str* text, vcore::ioport* broker)
{
    if (!text)
        return;
    onQ7Command(*text, broker);
}
