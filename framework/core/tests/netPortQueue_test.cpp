#include "framework/core/netPort.h"
#include "framework/core/tests/portRecorder.h"
#include "tests/support/silentPeer.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using vnet::netPort;
using vtest::PortRecorder;
using vtest::SilentPeer;

constexpr uint32_t kLocalHost = 0x7F000001;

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
    ASSERT_TRUE(clients.waitCount("S:onClose", 1));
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
    netPort* client = server.port.client(0);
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
