// Finding the peer: through the broker by service name, or by the address the official enters
// in the expert-connection dialog.

#include "kelvo/app/ZAVCommClient.h"

#include "framework/extras/regKey.h"
#include "kelvo/app/internal/brokerDatagram.h"
#include "kelvo/app/internal/numbers.h"
#include "kelvo/app/uiConnectDialog.h"
#include "kelvo/app/uiOutputBatch.h"

#include <cstdio>
#include <vector>

namespace {

constexpr const char16_t* kStoredKey = u"Software\\ZAV\\Kelvo";

} // namespace

void ZAVCommClient::onQ7Command(const vcore::str& text, vcore::ioport* broker)
{
    vcore::str name(broker ? broker->addr() : vcore::str());
    vcore::str heard(text);
    std::printf("-------Q7-----\n[%s]: %s\n", name.getStr(), heard.getStr());
    const std::vector<Q7Server> services = _broker.services();
    for (const Q7Server& s : services) {
        vcore::str service(s);
        vcore::str address;
        vnet::netPort::ip2str(s.address, address);
        std::printf("  %s - [%s:%d]\n", service.getStr(), address.getStr(), s.port);
    }
    std::printf("\n");
    std::fflush(stdout);
    // Only what changes where the link should be reopens it: each reopen drops what the station
    // sends meanwhile, and other stations ask, answer, start and stop all through a competition.
    // The sender is the broker's last one: this runs on its thread, right after it read the
    // datagram.
    const kelvo::app::brokerDatagram datagram = kelvo::app::brokerDatagram::read(text, _broker.oppIP());
    kelvo::app::linkPlace place;
    place.working = _main.connected();
    place.address = _connectedAddress;
    place.port = _connectedPort;
    if (kelvo::app::brokerMovesLink(datagram, _settings()->q7, place, services))
        _connectThroughBroker();
}

// Newest first, the services of the link's "q7" name until one can be opened.
void ZAVCommClient::_connectThroughBroker()
{
    // On the broker's thread too: the name comes from the copied settings, never the attributes.
    const vcore::str wanted = _settings()->q7;
    for (const Q7Server& s : _broker.services()) {
        if (s.compareI(wanted.getWCStr()) != 0)
            continue;
        vcore::str address;
        vnet::netPort::ip2str(s.address, address);
        std::printf("  connect to %s:%d", address.getStr(), s.port);
        _connectedAddress = 0;
        _connectedPort = 0;
        bool opened;
        {
            reopening marked(*this);
            opened = _main.open(static_cast<int>(s.address), false, false, s.port, true);
        }
        if (opened) {
            _connectedAddress = s.address;
            _connectedPort = s.port;
            std::printf(" success\n");
            std::fflush(stdout);
            return;
        }
        std::printf(" failed\n");
    }
    std::fflush(stdout);
}

void ZAVCommClient::_connectDialog()
{
    vcore::str preset;
    if (_connectedAddress != 0) {
        vcore::str address;
        vnet::netPort::ip2str(_connectedAddress, address);
        preset.sprintf(u"%s:%d", address.getWCStr(), static_cast<int>(_connectedPort));
    }
    vwin::regKey key;
    if (key.open(kStoredKey, false))
        key.getValue(preset);
    key.close();

    // What the running command wrote goes out before the official may take long to answer.
    uiOutputBatch::flushNow();
    const uiDialogAnswer answer = uiAskExpertConnection(preset);
    if (answer.result != 0)
        return;
    if (key.open(kStoredKey, true))
        key.setValue(answer.text.getWCStr());
    key.close();

    vcore::str host(answer.text);
    int32_t port = 0;
    const int colon = host.findChar(u':');
    if (colon >= 0) {
        port = kelvo::app::readInt(host.getWCStr() + colon + 1);
        host.remove(colon, static_cast<int>(host.len()) - colon);
    }
    _connectedAddress = vnet::netPort::url2ip(host);
    _connectedPort = port;
    _openMain(port, host);
}
