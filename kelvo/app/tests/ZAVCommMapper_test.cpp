#include "kelvo/app/ZAVCommMapper.h"

#include "framework/core/iniFile.h"
#include "framework/core/vObject.h"
#include "kelvo/app/ZAVCommClient.h"
#include "kelvo/app/tests/probe.h"
#include "kelvo/app/tests/stationWindow.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiUpdate.h"
#include "tests/support/fakeNetResolver.h"
#include "tests/support/hangGuard.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/standardError.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

std::u16string wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

uiCmd sendCommand(const char16_t* target, const char16_t* index, const char16_t* text)
{
    uiCmd cmd{vcore::str(u"zav_message_send")};
    cmd.addArg(target);
    cmd.addArg(index);
    cmd.addArg(text);
    return cmd;
}

uiCmd oneArg(const char16_t* name, const char16_t* arg)
{
    uiCmd cmd{vcore::str(name)};
    cmd.addArg(arg);
    return cmd;
}

// Stations on one machine: each has a loopback address of its own, the hub 127.0.0.2, and the
// brokers broadcast on the loopback network. The machine lists no addresses of its own, so each
// station is known by the address its datagrams come from.
class Hub : public vtest::StationWindow {
protected:
    std::unique_ptr<ZAVCommMapper> makeHub(const std::string& extra = "")
    {
        const std::string attributes = R"(q7="" type="judge" index="0" judges="3" panelA="0" )"
                                       R"(q7port="0" q7broadcast="127.255.255.255" q7source="127.0.0.2" )"
                                       R"(bindip="127.0.0.2" )" +
                                       extra;
        auto hub = std::make_unique<ZAVCommMapper>(root.get(), wide(attributes).c_str());
        hub->update(uiUpdate(u"completed"));
        return hub;
    }

    std::unique_ptr<ZAVCommClient> makeJudge(ZAVCommMapper& hub, int index, const std::string& source,
                                             const std::string& service = "panelA")
    {
        const std::string attributes = R"(type="expert" index=")" + std::to_string(index) + R"(" q7=")" + service +
                                       R"(" q7broadcast="127.255.255.255" q7source=")" + source +
                                       R"(" q7port=")" + std::to_string(hub.broker().port()) + "\"";
        auto link = std::make_unique<ZAVCommClient>(root.get(), wide(attributes).c_str());
        link->update(uiUpdate(u"completed"));
        return link;
    }

    vtest::FakeNetResolver machine;
};

// The datagrams a broker heard that begin with `start`, counted on its own thread. Connected after
// the broker's owner, so a datagram counts once the owner has handled it.
class Heard : public vcore::vObject {
public:
    Heard(Q7Comm& broker, std::u16string start) : _start(std::move(start))
    {
        broker.connect(u"onCommand", this, this, &Heard::heard);
    }
    ~Heard() override { closeSlots(); }
    int count() const { return _count.load(); }

private:
    void heard(const vcore::str* text, vcore::ioport*)
    {
        if (text && text->startsWith(_start.c_str()))
            ++_count;
    }
    const std::u16string _start;
    std::atomic<int> _count{0};
};

// The stations' questions ("client") a broker heard.
class Queries : public Heard {
public:
    explicit Queries(Q7Comm& broker) : Heard(broker, u"client\n") {}
};

} // namespace

TEST_F(Hub, JudgeLinksFindTheHubThroughTheBrokerAndGetTheirOwnMessages)
{
    auto hub = makeHub();
    EXPECT_EQ(count(u"zav_communication_port", {u"judge"}), 3);
    EXPECT_EQ(count(u"zav_communication_port", {u"judge", u"3", u"0"}), 1);
    EXPECT_FALSE(hub->serverPort().opened());

    Queries queries(hub->broker());
    auto five = makeJudge(*hub, 1, "127.0.0.3");
    auto three = makeJudge(*hub, 2, "127.0.0.4");
    // Each station asked for services as it started. The hub serves only once it has heard both
    // questions, so both stations find it by its announcement alone.
    ASSERT_TRUE(vtest::waitFor([&] { return queries.count() == 2; }));
    uiCmd select = oneArg(u"zav_expert_comm", u"panelA");
    hub->command(&select);
    ASSERT_TRUE(hub->serverPort().opened());
    EXPECT_EQ(count(u"info", {u"port", u":" + wide(std::to_string(hub->serverPort().port())), u"panelA"}), 1);

    // The announcement reaches both stations, which connect to the hub's address.
    ASSERT_TRUE(pumpUntil([&] { return five->mainPort().connected() && three->mainPort().connected(); }));
    EXPECT_EQ(five->connectedAddress(), 0x7F000002u);
    EXPECT_EQ(five->connectedPort(), static_cast<int32_t>(hub->serverPort().port()));
    ASSERT_TRUE(pumpUntil([&] { return hub->serverPort().clientCount() == 2; }));

    // Each station announces its judge number.
    EXPECT_TRUE(five->send(vcore::str(u"YJ05"), true));
    EXPECT_TRUE(three->send(vcore::str(u"YJ03"), true));
    ASSERT_TRUE(waitCount(u"info", {u"zav_connection", u"1", u"judge", u"5"}, 1));
    ASSERT_TRUE(waitCount(u"info", {u"zav_connection", u"1", u"judge", u"3"}, 1));

    uiCmd toFive = sendCommand(u"judge", u"5", u"M0501 5.00");
    EXPECT_TRUE(hub->command(&toFive));
    uiCmd toAll = sendCommand(u"judges", u"5", u"XS2");
    EXPECT_TRUE(hub->command(&toAll));
    ASSERT_TRUE(waitCount(u"zav_message_raw", {u"expert", u"1", u"XS2"}, 1));
    ASSERT_TRUE(waitCount(u"zav_message_raw", {u"expert", u"2", u"XS2"}, 1));
    // A connection keeps its order: what judge 3 got before the message to all is all it got.
    EXPECT_EQ(count(u"zav_message_raw", {u"expert", u"1", u"M0501 5.00"}), 1);
    EXPECT_EQ(count(u"zav_message_raw", {u"expert", u"2"}), 1);

    uiCmd toCalc = sendCommand(u"calc", u"0", u"V1");
    EXPECT_FALSE(hub->command(&toCalc));

    // A judge's other lines go to the main thread as the hub's.
    EXPECT_TRUE(three->send(vcore::str(u"M0301 4.75"), true));
    ASSERT_TRUE(waitCount(u"zav_message_raw", {u"judge", u"0", u"M0301 4.75"}, 1));

    // A station that leaves is reported, and gets nothing more.
    five.reset();
    ASSERT_TRUE(waitCount(u"info", {u"zav_connection", u"0", u"judge", u"5"}, 1));
    uiCmd toGone = sendCommand(u"judge", u"5", u"M0502 5.00");
    EXPECT_FALSE(hub->command(&toGone));
}

// Three judges seated through the broker, for the tests of what broker datagrams do to them.
class SeatedJudges : public Hub {
protected:
    static constexpr int kJudges = 3;

    void SetUp() override
    {
        Hub::SetUp();
        hub = makeHub();
        Queries queries(hub->broker());
        for (int j = 1; j <= kJudges; ++j)
            judges.push_back(makeJudge(*hub, j, "127.0.0." + std::to_string(2 + j)));
        ASSERT_TRUE(vtest::waitFor([&] { return queries.count() == kJudges; }));
        uiCmd select = oneArg(u"zav_expert_comm", u"panelA");
        hub->command(&select);
        ASSERT_TRUE(pumpUntil([&] { return allSeated(); }));
        for (int j = 1; j <= kJudges; ++j)
            ASSERT_TRUE(judge(j).send(vcore::str(wide("YJ0" + std::to_string(j)).c_str()), true));
        for (int j = 1; j <= kJudges; ++j)
            ASSERT_TRUE(waitCount(u"info", {u"zav_connection", u"1", u"judge", wide(std::to_string(j))}, 1));
        // Each link reports its own connection from its port's thread, which may come after the
        // hub has already heard the judge: the tests count reports from here on.
        for (int j = 1; j <= kJudges; ++j)
            ASSERT_TRUE(waitCount(u"info", {u"zav_connection", u"1", u"expert", wide(std::to_string(j))}, 1));
    }

    void TearDown() override
    {
        judges.clear();
        hub.reset();
        Hub::TearDown();
    }

    ZAVCommClient& judge(int j) { return *judges[static_cast<size_t>(j - 1)]; }
    bool allSeated()
    {
        for (const auto& j : judges) {
            if (!j->mainPort().connected())
                return false;
        }
        return hub->serverPort().clientCount() == kJudges;
    }
    // How often the judges' links came up.
    int linksUp() { return count(u"info", {u"zav_connection", u"1", u"expert"}); }

    std::unique_ptr<ZAVCommMapper> hub;
    std::vector<std::unique_ptr<ZAVCommClient>> judges;
};

// The hub announces its service again and again, and every seated judge's link reopens its port
// on its broker's thread at each announcement, while the station's main thread sends as touches
// do. No main thread ever waits on a reopen: the loop runs through, and afterwards every judge is
// seated again and both ways carry lines.
TEST_F(SeatedJudges, KeepAnsweringWhileAnnouncementsReopenTheirLinks)
{
    constexpr int kAnnouncements = 40;
    const int before = linksUp();
    {
        vtest::HangGuard guard(std::chrono::seconds(120), "a main thread waiting on a link that reopens");
        uiCmd reconnect{vcore::str(u"zav_commmapper_reconnect")};
        for (int a = 1; a <= kAnnouncements; ++a) {
            hub->command(&reconnect);
            // Every judge connects again; meanwhile its main thread sends. A send meets the old
            // connection, the new one or none, and never waits for the reopen.
            ASSERT_TRUE(pumpUntil([&] {
                for (int j = 1; j <= kJudges; ++j)
                    judge(j).send(vcore::str(wide("YJ0" + std::to_string(j)).c_str()), true);
                return linksUp() >= before + kJudges * a;
            })) << "announcement " << a;
        }
    }

    ASSERT_TRUE(pumpUntil([&] { return allSeated(); })) << "a judge's link did not connect again";
    for (int j = 1; j <= kJudges; ++j) {
        const std::u16string number = wide(std::to_string(j));
        const int up = count(u"info", {u"zav_connection", u"1", u"judge", number});
        ASSERT_TRUE(judge(j).send(vcore::str(wide("YJ0" + std::to_string(j)).c_str()), true));
        ASSERT_TRUE(waitCount(u"info", {u"zav_connection", u"1", u"judge", number}, up + 1));
        const std::u16string mark = u"M0" + number + u"01 5.25";
        uiCmd toJudge = sendCommand(u"judge", number.c_str(), mark.c_str());
        EXPECT_TRUE(hub->command(&toJudge));
        EXPECT_TRUE(waitCount(u"zav_message_raw", {u"expert", number, mark}, 1)) << "judge " << j;
        const std::u16string answer = u"M0" + number + u"02 4.50";
        EXPECT_TRUE(judge(j).send(vcore::str(answer.c_str()), true));
        EXPECT_TRUE(waitCount(u"zav_message_raw", {u"judge", u"0", answer}, 1)) << "judge " << j;
    }
}

// A station that starts asks the broker for services, again and again, and the hub answers each
// question: the seated judges' links stay on their connections, so every line the judges send
// meanwhile reaches the hub.
TEST_F(SeatedJudges, StayConnectedWhileANewStationAsksTheBroker)
{
    constexpr int kQuestions = 20;
    Q7Comm newcomer;
    newcomer.configure(hub->broker().port(), {0x7FFFFFFF}, 0x7F000009);
    ASSERT_TRUE(newcomer.start());
    Queries queries(hub->broker());
    const int before = linksUp();
    for (int q = 1; q <= kQuestions; ++q) {
        newcomer.query();
        ASSERT_TRUE(vtest::waitFor([&] { return queries.count() >= q; }));
        // The answer reaches every judge's broker too.
        for (int j = 1; j <= kJudges; ++j) {
            const std::string line = "M0" + std::to_string(j) + "01 " + std::to_string(q) + ".00";
            EXPECT_TRUE(judge(j).send(vcore::str(wide(line).c_str()), true)) << "judge " << j << ", question " << q;
        }
    }
    for (int q = 1; q <= kQuestions; ++q) {
        for (int j = 1; j <= kJudges; ++j) {
            const std::u16string line = wide("M0" + std::to_string(j) + "01 " + std::to_string(q) + ".00");
            EXPECT_TRUE(waitCount(u"zav_message_raw", {u"judge", u"0", line}, 1)) << "judge " << j << ", question " << q;
        }
    }
    EXPECT_EQ(linksUp(), before) << "a judge's link reopened for a question";
    EXPECT_TRUE(allSeated());
}

TEST_F(Hub, SameNumberTwiceReachesBothAndStaysConnectedUntilBothLeave)
{
    auto hub = makeHub();
    uiCmd select = oneArg(u"zav_expert_comm", u"panelA");
    hub->command(&select);
    const uint16_t port = static_cast<uint16_t>(hub->serverPort().port());
    // The hub listens on its own address only.
    EXPECT_FALSE(vtest::LoopbackPeer::tcpClient("127.0.0.5", port).valid());

    auto first = std::make_unique<ZAVCommClient>(
        root.get(), wide(R"(type="expert" index="1" ip="127.0.0.2" port=")" + std::to_string(port) + "\"").c_str());
    auto second = std::make_unique<ZAVCommClient>(
        root.get(), wide(R"(type="expert" index="2" ip="127.0.0.2" port=")" + std::to_string(port) + "\"").c_str());
    first->update(uiUpdate(u"completed"));
    second->update(uiUpdate(u"completed"));
    ASSERT_TRUE(pumpUntil([&] { return first->mainPort().connected() && second->mainPort().connected(); }));
    ASSERT_TRUE(pumpUntil([&] { return hub->serverPort().clientCount() == 2; }));

    EXPECT_TRUE(first->send(vcore::str(u"YJ03"), true));
    EXPECT_TRUE(second->send(vcore::str(u"YJ03"), true));
    ASSERT_TRUE(pumpUntil([&] { return count(u"info", {u"zav_connection", u"1", u"judge", u"3"}) >= 2; }));
    uiCmd toThree = sendCommand(u"judge", u"3", u"M0301 5.00");
    EXPECT_TRUE(hub->command(&toThree));
    ASSERT_TRUE(waitCount(u"zav_message_raw", {u"expert", u"1", u"M0301 5.00"}, 1));
    ASSERT_TRUE(waitCount(u"zav_message_raw", {u"expert", u"2", u"M0301 5.00"}, 1));

    // One of the two leaves: judge 3 is still there.
    const int up = count(u"info", {u"zav_connection", u"1", u"judge", u"3"});
    first.reset();
    ASSERT_TRUE(waitCount(u"info", {u"zav_connection", u"1", u"judge", u"3"}, up + 1));
    EXPECT_EQ(count(u"info", {u"zav_connection", u"0", u"judge", u"3"}), 0);

    // 00 takes the station out of its seat: judge 3 is reported gone.
    EXPECT_TRUE(second->send(vcore::str(u"YJ00"), true));
    ASSERT_TRUE(waitCount(u"info", {u"zav_connection", u"0", u"judge", u"3"}, 1));
    EXPECT_FALSE(hub->command(&toThree));
}

TEST_F(Hub, ServicePortIsKeptInTheSettingsFile)
{
    uint32_t first = 0;
    {
        auto hub = makeHub();
        uiCmd select = oneArg(u"zav_expert_comm", u"panelA");
        hub->command(&select);
        first = hub->serverPort().port();
        ASSERT_NE(first, 0u);
        const int reports = count(u"info", {u"port"});
        // The service already served: nothing happens, not even a report.
        hub->command(&select);
        EXPECT_EQ(count(u"info", {u"port"}), reports);
        // A name the hub has no attribute for serves nothing.
        uiCmd unknown = oneArg(u"zav_expert_comm", u"panelB");
        hub->command(&unknown);
        EXPECT_FALSE(hub->serverPort().opened());
        EXPECT_EQ(count(u"info", {u"port"}), reports + 1);
        EXPECT_EQ(std::u16string(hub->attrText(u"selection")), u"panelB");
    }
    vcore::iniFile ports(u"Kelvo_Port.ini");
    EXPECT_EQ(static_cast<uint32_t>(ports.get(u"panelA.port").getI()), first);

    // The next start serves the service on the port the file keeps.
    auto hub = makeHub();
    uiCmd select = oneArg(u"zav_expert_comm", u"panelA");
    hub->command(&select);
    EXPECT_EQ(hub->serverPort().port(), first);
}

TEST_F(Hub, PreferredPortThatCannotBeOpenedFallsBackToAFreeOne)
{
    // The preferred port is taken by another server on the hub's address.
    vnet::netPort taken;
    taken.bindAddress() = 0x7F000002;
    ASSERT_TRUE(taken.open(u"", false, true, 0, false, false));
    const std::string preferred = std::to_string(taken.port());
    auto hub = makeHub();
    hub->setAttr(u"panelA", wide(preferred).c_str());
    uiCmd select = oneArg(u"zav_expert_comm", u"panelA");
    hub->command(&select);
    ASSERT_TRUE(hub->serverPort().opened());
    EXPECT_NE(hub->serverPort().port(), taken.port());
    hub.reset();
    vcore::iniFile ports(u"Kelvo_Port.ini");
    EXPECT_NE(ports.get(u"panelA.port").getI(), static_cast<int32_t>(taken.port()));
    EXPECT_NE(ports.get(u"panelA.port").getI(), 0);
}

TEST_F(Hub, ReconnectAnnouncesTheServedServiceAgain)
{
    auto hub = makeHub();
    std::vector<std::u16string> offered;
    auto* child = new vtest::Probe(hub.get());
    child->onCommand = [&](uiCmd& cmd) {
        if (cmd.is(u"q7_connect"))
            offered.emplace_back(cmd.arg(0).getWCStr());
    };
    uiCmd reconnect{vcore::str(u"zav_commmapper_reconnect")};
    // Nothing is served yet: nothing to announce.
    hub->command(&reconnect);
    EXPECT_TRUE(offered.empty());

    uiCmd select = oneArg(u"zav_expert_comm", u"panelA");
    hub->command(&select);
    // A station listening on the broker's port hears the announcement again.
    Q7Comm station;
    station.configure(hub->broker().port(), {0x7FFFFFFF}, 0x7F000009);
    ASSERT_TRUE(station.start());
    hub->command(&reconnect);
    ASSERT_TRUE(vtest::waitFor([&] { return !station.services().empty(); }));
    EXPECT_EQ(std::u16string(station.services().front().getWCStr()), u"panelA");
    EXPECT_EQ(station.services().front().port, static_cast<int32_t>(hub->serverPort().port()));
    EXPECT_EQ(station.services().front().address, 0x7F000002u);
    EXPECT_EQ(offered, (std::vector<std::u16string>{u"panelA", u"panelA"}));
}

TEST_F(Hub, RoleCommandNamingAnotherServiceConnectsToIt)
{
    auto hub = makeHub();
    Queries queries(hub->broker());
    auto station = makeJudge(*hub, 1, "127.0.0.3", "panelX");
    // The hub hears the station's question before it serves, and the station has handled the
    // announcement before the role command: a datagram naming the service that came while the
    // command connects would open the link a second time.
    ASSERT_TRUE(vtest::waitFor([&] { return queries.count() == 1; }));
    Heard announcements(station->broker(), u"open panelA");
    uiCmd select = oneArg(u"zav_expert_comm", u"panelA");
    hub->command(&select);
    // The station hears the announcement, but it looks for another service.
    ASSERT_TRUE(vtest::waitFor([&] { return announcements.count() == 1; }));
    EXPECT_FALSE(station->mainPort().opened());

    uiCmd role{vcore::str(u"zav_judge")};
    role.addArg(u"1");
    role.addArg(u"panelA");
    station->command(&role);
    EXPECT_EQ(std::u16string(station->attrText(u"q7")), u"panelA");
    ASSERT_TRUE(pumpUntil([&] { return station->mainPort().connected(); }));
    EXPECT_EQ(station->connectedPort(), static_cast<int32_t>(hub->serverPort().port()));
    ASSERT_TRUE(pumpUntil([&] { return hub->serverPort().clientCount() == 1; }));
}

// A "Kelvo_Port.ini" beyond the bounds of a settings file is named once: the hub serves on a port
// the system chooses and leaves the file as it is.
TEST_F(Hub, APortsFileBeyondItsBoundsIsNamedOnceAndLeftAsItIs)
{
    const std::string bytes = "[panelA]\r\nport = 1\r\n" + std::string(1024 * 1024, ';');
    ASSERT_TRUE(vtest::writeFile("Kelvo_Port.ini", bytes));
    vtest::StandardError captured;
    auto hub = makeHub();
    uiCmd select = oneArg(u"zav_expert_comm", u"panelA");
    hub->command(&select);
    EXPECT_TRUE(hub->serverPort().opened());
    EXPECT_NE(hub->serverPort().port(), 1u);
    hub.reset();
    EXPECT_EQ(vtest::readFile("Kelvo_Port.ini"), bytes);
    EXPECT_EQ(captured.text(), "\"Kelvo_Port.ini\" is not read: it is larger than 1048576 bytes\n");
}
