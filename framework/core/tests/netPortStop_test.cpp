// A port's stop is never lost: opens, closes and writes come from several threads in any order,
// and every service thread the port starts ends. A close never waits for long on a thread busy in
// a handler: it goes on, and the thread ends once its handler returns.

#include "framework/core/netPort.h"
#include "tests/support/hangGuard.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vnet::netPort;

constexpr uint32_t kLocalHost = 0x7F000001;

// A port that counts its service threads while they run, and runs `onOpened` (set before
// it opens) in its open report.
class CountedPort : public netPort {
public:
    explicit CountedPort(std::atomic<int>& live) : _live(live) {}
    ~CountedPort() override
    {
        close();
        awaitReleased();
    }

    std::function<void()> onOpened;

protected:
    void run() override
    {
        ++_live;
        netPort::run();
        --_live;
    }
    bool vOpen(vcore::ioport& port) override
    {
        if (onOpened)
            onOpened();
        return netPort::vOpen(port);
    }

private:
    std::atomic<int>& _live;
};

// Runs every piece of `work` on a thread of its own and joins them all. A stop that was lost
// holds a close for good: the guard then fails the test and ends the program.
void runTogether(std::vector<std::function<void()>> work)
{
    vtest::HangGuard guard(std::chrono::seconds(120), "opens and closes that wait for a service thread");
    std::vector<std::thread> threads;
    for (auto& w : work)
        threads.emplace_back(std::move(w));
    for (std::thread& t : threads)
        t.join();
}

enum class target { listeningServer, nobody, datagram, ownServer };

struct race {
    const char* name;
    target kind;
    bool closer;  // a second thread closes while the first opens
    bool reopen;  // the opener opens twice in a row, as a broker report reconnects
    bool writer;  // a third thread writes all along
};

void PrintTo(const race& r, std::ostream* os)
{
    *os << r.name;
}

class NetPortStop : public testing::TestWithParam<race> {};

TEST_P(NetPortStop, EveryServiceThreadEndsWhateverTheOrderOfOpensAndCloses)
{
    const race& row = GetParam();
    constexpr int kRounds = 1500;

    // The peer a client connects to: a port of ours, so its accepted clients come and go too.
    netPort server;
    server.bindAddress() = kLocalHost;
    ASSERT_TRUE(server.open(u"", false, true, 0, false, false));
    const int serverPort = static_cast<int>(server.port());
    // A port nobody serves: taken and closed again, so connections are refused.
    int refused = 0;
    {
        netPort taken;
        taken.bindAddress() = kLocalHost;
        ASSERT_TRUE(taken.open(u"", false, true, 0, false, false));
        refused = static_cast<int>(taken.port());
    }

    std::atomic<int> live{0};
    CountedPort port(live);
    const auto open = [&] {
        switch (row.kind) {
        case target::listeningServer:
            return port.open(u"127.0.0.1", false, false, serverPort, true, true);
        case target::nobody:
            return port.open(u"127.0.0.1", false, false, refused, true, true);
        case target::datagram:
            port.broadcastAddress() = kLocalHost;
            return port.open(u"", true, true, 0, false, true);
        case target::ownServer:
            port.bindAddress() = kLocalHost;
            return port.open(u"", false, true, 0, false, true);
        }
        return false;
    };

    std::atomic<bool> opening{true};
    std::vector<std::function<void()>> work;
    work.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            open();
            if (row.reopen)
                open();
        }
        opening = false;
    });
    if (row.closer) {
        work.emplace_back([&] {
            while (opening) {
                port.close();
                std::this_thread::yield();
            }
        });
    }
    if (row.writer) {
        work.emplace_back([&] {
            const std::string line = "\x02YJ1\x03";
            while (opening) {
                uint32_t done = 0;
                port.write(line.data(), static_cast<uint32_t>(line.size()), &done);
                std::this_thread::yield();
            }
        });
    }
    runTogether(std::move(work));

    port.close();
    EXPECT_TRUE(vtest::waitFor([&] { return live == 0; })) << live << " service threads still run";
    EXPECT_FALSE(port.opened());
}

INSTANTIATE_TEST_SUITE_P(
    Races, NetPortStop,
    testing::Values(race{"ClientReopenedTwiceInARowWhileAnotherThreadSends", target::listeningServer, false, true, true},
                    race{"ClientOpenedByOneThreadAndClosedByAnother", target::listeningServer, true, false, false},
                    race{"RefusedClientOpenedClosedAndWrittenFromThreeThreads", target::nobody, true, true, true},
                    race{"DatagramPortOpenedClosedAndWrittenFromThreeThreads", target::datagram, true, false, true},
                    race{"ServerOpenedByOneThreadAndClosedByAnother", target::ownServer, true, true, false}),
    [](const testing::TestParamInfo<race>& info) { return std::string(info.param.name); });

// A handler that does not return holds its service thread: the close gives it a short while, then
// goes on without it; the port opens again and serves at once, and the thread ends by itself
// once its handler returns.
TEST(NetPortStop, CloseGoesOnWithoutAThreadBusyInItsHandler)
{
    netPort server;
    server.bindAddress() = kLocalHost;
    ASSERT_TRUE(server.open(u"", false, true, 0, false, false));

    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    int inHandler = 0;
    int opens = 0;
    std::atomic<int> live{0};
    {
        CountedPort port(live);
        port.onOpened = [&] {
            std::unique_lock<std::mutex> guard(lock);
            // The first connection's handler is held until the test lets it go.
            if (++opens > 1)
                return;
            ++inHandler;
            changed.notify_all();
            changed.wait(guard, [&] { return release; });
        };
        ASSERT_TRUE(port.open(u"127.0.0.1", false, false, static_cast<int>(server.port()), false, true));
        {
            std::unique_lock<std::mutex> guard(lock);
            ASSERT_TRUE(changed.wait_for(guard, 10s, [&] { return inHandler == 1; }));
        }

        {
            vtest::HangGuard guard(std::chrono::seconds(60), "a close waiting for a thread busy in its handler");
            EXPECT_TRUE(port.open(u"127.0.0.1", false, false, static_cast<int>(server.port()), false, true));
        }
        EXPECT_TRUE(vtest::waitFor([&] {
            std::lock_guard<std::mutex> guard(lock);
            return opens == 2;
        })) << "the port did not connect again beside the thread it let go";
        EXPECT_EQ(live, 2) << "the thread let go ends only once its handler returns";

        {
            std::lock_guard<std::mutex> guard(lock);
            release = true;
            changed.notify_all();
        }
        EXPECT_TRUE(vtest::waitFor([&] { return live == 1; }));
        EXPECT_TRUE(port.connected()) << "the thread let go touched the port after its handler";
    }
    EXPECT_EQ(live, 0);
}

} // namespace
