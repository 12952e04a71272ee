#include "brisco/expertLink.h"

#include "brisco/cutterLineReader.h"
#include "brisco/cutterLog.h"
#include "brisco/cutterMessage.h"
#include "brisco/cutterQuestion.h"
#include "brisco/expertLinkOwner.h"
#include "framework/core/dottedAddress.h"
#include "platform/sys/kernel.h"
#include "platform/user/messages.h"

#include <cstdio>
#include <utility>

namespace {

constexpr UINT kLineEvent = WM_USER + 3;
constexpr uint32_t kBroadcast = 0xFFFFFFFF;
// Before the expert port opens again, its old connections get a moment to go.
constexpr DWORD kReconnectPause = 100;

} // namespace

expertLink::expertLink(const cutterSettings& settings, cutterLog& log, elem_combo& elements, expertLinkOwner& owner)
    : _settings(settings), _log(log), _elements(elements), _owner(owner)
{
    // A rink has an expert station and its backup: a few more connections, and the rest waits.
    _expert.clientLimit() = kExperts;
    // An expert station gone without a close (power cut, cable pulled) is found within seconds:
    // the cutter's client connects again, its server drops the dead connection, and nothing more
    // is sent into it.
    _expert.keepAlive() = true;
}

expertLink::~expertLink()
{
    _releasing = true;
    closeSlots();
    close();
}

void expertLink::open(HWND window)
{
    _window = window;
    _releasing = false;
    const std::optional<uint32_t> target = vnet::dottedAddress(_settings.zavUdpAddr.getWCStr());
    if (!target) {
        vcore::str shown(_settings.zavUdpAddr);
        std::printf("zav.udpaddr is no address: %s; the mirror broadcasts\n", shown.getStr());
        std::fflush(stdout);
    }
    _mirror.broadcastAddress() = target.value_or(kBroadcast);
    // Nobody reads the mirror: what arrives there is left alone.
    _mirror.enableAsyncData(false);
    _mirror.open(u"", true, true, _settings.zavUdp, false, false);
    _log.setMirror(&_mirror);
    openExpertPort();
}

void expertLink::openExpertPort()
{
    _expert.connect(u"onOpen", this, this, &expertLink::opened);
    const bool server = _settings.zavIp.len() == 0;
    if (server)
        _expert.open(u"", false, true, _settings.zavPort, false, false);
    else
        _expert.open(_settings.zavIp.getWCStr(), false, false, _settings.zavPort, false, true);
}

void expertLink::close()
{
    _releasing = true;
    std::vector<expert> taken;
    {
        std::lock_guard<std::mutex> guard(_expertsLock);
        taken.swap(_experts);
    }
    // No handler of ours runs once these return; then the ports can go.
    for (const expert& e : taken)
        e.port->disconnect(this);
    _expert.disconnect(this);
    _expert.close();
    _log.setMirror(nullptr);
    _mirror.close();
    {
        std::lock_guard<std::mutex> guard(_readersLock);
        _readers.clear();
    }
    // The lines still queued for the main window would never be handled: they are freed here.
    if (HWND window = _window.exchange(nullptr)) {
        MSG m;
        while (PeekMessageW(&m, window, kLineEvent, kLineEvent, PM_REMOVE))
            delete reinterpret_cast<vcore::str*>(m.lParam);
    }
}

size_t expertLink::expertCount()
{
    std::lock_guard<std::mutex> guard(_expertsLock);
    return _experts.size();
}

void expertLink::send(const vcore::str& text)
{
    bool written = false;
    {
        std::lock_guard<std::mutex> guard(_expertsLock);
        if (!_experts.empty()) {
            // Logged once, however many stations it goes to: a busy link would fill the log
            // with copies.
            _log.write(u"out", text);
            const std::string framed = brisco::framedOf(text);
            for (const expert& e : _experts) {
                uint32_t done = 0;
                // A failed write is not reported: the message was logged.
                e.port->write(framed.data(), static_cast<uint32_t>(framed.size()), &done);
            }
            written = true;
        }
    }
    if (!written) {
        _log.write(u"loop", text);
        dispatch(text, origin::loopBack);
    }
    const std::string raw = brisco::bytesOf(text);
    uint32_t done = 0;
    if (_mirror.opened() && _mirror.write(raw.data(), static_cast<uint32_t>(raw.size()), &done))
        _log.write(u"udp", text);
}

bool expertLink::userEvent(int n, WPARAM, LPARAM lParam)
{
    if (n == kLineEvent - WM_USER) {
        std::unique_ptr<vcore::str> line(reinterpret_cast<vcore::str*>(lParam));
        if (!line)
            return true;
        std::printf("data: %s\n", line->getStr());
        std::fflush(stdout);
        dispatch(*line, origin::expert);
        return true;
    }
    if (n == 1) {
        vcore::str text;
        {
            std::lock_guard<std::mutex> guard(_expertsLock);
            if (!_experts.empty())
                text.sprintf(u"connected to %s", _experts.back().peer.getWCStr());
        }
        _owner.showConnection(text);
        return true;
    }
    return false;
}

void expertLink::toggleConnection(vwin::vWidget* parent)
{
    if (expertCount() > 0) {
        if (!cutterQuestion(parent, u"Disconnect from Expert?"))
            return;
        std::vector<expert> taken;
        {
            std::lock_guard<std::mutex> guard(_expertsLock);
            taken = _experts;
        }
        _releasing = true;
        for (const expert& e : taken) {
            forget(e.port);
            e.port->close();
        }
        _expert.close();
        _releasing = false;
        return;
    }
    if (!cutterQuestion(parent, u"Reconnect to Expert?"))
        return;
    Sleep(kReconnectPause);
    openExpertPort();
}
