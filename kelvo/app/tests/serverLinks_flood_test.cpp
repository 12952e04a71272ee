// The station's server links under a flood while one peer takes nothing: the judges' hub, a link
// serving a cutter, the calculation server's link serving as the server, and the monitor port.
// The other peers get every line, the main thread answers a touch meanwhile, the silent peer's
// connection ends once its time is up, and once it reads again it connects again and gets what
// follows.

#include "kelvo/app/ZAVCommClient.h"
#include "kelvo/app/ZAVCommMapper.h"
#include "kelvo/app/tests/stationWindow.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiUpdate.h"
#include "framework/win/app.h"
#include "tests/support/fakeNetResolver.h"
#include "tests/support/floodedLink.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/touchPad.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace {

std::u16string wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

void offer(uiObject& link, const char16_t* name, const std::string& a, const std::string& b, const std::string& c)
{
    uiCmd cmd{vcore::str(name)};
    for (const std::string* arg : {&a, &b, &c})
        cmd.addArg(wide(*arg).c_str());
    link.command(&cmd);
}

// Its connections' buffers shrunk, so the silent one fills after a few kilobytes.
void shrinkConnections(vnet::netPort& server)
{
    for (uint32_t i = 0; i < server.clientCount(); ++i)
        if (const std::shared_ptr<vnet::netPort> c = server.client(i))
            c->setBufferSize(16384);
}

class ServerLink : public vtest::StationWindow {
protected:
    void SetUp() override
    {
        StationWindow::SetUp();
        ASSERT_TRUE(pad.valid());
    }
    void TearDown() override
    {
        link.reset();
        hub.reset();
        StationWindow::TearDown();
    }

    // What every link shares: the station's loop and its screen.
    vtest::FloodedLink station()
    {
        vtest::FloodedLink flood;
        flood.pump = [] { vwin::processEvents(0); };
        flood.touch = [this] { pad.touch(); };
        flood.touched = [this] { return pad.touches() > 0; };
        return flood;
    }

    // A link of the layout with these attributes on a free port of 127.0.0.1, started.
    ZAVCommClient& makeLink(const std::string& attributes)
    {
        link = std::make_unique<ZAVCommClient>(root.get(), wide(attributes).c_str());
        link->update(uiUpdate(u"completed"));
        return *link;
    }

    vtest::FloodedLink judgesHub()
    {
        hub = std::make_unique<ZAVCommMapper>(
            root.get(), uR"(q7="" type="judge" index="0" judges="3" panelA="0" q7port="0" )"
                        uR"(q7broadcast="127.255.255.255" q7source="127.0.0.1" bindip="127.0.0.1")");
        hub->update(uiUpdate(u"completed"));
        uiCmd select{vcore::str(u"zav_expert_comm")};
        select.addArg(u"panelA");
        hub->command(&select);
        vtest::FloodedLink flood = station();
        flood.port = static_cast<uint16_t>(hub->serverPort().port());
        // Peer k is judge k + 1; the silent one, judge 1, announces itself again when it is back.
        flood.hello = [](int peer) { return "\x02YJ0" + std::to_string(peer + 1) + "\x03"; };
        flood.serves = [this](int peers) {
            return pumpUntil([&] {
                for (int j = 1; j <= peers; ++j)
                    if (count(u"info", {u"zav_connection", u"1", u"judge", wide(std::to_string(j))}) == 0)
                        return false;
                return true;
            });
        };
        flood.prepare = [this] { shrinkConnections(hub->serverPort()); };
        flood.send = [this](const std::string& text) { offer(*hub, u"zav_message_from_calc_send", "!calc", "0", text); };
        flood.wire = [](const std::string& text) { return "\x02" + text + "\x03"; };
        return flood;
    }

    // A link that serves its peers on its port: they get what the command sends, as `wire` frames it.
    vtest::FloodedLink servingLink(const std::string& type, const char16_t* command, const std::string& target,
                                   const std::function<std::string(const std::string&)>& wire)
    {
        const uint16_t port = vtest::unusedPort();
        ZAVCommClient& l = makeLink(R"(type=")" + type + R"(" index="0" ip="" bindip="127.0.0.1" port=")" +
                                    std::to_string(port) + "\"");
        vtest::FloodedLink flood = station();
        flood.port = port;
        flood.serves = [this, &l](int peers) { return pumpUntil([&] { return l.mainPort().clientCount() == static_cast<uint32_t>(peers); }); };
        flood.prepare = [&l] { shrinkConnections(l.mainPort()); };
        flood.send = [&l, command, target](const std::string& text) { offer(l, command, target, "0", text); };
        flood.wire = wire;
        return flood;
    }

    vtest::FloodedLink monitorPort()
    {
        const uint16_t port = vtest::unusedPort();
        ZAVCommClient& l = makeLink(R"(type="expert" index="0" bindip="127.0.0.1" logport=")" + std::to_string(port) + "\"");
        vtest::FloodedLink flood = station();
        flood.port = port;
        flood.serves = [this, &l](int peers) { return pumpUntil([&] { return l.monitorPort().clientCount() == static_cast<uint32_t>(peers); }); };
        flood.prepare = [&l] { shrinkConnections(l.monitorPort()); };
        // The replay objects' status lines, as the main thread hands them on.
        flood.send = [&l](const std::string& text) {
            uiCmd info{vcore::str(u"info")};
            info.addArg(u"video");
            info.addArg(wide(text).c_str());
            l.command(&info);
        };
        flood.wire = [](const std::string& text) { return "info;video " + text + "\n"; };
        return flood;
    }

    vtest::FakeNetResolver machine;
    vtest::TouchPad pad;
    std::unique_ptr<ZAVCommMapper> hub;
    std::unique_ptr<ZAVCommClient> link;
};

class ServerLinkFlood;

struct Row {
    const char* name;
    std::function<vtest::FloodedLink(ServerLinkFlood&)> make;
};

class ServerLinkFlood : public ServerLink, public testing::WithParamInterface<Row> {
public:
    using ServerLink::judgesHub;
    using ServerLink::monitorPort;
    using ServerLink::servingLink;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

std::string crlf(const std::string& text)
{
    return text + "\r\n";
}

TEST_P(ServerLinkFlood, OtherPeersGetEveryLineWhileOneTakesNothing)
{
    const vtest::FloodedLink flood = GetParam().make(*this);
    ASSERT_NO_FATAL_FAILURE(vtest::floodPastASilentPeer(flood));
}

INSTANTIATE_TEST_SUITE_P(
    Links, ServerLinkFlood,
    testing::Values(Row{"JudgesHub", [](ServerLinkFlood& t) { return t.judgesHub(); }},
                    Row{"CutterPort",
                        [](ServerLinkFlood& t) {
                            return t.servingLink("cutter", u"zav_message_from_calc_send", "!calc", crlf);
                        }},
                    Row{"CalculationServerLink",
                        [](ServerLinkFlood& t) { return t.servingLink("calc", u"zav_message_send", "calc", crlf); }},
                    Row{"MonitorPort", [](ServerLinkFlood& t) { return t.monitorPort(); }}),
    [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
