/*
 * Feeds bytes to the expert link and compares the signals and log texts that come out, in order.
 * Some tests send through a real local socket, where connection state and the splitting into reads
 * matter. Others hand bytes straight to parseData, where the parsing and the arithmetic are the
 * point. In both cases a recorder on the link collects the events that are compared.
 */
#include "corvane/ExpertConnection.h"

#include "corvane/tests/corvaneTestSupport.h"
#include "corvane/tests/expertPeer.h"
#include "corvane/tests/linkRecorder.h"

#include <gtest/gtest.h>

#include <vector>

using corvanetest::ExpertPeer;
using corvanetest::LinkRecorder;
using corvanetest::pumpUntil;

namespace {

// A link connected to a stand-in expert station, with every signal noted.
class LinkToPeer {
public:
    // The recorder is attached before the connection starts, so it also notes the connection's own
    // events. Tests that compare the whole list clear it first.
    LinkToPeer() : recorder(link)
    {
        QObject::connect(&link, &QIODevice::readyRead, [this] { ++reads; });
        link.connectToHost("127.0.0.1", peer.port());
    }

    // Both ends must have seen the connection: the peer has its cutter and the link's state is
    // connected. Either can come first.
    bool ready()
    {
        return peer.waitForCutter() &&
               pumpUntil([&] { return link.state() == QAbstractSocket::ConnectedState; });
    }

    // Writes one chunk and waits until the link has read it.
    bool send(const QByteArray& chunk)
    {
        // The count is taken before the write. An empty read buffer alone would prove nothing, as
        // it is also empty before the chunk arrives.
        const int before = reads;
        return peer.write(chunk) &&
               pumpUntil([&] { return reads > before && link.bytesAvailable() == 0; });
    }

    // The order of the members matters. The recorder is built from the link, so the link comes
    // first. Destruction runs backwards: the recorder goes before the link, and the link before
    // the peer.
    ExpertPeer peer;
    ExpertConnection link;
    LinkRecorder recorder;
    int reads = 0;
};

// Builds the expected events for messages that leave a trace and nothing else: no signal and no
// second log text.
QStringList received(const QStringList& messages)
{
    QStringList logs;
    for (const QString& m : messages)
        logs << "log 2 Received: " + m;
    return logs;
}

TEST(ExpertConnectionReceive, BytesFromTheExpertStationBecomeSignalsAndLogTexts)
{
    struct Row {
        const char* name;
        // Each chunk is written, and read by the link, on its own.
        std::vector<QByteArray> chunks;
        QStringList events;
    };
    // An acted-on message gives its trace first, then its signal if it has one, then its own log
    // text where there is one. In "XI03100" the clip is the two digits "03" and the frame is the
    // rest, 100. After "XN25" that frame becomes 100 * 30 / 25 = 120 in the signal, while the log
    // keeps 100. Literals such as "\x02" "E05" are split because E is a hex digit and would
    // otherwise be read as part of the escape.
    const Row rows[] = {
        {"the same participant twice changes once, another changes again",
         {"\x02PC05\x03", "\x02PC05\x03\x02PC04\x03"},
         {"log 2 Received: PC05", "changedParticipant 5", "log 2 New Skater registered",
          "log 2 Received: PC05", "log 2 Received: PC04", "changedParticipant 4",
          "log 2 New Skater registered"}},
        {"a participant's name is passed on untouched",
         {"\x02P03Anna  Example\x03"},
         {"log 2 Received: P03Anna  Example", "participant 3 Anna  Example"}},
        {"review marks; a message too short for its code is only traced",
         {"\x02R021\x03\x02R020\x03\x02R02\x03"},
         {"log 2 Received: R021", "review 2 on", "log 2 Element 2 under review",
          "log 2 Received: R020", "review 2 off", "log 2 Element 2 removed from review",
          "log 2 Received: R02"}},
        {"an element's name",
         {"\x02" "E05Flying Camel Spin\x03"},
         {"log 2 Received: E05Flying Camel Spin", "element 5 Flying Camel Spin",
          "log 2 Element 5 with Flying Camel Spin stored"}},
        {"event, category and segment as the answer to the initial request brings them",
         {"\x02NTTest Event\x03\x02" "CSFSLadies\x03\x02TFFree Skating\x03"},
         {"log 2 Received: NTTest Event", "event Test Event", "log 2 Received: CSFSLadies",
          "category Ladies", "log 2 Received: TFFree Skating", "segment Free Skating"}},
        {"an in point counted at the rate the cutter announced, rescaled to 30",
         {"\x02XN25\x03\x02XI03100\x03"},
         {"log 2 Received: XN25", "log 2 Recording with 25fps", "log 2 Received: XI03100",
          "setTrimIn 3 120", "log 2 Clip<3> In set to 100 received"}},
        {"CR LF after ETX: CR is dropped, LF finds nothing to end",
         {"\x02XS\x03\r\n"},
         {"log 2 Received: XS", "stopRecord", "log 2 Recording Stop received"}},
        {"a message split over two reads is handled once, at its end",
         {"\x02XR", "\x03"},
         {"log 2 Received: XR", "startRecord", "log 2 Recording Start received"}},
        {"bytes above 0x7F are dropped from a name",
         {"\x02P07Jos\xC3\xA9 Mart\xEDn\x03"},
         {"log 2 Received: P07Jos Martn", "participant 7 Jos Martn"}},
        {"a message without STX",
         {"XO0450\x03"},
         {"log 2 Received: XO0450", "setTrimOut 4 50", "log 2 Clip<4> Out set to 50 received"}},
        {"the relay's lines, text CR LF without STX and ETX",
         {"XR\r\nPC05\r\nXI03100\r\n"},
         {"log 2 Received: XR", "startRecord", "log 2 Recording Start received",
          "log 2 Received: PC05", "changedParticipant 5", "log 2 New Skater registered",
          "log 2 Received: XI03100", "setTrimIn 3 100", "log 2 Clip<3> In set to 100 received"}},
        {"codes the cutter does not act on are only traced",
         {"\x02YR00\x03\x02XD2021-03-22T10:11:00Z\x03\x02QR\x03\x02XT0100:01.00\x03\x02ZR\x03"},
         received({"YR00", "XD2021-03-22T10:11:00Z", "QR", "XT0100:01.00", "ZR"})},
        {"a message cut off by a new STX is dropped",
         {"\x02XR\x02XS\x03"},
         {"log 2 Received: XS", "stopRecord", "log 2 Recording Stop received"}},
        {"messages too short for their code",
         {"\x02P\x03\x02" "E0\x03\x02X\x03\x02XI03\x03\x02XO01\x03"},
         received({"P", "E0", "X", "XI03", "XO01"})},
    };
    corvanetest::FrameCounterGuard counters;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new link per row keeps the last participant, the announced rate and any half-read
        // message from reaching the next row.
        LinkToPeer fixture;
        ASSERT_TRUE(fixture.ready());
        fixture.recorder.clear();
        // Waiting for the read after each write keeps the chunks apart. TCP may otherwise deliver
        // two writes as one read, and the row with the split message would no longer test a split.
        for (const QByteArray& chunk : row.chunks)
            ASSERT_TRUE(fixture.send(chunk));
        EXPECT_EQ(fixture.recorder.events(), row.events);
    }
}

TEST(ExpertConnectionReceive, TheParticipantNumberSurvivesAReconnection)
{
    LinkToPeer fixture;
    ASSERT_TRUE(fixture.ready());
    ASSERT_TRUE(fixture.send("\x02PC05\x03"));
    fixture.peer.dropCutter();
    // The link must be fully unconnected before connectToHost is called again, since a Qt socket
    // refuses to connect while it is still in another state.
    ASSERT_TRUE(pumpUntil(
        [&] { return fixture.link.state() == QAbstractSocket::UnconnectedState; }));
    fixture.link.connectToHost("127.0.0.1", fixture.peer.port());
    ASSERT_TRUE(fixture.ready());
    // Participant 5 comes again and must not signal a second time. Participant 6 shows that the
    // link still reads after the reconnection; without it a deaf link would pass the count for 5.
    ASSERT_TRUE(fixture.send("\x02PC05\x03\x02PC06\x03"));
    EXPECT_EQ(fixture.recorder.count("changedParticipant 5"), 1);
    EXPECT_EQ(fixture.recorder.count("changedParticipant 6"), 1);
    EXPECT_EQ(fixture.link.participant(), 6);
}

// The expert station counts frames at the rate of the cutter's last "XN"; the link maps them
// onto the frames of the current stream. The log shows the number as it came, signed, or 0 when
// the field is not a 32-bit number; the clip gets no point for a negative one.
TEST(ExpertConnectionReceive, FramesAreRescaledFromTheExpertRateToTheStreamRate)
{
    // The two results differ on purpose: "expected" is in frames of the stream, "logged" is the
    // number in the expert station's own count.
    struct Row {
        const char* name;
        // The "XN" message before the point; none when null.
        const char* rate;
        double clientFps;
        const char* frame;
        FrameCount expected;
        int logged;
    };
    // The result is frame * stream rate / expert rate, cut to a whole number. From 25 to 29.97,
    // frame 100 gives 119.88 and so 119; from 30 to 25 it gives 83.33 and so 83. A rate of 0 on
    // either side is replaced by 30. 2147483648 is one more than a signed 32-bit number holds, so
    // it reads as 0.
    const Row rows[] = {
        {"equal rates at 25", "XN25", 25, "29", 29, 29},
        {"equal rates at 30", "XN30", 30, "123", 123, 123},
        {"equal rates at 29.97", "XN29.97", 29.97, "11", 11, 11},
        {"equal rates at 29.97, a longer recording", "XN29.97", 29.97, "54001", 54001, 54001},
        {"25 to 50", "XN25", 50, "29", 58, 29},
        {"25 to 30", "XN25", 30, "100", 120, 100},
        {"25 to 29.97", "XN25", 29.97, "100", 119, 100},
        {"30 to 25 truncates", "XN30", 25, "100", 83, 100},
        {"no rate announced counts as 30", nullptr, 25, "100", 83, 100},
        {"an announced rate of 0 counts as 30", "XN0", 30, "100", 100, 100},
        {"an unreadable rate counts as 30", "XNfast", 25, "100", 83, 100},
        {"a stream rate of 0 counts as 30", "XN25", 0, "100", 120, 100},
        {"negative frame", "XN25", 25, "-5", 0, -5},
        {"unreadable frame", "XN25", 25, "12a", 0, 0},
        {"beyond 32 bits", "XN25", 25, "2147483648", 0, 0},
        {"the value sent for frame 0", "XN25", 25, "18446744073709551615", 0, 0},
        {"blanks around the number", "XN25", 25, " 42 ", 42, 42},
    };
    corvanetest::FrameCounterGuard counters;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The stream rate lives outside the link and outlasts a row, so it is set afresh before
        // the point is parsed.
        currentFps = row.clientFps;
        ExpertConnection link;
        LinkRecorder recorder(link);
        // With a null rate no "XN" is sent, and the link stays at the rate it starts with.
        if (row.rate)
            link.parseData(QByteArray("\x02") + row.rate + "\x03");
        link.parseData(QByteArray("\x02XI07") + row.frame + "\x03");
        // The list must hold this one signal and no other, so "XN" itself may not raise one.
        EXPECT_EQ(recorder.signalsOnly(), QStringList(QString("setTrimIn 7 %1").arg(row.expected)));
        // Stops here when nothing was logged, because last() must not be called on an empty list.
        // The last text is the point's own, as "XN" logs before it.
        ASSERT_FALSE(recorder.logs(2).isEmpty());
        EXPECT_EQ(recorder.logs(2).last(),
                  QString("Clip<7> In set to %1 received").arg(row.logged));
    }
}

// A message grows to 4096 bytes at the most; a longer one is dropped up to its end, whatever
// ends it, and logged once.
TEST(ExpertConnectionReceive, AMessageOverTheBoundIsDroppedUpToItsEnd)
{
    // "E01" and 4093 letters make exactly 4096 bytes. STX and ETX are not counted, so this is the
    // longest message that is kept.
    const QByteArray longest = "E01" + QByteArray(4093, 'A');
    const QByteArray longer = longest + "B";
    const QString dropped = "log 2 Message longer than 4096 bytes dropped";
    const QStringList stop = {"log 2 Received: XS", "stopRecord", "log 2 Recording Stop received"};
    struct Row {
        const char* name;
        QByteArray bytes;
        QStringList events;
    };
    // In the row with the new STX, 8194 bytes give one log text, and the STX both ends the
    // dropping and starts the next message. In the last row CR and the two bytes above 0x7F arrive
    // when the message is already full and must not push it over the bound.
    const Row rows[] = {
        {"4096 bytes are kept", "\x02" + longest + "\x03",
         {"log 2 Received: " + QString::fromLatin1(longest), "element 1 " + QString(4093, 'A'),
          "log 2 Element 1 with " + QString(4093, 'A') + " stored"}},
        {"one more is dropped up to its ETX", "\x02" + longer + "\x03\x02XS\x03",
         QStringList{dropped} + stop},
        {"up to a new STX", "\x02" + longer + longer + "\x02XS\x03", QStringList{dropped} + stop},
        {"up to LF", longer + "\r\nXS\r\n", QStringList{dropped} + stop},
        {"bytes the reader drops do not count", "\x02" + longest + "\r\xC3\xA9\x03",
         {"log 2 Received: " + QString::fromLatin1(longest), "element 1 " + QString(4093, 'A'),
          "log 2 Element 1 with " + QString(4093, 'A') + " stored"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpertConnection link;
        LinkRecorder recorder(link);
        link.parseData(row.bytes);
        EXPECT_EQ(recorder.events(), row.events);
    }

    // Ten megabytes from a peer without an end: the link holds no more than the bound, says so
    // once and takes the next message.
    LinkToPeer fixture;
    ASSERT_TRUE(fixture.ready());
    fixture.recorder.clear();
    ASSERT_TRUE(fixture.peer.write("\x02" + QByteArray(10 << 20, 'A')));
    ASSERT_TRUE(fixture.peer.write("\x03\x02XS\x03"));
    // Bytes are handled in the order they came, so once "XS" has been acted on, the ten megabytes
    // are done with too.
    ASSERT_TRUE(pumpUntil([&] { return fixture.recorder.count("stopRecord") == 1; }))
        << "the message after ten megabytes";
    // The exact list shows that the dropping is logged once, even though so many bytes reach the
    // link over many reads.
    EXPECT_EQ(fixture.recorder.events(), QStringList{dropped} + stop);
}

} // namespace
