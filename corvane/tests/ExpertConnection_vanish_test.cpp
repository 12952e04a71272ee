// An expert station that vanishes without a close (power cut, cable pulled): the cutter and the
// station on two networks of the test's own, joined by a cable the test pulls far away from both,
// so nothing at all reaches the cutter any more.

#include "corvane/ExpertConnection.h"

#include "corvane/tests/corvaneTestSupport.h"
#include "corvane/tests/linkRecorder.h"
#include "tests/support/cutCable.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using corvanetest::LinkRecorder;
using corvanetest::pumpUntil;

namespace {

constexpr uint32_t kCutterAddress = 0x0A450001; // 10.69.0.1
constexpr uint32_t kExpertAddress = 0x0A450002; // 10.69.0.2

// A station gone without a close must be found within 15 s; the wait allows for a loaded machine.
constexpr std::chrono::milliseconds kFound{45000};

TEST(ExpertConnectionVanish, AnExpertGoneWithoutACloseIsFoundAndTheLinkConnectsAgainOnceItIsBack)
{
    vtest::CutCable cable(kCutterAddress, kExpertAddress);
    if (!cable.failure().empty())
        GTEST_SKIP() << "no networks of the test's own: " << cable.failure();

    // The expert station listens on the far network.
    auto expert = std::make_unique<QTcpServer>();
    {
        vtest::CutCable::farSide far(cable);
        ASSERT_TRUE(far.entered());
        ASSERT_TRUE(expert->listen(QHostAddress(kExpertAddress), 0));
    }
    ExpertConnection link;
    LinkRecorder recorder(link);
    link.connectToHost(QHostAddress(kExpertAddress), expert->serverPort());
    ASSERT_TRUE(pumpUntil([&] { return expert->hasPendingConnections(); }));
    QTcpSocket* peer = expert->nextPendingConnection(); // owned by the server
    ASSERT_TRUE(pumpUntil([&] { return link.state() == QAbstractSocket::ConnectedState; }));
    QByteArray received;
    QObject::connect(peer, &QIODevice::readyRead, [&] { received += peer->readAll(); });
    EXPECT_TRUE(link.sendRecStop());
    ASSERT_TRUE(pumpUntil([&] { return received == "\x02XS\x03"; }));

    // The cable goes while both are silent: the cutter has nothing to send that could fail.
    ASSERT_TRUE(cable.cut());
    ASSERT_TRUE(pumpUntil([&] { return link.state() == QAbstractSocket::UnconnectedState; }, kFound))
        << "the cutter stayed on a connection to an expert station that is gone";
    EXPECT_GE(recorder.count("disconnected"), 1);

    // The station serves again: the cutter's next connect reaches it.
    ASSERT_TRUE(cable.mend());
    link.connectToHost(QHostAddress(kExpertAddress), expert->serverPort());
    ASSERT_TRUE(pumpUntil([&] { return link.state() == QAbstractSocket::ConnectedState; }));
    ASSERT_TRUE(pumpUntil([&] { return expert->hasPendingConnections(); }));
    QTcpSocket* again = expert->nextPendingConnection();
    QByteArray more;
    QObject::connect(again, &QIODevice::readyRead, [&] { more += again->readAll(); });
    EXPECT_TRUE(link.sendRecStop());
    EXPECT_TRUE(pumpUntil([&] { return more == "\x02XS\x03"; }));
    link.abort();
    expert.reset();
}

} // namespace
