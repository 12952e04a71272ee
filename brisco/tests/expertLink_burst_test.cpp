// The expert link under a burst while the cutter's main thread is busy: its queue fills, the
// connection's thread waits for room instead of dropping lines, and closing meanwhile still closes.

#include "brisco/expertLink.h"

#include "brisco/tests/linkFixture.h"
#include "tests/support/fullQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using btest::LinkTest;

// One and a half times what the main thread's queue holds.
constexpr int kBurst = 15000;
// A close that waits for nothing ends well within this, however loaded the machine; one that waits
// for the main thread's queue never ends.
constexpr std::chrono::milliseconds kCloseBound{60000};

// What the DV library is handed for the burst's i-th message.
std::string handed(int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "?Q%05d", i);
    return text;
}

class LinkBurst : public LinkTest {
protected:
    LinkBurst()
    {
        // No log lines and no mirror datagrams: a burst makes tens of thousands of them.
        settings.logging = false;
    }
    ~LinkBurst() override
    {
        if (sender.joinable())
            sender.join();
    }

    // The station sends the burst from a thread of its own: the socket fills while the link waits.
    void sendBurst(vtest::LoopbackPeer& station)
    {
        std::string burst;
        for (int i = 0; i < kBurst; ++i)
            burst += "\x02" + handed(i).substr(1) + "\x03";
        sender = std::thread([&station, burst] { station.send(burst); });
    }

    // The first message that is not the burst's next one; all of them when all are in order.
    size_t firstOutOfOrder() const
    {
        for (size_t i = 0; i < owner.library.size(); ++i)
            if (owner.library[i] != handed(static_cast<int>(i)))
                return i;
        return owner.library.size();
    }

    std::thread sender;
};

} // namespace

TEST_F(LinkBurst, EveryLineOfABurstArrivesInOrderWhileTheMainThreadIsBusy)
{
    start();
    vtest::LoopbackPeer station = expert("127.0.0.2");
    sendBurst(station);
    ASSERT_TRUE(vtest::waitUntilQueueFull(window.winId())) << "the main thread's queue never filled";
    EXPECT_TRUE(vtest::waitFor([&] { return owner.library.size() >= kBurst; }, std::chrono::minutes(2),
                               [] { vtest::pump(); }))
        << owner.library.size() << " of " << kBurst << " messages arrived";
    EXPECT_EQ(owner.library.size(), static_cast<size_t>(kBurst));
    EXPECT_EQ(firstOutOfOrder(), owner.library.size());
    sender.join();
}

// The main thread closes the expert port, or the whole link, while a connection's thread waits for
// room in its full queue: the wait ends and the close with it. What was handed over before
// stays, in order.
TEST_F(LinkBurst, ClosingWhileAConnectionWaitsForRoomClosesPromptly)
{
    struct Row {
        const char* name;
        bool wholeLink; // the link closes, taking its handlers off, instead of only its port
    };
    for (const Row& row : {Row{"the port closed", false}, Row{"the link closed", true}}) {
        SCOPED_TRACE(row.name);
        owner.library.clear();
        start();
        vtest::LoopbackPeer station = expert("127.0.0.2");
        sendBurst(station);
        ASSERT_TRUE(vtest::waitUntilQueueFull(window.winId())) << "the main thread's queue never filled";
        vtest::runWhileQueueUnread(row.name, kCloseBound, [&] {
            if (row.wholeLink)
                link->close();
            else
                link->expertPort().close();
        });
        sender.join();
        vtest::pump();
        // A closed link frees what it posted and the window had not handled yet; a closed port
        // leaves it to be handled.
        if (!row.wholeLink) {
            EXPECT_GT(owner.library.size(), 0u);
        }
        EXPECT_EQ(firstOutOfOrder(), owner.library.size()) << "a message went missing before the close";
        window.link = nullptr;
        link.reset();
    }
}
