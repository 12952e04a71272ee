// The hub's life, its commands and the service it serves. The judges' connections are in
// ZAVCommMapper_judges.cpp.

#include "kelvo/app/ZAVCommMapper.h"

#include "kelvo/app/internal/linkSettings.h"
#include "kelvo/app/internal/numbers.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiUpdate.h"

#include <cstdio>

ZAVCommMapper::ZAVCommMapper(uiObject* parent, const char16_t* attributes)
    : uiObject(parent, attributes), _ports(u"Kelvo_Port.ini")
{
    _broker.connect(u"onCommand", this, &_slots, &ZAVCommMapper::_onBrokerCommand);
    _server.connect(u"onOpen", this, &_slots, &ZAVCommMapper::onJudgeConnected);
    _server.clientLimit() = kConnections;
    _server.identifyWithin() = kAnnounceWithin;
    // A station gone without a close (power cut, cable pulled) is found within seconds and its
    // seat freed, so the judges' status shows it gone and its judge number can come back.
    _server.keepAlive() = true;
    // Each section of the file is a service with the port it had.
    for (uint32_t i = 0; i < _ports.sectionCount(); ++i) {
        const vcore::str& name = _ports.section(i);
        vcore::str key(name);
        key += u".port";
        _services.push_back(service{name, kelvo::app::readInt(_ports.getS(key.getWCStr()))});
    }
    _refreshSettings();
}

ZAVCommMapper::~ZAVCommMapper()
{
    // A judge's handler waiting for room in the main thread's queue stops waiting first.
    _going = true;
    _slots.closeSlots();
    _ports.save(u"Kelvo_Port.ini");
    _server.close();
    _broker.stop();
}

bool ZAVCommMapper::isA(const char16_t* name) const
{
    return vcore::str::compareI(name ? name : u"", u"ZAVCommMapper") == 0 || uiObject::isA(name);
}

void ZAVCommMapper::_refreshSettings(bool always)
{
    if (!always && _copied && _copiedVersion == attrVersion())
        return;
    auto s = std::make_shared<settings>();
    s->type = attrText(u"type");
    s->index.sprintf(u"%d", attrInt(u"index"));
    s->log = attrInt(u"log");
    _copiedVersion = attrVersion();
    std::lock_guard<std::mutex> guard(_settingsLock);
    _copied = std::move(s);
}

std::shared_ptr<const ZAVCommMapper::settings> ZAVCommMapper::_settings()
{
    std::lock_guard<std::mutex> guard(_settingsLock);
    return _copied;
}

void ZAVCommMapper::update(const uiUpdate& u)
{
    // Also after the object inspector wrote an attribute in place.
    _refreshSettings(true);
    uiObject::update(u);
    if (u.compareI(u"completed") != 0)
        return;
    // A selection the layout set is cleared: nothing is served until a service is named.
    _select(vcore::str());
    uiObject* root = rootObject();
    const int32_t seats = attrInt(u"judges");
    for (int32_t i = 1; root && i <= seats; ++i) {
        uiCmd seat(vcore::str(u"zav_communication_port"));
        seat.addArg(u"judge");
        seat.addArg(static_cast<int>(i));
        seat.addArg(u"0");
        root->command(&seat);
    }
}

bool ZAVCommMapper::command(uiCmd* cmd)
{
    if (!cmd)
        return false;
    if (handedOff(cmd))
        return true;
    _refreshSettings();
    if (cmd->is(uiCmds::zav_message_send) || cmd->is(uiCmds::zav_message_from_calc_send))
        return _send(cmd);
    if (cmd->is(uiCmds::zav_expert_comm)) {
        _select(cmd->arg(0));
    } else if (cmd->is(uiCmds::zav_commmapper_reconnect)) {
        const char16_t* selection = attrText(u"selection");
        if (selection && *selection) {
            const vcore::str name(selection);
            _broker.announce(name.getWCStr(), static_cast<int32_t>(_server.port()));
            uiCmd connect(vcore::str(u"q7_connect"));
            connect.addArg(name.getWCStr());
            uiObject::command(&connect);
        }
    }
    return uiObject::command(cmd);
}

const uiCmdList* ZAVCommMapper::commandsTaken() const
{
    static const uiCmdList taken{{uiCmds::zav_message_send},
                                 {uiCmds::zav_message_from_calc_send},
                                 {uiCmds::zav_expert_comm},
                                 {uiCmds::zav_commmapper_reconnect}};
    return ownNames<ZAVCommMapper>(taken);
}

void ZAVCommMapper::_select(const vcore::str& name)
{
    if (!findAttr(u"q7"))
        return;
    kelvo::app::configureBroker(_broker, *this);
    _broker.start();
    const char16_t* selection = attrText(u"selection");
    if (selection && name.compare(selection) == 0)
        return;
    setAttr(u"selection", name.getWCStr());
    uiObject* root = rootObject();
    // The empty name is the element's text, never a service.
    if (name.len() && findAttr(name.getWCStr())) {
        int32_t port = _portOf(name, attrInt(name.getWCStr()));
        _ports.save(u"Kelvo_Port.ini");
        _server.bindAddress() = kelvo::app::bindAddressOf(*this);
        // A server that could not bind its port still answers the open: connected() tells.
        if (!_server.open(u"", false, true, port, true, false) || !_server.connected())
            _server.open(u"", false, true, 0, true, false);
        // The port the server really has is the one the stations must learn.
        port = _portOf(name, static_cast<int32_t>(_server.port()));
        _ports.save(u"Kelvo_Port.ini");
        _broker.announce(name.getWCStr(), port);
        uiCmd connect(vcore::str(u"q7_connect"));
        connect.addArg(name.getWCStr());
        uiObject::command(&connect);
        if (root) {
            vcore::str address;
            _server.getHostName(&address, 0);
            vcore::str where;
            where.sprintf(u"%s:%d", address.getWCStr(), port);
            uiCmd info(vcore::str(u"info"));
            info.addArg(u"port");
            info.addArg(where.getWCStr());
            info.addArg(name.getWCStr());
            root->command(&info);
        }
    } else {
        if (root) {
            uiCmd info(vcore::str(u"info port"));
            root->command(&info);
        }
        _server.close();
    }
    _reportJudges();
}

// The port of a service: the preferred one when given, else the one the settings file keeps, else
// one the system has free; the file's key follows.
int32_t ZAVCommMapper::_portOf(const vcore::str& name, int32_t preferred)
{
    vcore::str key(name);
    key += u".port";
    service* entry = nullptr;
    for (service& s : _services)
        if (s.name.compareI(name.getWCStr()) == 0)
            entry = &s;
    int32_t p = preferred;
    if (!entry) {
        if (p == 0)
            p = _freePort();
        _services.push_back(service{name, p});
        entry = &_services.back();
    } else if (p != 0) {
        entry->port = p;
    } else {
        p = kelvo::app::readInt(_ports.getS(key.getWCStr()));
        if (p == 0)
            p = _freePort();
        if (p != 0)
            entry->port = p;
    }
    vcore::str number;
    number.sprintf(u"%d", p);
    _ports.set(key.getWCStr(), number.getWCStr());
    return entry->port;
}

int32_t ZAVCommMapper::_freePort()
{
    vnet::netPort probe;
    probe.async() = false; // bound at once, without a service thread
    probe.bindAddress() = kelvo::app::bindAddressOf(*this);
    if (!probe.open(u"", false, true, 0, false, false))
        return 0;
    const int32_t port = static_cast<int32_t>(probe.port());
    probe.close();
    return port;
}

void ZAVCommMapper::onQ7Command(const vcore::str& text, vcore::ioport* broker)
{
    vcore::str name(broker ? broker->addr() : vcore::str());
    vcore::str heard(text);
    std::printf("-------mapper-----\nq7 [%s]: %s\n", name.getStr(), heard.getStr());
    std::fflush(stdout);
}

void ZAVCommMapper::_onBrokerCommand(const vcore::str* text, vcore::ioport* broker)
{
    if (text)
        onQ7Command(*text, broker);
}
