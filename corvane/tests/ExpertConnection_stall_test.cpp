// An expert station that stops taking what the cutter writes: the cutter never waits for it, and
// the connection goes once the station has taken nothing for its time or let too much wait.

#include "corvane/ExpertConnection.h"

#include "corvane/tests/corvaneTestSupport.h"
#include "corvane/tests/linkRecorder.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/socket.h>

using corvanetest::LinkRecorder;
using corvanetest::pumpUntil;

namespace {

// A stand-in expert station whose connections read nothing until told to.
class StalledExpert {
public:
    StalledExpert() { server.listen(QHostAddress::LocalHost, 0); }

    // Connects the link and holds its connection unread, with small buffers on both sides so
    // that the connection fills after a few kilobytes.
    bool takeSilently(ExpertConnection& link)
    {
        link.connectToHost("127.0.0.1", server.serverPort());
        if (!pumpUntil([&] { return server.hasPendingConnections(); }))
            return false;
        peer = server.nextPendingConnection();
        peer->setReadBufferSize(1);
        peer->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        if (!pumpUntil([&] { return link.state() == QAbstractSocket::ConnectedState; }))
            return false;
        link.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
        return true;
    }

    // Connects the link again and reads everything from now on.
    bool takeReading(ExpertConnection& link)
    {
        link.connectToHost("127.0.0.1", server.serverPort());
        if (!pumpUntil([&] { return server.hasPendingConnections(); }))
            return false;
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QIODevice::readyRead, [this] { received += peer->readAll(); });
        return pumpUntil([&] { return link.state() == QAbstractSocket::ConnectedState; });
    }

    QTcpServer server;
    QTcpSocket* peer = nullptr; // owned by the server
    QByteArray received;
};

TEST(ExpertConnectionStall, AnExpertThatTakesNothingIsDroppedAndGetsWhatFollowsOnceItReads)
{
    StalledExpert expert;
    ExpertConnection link;
    ASSERT_TRUE(expert.takeSilently(link));
    LinkRecorder recorder(link);

    // Every send is written at once, however long the station takes nothing: far more than the
    // connection holds, yet few enough to go out well within the system's own time for a peer
    // that takes nothing (keep-alive), on a loaded machine too.
    for (int i = 1; i <= 20000; ++i)
        ASSERT_TRUE(link.sendTrimIn(i % 20 + 1, static_cast<FrameCount>(i))) << i;
    EXPECT_GT(link.bytesToWrite(), 0);

    // Its time is up: the connection ends as a lost one does.
    ASSERT_TRUE(pumpUntil([&] { return link.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_GE(recorder.count("disconnected"), 1);
    EXPECT_TRUE(recorder.logs(0).contains("The Expert is disconnected."));

    // Connected again to a station that reads: what follows arrives.
    ASSERT_TRUE(expert.takeReading(link));
    EXPECT_TRUE(link.sendRecStop());
    EXPECT_TRUE(pumpUntil([&] { return expert.received == "\x02XS\x03"; }));
}

TEST(ExpertConnectionStall, AnExpertThatLetsTooMuchWaitIsDroppedAndTheCutterGoesOnAlone)
{
    StalledExpert expert;
    ExpertConnection link;
    ASSERT_TRUE(expert.takeSilently(link));
    // The station takes a little now and then, far slower than the cutter writes: it is there,
    // so neither the link's stall time nor the system's time for a peer that takes nothing ends
    // the connection, however long the sends below take on a loaded machine.
    std::atomic<bool> sending{true};
    const qintptr station = expert.peer->socketDescriptor();
    std::thread slowStation([&] {
        char bytes[4096];
        while (sending) {
            (void)::recv(static_cast<int>(station), bytes, sizeof bytes, MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    });

    // Sends until one no longer finds the station: it is looped back instead.
    int sent = 0;
    while (sent < 1000000 && link.sendTrimInOut(7, 1, 1501))
        ++sent;
    sending = false;
    slowStation.join();
    EXPECT_LT(sent, 1000000);
    EXPECT_GE(static_cast<qint64>(sent) * 22, ExpertConnection::kMaxWaiting - 65536);
    EXPECT_EQ(link.state(), QAbstractSocket::UnconnectedState);
    LinkRecorder recorder(link);
    EXPECT_FALSE(link.sendRecStop());
    EXPECT_EQ(recorder.count("stopRecord"), 1);
}

} // namespace
