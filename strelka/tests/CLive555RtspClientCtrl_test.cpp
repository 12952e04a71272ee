#include "strelka/CLive555RtspClientCtrl.h"

#include "strelka/CLive555H264VideoFileSink.h"
#include "strelka/MediaSession.h"
#include "strelka/tests/fakeRtspSession.h"
#include "strelka/tests/strelkaTestSupport.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <optional>
#include <thread>

#include <sys/stat.h>

using strelkatest::FakeRtspWorld;
using strelkatest::LogCapture;

namespace {

const std::string kHeader = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=camera\r\nt=0 0\r\n";
const std::string kVideo =
    "m=video 0 RTP/AVP 96\r\n"
    "a=rtpmap:96 H264/90000\r\n"
    "a=fmtp:96 packetization-mode=1;"
    "sprop-parameter-sets=Z0LAFdoKEflwFqDAwNSgAAADACAAAAZR4sXU,aM48gA==\r\n"
    "a=control:stream=0\r\n";
const std::string kAudio = "m=audio 0 RTP/AVP 8\r\na=control:stream=1\r\n";

// Generous: a start that is woken comes back long before; one that is not waits two minutes.
constexpr std::chrono::milliseconds kLongSetupWait{120000};

class StreamControlTest : public testing::Test {
protected:
    explicit StreamControlTest(std::chrono::milliseconds setupWait = kLongSetupWait)
    {
        CLive555RtspClientCtrl::Timing timing;
        timing.setupWait = setupWait;
        controller = CLive555RtspClientCtrl::createNew(world.factory(), timing);
        controller->setLogHandler(log.handler());
    }

    ~StreamControlTest() override
    {
        controller->cancelConnects();
        for (auto& pending : starts)
            pending.wait();
        controller->shutdownAll();
    }

    // Starts a connect on a thread of its own.
    std::shared_future<uint64_t> startConnect(const std::string& url = "rtsp://camera/live")
    {
        std::shared_future<uint64_t> result =
            std::async(std::launch::async, [this, url] {
                return controller->connectToUrl(url.c_str(), nullptr, nullptr, false);
            }).share();
        starts.push_back(result);
        return result;
    }

    // The connect's answer, or none when it did not come back in time.
    std::optional<uint64_t> connect(const std::string& url = "rtsp://camera/live")
    {
        std::shared_future<uint64_t> result = startConnect(url);
        if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            return std::nullopt;
        return result.get();
    }

    // What the stream's environment wrote, run together.
    std::string environment() const { return log.joined(0); }

    bool environmentSays(const std::string& text) const
    {
        return vtest::waitFor([&] { return environment().find(text) != std::string::npos; });
    }

    MediaSubsession* subsession(uint64_t id, unsigned index)
    {
        auto client = controller->lookup(id);
        if (!client)
            return nullptr;
        std::lock_guard<std::mutex> guard(client->lock());
        if (!client->scs.session || index >= client->scs.session->subsessions().size())
            return nullptr;
        return client->scs.session->subsessions()[index].get();
    }

    FakeRtspWorld world;
    LogCapture log;
    std::shared_ptr<CLive555RtspClientCtrl> controller;
    std::vector<std::shared_future<uint64_t>> starts;
};

TEST_F(StreamControlTest, PlayingStreamGetsItsIdAndItsVideoASink)
{
    world.script.sdp = kHeader + kVideo;
    EXPECT_EQ(connect(), std::optional<uint64_t>(1));
    EXPECT_EQ(world.requests(), (std::vector<std::string>{"DESCRIBE", "SETUP video/H264", "PLAY"}));
    ASSERT_NE(subsession(1, 0), nullptr);
    EXPECT_NE(subsession(1, 0)->sink, nullptr);
    EXPECT_TRUE(world.stream(0)->hasByeHandler());
    EXPECT_NE(environment().find("Started playing session...\n"), std::string::npos);
    EXPECT_TRUE(
        log.contains("CLive555RtspClientCtrl::connectToUrl(rtsp://camera/live) finished!\n"));
}

// Every failure before PLAY ends the start at once, with no id, and the stream is gone.
TEST(StreamControl, FailedStartsAnswerZeroAtOnceAndLeaveNoStream)
{
    struct Row {
        const char* name;
        std::string sdp;
        int describeCode;
        int playCode;
        std::string logged;
    };
    const Row rows[] = {
        {"describe fails", kHeader + kVideo, 404, 0,
         "Failed to get a SDP description: Not Found\n"},
        {"no media lines", kHeader, 0, 0,
         "This session has no media subsessions (i.e., no \"m=\" lines)\n"},
        {"play fails", kHeader + kVideo, 0, 454, "Failed to start playing session: no session\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeRtspWorld world;
        world.script.sdp = row.sdp;
        world.script.describeCode = row.describeCode;
        world.script.describeText = "Not Found";
        world.script.playCode = row.playCode;
        world.script.playText = "no session";
        LogCapture log;
        CLive555RtspClientCtrl::Timing timing;
        timing.setupWait = kLongSetupWait;
        auto controller = CLive555RtspClientCtrl::createNew(world.factory(), timing);
        controller->setLogHandler(log.handler());

        auto result = std::async(std::launch::async, [&] {
            return controller->connectToUrl("rtsp://camera/live", nullptr, nullptr, false);
        });
        ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(result.get(), 0u);
        EXPECT_NE(log.joined(0).find("[URL:\"rtsp://camera/live\"]: " + row.logged),
                  std::string::npos)
            << log.joined(0);
        EXPECT_EQ(controller->streamCount(), 0u);
        EXPECT_EQ(world.sessionsAlive(), 0);
    }
}

TEST_F(StreamControlTest, FailedSetupGoesOnWithTheNextSubsession)
{
    world.script.sdp = kHeader + kAudio + kVideo;
    world.script.setupFails = {0};
    EXPECT_EQ(connect(), std::optional<uint64_t>(1));
    EXPECT_EQ(world.requests(), (std::vector<std::string>{"DESCRIBE", "SETUP audio/PCMA",
                                                          "SETUP video/H264", "PLAY"}));
    EXPECT_NE(environment().find("Failed to set up the \"audio/PCMA\" subsession: "
                                 "Unsupported Transport\n"),
              std::string::npos);
    EXPECT_EQ(subsession(1, 0)->sink, nullptr);
    EXPECT_NE(subsession(1, 1)->sink, nullptr);
}

TEST_F(StreamControlTest, FailedInitiationSkipsTheSubsession)
{
    world.script.sdp = kHeader + kAudio + kVideo;
    world.script.initiateFails = {0};
    EXPECT_EQ(connect(), std::optional<uint64_t>(1));
    EXPECT_EQ(world.requests(), (std::vector<std::string>{"DESCRIBE", "SETUP video/H264", "PLAY"}));
    EXPECT_NE(environment().find("Failed to initiate the \"audio/PCMA\" subsession: "
                                 "no port is free\n"),
              std::string::npos);
}

TEST_F(StreamControlTest, OnlyTheH264VideoGetsASink)
{
    world.script.sdp = kHeader + kAudio + kVideo;
    EXPECT_EQ(connect(), std::optional<uint64_t>(1));
    EXPECT_EQ(subsession(1, 0)->sink, nullptr);
    EXPECT_NE(subsession(1, 1)->sink, nullptr);
    EXPECT_EQ(log.count("CLive555H264VideoFileSink::CLive555H264VideoFileSink() called!"), 1);
}

TEST_F(StreamControlTest, IdsCountOnOverFailedStartsAndAFreshControllerStartsAtOne)
{
    world.script.sdp = kHeader + kVideo;
    EXPECT_EQ(connect(), std::optional<uint64_t>(1));
    world.script.describeCode = 404;
    EXPECT_EQ(connect(), std::optional<uint64_t>(0));
    world.script.describeCode = 0;
    EXPECT_EQ(connect(), std::optional<uint64_t>(3));
    EXPECT_EQ(controller->streamCount(), 2u);

    controller->shutdownAll();
    EXPECT_EQ(controller->streamCount(), 0u);
    controller = CLive555RtspClientCtrl::createNew(world.factory(), {});
    EXPECT_EQ(connect(), std::optional<uint64_t>(1));
}

TEST_F(StreamControlTest, ByeEndsTheStreamButItKeepsItsIdUntilStopped)
{
    world.script.sdp = kHeader + kVideo;
    ASSERT_EQ(connect(), std::optional<uint64_t>(1));
    world.stream(0)->bye();
    EXPECT_TRUE(environmentSays("Received RTCP \"BYE\" on \"video/H264\" subsession\n"));
    EXPECT_TRUE(environmentSays("CLive555RtspClientCtrl::stopLive555() finisehd with false\n"));
    EXPECT_EQ(controller->streamCount(), 1u);

    controller->shutdownStream(controller->lookup(1));
    EXPECT_EQ(controller->streamCount(), 0u);
    EXPECT_NE(environment().find("Closing the stream.\n"), std::string::npos);
    EXPECT_EQ(world.sessionsAlive(), 0);
}

TEST_F(StreamControlTest, EndOfTheVideoEndsTheStream)
{
    world.script.sdp = kHeader + kAudio + kVideo;
    ASSERT_EQ(connect(), std::optional<uint64_t>(1));
    world.stream(1)->close();
    EXPECT_TRUE(environmentSays("CLive555RtspClientCtrl::stopLive555() finisehd with false\n"));
    EXPECT_EQ(subsession(1, 1)->sink, nullptr);
}

TEST_F(StreamControlTest, FiniteSessionIsShutDownByItsTimer)
{
    world.script.sdp = kHeader + "a=range:npt=0-0.25\r\n" + kVideo;
    ASSERT_EQ(connect(), std::optional<uint64_t>(1));
    EXPECT_NE(environment().find("Started playing session (for up to 2.250000 seconds)...\n"),
              std::string::npos);
    EXPECT_TRUE(environmentSays("CLive555RtspClientCtrl::stopLive555() finisehd with false\n"));
    EXPECT_EQ(controller->streamCount(), 1u);
}

TEST_F(StreamControlTest, StoppingAPlayingStreamTearsItDown)
{
    world.script.sdp = kHeader + kVideo;
    ASSERT_EQ(connect(), std::optional<uint64_t>(1));
    controller->shutdownStream(controller->lookup(1));
    EXPECT_EQ(world.requests().back(), "TEARDOWN");
    EXPECT_EQ(controller->streamCount(), 0u);
    EXPECT_TRUE(log.contains("CLive555RtspClientCtrl::shutdownStream() finished!\n"));
}

TEST_F(StreamControlTest, StoppingNoStreamSaysSo)
{
    controller->shutdownStream(nullptr);
    EXPECT_EQ(log.levels("CLive555RtspClientCtrl::shutdownStream() -> pointer null!\n"),
              std::vector<int>{0});
}

class TimedOutStartTest : public StreamControlTest {
protected:
    TimedOutStartTest()
        : StreamControlTest(std::chrono::milliseconds(300))
    {
    }
};

TEST_F(TimedOutStartTest, StartThatTimesOutIsTornDownBeforeItAnswers)
{
    world.script.sdp = kHeader + kVideo;
    world.script.answerDescribe = false;
    EXPECT_EQ(connect(), std::optional<uint64_t>(0));
    EXPECT_EQ(controller->streamCount(), 0u);
    EXPECT_EQ(world.sessionsAlive(), 0);
    EXPECT_NE(environment().find("Closing the stream.\n"), std::string::npos);
}

TEST_F(StreamControlTest, CancelledStartAnswersZero)
{
    world.script.sdp = kHeader + kVideo;
    world.script.answerDescribe = false;
    std::shared_future<uint64_t> result = startConnect();
    ASSERT_TRUE(vtest::waitFor([&] { return !world.requests().empty(); }));
    controller->cancelConnects();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(result.get(), 0u);
    EXPECT_EQ(controller->streamCount(), 0u);
}

TEST_F(StreamControlTest, LoggedUrlHidesItsPassword)
{
    world.script.sdp = kHeader + kVideo;
    world.script.describeCode = 401;
    world.script.describeText = "Unauthorized";
    EXPECT_EQ(connect("rtsp://judge:secret@camera/live"), std::optional<uint64_t>(0));
    EXPECT_NE(environment().find("[URL:\"rtsp://judge:****@camera/live\"]: "), std::string::npos);
    for (const auto& line : log.lines())
        EXPECT_EQ(line.text.find("secret"), std::string::npos) << line.text;
}

TEST_F(StreamControlTest, RecordingNeedsAnH264Video)
{
    world.script.sdp = kHeader + kAudio;
    ASSERT_EQ(connect(), std::optional<uint64_t>(1));
    EXPECT_EQ(controller->recordingStart(controller->lookup(1), "clip.h264"), 0);
    struct stat info;
    EXPECT_NE(::stat("clip.h264", &info), 0);
    EXPECT_EQ(controller->recordingStop(controller->lookup(1)), 0);
}

TEST_F(StreamControlTest, ToggleDecodingSwitchesTheVideoSink)
{
    world.script.sdp = kHeader + kAudio + kVideo;
    ASSERT_EQ(connect(), std::optional<uint64_t>(1));
    auto* sink = static_cast<CLive555H264VideoFileSink*>(subsession(1, 1)->sink);
    EXPECT_EQ(controller->toggleDecoding(1, false), 0);
    EXPECT_FALSE(sink->decoding());
    EXPECT_EQ(controller->toggleDecoding(1, true), 0);
    EXPECT_TRUE(sink->decoding());
    EXPECT_EQ(controller->toggleDecoding(2, true), RtspLib::RET_NO_STREAM);
}

// --- Reception quality ---------------------------------------------------------------------

class QualityTest : public StreamControlTest {
protected:
    QualityTest() { world.script.sdp = kHeader + kVideo; }

    // The report's lines, from its first to its last.
    std::vector<std::string> report() const
    {
        std::vector<std::string> lines = log.texts(20);
        auto begin = std::find(lines.begin(), lines.end(), "\n");
        return std::vector<std::string>(begin, lines.end());
    }

    bool reports(const std::string& line) const
    {
        const auto lines = report();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

TEST_F(QualityTest, StartBeforeTheDescriptionAnswersOne)
{
    world.script.answerDescribe = false;
    startConnect();
    ASSERT_TRUE(vtest::waitFor([&] { return controller->streamCount() == 1; }));
    EXPECT_EQ(controller->qosStartMeasurement(1), 1);
    EXPECT_EQ(controller->qosStartMeasurement(2), RtspLib::RET_NO_STREAM);
}

TEST_F(QualityTest, ReportWithoutAStartCountsNothing)
{
    ASSERT_EQ(connect(), std::optional<uint64_t>(1));
    EXPECT_EQ(controller->qosTraceResult(1), 0);
    EXPECT_EQ(report(), (std::vector<std::string>{
                            "\n", "CLive555RtspClient::qosTraceResult() called!",
                            "begin_QOS_statistics\n", "subsession\t\t\tvideo/H264",
                            "num_packets_received\t\t0", "num_packets_lost\t\t0",
                            "end_QOS_statistics\n"}));
}

TEST_F(QualityTest, ReportGivesTheReceptionFigures)
{
    ASSERT_EQ(connect(), std::optional<uint64_t>(1));
    RTPReceptionStats stats;
    stats.totNumKBytesReceived = 12.5;
    stats.totNumPacketsReceived = 90;
    stats.totNumPacketsExpected = 100;
    stats.minInterPacketGapUS = 1000;
    stats.maxInterPacketGapUS = 5000;
    stats.totalInterPacketGapsUS = 180000;
    world.stream(0)->setStats(stats);

    EXPECT_EQ(controller->qosStartMeasurement(1), 0);
    EXPECT_EQ(controller->qosTraceResult(1), 0);
    for (const char* line : {"subsession\t\t\tvideo/H264", "num_packets_received\t\t90",
                             "num_packets_lost\t\t10", "kBytes_received_total\t\t12.500000",
                             "measurement_sampling_interval_ms\t50",
                             "packet_loss_percentage_ave\t10.000000",
                             "inter_packet_gap_ms_min\t\t1.000000",
                             "inter_packet_gap_ms_ave\t\t2.000000",
                             "inter_packet_gap_ms_max\t\t5.000000", "end_QOS_statistics\n"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(reports(line));
    }
    // Nothing came in during the measurement.
    EXPECT_TRUE(reports("kbits_per_second_min\tunavailable\nkbits_per_second_ave\tunavailable\n"
                        "kbits_per_second_max\tunavailable\n"));
}

TEST_F(QualityTest, StreamWithoutDataReportsTotalLoss)
{
    ASSERT_EQ(connect(), std::optional<uint64_t>(1));
    EXPECT_EQ(controller->qosStartMeasurement(1), 0);
    EXPECT_EQ(controller->qosTraceResult(1), 0);
    EXPECT_TRUE(reports("packet_loss_percentage_ave\t100.000000"));
    EXPECT_TRUE(reports("packet_loss_percentage_max\t100.000000"));
    EXPECT_FALSE(reports("inter_packet_gap_ms_min\t\t0.000000"));
}

TEST_F(QualityTest, SecondStartMeasuresAfresh)
{
    ASSERT_EQ(connect(), std::optional<uint64_t>(1));
    RTPReceptionStats stats;
    stats.totNumPacketsReceived = 50;
    stats.totNumPacketsExpected = 50;
    world.stream(0)->setStats(stats);
    EXPECT_EQ(controller->qosStartMeasurement(1), 0);
    stats.totNumPacketsReceived = 90;
    stats.totNumPacketsExpected = 100;
    world.stream(0)->setStats(stats);
    EXPECT_EQ(controller->qosStartMeasurement(1), 0);
    EXPECT_EQ(controller->qosTraceResult(1), 0);
    // Only the second measurement's record is left, and a report ends it.
    EXPECT_TRUE(reports("num_packets_received\t\t90"));
    EXPECT_FALSE(reports("num_packets_received\t\t50"));
    EXPECT_EQ(log.count("begin_QOS_statistics\n"), 1);
}

TEST_F(QualityTest, ClosingAMeasuredStreamWritesTheReport)
{
    ASSERT_EQ(connect(), std::optional<uint64_t>(1));
    EXPECT_EQ(controller->qosStartMeasurement(1), 0);
    controller->shutdownStream(controller->lookup(1));
    EXPECT_EQ(log.count("end_QOS_statistics\n"), 1);
}

} // namespace
