// Which broker datagrams move a judge's link: only those that change where it should be. The
// stations sit on loopback addresses of their own: the expert station A (127.0.0.2) serving the
// judges' service on two ports one after the other, another instance B of the same service
// (127.0.0.5), a backup expert serving another service (127.0.0.6), and a new station (127.0.0.9)
// asking for services. Each sends its datagrams straight to the link's broker.

#include "kelvo/app/ZAVCommClient.h"

#include "framework/core/vObject.h"
#include "kelvo/app/tests/peerServer.h"
#include "kelvo/app/tests/stationWindow.h"
#include "kelvo/app/uiUpdate.h"
#include "tests/support/fakeNetResolver.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>

using vtest::PeerServer;

namespace {

// Datagrams the link's broker passed on, counted after the link has handled each.
class Heard : public vcore::vObject {
public:
    explicit Heard(Q7Comm& broker) { broker.connect(u"onCommand", this, this, &Heard::heard); }
    ~Heard() override { closeSlots(); }
    int count() const { return _count.load(); }

private:
    void heard(const vcore::str*, vcore::ioport*) { ++_count; }
    std::atomic<int> _count{0};
};

enum class station { a, b, backup, newcomer };
// Where the link stands before the datagram: seated on A alone, or on A with B known too (B
// announced first, A after it, so the link went on to A); or not yet connected anywhere.
enum class before { onA, onAWithB, nowhere };
enum class outcome { stays, movesToA, movesToOtherPortOfA, movesToB };

struct rule {
    const char* name;
    before start;
    // The link's port lost its connection and connected again by itself before the datagram.
    bool ownReconnect;
    station from;
    // {A}, {A2} and {B} stand for the ports A, A's other port and B serve on.
    std::string datagram;
    outcome expected;
};

void PrintTo(const rule& r, std::ostream* out)
{
    *out << r.name;
}

const rule kRules[] = {
    {"AQuestion", before::onA, false, station::newcomer, "client\n", outcome::stays},
    {"TheAnswerOfItsOwnService", before::onA, false, station::a, "open judges {A}\n", outcome::stays},
    {"AnotherInstanceAnsweringLater", before::onAWithB, false, station::b, "open judges {B}\n", outcome::stays},
    {"ItsServiceAnnouncedAgain", before::onA, false, station::a, "open judges {A} 7f000002 \n", outcome::movesToA},
    {"ItsServiceMovedToAnotherPort", before::onA, false, station::a, "open judges {A2} 7f000002 \n",
     outcome::movesToOtherPortOfA},
    {"AnotherInstanceAnnounced", before::onA, false, station::b, "open judges {B} 7f000005 \n", outcome::movesToB},
    {"AnotherServiceAnnounced", before::onA, false, station::backup, "open backup 7010 7f000006 \n", outcome::stays},
    {"AnotherServiceWithdrawn", before::onA, false, station::backup, "close backup 7010\n", outcome::stays},
    {"AnotherInstanceWithdrawn", before::onAWithB, false, station::b, "close judges {B}\n", outcome::stays},
    {"ItsPlaceWithdrawnWithNoOtherInstance", before::onA, false, station::a, "close judges {A}\n", outcome::stays},
    {"ItsPlaceWithdrawnWhileAnotherInstanceServes", before::onAWithB, false, station::a, "close judges {A}\n",
     outcome::movesToB},
    {"EveryServiceOfItsPortWithdrawn", before::onAWithB, false, station::a, "close  {A}\n", outcome::movesToB},
    {"TextThatIsNoCommand", before::onA, false, station::newcomer, "hello judges\n", outcome::stays},
    {"AQuestionAfterTheOwnReconnect", before::onA, true, station::newcomer, "client\n", outcome::stays},
    {"TheAnswerAfterTheOwnReconnect", before::onA, true, station::a, "open judges {A}\n", outcome::stays},
    {"ItsPlaceWithdrawnAfterTheOwnReconnect", before::onAWithB, true, station::a, "close judges {A}\n",
     outcome::movesToB},
    {"TheAnswerBeforeAnyConnection", before::nowhere, false, station::a, "open judges {A}\n", outcome::movesToA},
};

class BrokerRule : public vtest::StationWindow, public testing::WithParamInterface<rule> {
protected:
    void SetUp() override
    {
        vtest::StationWindow::SetUp();
        ASSERT_TRUE(a.listening() && a2.listening() && b.listening());
        link = std::make_unique<ZAVCommClient>(
            root.get(), u"type=\"expert\" index=\"1\" q7=\"judges\" q7port=\"0\" "
                        u"q7broadcast=\"127.255.255.255\" q7source=\"127.0.0.3\"");
        heard = std::make_unique<Heard>(link->broker());
        link->update(uiUpdate(u"completed"));
        ASSERT_GT(link->broker().port(), 0u);
    }

    void TearDown() override
    {
        heard.reset();
        link.reset();
        vtest::StationWindow::TearDown();
    }

    std::string withPorts(std::string text)
    {
        for (const auto& [mark, server] : {std::pair<std::string, PeerServer*>{"{A}", &a}, {"{A2}", &a2}, {"{B}", &b}}) {
            for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
                text.replace(at, mark.size(), std::to_string(server->port()));
        }
        return text;
    }

    // `from` sends the datagram; true once the link has handled it.
    bool hears(station from, const std::string& text)
    {
        static const char* const kAddresses[] = {"127.0.0.2", "127.0.0.5", "127.0.0.6", "127.0.0.9"};
        vtest::LoopbackPeer sender = vtest::LoopbackPeer::udp(kAddresses[static_cast<int>(from)]);
        const int earlier = heard->count();
        return sender.valid() &&
               sender.sendTo("127.0.0.1", static_cast<uint16_t>(link->broker().port()), withPorts(text)) &&
               vtest::waitFor([&] { return heard->count() > earlier; });
    }

    int linksUp() { return count(u"info", {u"zav_connection", u"1", u"expert"}); }
    int linksDown() { return count(u"info", {u"zav_connection", u"0", u"expert"}); }

    // The link's connection to `server` came up, the n-th the link reported.
    bool seatedOn(PeerServer& server, int accepted, int up)
    {
        return pumpUntil([&] {
            return server.accepted() == accepted && server.connections() == 1 && link->mainPort().connected() &&
                   linksUp() == up;
        });
    }

    PeerServer a{0x7F000002};
    PeerServer a2{0x7F000002};
    PeerServer b{0x7F000005};
    vtest::FakeNetResolver machine;
    std::unique_ptr<ZAVCommClient> link;
    std::unique_ptr<Heard> heard;
};

} // namespace

TEST_P(BrokerRule, MovesTheLinkOnlyWhereItShouldBe)
{
    const rule& r = GetParam();
    int up = 0;
    if (r.start == before::onAWithB) {
        ASSERT_TRUE(hears(station::b, "open judges {B} 7f000005 \n"));
        ASSERT_TRUE(seatedOn(b, 1, ++up));
    }
    if (r.start != before::nowhere) {
        ASSERT_TRUE(hears(station::a, "open judges {A} 7f000002 \n"));
        ASSERT_TRUE(seatedOn(a, 1, ++up));
    }
    if (r.ownReconnect) {
        a.dropAll();
        ASSERT_TRUE(seatedOn(a, 2, ++up)) << "the link's port did not connect again by itself";
        EXPECT_EQ(link->connectedAddress(), 0x7F000002u);
        EXPECT_EQ(link->connectedPort(), a.port());
    }
    // Counted before the datagram: the link may connect to where it moves before it counts as heard.
    const int acceptedA = a.accepted();
    const int acceptedA2 = a2.accepted();
    const int acceptedB = b.accepted();
    const int down = linksDown();

    ASSERT_TRUE(hears(r.from, r.datagram));

    PeerServer* target = nullptr;
    uint32_t address = 0x7F000002;
    int accepted = acceptedA;
    switch (r.expected) {
    case outcome::stays:
        break;
    case outcome::movesToA:
        target = &a;
        break;
    case outcome::movesToOtherPortOfA:
        target = &a2;
        accepted = acceptedA2;
        break;
    case outcome::movesToB:
        target = &b;
        address = 0x7F000005;
        accepted = acceptedB;
        break;
    }
    if (target) {
        ASSERT_TRUE(seatedOn(*target, accepted + 1, up + 1))
            << "the link did not move: connections accepted " << target->accepted() << " (" << accepted + 1
            << " awaited), held " << target->connections() << ", port connected " << link->mainPort().connected()
            << ", links reported up " << linksUp() << " (" << up + 1 << " awaited)";
        EXPECT_EQ(link->connectedAddress(), address);
        EXPECT_EQ(link->connectedPort(), target->port());
        return;
    }
    // The link is still on the connection it had: a line goes out on it, and a line back comes
    // after every report the datagram's handling posted (a reopen ends the connection within the
    // broker's report, before the datagram counts as heard).
    EXPECT_TRUE(link->send(vcore::str(u"M0101 5.25"), true));
    EXPECT_TRUE(vtest::waitFor([&] { return a.received().find("\x02M0101 5.25\x03") != std::string::npos; }));
    ASSERT_TRUE(a.write("\x02" "F011\x03"));
    ASSERT_TRUE(waitCount(u"zav_message_raw", {u"expert", u"1", u"F011"}, 1));
    EXPECT_EQ(linksDown(), down) << "the link's connection ended";
    EXPECT_EQ(linksUp(), up) << "the link connected again";
    EXPECT_EQ(a.accepted(), acceptedA);
    EXPECT_EQ(b.accepted(), acceptedB);
    EXPECT_EQ(a.connections(), 1);
    EXPECT_EQ(link->connectedAddress(), 0x7F000002u);
    EXPECT_EQ(link->connectedPort(), a.port());
}

INSTANTIATE_TEST_SUITE_P(Datagrams, BrokerRule, testing::ValuesIn(kRules),
                         [](const testing::TestParamInfo<rule>& info) { return std::string(info.param.name); });
