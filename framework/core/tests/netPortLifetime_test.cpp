// A port's objects outlive every report and thread that refers to them, and a run that a close
// let go changes nothing of the run that came after it. Each case holds a handler, closes or
// reopens from other threads meanwhile, and looks at what the port and its peers see afterwards;
// the sanitizers see any access to a port that is gone.

#include "framework/core/netPort.h"
#include "framework/core/tests/portRecorder.h"
#include "framework/core/tests/vethLink.h"
#include "tests/support/cutCable.h"
#include "tests/support/hangGuard.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using vnet::netPort;
using vtest::PortRecorder;

constexpr uint32_t kLocalHost = 0x7F000001;

// Holds every handler that enters it until it is opened.
class Gate {
public:
    void enter()
    {
        std::unique_lock<std::mutex> guard(_lock);
        ++_entered;
        _changed.notify_all();
        _changed.wait(guard, [&] { return _open; });
    }
    bool waitEntered(int n)
    {
        std::unique_lock<std::mutex> guard(_lock);
        return _changed.wait_for(guard, 10s, [&] { return _entered >= n; });
    }
    void open()
    {
        std::lock_guard<std::mutex> guard(_lock);
        _open = true;
        _changed.notify_all();
    }

private:
    std::mutex _lock;
    std::condition_variable _changed;
    int _entered = 0;
    bool _open = false;
};

// A server's client that counts how many of its kind exist.
class CountedClient : public netPort {
public:
    explicit CountedClient(std::atomic<int>& alive) : _alive(alive) { ++_alive; }
    ~CountedClient() override
    {
        close();
        --_alive;
    }

private:
    std::atomic<int>& _alive;
};

// A server on 127.0.0.1 whose clients are counted and whose open report for each runs `accepted`.
class CountingServer : public netPort {
public:
    ~CountingServer() override { close(); }
    bool open()
    {
        bindAddress() = kLocalHost;
        return netPort::open(u"", false, true, 0, false, false);
    }
    netPort* createClient(const char16_t*, uint32_t, uint32_t, uint32_t, uint32_t) override
    {
        return new CountedClient(clients);
    }
    bool vOpen(vcore::ioport& client) override
    {
        if (accepted)
            accepted(static_cast<netPort&>(client));
        return netPort::vOpen(client);
    }

    std::atomic<int> clients{0};
    std::function<void(netPort&)> accepted;
};

TEST(NetPortLifetime, OpenReportHeldWhileAnotherThreadClosesTheServer)
{
    // The report outlasts the close's bound: the close lets the server's thread go and closes the
    // client it was telling of. Once the report returns, that thread starts nothing for it, and
    // the client goes when the last of them lets go of it.
    Gate gate;
    CountingServer server;
    server.accepted = [&](netPort&) { gate.enter(); };
    ASSERT_TRUE(server.open());
    vtest::LoopbackPeer peer = vtest::LoopbackPeer::tcpClient("127.0.0.1", static_cast<uint16_t>(server.port()));
    ASSERT_TRUE(gate.waitEntered(1));
    {
        vtest::HangGuard guard(60s, "a close waiting for a server busy in an open report");
        server.close();
    }
    gate.open();
    EXPECT_TRUE(vtest::waitFor([&] { return peer.peerClosed(); })) << "the connection outlived its server's close";
    EXPECT_TRUE(vtest::waitFor([&] { return server.clients == 0; })) << "the client port was never deleted";
}

TEST(NetPortLifetime, ClosesToldWhileOtherThreadsOpenAndCloseAndPeersConnect)
{
    // The closes of a server's clients are told after the close has released the port's turn;
    // opens and closes of other threads in that gap must not delete a client under its report.
    PortRecorder seen;
    CountingServer server;
    seen.watch(server);
    ASSERT_TRUE(server.open());
    const int at = static_cast<int>(server.port());

    std::atomic<bool> running{true};
    std::vector<std::thread> threads;
    {
        vtest::HangGuard guard(120s, "opens and closes of a server while its clients come and go");
        threads.emplace_back([&] {
            for (int i = 0; i < 400; ++i)
                server.netPort::open(u"", false, true, at, false, false);
            running = false;
        });
        for (int closer = 0; closer < 2; ++closer) {
            threads.emplace_back([&] {
                while (running) {
                    server.close();
                    std::this_thread::yield();
                }
            });
        }
        threads.emplace_back([&] {
            while (running) {
                vtest::LoopbackPeer peer = vtest::LoopbackPeer::tcpClient("127.0.0.1", static_cast<uint16_t>(at));
                peer.send("hello");
            }
        });
        for (std::thread& t : threads)
            t.join();
        server.close();
    }
    EXPECT_TRUE(vtest::waitFor([&] { return server.clients == 0; })) << server.clients << " client ports left";
}

// A client port whose service threads are counted while they run, and whose listener runs `closed`
// for every close report.
class ReopenedClient : public netPort, public vcore::eCallback {
public:
    ReopenedClient() { setCallback(this); }
    ~ReopenedClient() override
    {
        close();
        awaitReleased();
    }
    void onCallback(const vcore::str&, const vcore::str& event, void*) override
    {
        if (event == u"onOpen")
            ++opens;
        if (event == u"onClose" && closed)
            closed(++closes);
    }

    std::atomic<int> live{0};
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::function<void(int)> closed;

protected:
    void run() override
    {
        ++live;
        netPort::run();
        --live;
    }
};

TEST(NetPortLifetime, CloseReportLetGoBesideANewConnectionChangesNothingOfIt)
{
    // The peer ends the connection and the port's second close report is held; meanwhile another
    // thread opens the port again, which lets the busy thread go and connects anew. The thread let
    // go returns long after: the new connection stays up and writable, and is reported open once.
    PortRecorder accepted;
    netPort server;
    server.bindAddress() = kLocalHost;
    server.setCallback(&accepted);
    ASSERT_TRUE(server.open(u"", false, true, 0, false, false));
    const int at = static_cast<int>(server.port());

    Gate gate;
    ReopenedClient client;
    client.closed = [&](int n) {
        if (n == 2)
            gate.enter();
    };
    ASSERT_TRUE(client.open(u"127.0.0.1", false, false, at, false, false));
    ASSERT_TRUE(vtest::waitFor([&] { return client.opens == 1 && server.clientCount() == 1; }));
    server.client(0)->close();
    ASSERT_TRUE(gate.waitEntered(1));

    {
        vtest::HangGuard guard(60s, "an open waiting for a thread busy in its close report");
        ASSERT_TRUE(client.open(u"127.0.0.1", false, false, at, false, false));
    }
    ASSERT_TRUE(vtest::waitFor([&] { return client.opens == 2; }));
    ASSERT_TRUE(vtest::waitFor([&] { return client.connected(); }));
    gate.open();
    ASSERT_TRUE(vtest::waitFor([&] { return client.live == 1; })) << "the thread let go did not end";

    EXPECT_TRUE(client.connected()) << "the thread let go took the new connection down";
    EXPECT_NE(client.portOpponent(), 0u);
    const std::string line = "still here";
    uint32_t done = 0;
    EXPECT_TRUE(client.write(line.data(), static_cast<uint32_t>(line.size()), &done));
    EXPECT_TRUE(vtest::waitFor([&] { return accepted.count("L:onData") > 0; }));
    EXPECT_EQ(client.opens, 2);
}

// Takes every free descriptor of the process but `leaveFree`, under a lowered limit; gives them
// back, and the limit, when it ends.
class DescriptorsTaken {
public:
    explicit DescriptorsTaken(int leaveFree)
    {
        ::getrlimit(RLIMIT_NOFILE, &_saved);
        rlimit lowered = _saved;
        lowered.rlim_cur = std::min<rlim_t>(_saved.rlim_cur, vtest::openDescriptors() + 64);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                break;
            _taken.push_back(fd);
        }
        for (int i = 0; i < leaveFree && !_taken.empty(); ++i) {
            ::close(_taken.back());
            _taken.pop_back();
        }
    }
    ~DescriptorsTaken() { giveBack(); }
    void giveBack()
    {
        for (int fd : _taken)
            ::close(fd);
        _taken.clear();
        ::setrlimit(RLIMIT_NOFILE, &_saved);
    }
    DescriptorsTaken(const DescriptorsTaken&) = delete;
    DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;

private:
    rlimit _saved{};
    std::vector<int> _taken;
};

// Whether the connection on `fd` was ended by its peer within `deadline`.
bool endedByPeer(int fd, std::chrono::milliseconds deadline)
{
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, static_cast<int>(deadline.count())) <= 0)
        return false;
    char byte = 0;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

TEST(NetPortLifetime, ConnectionWithoutAWakeUpCounterIsRefusedAtOnce)
{
    // At the open-file limit the accepted connection may get its descriptor and then no wake-up
    // counter for its thread, or none for its send queue: nothing could wake it for a close, so it
    // is refused and closed at once, and the server goes on serving.
    struct Row {
        const char* name;
        int freeDescriptors; // the accepted socket takes the first
    } rows[] = {{"none for the thread", 1}, {"none for the send queue", 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PortRecorder seen;
        CountingServer server;
        seen.watch(server);
        ASSERT_TRUE(server.open());
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(kLocalHost);
        to.sin_port = htons(static_cast<uint16_t>(server.port()));
        const int peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(peer, 0);
        {
            DescriptorsTaken taken(row.freeDescriptors);
            ASSERT_EQ(::connect(peer, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
            EXPECT_TRUE(endedByPeer(peer, 10s)) << "the connection stayed without a way to close it";
        }
        ::close(peer);
        EXPECT_EQ(seen.count("L:onOpen"), 0);
        EXPECT_TRUE(vtest::waitFor([&] { return server.clients == 0; }));

        vtest::LoopbackPeer next = vtest::LoopbackPeer::tcpClient("127.0.0.1", static_cast<uint16_t>(server.port()));
        EXPECT_TRUE(seen.waitCount("L:onOpen", 1)) << "the server stopped serving";
        vtest::HangGuard guard(30s, "a server close waiting for a peer");
        server.close();
    }
}

// A port whose open report closes it again.
class ClosedWhenOpened : public netPort {
public:
    using netPort::netPort;
    ~ClosedWhenOpened() override { close(); }
    bool vOpen(vcore::ioport& port) override
    {
        close();
        closedInReport = true;
        return netPort::vOpen(port);
    }
    std::atomic<bool> closedInReport{false};
};

TEST(NetPortLifetime, DatagramOpenReportMayCloseItsPort)
{
    // The open of a datagram port is told on its own thread, after the open has released the
    // port's turn, as a stream port's: a handler may close the port there.
    netPort target;
    target.bindAddress() = kLocalHost;
    ASSERT_TRUE(target.open(u"", true, true, 0, false, false));
    ClosedWhenOpened port;
    {
        vtest::HangGuard guard(60s, "an open whose report closes the port");
        ASSERT_TRUE(port.open(u"127.0.0.1", true, false, static_cast<int>(target.port()), false, false));
    }
    EXPECT_TRUE(vtest::waitFor([&] { return port.closedInReport.load(); }));
    EXPECT_TRUE(vtest::waitFor([&] { return !port.opened(); }));
}

TEST(NetPortLifetime, PeerGoneWithoutACloseIsFoundByKeepAlive)
{
    // Both ends in a network of the test's own, whose loopback goes down: no close and no reset
    // reaches either side, as when a station loses its power. Keep-alive finds it on both sides
    // (the client's and the server's connection); the client connects again once the network is
    // back.
    constexpr uint32_t kNear = 0x0A4E0001; // 10.78.0.1
    constexpr uint32_t kFar = 0x0A4E0002;  // 10.78.0.2
    vtest::VethLink link{kNear, kFar};
    if (!link.failure().empty())
        GTEST_SKIP() << "a network of the test's own needs root: " << link.failure();

    PortRecorder accepted;
    netPort server;
    server.keepAlive() = true;
    server.bindAddress() = kFar;
    server.setCallback(&accepted);
    ASSERT_TRUE(server.open(u"", false, true, 0, false, false));
    PortRecorder seen;
    netPort client;
    client.keepAlive() = true;
    seen.watch(client);
    ASSERT_TRUE(client.open(u"10.78.0.2", false, false, static_cast<int>(server.port()), false, true));
    ASSERT_TRUE(seen.waitCount("S:onOpen", 1));
    ASSERT_TRUE(vtest::waitFor([&] { return server.clientCount() == 1; }));

    ASSERT_TRUE(link.setInterfaceUp("lo", false));
    EXPECT_TRUE(vtest::waitFor([&] { return seen.count("S:onClose") > 0; }, 30s)) << "the client never noticed";
    EXPECT_TRUE(vtest::waitFor([&] { return server.clientCount() == 0; }, 30s)) << "the server kept the place";
    EXPECT_GT(accepted.count("L:onClose"), 0);

    ASSERT_TRUE(link.setInterfaceUp("lo", true));
    EXPECT_TRUE(seen.waitCount("S:onOpen", 2)) << "the client did not connect again";
    client.close();
    server.close();
}

// The local ports of the calling thread's network's TCP sockets that are trying to connect to
// `port` now.
std::set<uint32_t> attemptsTo(uint32_t port)
{
    std::set<uint32_t> found;
    std::ifstream table("/proc/thread-self/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const size_t colon = remote.find(':');
        // 02: a connection attempt waiting for its answer.
        if (state == "02" && colon != std::string::npos && std::stoul(remote.substr(colon + 1), nullptr, 16) == port)
            found.insert(static_cast<uint32_t>(std::stoul(local.substr(local.find(':') + 1), nullptr, 16)));
    }
    return found;
}

TEST(NetPortLifetime, UnansweredAttemptIsMadeAnewByAPortThatFindsSilentPeers)
{
    // The station it looks for is cut off: each attempt goes out and vanishes. The system's own
    // repeats of one attempt grow apart up to a minute; a keep-alive port gives an attempt up
    // after 13 s and makes a new one, so it connects soon after the cable is back.
    vtest::CutCable cable(0x0A4F0001, 0x0A4F0002); // 10.79.0.1, 10.79.0.2
    if (!cable.failure().empty())
        GTEST_SKIP() << "networks of the test's own need root: " << cable.failure();
    netPort server;
    {
        vtest::CutCable::farSide far(cable);
        ASSERT_TRUE(far.entered());
        server.bindAddress() = 0x0A4F0002;
        ASSERT_TRUE(server.open(u"", false, true, 0, false, false));
    }
    ASSERT_TRUE(cable.cut());
    PortRecorder seen;
    netPort client;
    client.keepAlive() = true;
    seen.watch(client);
    ASSERT_TRUE(client.open(u"10.79.0.2", false, false, static_cast<int>(server.port()), false, true));

    std::set<uint32_t> attempts;
    EXPECT_TRUE(vtest::waitFor(
        [&] {
            const std::set<uint32_t> now = attemptsTo(server.port());
            attempts.insert(now.begin(), now.end());
            return attempts.size() >= 2;
        },
        40s))
        << "one attempt stayed unanswered";
    EXPECT_EQ(seen.count("S:onOpen"), 0);

    ASSERT_TRUE(cable.mend());
    EXPECT_TRUE(seen.waitCount("S:onOpen", 1)) << "no connection once the cable was back";
    client.close();
    server.close();
}

} // namespace
