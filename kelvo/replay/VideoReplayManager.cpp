// The host link's server: the lines sent to the host, what a connecting host receives, the lines
// it sends back, and the watchdog.

#include "kelvo/replay/VideoReplayManager.h"

#include "framework/core/pendingBytes.h"
#include "kelvo/replay/replayClock.h"
#include "platform/sys/debugLog.h"
#include "platform/sys/kernel.h"
#include "replay/hostlink/hostLinkLine.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// 127.0.0.1: the link's one peer runs on this machine.
constexpr uint32_t kLoopback = 0x7F000001;

void print(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

} // namespace

VideoReplayManager::VideoReplayManager(uint16_t port, const char16_t* programFolder)
    : VideoReplayManager(deferred{}, programFolder)
{
    listenOn(port);
}

VideoReplayManager::VideoReplayManager(deferred, const char16_t* programFolder)
    : vnet::netPort(nullptr), vcore::semaphore(1), _programFolder(programFolder), _linkPort(defaultPort)
{
    _created = replayClock::milliseconds();
    _lastData = replayClock::milliseconds();
    _reachable = true;
}

VideoReplayManager::~VideoReplayManager()
{
    // No handler of the port may run on an object that is going, not even one the close let go.
    close();
    awaitReleased();
    forgetConnection();
    if (_host.hProcess)
        CloseHandle(_host.hProcess);
}

void VideoReplayManager::forgetConnection()
{
    std::lock_guard<std::mutex> guard(_hostLock);
    _hostPort = nullptr;
    _connected = false;
}

void VideoReplayManager::openServer()
{
    // Opening closes the server first, and with it the host's connection.
    forgetConnection();
    bindAddress() = kLoopback;
    open(u"", false, true, _linkPort.load(), false, true);
    if (!connected()) {
        platform::debugLog("kelvo", "host link: port %u cannot be opened", static_cast<unsigned>(_linkPort.load()));
        return;
    }
    // A port of the system's choice is kept for every reopening.
    if (port() > 0 && port() <= 0xFFFF)
        _linkPort = static_cast<uint16_t>(port());
}

void VideoReplayManager::listenOn(uint16_t port)
{
    if (_askedPort == port)
        return;
    _askedPort = port;
    _linkPort = port;
    // Opening closes the server on the old port first.
    openServer();
}

void VideoReplayManager::lockList()
{
    lock(-1);
}

bool VideoReplayManager::watchdog()
{
    const uint64_t now = replayClock::milliseconds();
    if (now - _lastData.load() > silenceMs && _reachable.exchange(false)) {
        const vcore::str text(u"unreachable!");
        emitSignal(u"info", &text);
    }
    return _reachable.load();
}

void VideoReplayManager::markData()
{
    _lastData = replayClock::milliseconds();
    if (!_reachable.exchange(true)) {
        const vcore::str text(u"data");
        emitSignal(u"info", &text);
    }
}

// The server's write goes to every connected host.
bool VideoReplayManager::send(const vcore::str& text)
{
    return sendTo(*this, text);
}

bool VideoReplayManager::sendTo(vcore::ioport& port, const vcore::str& text)
{
    vcore::str line(text);
    line += u"\n";
    const char* bytes = line.getStr();
    const uint32_t n = static_cast<uint32_t>(std::strlen(bytes));
    uint32_t done = 0;
    return port.write(bytes, n, &done) && done == n;
}

void VideoReplayManager::windowGeometry(int x, int y, int w, int h)
{
    lockList();
    _x = x;
    _y = y;
    _width = w;
    _height = h;
    unlock();
    vcore::str line;
    line.sprintf(u"window_geometry;%d;%d;%d;%d", x, y, w, h);
    send(line);
}

void VideoReplayManager::windowShow(bool b)
{
    lockList();
    _show = b ? 1 : 0;
    unlock();
    vcore::str line;
    line.sprintf(u"window_show;%d", b ? 1 : 0);
    send(line);
}

void VideoReplayManager::windowFocus(bool b)
{
    vcore::str line;
    line.sprintf(u"window_focus;%d", b ? 1 : 0);
    send(line);
}

// The handle is the window's 32-bit value, as the host reads it.
void VideoReplayManager::windowParent(HWND window)
{
    vcore::str line;
    line.sprintf(u"window_parent;%d", static_cast<int>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window))));
    send(line);
}

void VideoReplayManager::addMessage(const vcore::str& text)
{
    lockList();
    _messages.add(text);
    unlock();
    sendMessages();
}

void VideoReplayManager::removeMessage(const char16_t* text)
{
    lockList();
    _messages.remove(text);
    unlock();
    sendMessages();
}

void VideoReplayManager::keepAuthorized()
{
    lockList();
    _messages.keepOnly(u"Elements authorized");
    unlock();
    sendMessages();
}

void VideoReplayManager::clearMessages()
{
    lockList();
    _messages.clear();
    unlock();
    sendMessages();
}

namespace {

vcore::str messageLine(const replayMessages& messages)
{
    vcore::str line(u"window_message");
    for (uint32_t i = 0; i < messages.count(); ++i) {
        line += u";";
        if (const vcore::str* text = messages.text(i))
            line += text->getWCStr();
    }
    return line;
}

} // namespace

void VideoReplayManager::sendMessages()
{
    lockList();
    const vcore::str line = messageLine(_messages);
    unlock();
    send(line);
}

void VideoReplayManager::record(const vcore::str& file)
{
    _recordFile = file;
    vcore::str line;
    line.sprintf(u"record;%s", file.getWCStr());
    send(line);
}

void VideoReplayManager::stopRecord()
{
    send(vcore::str(u"stopRecord"));
}

void VideoReplayManager::live()
{
    send(vcore::str(u"live"));
}

void VideoReplayManager::play(double from, double to)
{
    vcore::str line;
    line.sprintf(u"play;%s;%.3f;%.3f", _recordFile.getWCStr(), from, to);
    send(line);
}

void VideoReplayManager::pause()
{
    send(vcore::str(u"pause"));
}

void VideoReplayManager::speed(double v)
{
    vcore::str line;
    line.sprintf(u"speed;%.3f", v);
    send(line);
}

void VideoReplayManager::step(double seconds)
{
    vcore::str line;
    line.sprintf(u"step;%.3f", seconds);
    send(line);
}

void VideoReplayManager::seek(double t)
{
    vcore::str line;
    line.sprintf(u"seek;%.3f", t);
    send(line);
}

void VideoReplayManager::control(bool b)
{
    lockList();
    _control = b ? 1 : 0;
    unlock();
    std::printf("CONTROL->%d\n", b ? 1 : 0);
    std::fflush(stdout);
    vcore::str line;
    line.sprintf(u"control;%d", b ? 1 : 0);
    send(line);
}

void VideoReplayManager::offset(double t)
{
    std::printf("Offset: %.3f\n", t);
    std::fflush(stdout);
    vcore::str line;
    line.sprintf(u"offset;%.3f", t);
    send(line);
}

void VideoReplayManager::start(double t)
{
    std::printf("Start: %.3f\n", t);
    std::fflush(stdout);
    vcore::str line;
    line.sprintf(u"start;%.3f", t);
    send(line);
}

// A host that connects gets the window's place, its visibility, the control state and the
// message band at once: what was sent before it was there is lost.
bool VideoReplayManager::vOpen(vcore::ioport& port)
{
    // The station serves one host: while one is connected, a further connection is closed at
    // once, before its thread ever reads a line. A host that has gone lets the next one in.
    {
        std::lock_guard<std::mutex> guard(_hostLock);
        if (_hostPort) {
            if (auto* refused = dynamic_cast<vnet::netPort*>(&port)) {
                vcore::str address;
                ip2str(refused->opponentIP(), address);
                std::printf("videoreplay: a second host (%s:%u) refused\n", address.getStr(),
                            static_cast<unsigned>(refused->portOpponent()));
                std::fflush(stdout);
                refused->close();
            }
            return true;
        }
        _hostPort = &port;
        _connected = true;
    }
    // A host that just connected talks: the watchdog starts afresh before anyone hears of it.
    _lastData = replayClock::milliseconds();
    _reachable = true;
    print("connected to videoreplay\n");
    _reader.clear();
    const vcore::str text(u"connected");
    emitSignal(u"info", &text);

    // A closing port's thread gives up the wait: nobody is there to receive.
    if (lock(-1)) {
        vcore::str geometry;
        geometry.sprintf(u"window_geometry;%d;%d;%d;%d", _x, _y, _width, _height);
        vcore::str show;
        show.sprintf(u"window_show;%d", _show);
        vcore::str control;
        control.sprintf(u"control;%d", _control);
        const vcore::str messages = messageLine(_messages);
        unlock();
        for (const vcore::str* line : std::initializer_list<const vcore::str*>{&geometry, &show, &control, &messages})
            sendTo(port, *line);
    }
    return true;
}

bool VideoReplayManager::vClose(vcore::ioport& port)
{
    {
        std::lock_guard<std::mutex> guard(_hostLock);
        // Only the host's own connection ends the link.
        if (_hostPort != &port)
            return true;
        // Cleared with the host, under the lock: a host that connects next sets it again, and
        // whoever hears of the end finds the link down.
        _hostPort = nullptr;
        _connected = false;
    }
    const vcore::str text(u"disconnected!");
    emitSignal(u"info", &text);
    return true;
}

bool VideoReplayManager::vData(vcore::ioport& port)
{
    markData();
    const vcore::pendingBytes bytes = vcore::readPending(port);
    if (bytes.size > 0)
        _reader.add(bytes.data, bytes.size, [this](const vcore::str& line) { onLine(line); });
    return true;
}

void VideoReplayManager::onLine(const vcore::str& line)
{
    const hostLinkLine fields(line);
    if (!fields.is(u"pos") && !fields.is(u"alive")) {
        vcore::str text(line);
        std::printf("%s\n", text.getStr());
        if (fields.is(u"recording"))
            std::printf("RECORDING: %s\n", fields.text(1).getStr());
        std::fflush(stdout);
    }
    emitSignal(u"command", &line);
}
