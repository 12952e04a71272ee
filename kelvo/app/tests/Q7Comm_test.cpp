/*
 * Runs real brokers over loopback UDP and checks how they record, report, announce and withdraw
 * services. A LoopbackPeer or a second broker sends the datagrams; the receiving broker updates
 * its service list and reports the text on its own thread to a Heard. A test therefore first waits
 * until Heard has counted the datagram and only then reads services(). FakeNetResolver stands in
 * for the machine's interface addresses, so the results don't depend on the host.
 */
#include "kelvo/app/Q7Comm.h"

#include "framework/core/vObject.h"
#include "tests/support/fakeNetResolver.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kLoopbackBroadcast = 0x7FFFFFFF;

// What a broker reported, from its own thread.
class Heard : public vcore::vObject {
public:
    explicit Heard(Q7Comm& broker)
    {
        broker.connect(u"onCommand", this, this, &Heard::command);
        broker.connect(u"onLoopback", this, this, &Heard::loopback);
    }
    // Closing the slots in the destructor's body comes before the members are destroyed, so the
    // lock and the lists still exist while the connections end.
    ~Heard() override { closeSlots(); }

    void command(const vcore::str* text, vcore::ioport*) { add(commands_, text); }
    void loopback(const vcore::str* text, vcore::ioport*) { add(loopbacks_, text); }

    // Returns a copy made under the lock, because the broker's thread may append while the test is
    // still looking at the result.
    std::vector<std::u16string> commands()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return commands_;
    }
    std::vector<std::u16string> loopbacks()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return loopbacks_;
    }
    // Here n is the total since this object was made, not the number of new reports, so successive
    // waits in a test use growing counts.
    bool waitCommands(size_t n)
    {
        return vtest::waitFor([&] { return commands().size() >= n; });
    }

private:
    void add(std::vector<std::u16string>& to, const vcore::str* text)
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A null text is kept as an empty entry, so it still counts towards waitCommands().
        to.emplace_back(text ? text->getWCStr() : u"", text ? text->len() : 0);
    }

    std::mutex lock_;
    std::vector<std::u16string> commands_;
    std::vector<std::u16string> loopbacks_;
};

// A broker on a port the system chooses, sending to the loopback broadcast from `source`.
void startBroker(Q7Comm& broker, uint32_t port, uint32_t source)
{
    broker.configure(port, {kLoopbackBroadcast}, source);
    ASSERT_TRUE(broker.start());
}

// A plain copy of the fields the tests compare; operator== lets gtest check whole lists at once,
// order included.
struct Service {
    std::u16string name;
    uint32_t address;
    int32_t port;
    bool operator==(const Service& o) const { return name == o.name && address == o.address && port == o.port; }
};

std::vector<Service> services(Q7Comm& broker)
{
    std::vector<Service> out;
    for (const Q7Server& s : broker.services())
        out.push_back({std::u16string(s.getWCStr(), s.len()), s.address, s.port});
    return out;
}

// gtest finds this by argument-dependent lookup and uses it in failure messages. The name is
// narrowed unit by unit, which suits the ASCII names used here.
void PrintTo(const Service& s, std::ostream* os)
{
    *os << std::string(s.name.begin(), s.name.end()) << "@" << std::hex << s.address << std::dec << ":" << s.port;
}

} // namespace

TEST(Q7Comm, AnnouncementIsRecordedNewestFirstAndOnlyOnce)
{
    vtest::FakeNetResolver machine; // no interface addresses of its own
    Q7Comm broker;
    Heard heard(broker);
    startBroker(broker, 0, 0);
    vtest::LoopbackPeer station = vtest::LoopbackPeer::udp("127.0.0.9");
    const uint16_t port = static_cast<uint16_t>(broker.port());

    ASSERT_TRUE(station.sendTo("127.0.0.1", port, "open judges 1234\n"));
    ASSERT_TRUE(station.sendTo("127.0.0.1", port, "open referee 0x4D2 \n"));
    ASSERT_TRUE(station.sendTo("127.0.0.1", port, "open judges 1234\n"));
    ASSERT_TRUE(heard.waitCommands(3));
    // 0x4D2 is 1234, so the port is read in hexadecimal too. The repeated "judges" moves back to
    // the front, ahead of "referee", instead of being listed twice.
    EXPECT_EQ(services(broker), (std::vector<Service>{{u"judges", 0x7F000009, 1234}, {u"referee", 0x7F000009, 1234}}));

    // A name is one word; a text that is no command is still reported.
    ASSERT_TRUE(station.sendTo("127.0.0.1", port, "open two words 1010\n"));
    ASSERT_TRUE(station.sendTo("127.0.0.1", port, "hello"));
    ASSERT_TRUE(heard.waitCommands(5));
    // "two" is taken as the name, and "words" then stands where the port belongs; it is no number,
    // so the port is 0 and 1010 is not used.
    EXPECT_EQ(services(broker).front(), (Service{u"two", 0x7F000009, 0}));
    EXPECT_EQ(heard.commands().back(), u"hello");

    // Withdrawing ignores the name's case: JUDGES removes "judges", while "referee" on the same
    // port stays.
    ASSERT_TRUE(station.sendTo("127.0.0.1", port, "close JUDGES 1234\n"));
    ASSERT_TRUE(heard.waitCommands(6));
    EXPECT_EQ(services(broker), (std::vector<Service>{{u"two", 0x7F000009, 0}, {u"referee", 0x7F000009, 1234}}));
    // Without a name every service of that station and port goes.
    ASSERT_TRUE(station.sendTo("127.0.0.1", port, "close  1234\n"));
    ASSERT_TRUE(heard.waitCommands(7));
    // The two blanks leave the name empty, so "referee" on port 1234 goes; "two" has port 0 and
    // stays.
    EXPECT_EQ(services(broker), (std::vector<Service>{{u"two", 0x7F000009, 0}}));
    EXPECT_TRUE(heard.loopbacks().empty());
}

TEST(Q7Comm, ListedAddressNearestToThisStationWins)
{
    vtest::FakeNetResolver machine;
    // Nearness fits a count of shared leading bits: 0a010206 and 0a010207 each share 29 with
    // 0a010203, so they tie and the first listed wins. c0a80001 differs in the very first bit,
    // while the source 7f000009 shares one, so the source is kept.
    machine.setAddresses({0x0A010203}); // 10.1.2.3
    Q7Comm broker;
    Heard heard(broker);
    startBroker(broker, 0, 0);
    vtest::LoopbackPeer station = vtest::LoopbackPeer::udp("127.0.0.9");
    const uint16_t port = static_cast<uint16_t>(broker.port());

    struct Row {
        const char* name;
        std::string datagram;
        uint32_t recorded;
    } rows[] = {
        {"no list: the source", "open a 1 \n", 0x7F000009},
        {"a nearer listed address", "open b 1 c0a80001 0a010205\n", 0x0A010205},
        {"the first of two at the same distance", "open c 1 0a010206 0a010207\n", 0x0A010206},
        {"no nearer address: the source", "open d 1 c0a80001\n", 0x7F000009},
        {"no station's address competes", "open e 1 e0000001 00000000 ffffffff 7fffffff zz 123456789\n", 0x7F000009},
    };
    size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(station.sendTo("127.0.0.1", port, row.datagram));
        // Counting up by one per row makes each check wait for its own datagram; front() is then
        // the entry that row has just added.
        ASSERT_TRUE(heard.waitCommands(++n));
        EXPECT_EQ(broker.services().front().address, row.recorded);
    }
}

TEST(Q7Comm, ListKeepsTheNewestServices)
{
    vtest::FakeNetResolver machine;
    Q7Comm broker;
    Heard heard(broker);
    startBroker(broker, 0, 0);
    vtest::LoopbackPeer station = vtest::LoopbackPeer::udp("127.0.0.9");
    // Six more than the list can hold. The last name being s69 means 70 were sent and 64 are kept,
    // so s0 to s5 drop out and s6 is the oldest left.
    const uint32_t sent = Q7Comm::maxServices + 6;
    for (uint32_t i = 0; i < sent; ++i)
        ASSERT_TRUE(station.sendTo("127.0.0.1", static_cast<uint16_t>(broker.port()),
                                   "open s" + std::to_string(i) + " 1\n"));
    ASSERT_TRUE(heard.waitCommands(sent));
    const std::vector<Q7Server> list = broker.services();
    ASSERT_EQ(list.size(), Q7Comm::maxServices);
    EXPECT_EQ(std::u16string(list.front().getWCStr()), u"s69");
    EXPECT_EQ(std::u16string(list.back().getWCStr()), u"s6");
}

TEST(Q7Comm, AnnouncingStationAnswersAQueryAndWithdrawsOnStop)
{
    // Two stations on one machine: each broadcasts from a loopback address of its own.
    vtest::FakeNetResolver machine;
    Q7Comm hub;
    Q7Comm judge;
    Heard atHub(hub);
    Heard atJudge(judge);
    startBroker(hub, 0, 0x7F000002);
    // The hub must be started first: its port is known only then, and the judge has to listen on
    // that same port to hear its broadcasts.
    startBroker(judge, hub.port(), 0x7F000003);

    hub.announce(u"judges", 1234);
    ASSERT_TRUE(atJudge.waitCommands(1));
    // The announcement has a blank before the line end, the later answer to a query has none; the
    // exact texts tell the two apart.
    EXPECT_EQ(atJudge.commands().front(), u"open judges 1234 \n");
    EXPECT_EQ(services(judge), (std::vector<Service>{{u"judges", 0x7F000002, 1234}}));
    // A station hears its own datagrams as its own.
    ASSERT_TRUE(vtest::waitFor([&] { return atHub.loopbacks().size() == 1; }));
    // The hub's own announcement arrives as a loopback report and is not entered in its service
    // list.
    EXPECT_TRUE(services(hub).empty());

    judge.query();
    // One command is enough here, since the hub's own announcement was counted among the
    // loopbacks.
    ASSERT_TRUE(atHub.waitCommands(1));
    EXPECT_EQ(atHub.commands().front(), u"client\n");
    ASSERT_TRUE(atJudge.waitCommands(2));
    EXPECT_EQ(atJudge.commands()[1], u"open judges 1234\n");
    // The answer names a service already recorded at the same address and port, so the list still
    // has one entry.
    EXPECT_EQ(services(judge), (std::vector<Service>{{u"judges", 0x7F000002, 1234}}));

    // Starting again on the open port changes nothing, the own service included.
    EXPECT_TRUE(hub.start());
    // Stopping broadcasts the withdrawal of the announced service. Had the second start() lost
    // that service, the judge would hear no "close" and would keep its entry.
    hub.stop();
    ASSERT_TRUE(atJudge.waitCommands(3));
    EXPECT_EQ(atJudge.commands()[2], u"close judges 1234\n");
    EXPECT_TRUE(services(judge).empty());
    EXPECT_FALSE(hub.opened());
}
