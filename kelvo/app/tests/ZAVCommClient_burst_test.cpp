// A link under a burst while the station's main thread is busy: its queue fills, the link's
// thread waits for room instead of dropping lines, and a port closed meanwhile still closes.

#include "kelvo/app/ZAVCommClient.h"

#include "framework/win/app.h"
#include "kelvo/app/ZAVCommMapper.h"
#include "kelvo/app/tests/stationWindow.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiUpdate.h"
#include "tests/support/fakeNetResolver.h"
#include "tests/support/fullQueue.h"
#include "tests/support/loopbackPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Three times what the main thread's queue holds.
constexpr int kBurst = 30000;
// A close that waits for nothing ends well within this, however loaded the machine; one that waits
// for the main thread's queue never ends.
constexpr std::chrono::milliseconds kCloseBound{60000};

std::string lineText(int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "PC%05d", i);
    return text;
}

std::u16string wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// A judge's link that counts the ends of its connection it has reported.
class CountingLink : public ZAVCommClient {
public:
    using ZAVCommClient::ZAVCommClient;
    ~CountingLink() override { stopService(); }
    void onDisconnected(const vcore::str&) override { ++ends; }
    std::atomic<int> ends{0};
};

class LinkBurst : public vtest::StationWindow {
protected:
    void SetUp() override
    {
        StationWindow::SetUp();
        // Only the lines' texts are kept: a burst makes tens of thousands of commands.
        root->onCommand = [this](uiCmd& cmd) {
            if (cmd.is(u"zav_message_raw"))
                lines.push_back(vcore::str(cmd.arg(2)).getStr());
            else if (cmd.is(u"info") && cmd.arg(0) == u"zav_connection" && cmd.arg(1) == u"1")
                ++connected;
        };
    }

    // A server link on a free loopback port, laid out, with a station connected to it.
    void connect()
    {
        const uint16_t port = vtest::unusedPort();
        const std::string attributes =
            R"(type="cutter" index="0" ip="" bindip="127.0.0.1" port=")" + std::to_string(port) + "\"";
        link = std::make_unique<ZAVCommClient>(root.get(), wide(attributes).c_str());
        link->update(uiUpdate(u"completed"));
        ASSERT_TRUE(pumpUntil([&] { return link->mainPort().opened(); }));
        station = std::make_unique<vtest::LoopbackPeer>(vtest::LoopbackPeer::tcpClient("127.0.0.3", port));
        ASSERT_TRUE(station->valid());
        ASSERT_TRUE(pumpUntil([&] { return connected == 1; }));
    }

    // The station sends the burst from a thread of its own: the socket fills while the link waits.
    void sendBurst()
    {
        std::string burst;
        for (int i = 0; i < kBurst; ++i)
            burst += lineText(i) + "\r\n";
        sender = std::thread([this, burst] { station->send(burst); });
    }

    void TearDown() override
    {
        if (sender.joinable())
            sender.join();
        station.reset();
        link.reset();
        StationWindow::TearDown();
    }

    // Runs what the main thread's queue holds.
    static void drain()
    {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
    }

    // The first line that is not the burst's next one; lines.size() when all are in order.
    size_t firstOutOfOrder() const
    {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] != lineText(static_cast<int>(i)))
                return i;
        return lines.size();
    }

    std::unique_ptr<ZAVCommClient> link;
    std::unique_ptr<vtest::LoopbackPeer> station;
    std::thread sender;
    std::vector<std::string> lines;
    int connected = 0;
};

} // namespace

TEST_F(LinkBurst, EveryLineOfABurstArrivesInOrderWhileTheMainThreadIsBusy)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    sendBurst();
    ASSERT_TRUE(vtest::waitUntilQueueFull(window)) << "the main thread's queue never filled";
    EXPECT_TRUE(vtest::waitFor([&] { return lines.size() >= kBurst; }, std::chrono::minutes(2),
                               [] { vwin::processEvents(5); }))
        << lines.size() << " of " << kBurst << " lines arrived";
    EXPECT_EQ(lines.size(), static_cast<size_t>(kBurst));
    EXPECT_EQ(firstOutOfOrder(), lines.size());
}

// The main thread closes the port, or ends the link, while the link's thread waits for room in
// its full queue: the wait ends and the close with it. What was handed over before stays, in order.
TEST_F(LinkBurst, APortClosedWhileItsThreadWaitsForRoomClosesPromptly)
{
    struct Row {
        const char* name;
        bool endLink; // the link goes, instead of only its port closing
    };
    for (const Row& row : {Row{"the port closed", false}, Row{"the link ended", true}}) {
        SCOPED_TRACE(row.name);
        lines.clear();
        connected = 0;
        ASSERT_NO_FATAL_FAILURE(connect());
        sendBurst();
        ASSERT_TRUE(vtest::waitUntilQueueFull(window)) << "the main thread's queue never filled";
        vtest::runWhileQueueUnread(row.name, kCloseBound, [&] {
            if (row.endLink)
                link.reset();
            else
                link->mainPort().close();
        });
        sender.join();
        drain();
        EXPECT_GT(lines.size(), 0u);
        EXPECT_EQ(firstOutOfOrder(), lines.size()) << "a line went missing before the close";
        link.reset();
        station.reset();
    }
}

// A broker report reopens the link's port under the lock that the main thread's sends take, and
// the old connection's end is reported right there. With the main thread's queue full, that report
// does not wait for room: the main thread may be about to send, and would wait for the lock.
TEST_F(LinkBurst, ABrokerReportReopeningThePortNeverWaitsForTheMainThread)
{
    // Stations on loopback addresses of their own, known by the address their datagrams come from.
    vtest::FakeNetResolver machine;
    auto hub = std::make_unique<ZAVCommMapper>(
        root.get(), wide(R"(q7="" type="judge" index="0" judges="3" panelA="0" q7port="0" )"
                         R"(q7broadcast="127.255.255.255" q7source="127.0.0.2" bindip="127.0.0.2")")
                        .c_str());
    hub->update(uiUpdate(u"completed"));
    auto judge = std::make_unique<CountingLink>(
        root.get(), wide(R"(type="expert" index="1" q7="panelA" q7broadcast="127.255.255.255" )"
                         R"(q7source="127.0.0.3" q7port=")" +
                         std::to_string(hub->broker().port()) + "\"")
                        .c_str());
    judge->update(uiUpdate(u"completed"));
    // The hub opens its service once the judge listens for the announcement.
    uiCmd select{vcore::str(u"zav_expert_comm")};
    select.addArg(u"panelA");
    hub->command(&select);
    ASSERT_TRUE(pumpUntil([&] { return judge->mainPort().connected() && hub->serverPort().clientCount() == 1; }));

    ASSERT_TRUE(vtest::fillQueue(window)) << "the main thread's queue took posts without end";
    // The hub announces its service again: the judge's broker reopens the port.
    uiCmd reconnect{vcore::str(u"zav_commmapper_reconnect")};
    hub->command(&reconnect);
    ASSERT_TRUE(vtest::waitFor([&] { return judge->ends.load() > 0; }, kCloseBound))
        << "the end of the connection was not reported while the queue was full";
    vtest::runWhileQueueUnread("a send of the main thread", kCloseBound, [&] { judge->send(vcore::str(u"PC00000"), false); });
    drain();
    EXPECT_TRUE(pumpUntil([&] { return judge->mainPort().connected(); })) << "the port did not reconnect";
    judge.reset();
    hub.reset();
}
