/*
 * Checks what the expert link sends and reports. Connected, a send must put exact bytes on the
 * wire and leave one log text. Unconnected, it returns false and the same messages run through the
 * link's own receiver before the call returns. The later tests follow the connection itself: the
 * order of its state reports, a reconnection, a refusal and the destruction of a live link.
 */
#include "corvane/ExpertConnection.h"

#include "corvane/tests/corvaneTestSupport.h"
#include "corvane/tests/expertPeer.h"
#include "corvane/tests/linkRecorder.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using corvanetest::ExpertPeer;
using corvanetest::LinkRecorder;
using corvanetest::pumpUntil;

namespace {

// The start time's form: 2021-03-22T10:11:00Z.
const QString kUtcTime = "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ";

// Returns true when both ends have seen the connection. It can be called again on the same pair
// after a disconnection.
bool connectTo(ExpertConnection& link, ExpertPeer& peer)
{
    link.connectToHost("127.0.0.1", peer.port());
    return peer.waitForCutter() &&
           pumpUntil([&] { return link.state() == QAbstractSocket::ConnectedState; });
}

TEST(ExpertConnectionSend, EachSendWritesOneExactFrame)
{
    struct Row {
        const char* name;
        double fps;
        std::function<bool(ExpertConnection&)> send;
        QByteArray frame;
        QString log;
    };
    // Times in "XT" count from frame 1 at the stream rate. At 25 frames a second, frame 26 is (26
    // - 1) / 25 = 1 second, frame 1 is 0, and frame 1501 is 60 seconds, written 01:00.00. Frame 0
    // means no point, so its field stays empty, while the "XI" message carries it as
    // 18446744073709551615, which is 64 bits all set.
    const Row rows[] = {
        {"frame 0 goes out as all bits set", 30,
         [](ExpertConnection& l) { return l.sendTrimIn(3, 0); },
         "\x02XI0318446744073709551615\x03", "Sending XI for 3 at 0"},
        {"an in point", 30, [](ExpertConnection& l) { return l.sendTrimIn(12, 250); },
         "\x02XI12250\x03", "Sending XI for 12 at 250"},
        {"a clip number beyond two digits is not cut", 30,
         [](ExpertConnection& l) { return l.sendTrimIn(123, 5); }, "\x02XI1235\x03",
         "Sending XI for 123 at 5"},
        {"an out point", 30, [](ExpertConnection& l) { return l.sendTrimOut(5, 77); },
         "\x02XO0577\x03", "Sending XO for 5 at 77"},
        {"the in-and-out pair as times; an open end is empty", 25,
         [](ExpertConnection& l) { return l.sendTrimInOut(4, 26, 0); }, "\x02XT0400:01.00\x03",
         "Sending XT for 4 00:01.00 - "},
        {"both times", 25, [](ExpertConnection& l) { return l.sendTrimInOut(2, 1, 1501); },
         "\x02XT0200:00.0001:00.00\x03", "Sending XT for 2 00:00.00 - 01:00.00"},
        {"recording stop", 25, [](ExpertConnection& l) { return l.sendRecStop(); },
         "\x02XS\x03", "Sending XS"},
        {"the initial request", 25, [](ExpertConnection& l) { return l.sendInitialRequest(); },
         "\x02YR00\x03", "Sending Initial Request"},
    };
    corvanetest::FrameCounterGuard counters;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rate must be in place before the send, because the "XT" times are worked out from
        // it.
        currentFps = row.fps;
        ExpertPeer peer;
        ExpertConnection link;
        ASSERT_TRUE(connectTo(link, peer));
        // Attached after the connection is up, so that the reports of connecting stay out of the
        // list compared below.
        LinkRecorder recorder(link);
        EXPECT_TRUE(row.send(link));
        ASSERT_TRUE(peer.waitForReceived(row.frame));
        // Compares all the bytes the peer got, so anything sent in addition to the frame fails the
        // row.
        EXPECT_EQ(peer.received(), row.frame);
        // Sent, not looped back: the only trace is the send's own.
        EXPECT_EQ(recorder.events(), QStringList("log 1 " + row.log));
    }
}

TEST(ExpertConnectionSend, RecordingStartAnnouncesTheRateAndTheStartTimeInUtc)
{
    corvanetest::FrameCounterGuard counters;
    struct Row {
        double fps;
        const char* rate;
    };
    // The rate goes out without padding: 25 as "25", not "25.00".
    for (const Row row : {Row{29.97, "29.97"}, Row{25, "25"}}) {
        SCOPED_TRACE(row.rate);
        currentFps = row.fps;
        ExpertPeer peer;
        ExpertConnection link;
        ASSERT_TRUE(connectTo(link, peer));
        LinkRecorder recorder(link);
        // The message carries whole seconds. A start at 10:11:00.9 is sent as 10:11:00, which lies
        // before a clock read taken at 10:11:00.8, so the window is a second wider on both sides.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        EXPECT_TRUE(link.sendRecStart());
        const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
        // The start time is the last of the three messages and ends in "Z" and ETX, so waiting for
        // that pair waits for them all.
        ASSERT_TRUE(peer.waitForReceived("Z\x03"));

        // The rate is escaped because the dot in 29.97 would otherwise match any character. The
        // anchors allow nothing before, between or after the three messages, which fixes their
        // order as well.
        const QRegularExpression form(
            QString("^\\x02XR\\x03\\x02XN%1\\x03\\x02XD(%2)\\x03$")
                .arg(QRegularExpression::escape(row.rate), kUtcTime));
        const auto match = form.match(QString::fromLatin1(peer.received()));
        ASSERT_TRUE(match.hasMatch()) << peer.received().toStdString();
        const QDateTime start = QDateTime::fromString(match.captured(1), Qt::ISODate);
        // The "Z" must be read as UTC. Taken as local time, the comparisons below would be off by
        // the zone's offset.
        EXPECT_EQ(start.timeSpec(), Qt::UTC);
        EXPECT_LE(before, start);
        EXPECT_LE(start, after);
        EXPECT_EQ(recorder.events(),
                  QStringList(QString("log 1 Sending XR @ %1fps").arg(row.rate)));
    }
}

TEST(ExpertConnectionSend, UnconnectedEverySendComesBackAsIfEchoed)
{
    corvanetest::FrameCounterGuard counters;
    currentFps = 25;
    ExpertConnection link;
    LinkRecorder recorder(link);

    // False tells the caller that nothing reached an expert station, even though the messages are
    // acted on locally.
    EXPECT_FALSE(link.sendRecStart());

    const QStringList events = recorder.events();
    // The seven are one text for the send, three events for "XR", two for "XN" and the trace of
    // "XD". The size is asserted first because the checks below pick events by position.
    ASSERT_EQ(events.size(), 7);
    EXPECT_EQ(events.mid(0, 6),
              QStringList({"log 1 Sending XR @ 25fps", "log 2 Received: XR", "startRecord",
                           "log 2 Recording Start received", "log 2 Received: XN25",
                           "log 2 Recording with 25fps"}));
    // The last event holds the current time, so its form is checked and not its value.
    EXPECT_TRUE(QRegularExpression(QString("^log 2 Received: XD%1$").arg(kUtcTime))
                    .match(events.value(6))
                    .hasMatch())
        << events.value(6).toStdString();
    EXPECT_EQ(recorder.count("startRecord"), 1);
    // The link takes its own announced rate as the expert rate when it comes back. Points looped
    // back later are then counted and read at the same 25 and keep their numbers.
    EXPECT_EQ(link.expertFps(), 25);
}

TEST(ExpertConnectionSend, UnconnectedPointsComeBackBeforeTheSendReturns)
{
    corvanetest::FrameCounterGuard counters;
    ExpertConnection link;
    LinkRecorder recorder(link);
    QStringList seenInside;
    // The handler notes the point as the signal arrives. The list is checked straight after the
    // send, with no event loop run in between, so a point that came back later would fail the
    // test.
    QObject::connect(&link, &ExpertConnection::setTrimIn,
                     [&](int c, FrameCount f) { seenInside << QString("in %1 %2").arg(c).arg(f); });

    EXPECT_FALSE(link.sendTrimIn(2, 340));
    EXPECT_EQ(seenInside, QStringList("in 2 340"));
    // Frame 0 goes out as a number no 32-bit reader takes, and so comes back as no point.
    EXPECT_FALSE(link.sendTrimIn(2, 0));
    EXPECT_EQ(seenInside, QStringList({"in 2 340", "in 2 0"}));
    EXPECT_FALSE(link.sendTrimOut(2, 400));
    EXPECT_FALSE(link.sendRecStop());
    EXPECT_FALSE(link.sendInitialRequest());
    EXPECT_FALSE(link.sendTrimInOut(2, 340, 400));
    // The initial request and the in-and-out pair come back too, but raise no signal.
    EXPECT_EQ(recorder.signalsOnly(), QStringList({"setTrimIn 2 340", "setTrimIn 2 0",
                                                   "setTrimOut 2 400", "stopRecord"}));
    // Six sends were made and six traces must be there, so the two without a signal went through
    // the receiver as well.
    EXPECT_EQ(recorder.logs(2).filter("Received: ").size(), 6);
}

TEST(ExpertConnectionSend, ConnectionStatesAreReportedAndTheInitialRequestIsAskedForOnce)
{
    ExpertPeer peer;
    ExpertConnection link;
    // Attached before connecting, unlike in the tests of single sends, because here the reports of
    // the connection are what is compared.
    LinkRecorder recorder(link);
    const QString lookup = "log 0 The Expert-Socket is performing a host name lookup.";
    const QString connecting = "log 0 The Expert-Socket has started establishing a connection.";
    const QString established =
        QString("log 0 A connection to the Expert 127.0.0.1:%1 is established.").arg(peer.port());

    ASSERT_TRUE(connectTo(link, peer));
    EXPECT_EQ(recorder.events(),
              QStringList({lookup, connecting, established, "connected", "initialConnect"}));

    // The expert station goes away.
    recorder.clear();
    peer.dropCutter();
    ASSERT_TRUE(pumpUntil([&] { return link.state() == QAbstractSocket::UnconnectedState; }));
    // One loss reports "disconnected" twice, once while the socket is closing and once when it is
    // closed. Whoever listens to the signal must bear the repeat.
    EXPECT_EQ(recorder.events(),
              QStringList({"log 0 The Expert-Socket is about to close.", "disconnected",
                           "log 0 The Expert is disconnected.", "disconnected"}));

    // Back again: connected, but the initial request was asked for already.
    recorder.clear();
    ASSERT_TRUE(connectTo(link, peer));
    // The list is the same as for the first connection but without "initialConnect". The link
    // remembers having asked for as long as it lives, not per connection.
    EXPECT_EQ(recorder.events(), QStringList({lookup, connecting, established, "connected"}));

    // The cutter closes the link itself.
    recorder.clear();
    link.close();
    ASSERT_TRUE(pumpUntil([&] { return link.state() == QAbstractSocket::UnconnectedState; }));
    // Checks the last signal alone, so how often "disconnected" is repeated on this way of closing
    // is left open.
    EXPECT_EQ(recorder.signalsOnly().last(), "disconnected");
    EXPECT_EQ(recorder.count("initialConnect"), 0);
}

TEST(ExpertConnectionSend, AHostNameAndARefusedConnection)
{
    // A port nobody listens on: bound and released.
    quint16 port = 0;
    {
        // Port 0 lets the system choose a free port. The block ends the listener's life, so the
        // number is known but nothing answers there.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    ExpertConnection link;
    LinkRecorder recorder(link);
    // A name and not an address, so that a real lookup comes before the attempt.
    link.connectToHost("localhost", port);
    ASSERT_TRUE(pumpUntil([&] { return recorder.count("disconnected") > 0; }));
    EXPECT_EQ(recorder.events().first(),
              "log 0 The Expert-Socket is performing a host name lookup.");
    // Looks for the text anywhere in the list, since "localhost" can stand for more than one
    // address and Qt tries them in turn.
    EXPECT_TRUE(recorder.events().contains(
        "log 0 The Expert-Socket has started establishing a connection."));
    // Takes the event just before the first "disconnected" together with it, which fixes that the
    // text is logged before the signal goes out.
    EXPECT_EQ(recorder.events().mid(recorder.events().indexOf("disconnected") - 1, 2),
              QStringList({"log 0 The Expert is disconnected.", "disconnected"}));
    EXPECT_EQ(recorder.count("connected"), 0);
    EXPECT_EQ(recorder.count("initialConnect"), 0);
}

TEST(ExpertConnectionSend, DestroyingAConnectedLinkSaysNothing)
{
    ExpertPeer peer;
    // Declared outside the block so that it outlives the link. The handlers write to it, and they
    // could still be called while the link is being destroyed.
    QStringList events;
    {
        ExpertConnection link;
        ASSERT_TRUE(connectTo(link, peer));
        // The handlers are attached once the connection is up, so whatever lands in the list comes
        // from the destruction. Closing a connected socket changes its state, and none of that may
        // be reported from a link on its way out.
        QObject::connect(&link, &ExpertConnection::signalLogMessage,
                         [&](int, const QString& msg) { events << msg; });
        QObject::connect(&link, &ExpertConnection::signalConnected,
                         [&](bool up) { events << (up ? "connected" : "disconnected"); });
    }
    EXPECT_TRUE(events.isEmpty());
    // The expert station sees the connection end.
    EXPECT_TRUE(pumpUntil([&] { return !peer.connected(); }));
}

} // namespace
