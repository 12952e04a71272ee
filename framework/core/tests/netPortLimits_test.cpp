// No peer takes a server away from the others: connections that say nothing, however many, never
// take the places of the peers that say who they are; a peer that falls behind is let go; and a
// close never waits on a peer that trickles.

#include "framework/core/netPort.h"
#include "framework/core/pendingBytes.h"
#include "framework/core/vObject.h"
#include "tests/support/hangGuard.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using vnet::netPort;

constexpr uint32_t kLocalHost = 0x7F000001;
constexpr uint32_t kLimit = 8;
// The flood comes from an address of its own.
constexpr const char* kFloodAddress = "127.0.0.9";

// Entries of a folder of /proc for this process: its open descriptors or its threads.
size_t entriesOf(const char* folder)
{
    size_t n = 0;
    if (DIR* d = ::opendir(folder)) {
        while (const dirent* e = ::readdir(d))
            n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n;
}

// A TCP connection of the test's own from `from` to 127.0.0.1:`port`; -1 when refused.
int connectFrom(const char* from, uint16_t port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (receiveBuffer > 0)
        (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A server on 127.0.0.1 whose user knows a peer once it has sent a line, as the links know a
// station by its first line.
class Server : public vcore::vObject {
public:
    explicit Server(uint32_t identifyWithin)
    {
        port.bindAddress() = kLocalHost;
        port.clientLimit() = kLimit;
        port.identifyWithin() = identifyWithin;
        port.connect(u"onOpen", this, this, &Server::accepted);
    }
    ~Server() override
    {
        port.close();
        closeSlots();
    }
    uint16_t open() { return port.open(u"", false, true, 0, false, false) ? static_cast<uint16_t>(port.port()) : 0; }
    void writeToAll(const std::string& line)
    {
        uint32_t done = 0;
        port.write(line.data(), static_cast<uint32_t>(line.size()), &done);
    }

    netPort port;
    std::atomic<int> known{0};

private:
    void accepted(vcore::ioport* client) { client->connect(u"onData", this, this, &Server::data); }
    void data(vcore::ioport* client)
    {
        const vcore::pendingBytes bytes = vcore::readPending(*client);
        auto* connection = static_cast<netPort*>(client);
        if (!connection->identified() &&
            std::string(reinterpret_cast<const char*>(bytes.data), bytes.size).find('\n') != std::string::npos) {
            connection->setIdentified();
            ++known;
        }
    }
};

// A peer of the test's own that reads what the server sends on a thread of its own: everything,
// or `most` bytes every `every`.
class Reader {
public:
    explicit Reader(int fd, size_t most = 65536, std::chrono::milliseconds every = 0ms)
        : _fd(fd), _most(most), _every(every), _thread([this] { _run(); })
    {
    }
    ~Reader()
    {
        _stop = true;
        _thread.join();
        ::close(_fd);
    }
    std::string received()
    {
        std::lock_guard<std::mutex> guard(_lock);
        return _received;
    }
    bool ended() const { return _ended; }

private:
    void _run()
    {
        std::vector<char> chunk(_most);
        while (!_stop && !_ended) {
            if (_every > 0ms)
                std::this_thread::sleep_for(_every);
            pollfd p{_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            // A reset ends the connection at once, whatever is still unread.
            if (p.revents & (POLLHUP | POLLERR)) {
                _ended = true;
                break;
            }
            const ssize_t r = ::recv(_fd, chunk.data(), chunk.size(), 0);
            if (r <= 0) {
                _ended = true;
                break;
            }
            std::lock_guard<std::mutex> guard(_lock);
            _received.append(chunk.data(), static_cast<size_t>(r));
        }
    }

    int _fd;
    size_t _most;
    std::chrono::milliseconds _every;
    std::mutex _lock;
    std::string _received;
    std::atomic<bool> _stop{false};
    std::atomic<bool> _ended{false};
    std::thread _thread;
};

struct flood {
    const char* name;
    uint32_t identifyWithin; // the server's; 0: its peers need not say who they are
};

void PrintTo(const flood& f, std::ostream* os)
{
    *os << f.name;
}

class NetPortLimits : public testing::TestWithParam<flood> {};

// Joins a thread whatever way the test leaves.
class Joined {
public:
    explicit Joined(std::thread t) : _thread(std::move(t)) {}
    ~Joined() { join(); }
    void join()
    {
        if (_thread.joinable())
            _thread.join();
    }

private:
    std::thread _thread;
};

// Far more silent connections than the server holds, from one device: a station that connects
// meanwhile and says who it is gets every line the server writes, the server holds no more
// connections than it may, and every descriptor and thread of the silent ones ends with them,
// while the server goes on.
TEST_P(NetPortLimits, SilentConnectionsNeverTakeTheKnownPeersPlace)
{
    constexpr int kSilent = 600;
    constexpr int kLines = 500;
    Server server(GetParam().identifyWithin);
    const uint16_t at = server.open();
    ASSERT_NE(at, 0);
    const size_t descriptorsBefore = entriesOf("/proc/self/fd");
    const size_t threadsBefore = entriesOf("/proc/self/task");

    std::vector<int> silent;
    Joined flooder(std::thread([&] {
        for (int i = 0; i < kSilent; ++i) {
            const int fd = connectFrom(kFloodAddress, at);
            if (fd >= 0)
                silent.push_back(fd);
        }
    }));
    ASSERT_TRUE(vtest::waitFor([&] { return server.port.clientCount() >= kLimit; }));

    // A station comes while the flood goes on, and says who it is at once.
    const int stationSocket = connectFrom("127.0.0.3", at);
    ASSERT_GE(stationSocket, 0);
    const std::string hello = "I am a station\n";
    ASSERT_EQ(::send(stationSocket, hello.data(), hello.size(), MSG_NOSIGNAL), static_cast<ssize_t>(hello.size()));
    Reader station(stationSocket);
    ASSERT_TRUE(vtest::waitFor([&] { return server.known == 1; }));
    flooder.join();
    std::string sent;
    for (int i = 0; i < kLines; ++i) {
        const std::string line = "line " + std::to_string(i) + "\n";
        server.writeToAll(line);
        sent += line;
    }
    ASSERT_TRUE(vtest::waitFor([&] { return station.received().size() >= sent.size() || station.ended(); }));
    EXPECT_EQ(station.received(), sent);
    EXPECT_TRUE(vtest::waitFor([&] { return server.port.clientCount() <= kLimit; })) << server.port.clientCount();

    // The flood goes: what the server held for it goes too, without waiting for another
    // connection. The station keeps its socket here and three descriptors and two threads (its
    // service thread and its sending one) in the server, and the reader's thread here.
    for (int fd : silent)
        ::close(fd);
    EXPECT_TRUE(vtest::waitFor([&] { return entriesOf("/proc/self/fd") <= descriptorsBefore + 4; }))
        << entriesOf("/proc/self/fd") << " descriptors open, " << descriptorsBefore << " before";
    EXPECT_TRUE(vtest::waitFor([&] { return entriesOf("/proc/self/task") <= threadsBefore + 3; }))
        << entriesOf("/proc/self/task") << " threads, " << threadsBefore << " before";
    EXPECT_TRUE(vtest::waitFor([&] { return server.port.clientCount() == 1; }));
}

INSTANTIATE_TEST_SUITE_P(Servers, NetPortLimits,
                         testing::Values(flood{"PeersThatMayStaySilent", 0}, flood{"PeersThatSayWhoTheyAreAtOnce", 2000}),
                         [](const testing::TestParamInfo<flood>& info) { return std::string(info.param.name); });


// Peers that come and go one at a time while every core is busy: each closed connection's
// descriptors go back without another connection to wake the server. A client that closes
// wakes the server while its own thread is still on its way out; a server that looked only
// then kept the last one's descriptors until somebody connected again.
TEST(NetPortClients, EachClosedPeerGivesBackItsDescriptorsWithoutAnotherConnection)
{
    constexpr int kRounds = 100;
    Server server(0);
    const uint16_t at = server.open();
    ASSERT_NE(at, 0);
    const size_t descriptorsBefore = entriesOf("/proc/self/fd");

    // Busy threads on every core, so that a thread on its way out is often held up.
    std::atomic<bool> busy{true};
    std::vector<std::thread> hogs;
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
        hogs.emplace_back([&] {
            while (busy)
                std::this_thread::yield();
        });
    int kept = 0;
    for (int round = 0; round < kRounds && kept == 0; ++round) {
        const int fd = connectFrom("127.0.0.3", at);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(vtest::waitFor([&] { return server.port.clientCount() == 1; }));
        ::close(fd);
        if (!vtest::waitFor([&] { return entriesOf("/proc/self/fd") <= descriptorsBefore; }, 5s))
            kept = round + 1;
    }
    busy = false;
    for (std::thread& t : hogs)
        t.join();
    EXPECT_EQ(kept, 0) << "round " << kept << ": " << entriesOf("/proc/self/fd") << " descriptors open, "
                       << descriptorsBefore << " before";
}

// A peer that reads, but far too slowly to keep up (1 KiB a second of 20 KB a second), is let go
// once what waits for it is 5 s old, long before what waits could fill the queue's room; a peer
// that keeps up gets every line meanwhile.
TEST(NetPortLag, APeerThatFallsBehindIsLetGoWhileTheOthersGetEveryLine)
{
    Server server(0);
    const uint16_t at = server.open();
    ASSERT_NE(at, 0);
    Reader slow(connectFrom("127.0.0.3", at, 4096), 1024, 1000ms);
    Reader fast(connectFrom("127.0.0.4", at));
    ASSERT_TRUE(vtest::waitFor([&] { return server.port.clientCount() == 2; }));

    std::string sent;
    // 1,000 lines a second, ten every hundredth of a second, until the slow peer is let go.
    const auto lettingGo = std::chrono::steady_clock::now() + 60s;
    int i = 0;
    while (!slow.ended() && std::chrono::steady_clock::now() < lettingGo) {
        for (int k = 0; k < 10; ++k, ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "M%010d 1.25\n", i);
            server.writeToAll(line);
            sent += line;
        }
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(slow.ended()) << "the slow peer was still connected after a minute";
    ASSERT_TRUE(vtest::waitFor([&] { return fast.received().size() >= sent.size() || fast.ended(); }));
    EXPECT_TRUE(fast.received() == sent) << fast.received().size() << " of " << sent.size() << " bytes";
    // What the slow peer got, it got in order.
    EXPECT_EQ(sent.compare(0, slow.received().size(), slow.received()), 0);
}

// Peers that take a byte now and then while much waits for them: a close gives them a short while
// for all of them together and goes on, where before it flushed for as long as any took
// something.
TEST(NetPortClose, ACloseReturnsWhileItsPeersTrickle)
{
    Server server(0);
    const uint16_t at = server.open();
    ASSERT_NE(at, 0);
    std::vector<std::unique_ptr<Reader>> trickling;
    for (const char* from : {"127.0.0.3", "127.0.0.4", "127.0.0.5"})
        trickling.push_back(std::make_unique<Reader>(connectFrom(from, at, 4096), 1, 20ms));
    ASSERT_TRUE(vtest::waitFor([&] { return server.port.clientCount() == 3; }));
    server.writeToAll(std::string(1 << 20, 'x'));
    ASSERT_TRUE(vtest::waitFor([&] { return !trickling[0]->received().empty(); }));
    {
        vtest::HangGuard guard(std::chrono::seconds(60), "a close that flushes for as long as its peers trickle");
        server.port.close();
    }
    for (auto& peer : trickling)
        EXPECT_TRUE(vtest::waitFor([&] { return peer->ended(); }));
}

} // namespace
