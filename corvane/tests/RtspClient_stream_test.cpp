/*
 * Runs the client against a local RTSP server, from connecting through recording to replay, and
 * checks its return values, operator messages and files. A test writes the stream address to
 * rtsp.ini before it constructs the client, then waits with pumpUntil, since connections and
 * pictures come in their own time. HeldConnection stands between client and server where a
 * connection has to stay pending until the test releases it. ClientSignals gathers what the client
 * emits, and expectMessages compares the messages in order. Recordings are pairs of .h264 and .idx
 * files in the working directory, and the global lastRecordedFrame serves as the measure of
 * progress.
 */
#include "corvane/RtspClient.h"

#include "corvane/RecordingFiles.h"
#include "corvane/tests/corvaneTestSupport.h"
#include "strelka/CZuzozizOubeLib.h"
#include "tests/support/rtsp/rtspTestServer.h"
#include "tests/support/tempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using corvanetest::ClientSignals;
using corvanetest::FrameCounterGuard;
using corvanetest::Message;
using corvanetest::pumpUntil;

namespace {

// An expected operator message: its level and a pattern its whole text matches.
struct Expected {
    int level;
    QString pattern;
};

// Escapes the text so that it matches literally. Names such as "rec (1)", the dots of "..." and
// the brackets of "[rtsp]" would otherwise act as pattern syntax.
Expected exactly(int level, const QString& text)
{
    return {level, QRegularExpression::escape(text)};
}

void expectMessages(const std::vector<Message>& got, const std::vector<Expected>& expected)
{
    // The loop below indexes both lists by the same number, so unequal lengths must stop here. The
    // assertion leaves only this function; the calling test goes on.
    ASSERT_EQ(got.size(), expected.size()) << testing::PrintToString(got);
    for (size_t i = 0; i < got.size(); ++i) {
        // Anchored, so the pattern has to cover the whole text and a message with anything extra
        // at either end fails.
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(expected[i].pattern));
        EXPECT_EQ(got[i].level, expected[i].level) << got[i].text.toStdString();
        EXPECT_TRUE(pattern.match(got[i].text).hasMatch())
            << got[i].text.toStdString() << " does not match " << expected[i].pattern.toStdString();
    }
}

qint64 fileSize(const QString& name)
{
    // QFileInfo gives 0 for a file that does not exist, so a check for more than 0 covers both a
    // missing and an empty file.
    return QFileInfo(name).size();
}

// The tests' RTSP server, and the settings that point the client at one of its streams.
class RtspClientStream : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test's body from running, so no test waits for a
        // server that is not there.
        ASSERT_TRUE(server.start()) << "the test RTSP server did not come up";
        liveUrl = QString::fromStdString(server.url("live"));
        // Key pictures only: a recording may begin anywhere and still be replayed from its
        // first picture.
        intraUrl = QString::fromStdString(server.url("intra"));
    }

    void useStream(const QString& url, const std::string& more = {})
    {
        // The extra settings follow the stream line, so they fall under [rtsp] unless they open a
        // section of their own.
        const std::string settings = "[rtsp]\nstream1=" + url.toStdString() + "\n" + more;
        ASSERT_TRUE(vtest::writeFile("rtsp.ini", settings));
    }

    // Points the client at `path` of the server through `gate`; the address.
    QString useHeldStream(const vtest::HeldConnection& gate, const QString& path)
    {
        const QString url = QString("rtsp://127.0.0.1:%1/%2").arg(gate.port()).arg(path);
        // Writing the file is left to useStream because its assertion needs a function that
        // returns void, and this one returns the address.
        useStream(url);
        return url;
    }

    // Connects `client` to the stream set, records "rec" until 30 pictures are in, and stops.
    static void recordThirtyPictures(RtspClient& client)
    {
        // Leaves the client stopped, with its stream connected and "rec" complete. An assertion in
        // here ends only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as
        // well.
        client.setFileName("rec");
        client.ConnectLive();
        ASSERT_TRUE(pumpUntil([&] { return client.IsStreaming(); }));
        // Called again on each turn until the client accepts the start.
        ASSERT_TRUE(pumpUntil([&] { return client.StartRecord(); }));
        ASSERT_TRUE(pumpUntil([&] { return lastRecordedFrame >= 30; }));
        ASSERT_TRUE(client.StopRecord());
    }

    FrameCounterGuard counters;
    // Clients are local to the test bodies, so they are destroyed before this server is.
    vtest::RtspTestServer server;
    QString liveUrl;
    QString intraUrl;
};

TEST_F(RtspClientStream, ConnectsAndShowsLivePictures)
{
    useStream(liveUrl);
    RtspClient client;
    ClientSignals said(client);
    client.ConnectLive();
    ASSERT_TRUE(pumpUntil([&] { return said.connected == 1; }));
    ASSERT_TRUE(pumpUntil([&] { return said.frames >= 5; }));
    EXPECT_TRUE(client.IsStreaming());
    EXPECT_GT(currentFrame, 1u);
    // The count of "LIVE" equals the count of all times, so no other time was shown.
    EXPECT_EQ(said.times().count("LIVE"), said.times().size());
    expectMessages(said.messages(),
                   {exactly(3, "Rtsp-Video try connecting to " + liveUrl + " ..."),
                    exactly(3, "Rtsp-Video successfully connected to " + liveUrl)});

    EXPECT_TRUE(client.Disconnect());
    EXPECT_FALSE(client.IsStreaming());
    // Nothing is left to disconnect the second time, so it returns false and adds no message; the
    // single "streaming stopped" below depends on that.
    EXPECT_FALSE(client.Disconnect());
    corvanetest::pump();
    // Skips the two messages of the connection, which were compared above.
    expectMessages(said.messagesFrom(2), {exactly(3, "Rtsp-Video streaming stopped")});
}

// Without a stream address nothing is started: the operator reads which file and key to set,
// each time the live picture is asked for, and standard error says it once, with the folder.
TEST(RtspClientNoStream, SaysWhichFileAndKeyToSet)
{
    const struct {
        const char* name;
        const char* settings; // null: no "rtsp.ini"
        const char* why;
    } rows[] = {
        {"no settings file", nullptr, "there is no \"rtsp.ini\" in the folder"},
        {"no stream key", "[rtsp]\nuseVLC=false\n", "sets no stream1= under [rtsp]"},
        {"an empty stream key", "[rtsp]\nstream1=\n", "sets no stream1= under [rtsp]"},
    };
    const Expected error =
        exactly(3, "ERROR: Rtsp-Video has no stream: set stream1= under [rtsp] in \"rtsp.ini\"");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FrameCounterGuard counters;
        // Takes away the file that an earlier row wrote, or one left in the folder, so that the
        // first row really has none.
        QFile::remove("rtsp.ini");
        if (row.settings) {
            ASSERT_TRUE(vtest::writeFile("rtsp.ini", row.settings));
        }
        RtspClient client;
        ClientSignals said(client);
        // Capturing starts before the first request and ends after the third, so a text told twice
        // would be seen twice.
        testing::internal::CaptureStderr();
        // Three different ways to ask for the live picture. Each one gives the error message and
        // one disconnected signal, which makes the 3 checked below; the recording adds a failure
        // message of its own.
        client.ConnectLive();
        EXPECT_FALSE(client.Live());
        EXPECT_FALSE(client.StartRecord());
        corvanetest::pump();
        const std::string told = testing::internal::GetCapturedStderr();

        EXPECT_FALSE(client.IsStreaming());
        EXPECT_EQ(said.connected, 0);
        EXPECT_EQ(said.disconnected, 3);
        // The recording, too, says that nothing was recorded.
        expectMessages(said.messages(),
                       {error, error, error, exactly(3, "ERROR: Rtsp-Video recording to file  failed")});
        const std::string folder = QDir::currentPath().toStdString();
        EXPECT_NE(told.find(row.why), std::string::npos) << told;
        EXPECT_NE(told.find("\"" + folder + "\""), std::string::npos) << told;
        EXPECT_NE(told.find("stream1=rtsp://"), std::string::npos) << told;
        // The first and the last place found are the same only if the text does not occur a second
        // time.
        EXPECT_EQ(told.find("Corvane: no RTSP stream"), told.rfind("Corvane: no RTSP stream")) << told;
    }
}

TEST_F(RtspClientStream, UnreachableAddressReportsTheErrorAndDisconnected)
{
    const QString unreachable =
        QString("rtsp://127.0.0.1:%1/live").arg(vtest::closedPort());
    useStream(unreachable);
    RtspClient client;
    ClientSignals said(client);
    client.ConnectLive();
    ASSERT_TRUE(pumpUntil([&] { return said.disconnected == 1; }));
    EXPECT_FALSE(client.IsStreaming());
    EXPECT_EQ(said.connected, 0);
    expectMessages(said.messages(),
                   {exactly(3, "Rtsp-Video try connecting to " + unreachable + " ..."),
                    exactly(3, "ERROR: Rtsp-Video cannot connected to " + unreachable)});
}

TEST_F(RtspClientStream, StartRefusedWhileAnotherIsPendingReportsAtOnceThePendingOneConnects)
{
    // The gate takes the client's connection and holds it back, so the first start is certain to
    // be pending when the second one is made.
    vtest::HeldConnection gate(server.port());
    ASSERT_NE(gate.port(), 0);
    const QString held = useHeldStream(gate, "live");
    RtspClient client;
    ClientSignals said(client);
    client.ConnectLive();
    ASSERT_TRUE(pumpUntil([&] { return gate.accepted(); }));

    // The refusal is reported at once as an error and a disconnect, yet the first attempt goes on:
    // its "try connecting" message is repeated, and after the release that attempt is the one that
    // connects.
    EXPECT_FALSE(client.Live());
    corvanetest::pump();
    EXPECT_EQ(said.disconnected, 1);
    expectMessages(said.messages(),
                   {exactly(3, "Rtsp-Video try connecting to " + held + " ..."),
                    exactly(3, "ERROR: Rtsp-Video cannot connected to " + held),
                    exactly(3, "Rtsp-Video try connecting to " + held + " ...")});

    gate.release();
    ASSERT_TRUE(pumpUntil([&] { return said.connected == 1; }));
    EXPECT_TRUE(client.IsStreaming());
    EXPECT_TRUE(said.hasMessage("Rtsp-Video successfully connected to " + held));
}

// A recording started before its stream has connected begins with the stream's first live
// picture, and counts as recording meanwhile.
TEST_F(RtspClientStream, AStartBeforeTheStreamRecordsFromItsFirstLivePicture)
{
    // Holding the connection back gives the test time to look at the client while it records
    // without having a picture.
    vtest::HeldConnection gate(server.port());
    ASSERT_NE(gate.port(), 0);
    const QString held = useHeldStream(gate, "intra");
    RtspClient client;
    ClientSignals said(client);
    client.setFileName("late");
    // There was no ConnectLive before this: StartRecord opens the stream by itself, as the first
    // message expected below shows.
    EXPECT_TRUE(client.StartRecord());
    EXPECT_TRUE(client.IsRecording());
    EXPECT_TRUE(client.IsWaitingForPicture());
    EXPECT_FALSE(client.GoTo(1)) << "no replay takes the stream a recording waits for";
    ASSERT_TRUE(pumpUntil([&] { return gate.accepted(); }));
    corvanetest::pump();
    EXPECT_TRUE(client.IsWaitingForPicture());
    // The file is created with the first picture, not with the start, so a wait that comes to
    // nothing leaves no file behind.
    EXPECT_FALSE(QFileInfo::exists("late.h264"));

    gate.release();
    // The library indexes each picture of the recording as its decoder passes it.
    ASSERT_TRUE(pumpUntil([] { return RecordingFiles::indexedFrames("late") >= 10; }));
    EXPECT_FALSE(client.IsWaitingForPicture());
    ASSERT_TRUE(client.StopRecord());
    corvanetest::pump();
    // The order shows the course of a late start: it connects, waits, is connected, and then
    // records from a picture whose number is not known beforehand and is matched as digits.
    expectMessages(said.messages(),
                   {exactly(3, "Rtsp-Video try connecting to " + held + " ..."),
                    exactly(3, "Rtsp-Video recording to file late waiting for the live picture"),
                    exactly(3, "Rtsp-Video successfully connected to " + held),
                    {3, "Rtsp-Video recording to file late start with \\d+"},
                    exactly(3, "Rtsp-Video recording stopped")});
    // A lower bound, since the test does not fix how many changes there are beyond these three.
    EXPECT_GE(said.stateChanges, 3);
    EXPECT_TRUE(client.IsRecorded());
    EXPECT_GE(RecordingFiles::indexedFrames("late"), 10u);
}

// A recording waiting for its first live picture that gets none (the stream cannot be reached)
// or is stopped before it ends in the error of a start without a stream, and records nothing.
TEST_F(RtspClientStream, AStartWhoseStreamNeverComesRecordsNothingAndSaysSo)
{
    struct Row {
        const char* name;
        bool reachable; // held back by the test, else a port nothing listens on
        bool stop;      // stopped before the picture
    };
    const Row rows[] = {
        {"the stream cannot be reached", false, false},
        {"stopped before the picture", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FrameCounterGuard guard;
        // Made for both rows, but the unreachable one uses a closed port instead and leaves the
        // gate alone.
        vtest::HeldConnection gate(server.port());
        ASSERT_NE(gate.port(), 0);
        const QString url = QString("rtsp://127.0.0.1:%1/intra")
                                .arg(row.reachable ? gate.port() : vtest::closedPort());
        useStream(url);
        RtspClient client;
        ClientSignals said(client);
        client.setFileName("never");
        EXPECT_TRUE(client.StartRecord());
        if (row.stop) {
            ASSERT_TRUE(pumpUntil([&] { return gate.accepted(); }));
            // Stopping ends the wait but returns false, because no picture was recorded.
            EXPECT_FALSE(client.StopRecord());
        }
        // Already true in the row that was stopped; in the other it becomes true once the
        // connection has failed.
        ASSERT_TRUE(pumpUntil([&] { return !client.IsRecording(); }));
        corvanetest::pump();
        std::vector<Expected> expected = {
            exactly(3, "Rtsp-Video try connecting to " + url + " ..."),
            exactly(3, "Rtsp-Video recording to file never waiting for the live picture")};
        // The connection error comes before the recording error, because the failed connection is
        // what ends the wait. In the stopped row the connection is still pending, so there is no
        // such message.
        if (!row.reachable)
            expected.push_back(exactly(3, "ERROR: Rtsp-Video cannot connected to " + url));
        expected.push_back(exactly(3, "ERROR: Rtsp-Video recording to file never failed"));
        expectMessages(said.messages(), expected);

        // The stop ended the recording but not the connection attempt, so releasing the gate still
        // brings live pictures. Five of them show that a picture arriving late does not start the
        // recording again.
        if (row.reachable) {
            // The stream that comes later is shown live, and nothing records it.
            gate.release();
            ASSERT_TRUE(pumpUntil([&] { return said.frames >= 5; }));
            EXPECT_FALSE(client.IsRecording());
        }
        EXPECT_FALSE(client.IsRecorded());
        EXPECT_FALSE(QFileInfo::exists("never.h264"));
        // Neither of the two files may exist, as one without the other would be half a recording.
        EXPECT_FALSE(QFileInfo::exists("never.idx"));
    }
}

// One recording and its replay, step by step: each step's call, its result and the operator
// messages it gave, in order.
TEST_F(RtspClientStream, RecordingAndReplayControl)
{
    useStream(intraUrl);
    // An older recording of the same name counts as recorded, over the pictures its index
    // lists, until a new one sets it aside, byte for byte.
    const std::string olderStream(5000, 'x');
    // The count follows from the length: of 86 bytes, 20 come off the front and the other 66 hold
    // two whole entries of 28, so the 10 left over do not count as a picture. The content is one
    // repeated letter, so it cannot be where the 2 comes from.
    const std::string olderIndex(20 + 2 * 28 + 10, 'i');
    ASSERT_TRUE(vtest::writeFile("rec.h264", olderStream));
    ASSERT_TRUE(vtest::writeFile("rec.idx", olderIndex));
    RtspClient client;
    ClientSignals said(client);
    client.setFileName("rec");
    EXPECT_TRUE(client.IsRecorded());
    // Setting the name is enough to load the length of the older recording; nothing has been
    // opened or connected yet.
    EXPECT_EQ(lastRecordedFrame.load(), 2u);

    struct Step {
        const char* name;
        // Waited for before the step.
        std::function<bool()> ready;
        std::function<bool()> call;
        bool result;
        std::vector<Expected> messages;
        // Waited for after the call, before the messages are compared.
        std::function<bool()> done;
    };
    // For steps that have nothing to wait for, before or after the call.
    const auto always = [] { return true; };
    const QString trying = "Rtsp-Video try connecting to " + intraUrl + " ...";
    const QString connected = "Rtsp-Video successfully connected to " + intraUrl;
    // Each step starts from the state the one before it left, so steps cannot be reordered or
    // removed on their own. Replay moves from the whole recording to the sequence 5 to 20, then 5
    // to 25, and GoTo(25) returns to the whole recording. The stop waits for 40 recorded pictures,
    // so the later positions, up to 25, exist. Live returns false here although the stream
    // connects afterwards, which is why that step waits for the second connection.
    const Step steps[] = {
        {"a recording before the stream has connected sets the older one aside, connects, and "
         "begins with the first live picture",
         always, [&] { return client.StartRecord(); }, true,
         {exactly(3, trying), exactly(0, "Rtsp-Video recording rec kept as rec (1)"),
          exactly(3, "Rtsp-Video recording to file rec waiting for the live picture"),
          exactly(3, connected), {3, "Rtsp-Video recording to file rec start with \\d+"}},
         [&] { return client.IsRecording() && !client.IsWaitingForPicture(); }},
        {"a second recording while recording", always, [&] { return client.StartRecord(); },
         false, {}, always},
        {"no replay while recording", always, [&] { return client.GoTo(5); }, false, {}, always},
        {"stop", [&] { return lastRecordedFrame >= 40; }, [&] { return client.StopRecord(); },
         true, {exactly(3, "Rtsp-Video recording stopped")}, always},
        {"a picture of the recording", always, [&] { return client.GoTo(10); }, true,
         {exactly(3, "Rtsp-Video streaming stopped"), exactly(3, "Rtsp-Video file rec opened"),
          exactly(0, "Goto 10 in Rtsp-Video file")},
         always},
        {"a sequence that starts paused", always,
         [&] { return client.PlaySequence(5, 20, false); }, true,
         {exactly(1, "Rtsp-Video file is playing sequence"),
          exactly(1, "Rtsp-Video playing sequence paused")},
         always},
        {"the same sequence while paused resumes it", always,
         [&] { return client.PlaySequence(5, 20, true); }, true,
         {exactly(3, "Rtsp-Video file playing")}, always},
        {"pause", always, [&] { return client.Pause(); }, true,
         {exactly(1, "Rtsp-Video file is paused")}, always},
        {"pause while paused", always, [&] { return client.Pause(); }, false, {}, always},
        {"a moved trim point of a paused clip stays paused", always,
         [&] { return client.PlaySequence(5, 25, true); }, true,
         {exactly(1, "Rtsp-Video file is playing sequence"),
          exactly(1, "Rtsp-Video playing sequence paused")},
         always},
        {"the end of the sequence reopens the recording", always,
         [&] { return client.GoTo(25); }, true,
         {exactly(3, "Rtsp-Video file stopped"), exactly(3, "Rtsp-Video file rec opened"),
          exactly(0, "Goto 25 in Rtsp-Video file")},
         always},
        {"slow backwards", always, [&] { return client.SetSpeed(-0.25); }, true,
         {exactly(3, "Rtsp-Video set video speed: -0.25")}, always},
        {"pause toggled", always, [&] { return client.PauseToggle(); }, true,
         {exactly(1, "Rtsp-Video file is paused")}, always},
        {"play", always, [&] { return client.Play(); }, true,
         {exactly(3, "Rtsp-Video file playing")}, always},
        {"play while playing a sequence only resets the speed", always,
         [&] { return client.Play(); }, true, {}, always},
        {"live", always, [&] { return client.Live(); }, false,
         {exactly(3, "Rtsp-Video file stopped"), exactly(3, trying), exactly(3, connected)},
         [&] { return said.connected == 2; }},
    };

    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(pumpUntil(step.ready));
        // Delivers what is still on its way from the previous step, so that it is counted in
        // before and not taken for a message of this step.
        corvanetest::pump();
        const size_t before = said.messages().size();
        // A wrong result is noted and the run goes on, while a wait that fails ends the test,
        // because the steps after it could not be judged.
        EXPECT_EQ(step.call(), step.result);
        ASSERT_TRUE(pumpUntil(step.done));
        corvanetest::pump();
        expectMessages(said.messagesFrom(before), step.messages);
    }

    EXPECT_TRUE(client.IsRecorded());
    EXPECT_FALSE(client.IsFilePlaying());
    EXPECT_GT(fileSize("rec.h264"), 0);
    EXPECT_GT(fileSize("rec.idx"), 0);
    // The new recording has written to "rec" by now, so equal bytes here mean that the older files
    // were moved aside and not overwritten or mixed.
    EXPECT_EQ(vtest::readFile("rec (1).h264"), olderStream);
    EXPECT_EQ(vtest::readFile("rec (1).idx"), olderIndex);
    EXPECT_GT(said.statusChanges, 0);
    // Replayed pictures carry their time, live ones "LIVE".
    EXPECT_TRUE(said.times().contains(frameToTime(10)));
    // The connected signal can come before the first new picture, so the last time may still be a
    // replayed one for a while.
    EXPECT_TRUE(pumpUntil([&] { return said.times().last() == "LIVE"; }));
}

TEST_F(RtspClientStream, NamesTheLibraryCannotTakeRecordNothing)
{
    useStream(intraUrl);
    RtspClient client;
    ClientSignals said(client);
    client.ConnectLive();
    // The stream is up first, so a start that fails below fails because of the name and not for
    // want of a picture.
    ASSERT_TRUE(pumpUntil([&] { return said.connected == 1; }));
    // The first name has characters beyond Latin-1 (U+0141 and U+017A); the second is a null
    // string, which appears in the message as nothing between two spaces.
    for (const QString& name : {QString::fromUtf8("\u0141\u00F3d\u017A"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        const size_t before = said.messages().size();
        client.setFileName(name);
        EXPECT_FALSE(client.StartRecord());
        EXPECT_FALSE(client.IsRecording());
        corvanetest::pump();
        expectMessages(said.messagesFrom(before),
                       {exactly(3, "ERROR: Rtsp-Video recording to file " + name + " failed")});
    }
    // Looks for recordings under any name, so a file made under an altered name would be found as
    // well.
    EXPECT_TRUE(QDir().entryList({"*.h264", "*.idx"}, QDir::Files).isEmpty());
}

// A START that recorded nothing (a name the library cannot take) leaves VLC's copy started; the
// next START under a name recorded before still sets that recording aside first.
TEST_F(RtspClientStream, AStartThatRecordedNothingLeavesTheEarlierRecordingToBeSetAside)
{
    useStream(intraUrl);
    const std::string olderStream(3000, 's');
    // 48 bytes, which by the same reckoning as in RecordingAndReplayControl is one picture.
    const std::string olderIndex(20 + 28, 'i');
    ASSERT_TRUE(vtest::writeFile("rec.h264", olderStream));
    ASSERT_TRUE(vtest::writeFile("rec.idx", olderIndex));
    RtspClient client;
    ClientSignals said(client);
    client.ConnectLive();
    ASSERT_TRUE(pumpUntil([&] { return said.connected == 1; }));
    client.setFileName(QString::fromUtf8("\u0141\u00F3d\u017A"));
    // The failed start comes between the connection and the good one; what it leaves behind must
    // not keep "rec" from being set aside.
    EXPECT_FALSE(client.StartRecord());
    EXPECT_FALSE(client.IsRecording());

    client.setFileName("rec");
    EXPECT_TRUE(client.StartRecord());
    ASSERT_TRUE(pumpUntil([&] { return lastRecordedFrame >= 5; }));
    ASSERT_TRUE(client.StopRecord());
    corvanetest::pump();
    EXPECT_TRUE(said.hasMessage("Rtsp-Video recording rec kept as rec (1)"));
    EXPECT_EQ(vtest::readFile("rec (1).h264"), olderStream);
    EXPECT_EQ(vtest::readFile("rec (1).idx"), olderIndex);
    // Waits again because the index can lag behind lastRecordedFrame: the library adds a picture
    // when its decoder passes it.
    EXPECT_TRUE(pumpUntil([] { return RecordingFiles::indexedFrames("rec") >= 5; }));
}

TEST_F(RtspClientStream, RecordingOpenForReplayShowsItsPicturesAndNoLiveOnes)
{
    useStream(intraUrl);
    RtspClient client;
    std::vector<FrameCount> shown;
    // Notes the global picture number at the moment of the signal, so the list tells which
    // pictures were shown without looking at the images.
    QObject::connect(&client, &RtspClient::signalFrameAvailable,
                     [&] { shown.push_back(currentFrame); });
    ASSERT_NO_FATAL_FAILURE(recordThirtyPictures(client));
    // Opening the recording ends the stream, so from here on the test makes the live callback
    // itself.
    ASSERT_TRUE(client.GoTo(10));
    ASSERT_FALSE(client.IsStreaming());

    // Two rows of 16 bytes, enough for the 4 by 2 pictures delivered below.
    std::vector<unsigned char> picture(16 * 2);
    struct Row {
        const char* name;
        RtspLib::_cbFrame callback;
        FrameCount frame;
        bool shown;
    };
    // Live picture 11 comes right after picture 10 in number, so it is not a gap that keeps it
    // from being shown but the open recording.
    const Row rows[] = {
        {"a live picture during replay", &RtspClient::liveFrameCallback, 11, false},
        {"a file picture", &RtspClient::fileFrameCallback, 12, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Drops the numbers gathered while recording and by the goto, so each row sees only its
        // own picture.
        shown.clear();
        row.callback(&client, picture.data(), 16, 4, 2, RtspLib::SCAN_PROGRESSIVE,
                     RtspLib::PIC_P, row.frame);
        const std::vector<FrameCount> expected =
            row.shown ? std::vector<FrameCount>{row.frame} : std::vector<FrameCount>{};
        EXPECT_EQ(shown, expected);
    }
}

// A goto past the sequence open for replay opens the recording again; the picture it shows
// counts even when it is the one shown last before.
TEST_F(RtspClientStream, TheRecordingOpenedAgainShowsThePictureShownLastBefore)
{
    useStream(intraUrl);
    RtspClient client;
    ASSERT_NO_FATAL_FAILURE(recordThirtyPictures(client));
    // Taken once the recording has stopped, so it is the final length and a position that exists.
    const FrameCount last = lastRecordedFrame;
    // The sequence open for replay ends before the last picture: each goto there opens the
    // recording again.
    for (const char* pass : {"first goto", "second goto"}) {
        SCOPED_TRACE(pass);
        // The second pass asks for the number that is already the current one. It must still count
        // as a new picture, or the reopened recording would be left without a valid current frame.
        ASSERT_TRUE(client.GoTo(last));
        EXPECT_EQ(currentFrame.load(), last);
        EXPECT_TRUE(client.IsCurrentFrameValid());
    }
}

TEST_F(RtspClientStream, DestroyingTheClientWhileRecordingLeavesAWholeRecording)
{
    useStream(intraUrl);
    {
        RtspClient client;
        client.setFileName("cut");
        client.ConnectLive();
        ASSERT_TRUE(pumpUntil([&] { return client.IsStreaming(); }));
        ASSERT_TRUE(client.StartRecord());
        ASSERT_TRUE(pumpUntil([&] { return lastRecordedFrame >= 30; }));
    }
    // Read after the client is gone, so it includes pictures that came in between the last check
    // and the end.
    const FrameCount recorded = lastRecordedFrame;

    // Replays the file through the library itself, so the result depends on the files alone and
    // not on anything a client remembers.
    RtspLib::CZuzozizOubeLib player;
    int pictures = 0;
    // A lambda without captures converts to the plain function pointer the library takes, so the
    // counter has to travel through the user pointer.
    const RtspLib::_cbFrame count = [](void* user, unsigned char*, int, int, int,
                                       RtspLib::_eSCANNING_TYPE, RtspLib::_eAVPictureType,
                                       uint64_t) { ++*static_cast<int*>(user); };
    ASSERT_EQ(player.playFileOpen("cut.h264", count, &pictures, nullptr, nullptr, false),
              RtspLib::RET_OK);
    // The last picture when counting from 0: with 30 recorded it is 29. Reaching it means that
    // stream and index are whole to the end, and the count of exactly 1 shows that the seek
    // delivered that picture and opening the file delivered none.
    EXPECT_EQ(player.playFileSeek(recorded - 1), RtspLib::RET_OK);
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(player.playFileStop(), RtspLib::RET_OK);
}

} // namespace
