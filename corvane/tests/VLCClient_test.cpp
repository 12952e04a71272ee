#include "corvane/VLCClient.h"

#include "corvane/RtspClient.h"

#include "corvane/tests/corvaneTestSupport.h"
#include "tests/support/programFolder.h"
#include "tests/support/rtsp/rtspTestServer.h"
#include "tests/support/tempDir.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

using corvanetest::pumpUntil;

namespace {

// The log grows across copies, so a test that runs several rows removes it before each one;
// otherwise lines of an earlier copy would satisfy a later wait.
const std::string kStandInLog = "vtest_vlc.log";

// One final line end is cut off before the split, which would otherwise yield an empty last entry.
// Empty text returns an empty list for the same reason: splitting it would give one empty string.
QStringList lines(const std::string& name)
{
    QString text = QString::fromStdString(vtest::readFile(name));
    if (text.endsWith('\n'))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split('\n');
}

// Signal 0 delivers nothing and just tests for the process. A child that has ended but was not yet
// waited for still counts as existing, so this turns true only after it was reaped too. An error
// other than ESRCH, such as a lack of permission, means the process is there.
bool gone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// VLCClient with the stand-in VLC ("vtest_vlc" beside the tests), which notes what it was given
// and what it did in "vtest_vlc.log".
class VlcTest : public testing::Test {
protected:
    void TearDown() override
    {
        // The client goes first, since its destruction is what has to end a copy still running.
        // The pids checked afterwards are those that startedPids() has collected.
        vlc.reset();
        // No copy outlives its client.
        for (const pid_t pid : pids)
            EXPECT_TRUE(gone(pid)) << "vtest_vlc " << pid << " still runs";
    }

    static std::string standIn() { return vtest::programFolder() + "/vtest_vlc"; }

    // Writes the settings and makes the client, which reads them.
    void makeClient(const std::string& program = standIn())
    {
        // The old client and its copy must be gone before the new client is made: make_unique
        // alone would build the new one while the old one still lived, with two clients on one
        // port.
        vlc.reset();
        ASSERT_TRUE(vtest::writeFile("rtsp.ini", "[rtsp]\nvlcPath=" + program +
                                                     "\nvlcRcPort=" + std::to_string(port) + "\n"));
        vlc = std::make_unique<VLCClient>();
        QObject::connect(vlc.get(), &VLCClient::signalLog,
                         [this](const QString& line) { clientLog << line; });
    }

    void configure(const std::string& options)
    {
        ASSERT_TRUE(vtest::writeFile("vtest_vlc.conf", options));
    }

    QStringList events() const { return lines(kStandInLog); }
    // Compares whole lines: "quit" matches neither "quit ignored" nor "command quit".
    bool happened(const QString& event) const { return events().contains(event); }
    bool waitFor(const QString& event)
    {
        return pumpUntil([&] { return happened(event); });
    }
    // Both ends know the remote-control connection.
    bool waitConnected()
    {
        return pumpUntil([&] { return vlc->connected() && happened("connected"); });
    }
    // Returns the rest of each line that starts with the prefix, in log order: for "command " the
    // lines "command stop" and "command quit" give "stop" and "quit".
    QStringList with(const QString& prefix) const
    {
        QStringList found;
        for (const QString& event : events()) {
            if (event.startsWith(prefix))
                found << event.mid(prefix.size());
        }
        return found;
    }
    // The stand-ins started so far; each is checked to be gone at the end.
    std::vector<pid_t> startedPids()
    {
        std::vector<pid_t> started;
        for (const QString& pid : with("pid ")) {
            started.push_back(pid.toInt());
            // The set takes a pid once, however often this is called. A copy is known here only
            // after it has written its pid line.
            pids.insert(pid.toInt());
        }
        return started;
    }
    bool waitGone(std::chrono::milliseconds deadline = std::chrono::seconds(30))
    {
        // The list is taken once, at the call. With no pid in the log it is empty and the wait
        // succeeds at once, so a test first waits for a sign of the copy, such as its connection
        // or its file. The row that expects no copy relies on this too.
        const std::vector<pid_t> started = startedPids();
        return pumpUntil(
            [&] {
                for (const pid_t pid : started) {
                    if (!gone(pid))
                        return false;
                }
                return true;
            },
            deadline);
    }
    void start(const QString& output = "take")
    {
        vlc->setSource("rtsp://127.0.0.1/camera");
        vlc->setOutputName(output);
        ASSERT_TRUE(vlc->startVlc());
    }

    // One number serves the whole test: it goes into the settings as vlcRcPort and is expected
    // back in the copy's --rc-host argument.
    const uint16_t port = vtest::closedPort();
    std::unique_ptr<VLCClient> vlc;
    QStringList clientLog;
    std::set<pid_t> pids;
};

TEST_F(VlcTest, ArgumentsAndTheFileForEachBitRateAndName)
{
    struct Row {
        const char* name;
        int bitrate;
        QString source;
        QString output;
        std::string program; // empty: the stand-in
        // Empty: no copy starts.
        QString chain;
        QString file;
        QString log;
    };
    // Used for a bit rate of 0 or less: the stream is written as it comes, without transcoding. %1
    // takes the file name together with its quotes, so each row states which quotes it expects.
    const QString duplicate = "#duplicate{dst=std{access=file,mux=mp4,dst=%1},dst=nodisplay}";
    // The name is quoted because braces, commas and semicolons have a meaning in the chain. Single
    // quotes are the rule, double quotes are used when the name holds an apostrophe, and a name
    // with both kinds cannot be written, so the start is refused. Refusals for a control character
    // or for both quotes are logged; the remaining refusals are silent.
    const Row rows[] = {
        {"transcoding", 2000, "rtsp://cam/live", "take", {},
         "#transcode{vcodec=h264,vb=2000}:standard{access=file,mux=mp4,dst='take.mp4'}",
         "take.mp4", {}},
        {"no bit rate copies", 0, "rtsp://cam/live", "take", {}, duplicate.arg("'take.mp4'"),
         "take.mp4", {}},
        {"a negative bit rate copies", -5, "rtsp://cam/live", "take", {},
         duplicate.arg("'take.mp4'"), "take.mp4", {}},
        {"an apostrophe takes double quotes", 0, "rtsp://cam/live", "Anna's take", {},
         duplicate.arg("\"Anna's take.mp4\""), "Anna's take.mp4", {}},
        {"the chain's own characters inside quotes", 0, "rtsp://cam/live", "a{b},c;d", {},
         duplicate.arg("'a{b},c;d.mp4'"), "a{b},c;d.mp4", {}},
        {"both quotes", 0, "rtsp://cam/live", "say \"it's\"", {}, {}, {},
         "VLC not started: the file name say \"it's\".mp4 holds both quote characters"},
        {"a control character", 0, "rtsp://cam/live", "line\nbreak", {}, {}, {},
         "VLC not started: the file name line\nbreak.mp4 holds a control character"},
        {"no program there", 0, "rtsp://cam/live", "take", "/nonexistent/vlc", {}, {}, {}},
        {"a program path that is not absolute", 0, "rtsp://cam/live", "take", "vtest_vlc", {},
         {}, {}},
        {"no source", 0, "", "take", {}, {}, {}, {}},
        {"no name", 0, "rtsp://cam/live", "", {}, {}, {}, {}},
    };
    // A relative path would find this copy were it looked up in the working directory.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(standIn()), "vtest_vlc"));

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(QString::fromStdString(kStandInLog));
        clientLog.clear();
        makeClient(row.program.empty() ? standIn() : row.program);
        vlc->setSource(row.source);
        vlc->setBitrate(row.bitrate);
        vlc->setOutputName(row.output);

        const bool starts = !row.chain.isEmpty();
        EXPECT_EQ(vlc->startVlc(), starts);
        EXPECT_EQ(clientLog, row.log.isEmpty() ? QStringList() : QStringList{row.log});
        // A refused start must leave no trace. The log was removed at the top of the loop, so one
        // line in it would mean that a copy ran.
        if (!starts) {
            corvanetest::pump();
            EXPECT_FALSE(vlc->running());
            EXPECT_TRUE(events().isEmpty());
            continue;
        }
        ASSERT_TRUE(waitConnected());
        // The whole list is compared, so an argument added, dropped or moved in the client fails
        // here. Source and chain arrive as single arguments, whatever characters they hold.
        EXPECT_EQ(with("arg "), QStringList({"-vvv", row.source, "--sout=" + row.chain,
                                             "--rc-host", QString("localhost:%1").arg(port),
                                             "--extraintf", "oldrc", "--rc-fake-tty", "--intf",
                                             "dummy", "--network-caching=50",
                                             "--live-caching=50", "--quiet", "--rc-quiet"}));
        EXPECT_EQ(with("file "), QStringList{row.file});

        vlc->stopVlc();
        ASSERT_TRUE(waitGone());
        EXPECT_EQ(with("command "), QStringList({"stop", "quit"}));
        // Closed whole: the stand-in's last line comes with "stop".
        const std::string written = vtest::readFile(row.file.toStdString());
        EXPECT_TRUE(QString::fromStdString(written).endsWith("data\nend\n"));
        EXPECT_FALSE(vlc->running());
        // Several rows record to take.mp4; without this a row could pass on the file of the row
        // before it.
        QFile::remove(row.file);
    }
}

TEST_F(VlcTest, PortOpenedLateIsReachedByTheRetry)
{
    // The option has to be written before the copy starts. The first attempts to connect meet a
    // closed port, and the commands checked at the end show that the later connection is a working
    // one.
    configure("listen-after 1500");
    makeClient();
    start();
    ASSERT_TRUE(waitConnected());
    vlc->stopVlc();
    ASSERT_TRUE(waitGone());
    EXPECT_EQ(with("command "), QStringList({"stop", "quit"}));
}

TEST_F(VlcTest, CopyWhosePortNeverOpensIsEndedWithSigterm)
{
    configure("listen-never");
    makeClient();
    start();
    // The connection will not come in this test, so the file line serves as the sign that the copy
    // is up. Stopping before it would leave waitGone() without a pid to wait for.
    ASSERT_TRUE(pumpUntil([&] { return !with("file ").isEmpty(); }));
    vlc->stopVlc();
    ASSERT_TRUE(waitGone());
    // Without a connection neither "stop" nor "quit" can be delivered, so the signal is the way
    // left. The copy handles it and still closes its file whole.
    EXPECT_TRUE(happened("term"));
    EXPECT_TRUE(QString::fromStdString(vtest::readFile("take.mp4")).endsWith("end\n"));
}

TEST_F(VlcTest, TwoStartsGiveOneCopy)
{
    makeClient();
    start();
    // Refused twice, for two states: here the copy has just been started, below it is already
    // connected.
    EXPECT_FALSE(vlc->startVlc());
    ASSERT_TRUE(waitConnected());
    EXPECT_FALSE(vlc->startVlc());
    vlc->stopVlc();
    ASSERT_TRUE(waitGone());
    EXPECT_EQ(startedPids().size(), 1u);
}

TEST_F(VlcTest, StartRefusedWhileTheStoppedCopyRunsAndSigtermEndsACopyThatIgnoresQuit)
{
    configure("ignore-quit");
    makeClient();
    start();
    ASSERT_TRUE(waitConnected());
    vlc->stopVlc();
    // stopVlc() returns before the copy has ended. Until then a start is refused, both right after
    // the stop and once the copy has ignored "quit"; otherwise two copies would share the port.
    EXPECT_FALSE(vlc->startVlc());
    ASSERT_TRUE(waitFor("quit ignored"));
    EXPECT_FALSE(vlc->startVlc());
    ASSERT_TRUE(waitGone());
    EXPECT_TRUE(happened("term"));

    // Gone now: the next recording starts a copy again.
    configure("");
    ASSERT_TRUE(vlc->startVlc());
    // The log still holds the first copy's lines, so the second copy is recognised by a second pid
    // line and not by the presence of one.
    ASSERT_TRUE(pumpUntil([&] { return with("pid ").size() == 2; }));
    vlc->stopVlc();
    ASSERT_TRUE(waitGone());
}

TEST_F(VlcTest, CopyThatIgnoresQuitAndSigtermIsKilled)
{
    configure("ignore-quit\nignore-term\n");
    makeClient();
    start();
    ASSERT_TRUE(waitConnected());
    vlc->stopVlc();
    ASSERT_TRUE(waitFor("term ignored"));
    ASSERT_TRUE(waitGone());
    EXPECT_FALSE(happened("exit"));
}

TEST_F(VlcTest, DestroyingTheClientEndsItsCopy)
{
    struct Row {
        const char* name;
        std::string options;
        // How the copy ended, noted by the stand-in; empty when it was killed.
        QString end;
    };
    // One row for each step of the shutdown: "quit" over the connection, SIGTERM where there is no
    // connection, and the kill where both are ignored.
    const Row rows[] = {
        {"answering", "", "quit"},
        {"without a port", "listen-never", "term"},
        {"ignoring quit and SIGTERM", "ignore-quit\nignore-term\n", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(QString::fromStdString(kStandInLog));
        configure(row.options);
        makeClient();
        start();
        ASSERT_TRUE(pumpUntil([&] { return !with("file ").isEmpty(); }));
        // Without a connection "quit" could not be sent and the copy would end by SIGTERM instead,
        // so the row that expects "quit" has to wait for it. The other rows must not wait: one of
        // them never connects.
        if (row.options.empty()) {
            ASSERT_TRUE(waitConnected());
        }
        const std::vector<pid_t> started = startedPids();
        vlc.reset();
        ASSERT_EQ(started.size(), 1u);
        // Checked directly after reset(), without a wait: the destructor itself has to see the
        // copy ended and reaped before it returns.
        EXPECT_TRUE(gone(started[0]));
        EXPECT_EQ(happened("exit"), !row.end.isEmpty());
        if (!row.end.isEmpty()) {
            EXPECT_TRUE(happened(row.end));
        }
    }
}

TEST_F(VlcTest, RecordingsOfTheRtspClientStartAndStopTheCopyWhenConfigured)
{
    struct Row {
        const char* name;
        const char* useVLC;
        bool copy;
    };
    const Row rows[] = {{"configured", "true", true}, {"not configured", "false", false}};
    // Nothing listens at this address, so no picture arrives and the recording stays in its
    // waiting state for the whole row. What is seen in the log is therefore the copy's doing
    // alone.
    const std::string camera = "rtsp://127.0.0.1:" + std::to_string(vtest::closedPort()) + "/cam";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(QString::fromStdString(kStandInLog));
        const std::string settings = "[rtsp]\nstream1=" + camera + "\nuseVLC=" + row.useVLC +
                                     "\ntranscodeBitrate=1500\nvlcPath=" + standIn() +
                                     "\nvlcRcPort=" + std::to_string(port) + "\n";
        ASSERT_TRUE(vtest::writeFile("rtsp.ini", settings));
        corvanetest::FrameCounterGuard counters;
        RtspClient client;
        client.setFileName("take");
        // No stream yet: the recording waits for its first live picture, the copy starts at
        // once.
        EXPECT_TRUE(client.StartRecord());
        if (row.copy) {
            ASSERT_TRUE(waitFor("listening"));
            EXPECT_TRUE(with("arg ").contains(QString::fromStdString(camera)));
            EXPECT_TRUE(with("arg ").contains("--sout=#transcode{vcodec=h264,vb=1500}"
                                              ":standard{access=file,mux=mp4,dst='take.mp4'}"));
        }
        client.StopRecord();
        // In the row without VLC no pid was logged, so this returns at once and the count of 0
        // below carries the check.
        ASSERT_TRUE(waitGone());
        EXPECT_EQ(startedPids().size(), row.copy ? 1u : 0u);
        if (row.copy) {
            EXPECT_TRUE(QString::fromStdString(vtest::readFile("take.mp4")).endsWith("end\n"));
        }
    }
    // Both rows write to the same log of the day, so it is read after the loop and the counts
    // cover the two rows together.
    const QString logName = "Corvane_" + QDate::currentDate().toString("yyyyMMdd") + ".log";
    const QString log = QString::fromStdString(vtest::readFile(logName.toStdString()));
    EXPECT_TRUE(log.contains("] VLC=" + QString::fromStdString(standIn()) + "\r\n"));
    EXPECT_EQ(log.count("] VLC start record: take\r\n"), 2);
    EXPECT_EQ(log.count("] VLC stop record\r\n"), 2);
}

// A START refused at once (a name the library cannot take) starts nothing, VLC's copy neither:
// the next START starts the copy of its own performance under its own name.
TEST_F(VlcTest, AStartRefusedAtOnceStartsNoCopyAndTheNextStartRecordsUnderItsOwnName)
{
    QFile::remove(QString::fromStdString(kStandInLog));
    configure("");
    const std::string camera = "rtsp://127.0.0.1:" + std::to_string(vtest::closedPort()) + "/cam";
    const std::string settings = "[rtsp]\nstream1=" + camera + "\nuseVLC=true\nvlcPath=" + standIn() +
                                 "\nvlcRcPort=" + std::to_string(port) + "\n";
    ASSERT_TRUE(vtest::writeFile("rtsp.ini", settings));
    corvanetest::FrameCounterGuard counters;
    RtspClient client;
    // The literal is in two pieces because a hex escape takes in all hex digits that follow it: a
    // d directly after \xB3 would become part of the escape.
    client.setFileName(QString::fromUtf8("\xC5\x81\xC3\xB3" "d\xC5\xBA"));
    EXPECT_FALSE(client.StartRecord());

    // No stream yet: the recording waits for its first live picture, the copy starts at once.
    client.setFileName("next");
    ASSERT_TRUE(client.StartRecord());
    ASSERT_TRUE(waitFor("listening"));
    client.StopRecord();
    ASSERT_TRUE(waitGone());
    // One pid for two calls of StartRecord() shows that the refused one started nothing, and the
    // file line below shows that its name was not kept for the next.
    EXPECT_EQ(startedPids().size(), 1u);
    EXPECT_EQ(with("file "), QStringList({"next.mp4"}));
}

// A START whose stream fails while it waits for its first live picture gives up, and leaves
// nothing recording: VLC's copy stops with it, whole. The next START, under the same name or the
// next participant's, records its own performance and VLC's copy with it under its own name; the
// copy of the START given up is set aside (a same name) or stays as it was.
TEST_F(VlcTest, AStartGivenUpStopsItsCopyAndTheNextStartRecordsUnderItsOwnName)
{
    struct Row {
        const char* name;
        QString first;
        QString second;
        // Where the copy of the START given up ends up.
        QString givenUpCopy;
    };
    const Row rows[] = {
        {"the same name again", "take", "take", "take (1).mp4"},
        {"the next participant", "take", "next", "take.mp4"},
    };
    vtest::RtspTestServer server;
    ASSERT_TRUE(server.start()) << "the test RTSP server did not come up";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const QString& file : QDir(".").entryList({"*.mp4", "*.h264", "*.idx", "vtest_vlc.log"}, QDir::Files))
            QFile::remove(file);
        // The client is given the gate's port, not the server's, so the test decides when the
        // stream fails and when it comes through.
        vtest::HeldConnection gate(server.port());
        ASSERT_NE(gate.port(), 0);
        const std::string settings = "[rtsp]\nstream1=rtsp://127.0.0.1:" + std::to_string(gate.port()) +
                                     "/intra\nuseVLC=true\nvlcPath=" + standIn() +
                                     "\nvlcRcPort=" + std::to_string(port) + "\n";
        ASSERT_TRUE(vtest::writeFile("rtsp.ini", settings));
        corvanetest::FrameCounterGuard counters;
        RtspClient client;
        corvanetest::ClientSignals said(client);

        // The first START waits for the stream, which fails (its connections are closed as they
        // come): the START gives up.
        client.setFileName(row.first);
        ASSERT_TRUE(client.StartRecord());
        // Waits for both sides, the stream connection at the gate and the copy with its file, so
        // that the failure hits a START that is under way with a copy to stop.
        ASSERT_TRUE(pumpUntil([&] { return gate.accepted() && with("file ").size() == 1; }));
        gate.drop();
        ASSERT_TRUE(pumpUntil([&] { return !client.IsRecording(); }));
        // The copy has to be gone before the next START, since a start is refused while the
        // stopped copy still runs.
        EXPECT_TRUE(waitGone()) << "VLC's copy of the START given up still runs";
        EXPECT_TRUE(QString::fromStdString(vtest::readFile(row.first.toStdString() + ".mp4")).endsWith("end\n"));

        // The next START records, and VLC's copy with it.
        gate.release();
        client.setFileName(row.second);
        ASSERT_TRUE(client.StartRecord());
        // Recording alone is not enough: a START that still waits for its first picture also
        // counts as recording. Messages of the client are printed if this fails, to show why.
        ASSERT_TRUE(pumpUntil([&] { return client.IsRecording() && !client.IsWaitingForPicture(); }))
            << testing::PrintToString(said.messages());
        // Lets some frames be recorded first, so that the size check on the .h264 file below has
        // something to find.
        ASSERT_TRUE(pumpUntil([&] { return lastRecordedFrame >= 5; }));
        ASSERT_TRUE(client.StopRecord());
        ASSERT_TRUE(waitGone());

        EXPECT_EQ(startedPids().size(), 2u);
        // In log order: the copy given up first, then the one of the second START. The first row
        // expects the same name twice, since setting the older file aside does not change what its
        // copy was told to write.
        EXPECT_EQ(with("file "), QStringList({row.first + ".mp4", row.second + ".mp4"}));
        const QString copy = QString::fromStdString(vtest::readFile(row.second.toStdString() + ".mp4"));
        EXPECT_TRUE(copy.startsWith("data\n") && copy.endsWith("end\n")) << copy.toStdString();
        EXPECT_TRUE(QString::fromStdString(vtest::readFile(row.givenUpCopy.toStdString())).endsWith("end\n"));
        // The library's own recording of the performance, under its name too.
        EXPECT_GT(QFileInfo(row.second + ".h264").size(), 0);
        EXPECT_TRUE(QFileInfo::exists(row.second + ".idx"));
        // A numbered .h264 file would mean that the START given up had left a recording of its own
        // to be set aside, although it never got a picture.
        EXPECT_FALSE(QFileInfo::exists(row.first + " (1).h264"));
    }
}

// The real VLC, where it can run: it must be there, offer an RTSP client, and not run as root.
TEST(VLCClientRealVlc, RecordsTheStreamAndStops)
{
    // The three conditions lead to a skip and not to a failure, because they concern the machine
    // and not the client. They are tested before the server is started.
    const QString program = "/usr/bin/vlc";
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "no VLC at " << program.toStdString();
    if (::geteuid() == 0)
        GTEST_SKIP() << "VLC refuses to run as root";
    QProcess list;
    list.start(program, {"--list"});
    list.waitForFinished(60000);
    if (!QString::fromLocal8Bit(list.readAll()).contains("live555"))
        GTEST_SKIP() << "this VLC lists no RTSP client module";

    vtest::RtspTestServer server;
    ASSERT_TRUE(server.start());
    const uint16_t port = vtest::closedPort();
    // vlcPath is left out, so the client's own default program is the one that starts; the port is
    // set to avoid a clash with another VLC.
    ASSERT_TRUE(vtest::writeFile("rtsp.ini", "[rtsp]\nvlcRcPort=" + std::to_string(port) + "\n"));
    VLCClient vlc;
    vlc.setSource(QString::fromStdString(server.url("live")));
    vlc.setOutputName("real");
    ASSERT_TRUE(vlc.startVlc());
    // Stopping before the first bytes are written could leave an empty file, so the stop waits for
    // a file with content.
    ASSERT_TRUE(pumpUntil([] { return QFileInfo("real.mp4").size() > 0; }));
    vlc.stopVlc();
    ASSERT_TRUE(pumpUntil([&] { return !vlc.running(); }));
    EXPECT_GT(QFileInfo("real.mp4").size(), 0);
}

} // namespace
