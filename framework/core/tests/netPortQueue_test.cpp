#include "framework/core/netPort.h"
#include "framework/core/tests/portRecorder.h"
#include "tests/support/silentPeer.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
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
using vtest::PortRecorder;
using vtest::SilentPeer;

constexpr uint32_t kLocalHost = 0x7F000001;
// Past the 5 s a port gives a peer that takes nothing, counted from its last progress: a peer
// that reads nothing still takes a trickle for a while as its system packs what it holds.
constexpr std::chrono::milliseconds kDropBound{60000};

bool waitCount(PortRecorder& recorder, const std::string& entry, int n)
{
    return vtest::waitFor([&] { return recorder.count(entry) >= n; }, kDropBound);
}

// A TCP server on 127.0.0.1 whose accepted clients report to `clients` (reading what comes).
class Server : public vcore::vObject {
public:
    explicit Server(PortRecorder& clients) : _clients(clients)
    {
        port.connect(u"onOpen", this, this, &Server::accepted);
        port.bindAddress() = kLocalHost;
    }
    ~Server() override
    {
        port.close();
        closeSlots();
    }
    uint16_t open() { return port.open(u"", false, true, 0, false, false) ? static_cast<uint16_t>(port.port()) : 0; }

    netPort port;

private:
    void accepted(vcore::ioport* client) { _clients.watchSignals(*client); }

    PortRecorder& _clients;
};

std::string numberedLine(int i)
{
    return "line " + std::to_string(i) + " for every peer\n";
}

TEST(NetPortQueue, SilentPeerNeitherSlowsTheOthersNorStaysConnected)
{
    PortRecorder clients;
    Server server(clients);
    const uint16_t at = server.open();
    ASSERT_NE(at, 0);
    auto silent = std::make_unique<SilentPeer>(at);
    ASSERT_TRUE(silent->connected());
    PortRecorder reading;
    netPort reader;
    reading.watch(reader);
    ASSERT_TRUE(reader.open(u"127.0.0.1", false, false, at, false, false));
    ASSERT_TRUE(vtest::waitFor([&] { return server.port.clientCount() == 2; }));

    // Every write returns at once, whatever the silent peer does.
    std::string sent;
    for (int i = 0; i < 100000; ++i) {
        const std::string line = numberedLine(i);
        uint32_t done = 0;
        ASSERT_TRUE(server.port.write(line.data(), static_cast<uint32_t>(line.size()), &done));
        sent += line;
    }
    ASSERT_TRUE(vtest::waitFor([&] { return reading.bytes().size() >= sent.size(); }, 60s));
    EXPECT_TRUE(reading.bytes() == sent);

    // Its time is up: the connection ends as if the peer had closed it.
    ASSERT_TRUE(waitCount(clients, "S:onClose", 1));
    EXPECT_TRUE(vtest::waitFor([&] { return server.port.clientCount() == 1; }));
    EXPECT_TRUE(silent->readUntilEnded(10s));
    // What it got, it got in order.
    EXPECT_EQ(sent.compare(0, silent->received().size(), silent->received()), 0);

    // Back, and reading: it gets what follows.
    silent = std::make_unique<SilentPeer>(at);
    ASSERT_TRUE(vtest::waitFor([&] { return server.port.clientCount() == 2; }));
    const std::string after = "after the peer came back\n";
    ASSERT_TRUE(server.port.write(after.data(), static_cast<uint32_t>(after.size()), nullptr));
    EXPECT_TRUE(vtest::waitFor([&] { return silent->readNow(), silent->received() == after; }));
    reader.close();
}

TEST(NetPortQueue, PeerThatLetsTooMuchWaitIsDropped)
{
    PortRecorder clients;
    Server server(clients);
    const uint16_t at = server.open();
    SilentPeer silent(at);
    ASSERT_TRUE(vtest::waitFor([&] { return server.port.clientCount() == 1; }));
    const std::shared_ptr<netPort> client = server.port.client(0);
    ASSERT_NE(client, nullptr);
    // The system then holds little of it for the peer: nearly all of it waits in the queue.
    ASSERT_TRUE(client->setBufferSize(16384));

    // A block is taken whole, even one larger than what may wait; the write after it finds the
    // peer gone.
    const std::string block(5 << 20, 'x');
    uint32_t done = 0;
    EXPECT_TRUE(client->write(block.data(), static_cast<uint32_t>(block.size()), &done));
    EXPECT_EQ(done, block.size());
    EXPECT_FALSE(client->write("y", 1, &done));
    EXPECT_EQ(done, 0u);
    EXPECT_TRUE(clients.waitCount("S:onClose", 1));
    EXPECT_TRUE(silent.readUntilEnded(10s));
}

// A listener of the test's own on 127.0.0.1 whose connections read nothing until asked to.
class StalledListener {
public:
    StalledListener()
    {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Inherited by every accepted connection: the window it offers stays small.
        const int small = 4096;
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(kLocalHost);
        socklen_t size = sizeof a;
        if (::bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(_fd, 4) != 0 ||
            ::getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return;
        _port = ntohs(a.sin_port);
    }
    ~StalledListener()
    {
        for (int c : _accepted)
            ::close(c);
        ::close(_fd);
    }
    uint16_t port() const { return _port; }
    // The next connection, accepted; -1 when none came.
    int accept()
    {
        pollfd p{_fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            return -1;
        const int c = ::accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0)
            _accepted.push_back(c);
        return c;
    }
    // Reads the connection until `wanted` has come or the deadline passed.
    static bool readUntil(int c, const std::string& wanted)
    {
        std::string got;
        return vtest::waitFor([&] {
            char chunk[65536];
            const ssize_t r = ::recv(c, chunk, sizeof chunk, MSG_DONTWAIT);
            if (r > 0)
                got.append(chunk, static_cast<size_t>(r));
            return got.find(wanted) != std::string::npos;
        });
    }

private:
    int _fd = -1;
    uint16_t _port = 0;
    std::vector<int> _accepted;
};

TEST(NetPortQueue, ClientWhosePeerTakesNothingConnectsAgain)
{
    StalledListener listener;
    ASSERT_NE(listener.port(), 0);
    PortRecorder seen;
    netPort client;
    seen.watch(client, false);
    ASSERT_TRUE(client.open(u"127.0.0.1", false, false, listener.port(), false, true));
    ASSERT_GE(listener.accept(), 0);
    ASSERT_TRUE(seen.waitCount("S:onOpen", 1));
    ASSERT_TRUE(client.setBufferSize(16384));

    const std::string block(1 << 20, 'x');
    ASSERT_TRUE(client.write(block.data(), static_cast<uint32_t>(block.size()), nullptr));
    // Its time is up: the client reports the loss and connects again by itself.
    ASSERT_TRUE(waitCount(seen, "S:onClose", 1));
    const int again = listener.accept();
    ASSERT_GE(again, 0);
    ASSERT_TRUE(seen.waitCount("S:onOpen", 2));
    const std::string after = "after the loss\n";
    ASSERT_TRUE(client.write(after.data(), static_cast<uint32_t>(after.size()), nullptr));
    EXPECT_TRUE(StalledListener::readUntil(again, after));
    client.close();
}

TEST(NetPortQueue, CloseSendsWhatWasWrittenBeforeIt)
{
    PortRecorder clients;
    Server server(clients);
    const uint16_t at = server.open();
    SilentPeer peer(at);
    ASSERT_TRUE(vtest::waitFor([&] { return server.port.clientCount() == 1; }));

    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 31 >> 4);
    ASSERT_TRUE(server.port.write(block.data(), static_cast<uint32_t>(block.size()), nullptr));
    // The peer starts reading only now; most of the block still waits in the queue.
    std::thread readsAll([&] { peer.readUntilEnded(30s); });
    server.port.close();
    readsAll.join();
    EXPECT_TRUE(peer.ended());
    EXPECT_TRUE(peer.received() == block);
}

} // namespace
