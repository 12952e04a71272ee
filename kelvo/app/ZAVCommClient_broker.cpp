// Finding the peer: through the broker by service name, or by the address the official enters
// in the expert-connection dialog.

#include "kelvo/app/ZAVCommClient.h"

#include "framework/extras/regKey.h"
#include "kelvo/app/internal/numbers.h"
#include "kelvo/app/uiConnectDialog.h"
#include "kelvo/app/uiOutputBatch.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char16_t* kStoredKey = u"Software\\ZAV\\Kelvo";

// What a broker datagram is: a station's question, the answer to one ("open <name> <port>" and
// nothing more), or anything else, such as a service's announcement as it starts to serve
// ("open <name> <port> <addresses>") or its withdrawal.
enum class datagram { question, answer, other };

datagram kindOf(const vcore::str& text)
{
    const std::string bytes = vcore::str(text).getStr();
    if (bytes == "client\n")
        return datagram::question;
    if (bytes.rfind("open ", 0) != 0)
        return datagram::other;
    const size_t nameEnd = bytes.find(' ', 5);
    if (nameEnd == std::string::npos)
        return datagram::other;
    const size_t portEnd = bytes.find_first_not_of("0123456789", nameEnd + 1);
    const bool portOnly = portEnd == std::string::npos || (bytes[portEnd] == '\n' && portEnd + 1 == bytes.size());
    return portOnly ? datagram::answer : datagram::other;
}

} // namespace

void ZAVCommClient::onQ7Command(const vcore::str& text, vcore::ioport* broker)
{
    vcore::str name(broker ? broker->addr() : vcore::str());
    vcore::str heard(text);
    std::printf("-------Q7-----\n[%s]: %s\n", name.getStr(), heard.getStr());
    for (const Q7Server& s : _broker.services()) {
        vcore::str service(s);
        vcore::str address;
        vnet::netPort::ip2str(s.address, address);
        std::printf("  %s - [%s:%d]\n", service.getStr(), address.getStr(), s.port);
    }
    std::printf("\n");
    std::fflush(stdout);
    // A question or an answer that only repeats the service the link is connected to changes
    // nothing: reopening would drop what the station sends meanwhile, each time another station
    // starts. A service that announces itself (it started, perhaps anew after a power cut, with its
    // connections dead) or moved is connected to again.
    const datagram kind = kindOf(text);
    if ((kind == datagram::question || kind == datagram::answer) && _connectedToNewest())
        return;
    _connectThroughBroker();
}

bool ZAVCommClient::_connectedToNewest()
{
    if (!_main.connected() || _connectedAddress == 0)
        return false;
    const vcore::str wanted = _settings()->q7;
    for (const Q7Server& s : _broker.services()) {
        if (s.compareI(wanted.getWCStr()) == 0)
            return s.address == _connectedAddress && s.port == _connectedPort;
    }
    return false;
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
