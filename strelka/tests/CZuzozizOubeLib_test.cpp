#include "strelka/CZuzozizOubeLib.h"

#include "tests/support/rtsp/h264TestStream.h"
#include "tests/support/rtsp/rtspTestServer.h"
#include "strelka/tests/strelkaTestSupport.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>

using RtspLib::CZuzozizOubeLib;
using strelkatest::FrameRecorder;
using vtest::HeldConnection;
using strelkatest::LogCapture;
using vtest::RtspTestServer;

namespace {

// A synchronous start may wait a minute; one that fails early is back long before this.
constexpr std::chrono::seconds kEarly{20};
// Live pictures and whole streams take seconds; these bounds are generous.
constexpr std::chrono::milliseconds kStreamWait{30000};

// Status messages of asynchronous starts, with their ids.
class StartStatus {
public:
    static void onStatus(void* user, RtspLib::_eSTATUS_MSG message, RtspLib::_uStatusVal* value)
    {
        auto* self = static_cast<StartStatus*>(user);
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->m_messages.push_back(message);
        self->m_ids.push_back(value ? value->streamId : ~uint64_t{0});
    }

    std::vector<RtspLib::_eSTATUS_MSG> messages() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_messages;
    }

    // The payload's id of each message; all ones for a message without payload.
    std::vector<uint64_t> ids() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_ids;
    }

private:
    mutable std::mutex m_lock;
    std::vector<RtspLib::_eSTATUS_MSG> m_messages;
    std::vector<uint64_t> m_ids;
};

size_t fileSize(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? static_cast<size_t>(info.st_size) : 0;
}

// The test server, with a recorded stream of two seconds to serve at /file.
class LiveStreamTest : public testing::Test {
protected:
    void SetUp() override
    {
        vtest::H264StreamOptions options;
        options.frames = 50;
        options.gop = 10;
        auto stream = vtest::makeH264Stream(options);
        ASSERT_TRUE(stream) << "the H.264 encoder is missing";
        ASSERT_TRUE(strelkatest::serveOnce(server, *stream))
            << "the test RTSP server did not come up";
    }

    std::unique_ptr<CZuzozizOubeLib> makeLib()
    {
        auto lib = std::make_unique<CZuzozizOubeLib>();
        lib->setLogCallback(&LogCapture::onLog, &log);
        return lib;
    }

    uint64_t start(CZuzozizOubeLib& lib, const std::string& path)
    {
        return lib.streamingStart(server.url(path).c_str(), &FrameRecorder::onFrame, &frames,
                                  false, false, nullptr, nullptr);
    }

    bool environmentSays(const std::string& text)
    {
        return vtest::waitFor([&] { return log.joined(0).find(text) != std::string::npos; },
                              kStreamWait);
    }

    // The report's line that begins with `prefix`, or empty.
    std::string reportLine(const std::string& prefix) const
    {
        for (const std::string& line : log.texts(20))
            if (line.compare(0, prefix.size(), prefix) == 0)
                return line;
        return {};
    }

    RtspTestServer server;
    LogCapture log;
    FrameRecorder frames;
};

TEST_F(LiveStreamTest, SynchronousStartsCountFromOneAgainAfterTheFacadeIsGone)
{
    {
        auto lib = makeLib();
        EXPECT_EQ(start(*lib, "live"), 1u);
        EXPECT_EQ(start(*lib, "live"), 2u);
        EXPECT_EQ(start(*lib, "live"), 3u);
        EXPECT_TRUE(vtest::waitFor([&] { return frames.size() > 0; }, kStreamWait));
    }
    auto lib = makeLib();
    EXPECT_EQ(start(*lib, "live"), 1u);
}

TEST_F(LiveStreamTest, SecondAsynchronousStartIsRefusedWhileTheFirstIsPending)
{
    HeldConnection gate(server.port());
    ASSERT_NE(gate.port(), 0);
    auto lib = makeLib();
    StartStatus status;
    const std::string held = "rtsp://127.0.0.1:" + std::to_string(gate.port()) + "/live";
    EXPECT_EQ(lib->streamingStart(held.c_str(), &FrameRecorder::onFrame, &frames, false, true,
                                  &StartStatus::onStatus, &status),
              0u);
    ASSERT_TRUE(vtest::waitFor([&] { return gate.accepted(); }, kStreamWait));

    EXPECT_EQ(lib->streamingStart(server.url("live").c_str(), &FrameRecorder::onFrame, &frames,
                                  false, true, &StartStatus::onStatus, &status),
              0u);
    // Refused on the calling thread, before the call returned, without a payload.
    EXPECT_EQ(status.messages(), std::vector<RtspLib::_eSTATUS_MSG>{RtspLib::STATUS_REFUSED});
    EXPECT_EQ(status.ids(), std::vector<uint64_t>{~uint64_t{0}});

    gate.release();
    ASSERT_TRUE(vtest::waitFor([&] { return status.messages().size() == 2; }, kStreamWait));
    EXPECT_EQ(status.messages()[1], RtspLib::STATUS_STARTED);
    EXPECT_EQ(status.ids()[1], 1u);
    EXPECT_TRUE(vtest::waitFor([&] { return frames.size() > 0; }, kStreamWait));
}

TEST_F(LiveStreamTest, AsynchronousStartWithoutStatusCallbackRunsSynchronously)
{
    auto lib = makeLib();
    StartStatus status;
    EXPECT_EQ(lib->streamingStart(server.url("live").c_str(), &FrameRecorder::onFrame, &frames,
                                  false, true, nullptr, &status),
              1u);
    EXPECT_EQ(lib->streamingStart(server.url("live").c_str(), &FrameRecorder::onFrame, &frames,
                                  false, true, &StartStatus::onStatus, nullptr),
              2u);
}

TEST_F(LiveStreamTest, StartsThatCannotConnectAnswerZeroAtOnce)
{
    const std::string closed = std::to_string(vtest::closedPort());
    const std::string urls[] = {
        "rtsp://judge:secret@127.0.0.1:" + closed + "/camera",
        server.url("nothing-here"),
    };
    auto lib = makeLib();
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        auto result = std::async(std::launch::async, [&] {
            return lib->streamingStart(url.c_str(), &FrameRecorder::onFrame, &frames, false,
                                       false, nullptr, nullptr);
        });
        ASSERT_EQ(result.wait_for(kEarly), std::future_status::ready);
        EXPECT_EQ(result.get(), 0u);
    }
    EXPECT_EQ(log.count("Failed to get a SDP description: "), 2);
    EXPECT_NE(log.joined(0).find("judge:****@127.0.0.1"), std::string::npos);
    for (const auto& line : log.lines())
        EXPECT_EQ(line.text.find("secret"), std::string::npos) << line.text;
}

// A recording holds what arrived from its start on; a stream of key pictures only makes every
// one of them decodable on its own.
TEST_F(LiveStreamTest, RecordingPlaysBackWithAPictureForEveryIndexEntry)
{
    auto lib = makeLib();
    const uint64_t id = start(*lib, "intra");
    ASSERT_NE(id, 0u);
    // Pictures numbered beyond where the recording's first shown picture may begin.
    ASSERT_TRUE(vtest::waitFor([&] { return frames.size() >= 12; }, kStreamWait))
        << "12 live pictures did not come";
    ASSERT_EQ(lib->recordingStart(id, "rec.h264"), RtspLib::RET_OK);
    frames.clear();
    // The recording numbers its pictures from 1 again, where the numbers step back; pictures
    // from before it may still come first. Its first picture may not be shown: the start
    // empties the queue of pictures, and the tick that finds it empty drops the next one.
    auto recorded = [&] {
        const auto pictures = frames.pictures();
        size_t first = 0;
        for (size_t i = 1; i < pictures.size(); ++i)
            if (pictures[i].frameNumber <= pictures[i - 1].frameNumber)
                first = i;
        std::map<uint64_t, strelkatest::Published> byNumber;
        for (size_t i = first; i < pictures.size(); ++i)
            byNumber.emplace(pictures[i].frameNumber, pictures[i]);
        return byNumber;
    };
    // About two seconds at 25 pictures a second. A busy machine may drop a picture on its way
    // to the screen: any number from 50 on will do, once the recording's own numbers show. Each
    // tick that finds the emptied queue still empty drops one more of its first pictures: a
    // number no higher than the 12 the live pictures reached before the start shows them.
    ASSERT_TRUE(vtest::waitFor(
        [&] {
            const auto r = recorded();
            return !r.empty() && r.begin()->first <= 12 && r.rbegin()->first >= 50;
        },
        kStreamWait));
    EXPECT_EQ(lib->recordingStop(id), RtspLib::RET_OK);
    EXPECT_EQ(lib->streamingStop(id), RtspLib::RET_OK);
    const auto live = recorded();

    const size_t indexSize = fileSize("rec.idx");
    ASSERT_GT(indexSize, 20u);
    const uint64_t entries = (indexSize - 20) / 28;
    EXPECT_GE(entries, 50u);

    FrameRecorder played;
    ASSERT_EQ(lib->playFileOpen("rec.h264", &FrameRecorder::onFrame, &played, nullptr, nullptr,
                                false),
              RtspLib::RET_OK);
    ASSERT_EQ(lib->playFilePlaySequence(1, entries, false), RtspLib::RET_OK);
    ASSERT_TRUE(vtest::waitFor([&] { return played.size() >= entries; }, kStreamWait));
    EXPECT_EQ(lib->playFilePause(), RtspLib::RET_OK);
    const auto pictures = played.pictures();
    for (uint64_t n = 1; n <= entries; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(pictures[n - 1].frameNumber, n);
        // The live decoder showed the same picture under the same number.
        const auto shown = live.find(n);
        if (shown != live.end()) {
            EXPECT_EQ(pictures[n - 1].pixels, shown->second.pixels);
        }
    }
    // Single pictures are found through the index.
    for (uint64_t n : {uint64_t{1}, entries / 2, entries - 1}) {
        SCOPED_TRACE(n);
        played.clear();
        EXPECT_EQ(lib->playFileSeek(n), RtspLib::RET_OK);
        EXPECT_EQ(played.frameNumbers(), std::vector<uint64_t>{n});
    }
    EXPECT_EQ(lib->playFileStop(), RtspLib::RET_OK);
}

// The test pattern is a white ball on black: a picture without a bright pixel lost its
// content. The live stream passes its second key picture within 30 pictures; on the intra
// stream every picture is a key picture.
TEST_F(LiveStreamTest, EveryDecodedPictureShowsTheBall)
{
    for (const char* path : {"live", "intra"}) {
        SCOPED_TRACE(path);
        auto lib = makeLib();
        frames.clear();
        const uint64_t id = start(*lib, path);
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(vtest::waitFor([&] { return frames.size() >= 30; }, kStreamWait))
            << "30 pictures did not come";
        EXPECT_EQ(lib->streamingStop(id), RtspLib::RET_OK);
        for (const auto& picture : frames.pictures()) {
            SCOPED_TRACE(picture.frameNumber);
            bool bright = false;
            for (int y = 0; y < picture.height && !bright; ++y)
                for (int x = 0; x < picture.width && !bright; ++x)
                    bright = picture.brightnessAt(x, y) > 128;
            EXPECT_TRUE(bright) << "an all-black picture";
        }
    }
}

TEST_F(LiveStreamTest, WithAudioAndVideoOnlyTheVideoGetsASink)
{
    auto lib = makeLib();
    const uint64_t id = start(*lib, "av");
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(vtest::waitFor([&] { return frames.size() >= 5; }, kStreamWait));
    EXPECT_EQ(log.count("CLive555H264VideoFileSink::CLive555H264VideoFileSink() called!"), 1);
    EXPECT_EQ(log.joined(0).find("Failed to"), std::string::npos) << log.joined(0);
    // The recording takes the video.
    EXPECT_EQ(lib->recordingStart(id, "av.h264"), RtspLib::RET_OK);
    frames.clear();
    EXPECT_TRUE(vtest::waitFor([&] { return frames.size() >= 5; }, kStreamWait));
    EXPECT_EQ(lib->recordingStop(id), RtspLib::RET_OK);
    EXPECT_GT(fileSize("av.idx"), 20u);
}

TEST_F(LiveStreamTest, EndOfAFiniteStreamStopsItsLoop)
{
    auto lib = makeLib();
    const uint64_t id = start(*lib, "file");
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(environmentSays("CLive555RtspClientCtrl::stopLive555() finisehd with false\n"));
    EXPECT_GT(frames.size(), 0u);
    // It keeps its id until it is stopped.
    EXPECT_EQ(lib->qosTraceResult(id), RtspLib::RET_OK);
    EXPECT_EQ(lib->streamingStop(id), RtspLib::RET_OK);
    EXPECT_TRUE(environmentSays("Closing the stream.\n"));
    EXPECT_EQ(lib->qosTraceResult(id), RtspLib::RET_NO_STREAM);
}

TEST_F(LiveStreamTest, QualityReportOfALiveStream)
{
    auto lib = makeLib();
    const uint64_t id = start(*lib, "live");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(lib->qosStartMeasurement(id), RtspLib::RET_OK);
    frames.clear();
    ASSERT_TRUE(vtest::waitFor([&] { return frames.size() >= 25; }, kStreamWait));
    EXPECT_EQ(lib->qosTraceResult(id), RtspLib::RET_OK);

    EXPECT_EQ(reportLine("subsession"), "subsession\t\t\tvideo/H264");
    int received = 0;
    EXPECT_EQ(std::sscanf(reportLine("num_packets_received").c_str(),
                          "num_packets_received\t\t%d", &received),
              1);
    EXPECT_GT(received, 0);
    EXPECT_EQ(reportLine("measurement_sampling_interval_ms"),
              "measurement_sampling_interval_ms\t50");
    for (const char* prefix :
         {"begin_QOS_statistics", "num_packets_lost\t\t", "elapsed_measurement_time\t",
          "kBytes_received_total\t\t", "kbits_per_second_min\t\t", "kbits_per_second_ave\t\t",
          "kbits_per_second_max\t\t", "packet_loss_percentage_min\t",
          "packet_loss_percentage_ave\t", "packet_loss_percentage_max\t",
          "inter_packet_gap_ms_min\t\t", "inter_packet_gap_ms_ave\t\t",
          "inter_packet_gap_ms_max\t\t", "end_QOS_statistics"}) {
        SCOPED_TRACE(prefix);
        EXPECT_FALSE(reportLine(prefix).empty());
    }
}

TEST_F(LiveStreamTest, DestroyingAnyFacadeStopsEveryStream)
{
    auto first = makeLib();
    auto second = makeLib();
    const uint64_t id = start(*first, "live");
    ASSERT_NE(id, 0u);
    second.reset();
    EXPECT_EQ(first->recordingStart(id, "late.h264"), RtspLib::RET_NO_STREAM);
    EXPECT_EQ(start(*first, "live"), 1u);
}

TEST_F(LiveStreamTest, DestroyingTheFacadeCancelsAPendingStartWithoutCallback)
{
    HeldConnection gate(server.port());
    auto lib = makeLib();
    StartStatus status;
    const std::string held = "rtsp://127.0.0.1:" + std::to_string(gate.port()) + "/live";
    lib->streamingStart(held.c_str(), &FrameRecorder::onFrame, &frames, false, true,
                        &StartStatus::onStatus, &status);
    ASSERT_TRUE(vtest::waitFor([&] { return gate.accepted(); }, kStreamWait));
    auto destroyed = std::async(std::launch::async, [&] { lib.reset(); });
    ASSERT_EQ(destroyed.wait_for(kEarly), std::future_status::ready);
    // Its thread has ended: nothing can report any more.
    EXPECT_TRUE(status.messages().empty());
}

// A caller that sets its callback only after its stream started (its first pictures may come at
// once) still gets the stream's lines from the beginning, the first picture's included.
TEST_F(LiveStreamTest, AStreamStartedBeforeTheLogCallbackLogsToItWhenItIsSet)
{
    CZuzozizOubeLib lib;
    ASSERT_NE(start(lib, "file"), 0u);
    ASSERT_TRUE(vtest::waitFor([&] { return frames.size() > 0; }, kStreamWait));
    EXPECT_TRUE(log.lines().empty());
    lib.setLogCallback(&LogCapture::onLog, &log);
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().text, "CLive555RtspClientCtrl::connectToUrl(" + server.url("file") + ") called!\n");
    EXPECT_EQ(log.levels("First frame"), std::vector<int>{0});
}

TEST_F(LiveStreamTest, RecordingStartChecksTheName)
{
    auto lib = makeLib();
    const uint64_t id = start(*lib, "live");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(lib->recordingStart(id, "clip.mp4"), RtspLib::RET_BAD_EXTENSION);
    EXPECT_EQ(fileSize("clip.mp4"), 0u);
}

TEST(Facade, CallsWithoutAStreamOrAPlayer)
{
    LogCapture log;
    CZuzozizOubeLib lib;
    lib.setLogCallback(&LogCapture::onLog, &log);
    struct Row {
        const char* name;
        RtspLib::_eRetCodes result;
        RtspLib::_eRetCodes expected;
    };
    const Row rows[] = {
        {"streamingStop", lib.streamingStop(7), RtspLib::RET_OK},
        {"toggleDecoding", lib.toggleDecoding(7, false), RtspLib::RET_NO_STREAM},
        {"recordingStart id 0", lib.recordingStart(0, "a.h264"), RtspLib::RET_NO_STREAM},
        {"recordingStart", lib.recordingStart(7, "a.h264"), RtspLib::RET_NO_STREAM},
        {"recordingStop id 0", lib.recordingStop(0), RtspLib::RET_NO_STREAM},
        {"recordingStop", lib.recordingStop(7), RtspLib::RET_NO_STREAM},
        {"qosStartMeasurement", lib.qosStartMeasurement(7), RtspLib::RET_NO_STREAM},
        {"qosTraceResult", lib.qosTraceResult(7), RtspLib::RET_NO_STREAM},
        {"playFileOpen", lib.playFileOpen("missing.h264", nullptr, nullptr, nullptr, nullptr,
                                          false),
         RtspLib::RET_FILE_OPEN},
        {"playFilePlaySequence", lib.playFilePlaySequence(1, 5, false), RtspLib::RET_NO_PLAYER},
        {"playFilePause", lib.playFilePause(), RtspLib::RET_NO_PLAYER},
        {"playFileResume", lib.playFileResume(), RtspLib::RET_NO_PLAYER},
        {"playFileSeek", lib.playFileSeek(3), RtspLib::RET_OK},
        {"playFileSpeed", lib.playFileSpeed(2.0), RtspLib::RET_OK},
        {"playFileNextPicture", lib.playFileNextPicture(), RtspLib::RET_OK},
        {"playFilePreviousPicture", lib.playFilePreviousPicture(), RtspLib::RET_OK},
        {"playFileStop", lib.playFileStop(), RtspLib::RET_OK},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.result, row.expected);
    }
    EXPECT_EQ(log.levels("CLive555RtspClientCtrl::shutdownStream() -> pointer null!\n"),
              std::vector<int>{0});
    CZuzozizOubeLib other;
    EXPECT_EQ(&(lib = other), &lib);
}

} // namespace
