#include "strelka/CLive555H264VideoFileSink.h"

#include "strelka/CIndexFile.h"
#include "strelka/CLive555UsageEnv.h"
#include "tests/support/rtsp/h264TestStream.h"
#include "strelka/tests/strelkaTestSupport.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <optional>

#include <sys/stat.h>

using vtest::Bytes;
using strelkatest::DecoderGate;
using strelkatest::FakeClock;
using strelkatest::FakeSource;
using strelkatest::FrameRecorder;
using vtest::H264Stream;
using vtest::H264StreamOptions;
using strelkatest::LogCapture;

namespace {

std::string text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

bool exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

size_t sizeOf(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? static_cast<size_t>(info.st_size) : 0;
}

std::string le(uint64_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// The files a recording of access units [first, last) must leave: the parameter-set block and
// every unit behind a start code, and an entry for every picture whose end the recording holds
// (all but the last: a picture ends where the next begins), naming its own access unit.
std::pair<std::string, std::string> expectedRecording(const H264Stream& s, size_t first,
                                                      size_t last)
{
    Bytes file = s.parameterSetBlock();
    std::vector<uint64_t> offset;
    std::vector<uint64_t> length;
    for (size_t au = first; au < last; ++au) {
        offset.push_back(file.size());
        for (const Bytes& nal : s.accessUnits[au]) {
            const Bytes chunk = vtest::chunkOf(nal);
            file.insert(file.end(), chunk.begin(), chunk.end());
        }
        length.push_back(file.size() - offset.back());
    }
    std::string index = le(1, 4) + le(0, 8) + le(s.parameterSetBlock().size(), 8);
    for (size_t n = 1; n < last - first; ++n)
        index += le(n, 8) + le(static_cast<uint32_t>(s.pictureTypes[first + n - 1]), 4) +
                 le(offset[n - 1], 8) + le(length[n - 1], 8);
    return {text(file), index};
}

class StreamSinkTest : public testing::Test {
protected:
    ~StreamSinkTest() override
    {
        sink.reset();
        if (env)
            env->reclaim();
    }

    void open(const H264StreamOptions& options, unsigned bufferSize,
              CPublisherClock& publisherClock)
    {
        auto made = vtest::makeH264Stream(options);
        ASSERT_TRUE(made) << "the H.264 encoder is missing";
        stream = *made;
        env = CLive555UsageEnv::createNew(log.handler());
        sink.reset(CLive555H264VideoFileSink::createNew(*env, stream.spropParameterSets.c_str(),
                                                        bufferSize, log.handler(), false,
                                                        publisherClock));
        ASSERT_TRUE(sink);
        sink->setFrameCallback(&FrameRecorder::onFrame, &frames);
        ASSERT_TRUE(sink->startPlaying(source, &StreamSinkTest::afterPlaying, this));
    }

    void open(const H264StreamOptions& options = {})
    {
        open(options, CLive555H264VideoFileSink::kReceiveBufferSize, clock);
    }

    // Delivers the NAL units of access units [first, last).
    void deliver(size_t first, size_t last)
    {
        for (size_t au = first; au < last && au < stream.accessUnits.size(); ++au)
            for (const Bytes& nal : stream.accessUnits[au])
                ASSERT_TRUE(source.deliver(nal));
    }

    // Waits until the decoder has written `entries` index entries.
    bool waitForEntries(const std::string& index, size_t entries)
    {
        return vtest::waitFor([&] { return sizeOf(index) >= 20 + 28 * entries; });
    }

    static void afterPlaying(void* self) { static_cast<StreamSinkTest*>(self)->closed = true; }

    LogCapture log;
    FakeClock clock;
    FakeSource source;
    FrameRecorder frames;
    H264Stream stream;
    CLive555UsageEnv* env = nullptr;
    std::unique_ptr<CLive555H264VideoFileSink> sink;
    bool closed = false;
};

} // namespace

// The recording is the parameter-set block and every NAL unit behind a start code; each
// picture's index entry names its own access unit. The last picture has no entry: the parser
// only sees a picture end when the next one begins.
TEST_F(StreamSinkTest, RecordingIsTheStreamAndItsIndex)
{
    struct Row {
        const char* name;
        bool accessUnitDelimiters;
        bool interlaced;
        unsigned bufferSize;
    };
    const Row rows[] = {
        {"plain", false, false, CLive555H264VideoFileSink::kReceiveBufferSize},
        {"with delimiters", true, false, CLive555H264VideoFileSink::kReceiveBufferSize},
        {"interlaced", true, true, CLive555H264VideoFileSink::kReceiveBufferSize},
        // Units larger than the receive buffer still arrive and are recorded whole.
        {"tiny receive buffer", false, false, 64},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        H264StreamOptions options;
        options.frames = 24;
        options.gop = 7;
        options.accessUnitDelimiters = row.accessUnitDelimiters;
        options.interlaced = row.interlaced;
        LogCapture rowLog;
        FakeClock rowClock;
        FakeSource rowSource;
        auto made = vtest::makeH264Stream(options);
        ASSERT_TRUE(made);
        const H264Stream& s = *made;
        CLive555UsageEnv* rowEnv = CLive555UsageEnv::createNew(rowLog.handler());
        std::unique_ptr<CLive555H264VideoFileSink> rowSink(CLive555H264VideoFileSink::createNew(
            *rowEnv, s.spropParameterSets.c_str(), row.bufferSize, rowLog.handler(), false,
            rowClock));
        ASSERT_TRUE(rowSink->startPlaying(rowSource, nullptr, nullptr));

        ASSERT_EQ(rowSink->recordingStart("clip.h264"), RtspLib::RET_OK);
        for (const Bytes& nal : s.nalUnits())
            ASSERT_TRUE(rowSource.deliver(nal));
        // The last access unit stays in the parser until a next one begins.
        const size_t pictures = s.accessUnits.size() - 1;
        ASSERT_TRUE(waitForEntries("clip.idx", pictures));
        EXPECT_EQ(rowSink->recordingStop(), RtspLib::RET_OK);

        // Byte for byte what arrived.
        Bytes expected = s.parameterSetBlock();
        // Where each picture's bytes lie: its access unit, every unit behind its start code.
        std::vector<uint64_t> unitOffset;
        std::vector<uint64_t> unitLength;
        for (const auto& accessUnit : s.accessUnits) {
            unitOffset.push_back(expected.size());
            for (const Bytes& nal : accessUnit) {
                const Bytes chunk = vtest::chunkOf(nal);
                expected.insert(expected.end(), chunk.begin(), chunk.end());
            }
            unitLength.push_back(expected.size() - unitOffset.back());
        }
        EXPECT_EQ(vtest::readFile("clip.h264"), text(expected));

        const std::string index = vtest::readFile("clip.idx");
        ASSERT_EQ(index.size(), 20 + 28 * pictures);
        EXPECT_EQ(index.substr(0, 20),
                  le(1, 4) + le(0, 8) + le(s.parameterSetBlock().size(), 8));
        for (size_t n = 1; n <= pictures; ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(index.substr(CIndexFile::entryOffset(n), 28),
                      le(n, 8) + le(static_cast<uint32_t>(s.pictureTypes[n - 1]), 4) +
                          le(unitOffset[n - 1], 8) + le(unitLength[n - 1], 8));
        }

        EXPECT_EQ(rowLog.levels("First frame"), std::vector<int>{0});
        EXPECT_EQ(rowLog.levels("Success writing index file header! 0 " +
                                std::to_string(s.parameterSetBlock().size())),
                  std::vector<int>{0});
        EXPECT_EQ(rowLog.levels("CLive555H264VideoFileSink::recordingStart() recording=true"),
                  std::vector<int>{20});
        EXPECT_FALSE(rowLog.contains("index file repaired!"));
        rowSink.reset();
        rowEnv->reclaim();
    }
}

// Each recording is indexed as its units arrive, however far the decoder lags: a stop returns
// with the recording and its index complete, and a close returns with the decoder held back, its
// recording just as complete.
TEST_F(StreamSinkTest, EachRecordingIsIndexedWhateverTheDecodersLag)
{
    struct Row {
        const char* name;
        // The decoder takes nothing while the units arrive.
        bool heldBack;
        // Start, stop, start; else the second start ends the first recording.
        bool stopBetween;
        // The stream closes while the second recording runs.
        bool closeWhileRecording;
    };
    const Row rows[] = {
        {"start stop start, held back", true, true, false},
        {"start stop start, keeping up", false, true, false},
        {"start start, held back", true, false, false},
        {"start start, keeping up", false, false, false},
        {"closed while recording, held back", true, true, true},
        {"closed while recording, keeping up", false, true, true},
    };
    H264StreamOptions options;
    options.frames = 50;
    options.gop = 10;
    auto made = vtest::makeH264Stream(options);
    ASSERT_TRUE(made) << "the H.264 encoder is missing";
    const H264Stream& s = *made;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<DecoderGate> gate;
        if (row.heldBack)
            gate.emplace();
        LogCapture rowLog;
        FakeClock rowClock;
        FakeSource rowSource;
        CLive555UsageEnv* rowEnv = CLive555UsageEnv::createNew(rowLog.handler());
        std::unique_ptr<CLive555H264VideoFileSink> rowSink(CLive555H264VideoFileSink::createNew(
            *rowEnv, s.spropParameterSets.c_str(), CLive555H264VideoFileSink::kReceiveBufferSize,
            rowLog.handler(), false, rowClock));
        ASSERT_TRUE(rowSink->startPlaying(rowSource, nullptr, nullptr));
        auto deliverUnits = [&](size_t first, size_t last) {
            for (size_t au = first; au < last; ++au)
                for (const Bytes& nal : s.accessUnits[au])
                    ASSERT_TRUE(rowSource.deliver(nal));
        };

        // The first recording begins with a key picture; the second begins with one after a
        // stop, and in the middle of a group where it ends the first.
        const size_t firstTo = row.stopBetween ? 20 : 25;
        const size_t secondFrom = row.stopBetween ? 30 : 25;
        const size_t secondTo = row.closeWhileRecording ? 50 : secondFrom + 10;
        const auto first = expectedRecording(s, 10, firstTo);
        const auto second = expectedRecording(s, secondFrom, secondTo);
        deliverUnits(0, 10);
        ASSERT_EQ(rowSink->recordingStart("first.h264"), RtspLib::RET_OK);
        deliverUnits(10, firstTo);
        if (row.stopBetween) {
            ASSERT_EQ(rowSink->recordingStop(), RtspLib::RET_OK);
            EXPECT_EQ(vtest::readFile("first.h264"), first.first);
            EXPECT_EQ(vtest::readFile("first.idx"), first.second);
        }
        deliverUnits(firstTo, secondFrom);
        ASSERT_EQ(rowSink->recordingStart("second.h264"), RtspLib::RET_OK);
        deliverUnits(secondFrom, secondTo);
        if (!row.closeWhileRecording) {
            ASSERT_EQ(rowSink->recordingStop(), RtspLib::RET_OK);
            EXPECT_EQ(vtest::readFile("second.h264"), second.first);
            EXPECT_EQ(vtest::readFile("second.idx"), second.second);
            deliverUnits(secondTo, 50);
        }
        EXPECT_EQ(vtest::readFile("first.h264"), first.first);
        EXPECT_EQ(vtest::readFile("first.idx"), first.second);

        // The close leaves what the decoder has not reached; a held-back one stays held back.
        auto closed = std::async(std::launch::async, [&] { rowSink.reset(); });
        ASSERT_EQ(closed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        rowEnv->reclaim();
        EXPECT_EQ(vtest::readFile("second.h264"), second.first);
        EXPECT_EQ(vtest::readFile("second.idx"), second.second);
        EXPECT_FALSE(rowLog.contains("index file repaired!"));
    }
}

// A minute of stream arrives while the decoder is held back, as on a machine too slow for its
// camera, with two recordings in it; for a moment in the second the decoder is let through. The
// decoder never holds more of the stream than its bound, skips to a key picture it can decode
// from and shows it under the number the recording's index gives it, and the stream's close
// returns while it is held back again. Both recordings are whole and indexed to their ends.
TEST_F(StreamSinkTest, ALaggingDecoderHoldsABoundedStretchAndShowsTheRecordingsNumbers)
{
    // 66 seconds at 25 frames per second, a key picture every second.
    H264StreamOptions options;
    options.width = strelkatest::kNumberedWidth;
    options.frames = 1650;
    options.gop = 25;
    options.paint = strelkatest::paintNumber;
    std::optional<DecoderGate> gate(std::in_place);
    open(options);

    size_t mostUnits = 0;
    size_t mostBytes = 0;
    auto deliverUnits = [&](size_t first, size_t last) {
        for (size_t au = first; au < last; ++au) {
            for (const Bytes& nal : stream.accessUnits[au])
                ASSERT_TRUE(source.deliver(nal));
            mostUnits = std::max(mostUnits, sink->queuedUnits());
            mostBytes = std::max(mostBytes, sink->queuedBytes());
        }
    };

    deliverUnits(0, 100);
    ASSERT_EQ(sink->recordingStart("first.h264"), RtspLib::RET_OK);
    deliverUnits(100, 700);
    ASSERT_EQ(sink->recordingStop(), RtspLib::RET_OK);
    const auto first = expectedRecording(stream, 100, 700);
    EXPECT_EQ(vtest::readFile("first.h264"), first.first);
    EXPECT_EQ(vtest::readFile("first.idx"), first.second);
    deliverUnits(700, 800);
    ASSERT_EQ(sink->recordingStart("second.h264"), RtspLib::RET_OK);
    deliverUnits(800, 1500);
    EXPECT_LE(mostUnits, CFFMPEG::kMaxQueuedUnits);
    EXPECT_LE(mostBytes, CFFMPEG::kMaxQueuedBytes);
    // The decoder did lag: what it held reached its bound.
    EXPECT_EQ(mostUnits, CFFMPEG::kMaxQueuedUnits);

    // Let through, the decoder keeps up with what comes: it shows the pictures from the key
    // picture it skipped to, each numbered as the second recording numbers it.
    gate->open();
    for (size_t au = 1500; au < 1550; ++au) {
        deliverUnits(au, au + 1);
        ASSERT_TRUE(vtest::waitFor([&] { return sink->queuedUnits() == 0; }));
        // The publisher goes on at the stream's pace; a tick never finds the queue empty.
        if (sink->queuedPictures() > 0)
            clock.tick();
    }
    ASSERT_TRUE(vtest::waitFor([&] {
        clock.tick();
        return frames.size() >= 40;
    }));
    const std::vector<strelkatest::Published> shown = frames.pictures();
    // The recording's first pictures went by while the decoder was held back.
    EXPECT_GT(shown.front().frameNumber, 600u);
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(shown[i].frameNumber);
        if (i > 0) {
            EXPECT_GT(shown[i].frameNumber, shown[i - 1].frameNumber);
        }
        // Picture n of the second recording is the stream's picture 800 + n - 1.
        EXPECT_EQ(strelkatest::numberShown(shown[i]),
                  static_cast<int>((800 + shown[i].frameNumber - 1) % 256));
    }

    // Held back again, the decoder lags; the stream closes while the recording runs.
    gate->close();
    deliverUnits(1550, 1650);
    EXPECT_LE(mostUnits, CFFMPEG::kMaxQueuedUnits);
    auto closed = std::async(std::launch::async, [&] { sink.reset(); });
    ASSERT_EQ(closed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto second = expectedRecording(stream, 800, 1650);
    EXPECT_EQ(vtest::readFile("second.h264"), second.first);
    EXPECT_EQ(vtest::readFile("second.idx"), second.second);
    // What the decoder skipped is told, picture by picture.
    EXPECT_FALSE(log.texts(12).empty());
}

// The index never depends on the decoder: a recording made while decoding is off is indexed all
// the same, and nothing is decoded or published.
TEST_F(StreamSinkTest, WithDecodingOffTheRecordingIsIndexedAllTheSame)
{
    open();
    sink->setDecoding(false);
    ASSERT_EQ(sink->recordingStart("clip.h264"), RtspLib::RET_OK);
    deliver(0, stream.accessUnits.size());
    EXPECT_EQ(sink->recordingStop(), RtspLib::RET_OK);

    const auto expected = expectedRecording(stream, 0, stream.accessUnits.size());
    EXPECT_EQ(vtest::readFile("clip.h264"), expected.first);
    EXPECT_EQ(vtest::readFile("clip.idx"), expected.second);
    EXPECT_EQ(sink->queuedUnits(), 0u);
    EXPECT_FALSE(clock.timerRunning());
}

// A stream whose parameters carry no timing is published all the same: at 25 pictures a second
// (said once) until its presentation times give its rate, here 30 a second. However long no
// tick comes, the decoded pictures waiting for one stay within their bound.
TEST_F(StreamSinkTest, AStreamWithoutTimingIsPublishedAtThePaceOfItsPresentationTimes)
{
    H264StreamOptions options;
    options.width = strelkatest::kNumberedWidth;
    options.frames = 150;
    options.gop = 25;
    options.timing = false;
    options.paint = strelkatest::paintNumber;
    open(options);
    const std::string told = "Info: CFFMPEG::checkTiming() -> the stream's parameters carry no "
                             "timing: 25 pictures a second until its presentation times give the "
                             "rate";

    size_t mostQueued = 0;
    const auto deliverAt = [&](size_t first, size_t last, bool timed) {
        for (size_t au = first; au < last; ++au) {
            const int64_t time = timed ? static_cast<int64_t>(au) * 1000000 / 30
                                       : FakeSource::kNoPresentationTime;
            for (const Bytes& nal : stream.accessUnits[au])
                ASSERT_TRUE(source.deliver(nal, 0, time));
            // As fast as the decoder goes, so that it never skips.
            ASSERT_TRUE(vtest::waitFor([&] { return sink->queuedUnits() == 0; }));
            mostQueued = std::max(mostQueued, sink->queuedPictures());
        }
    };
    deliverAt(0, 12, false);
    ASSERT_TRUE(vtest::waitFor([&] { return clock.timerRunning(); }))
        << "no publisher for a stream without timing";
    EXPECT_EQ(clock.period(), 40u);
    deliverAt(12, 150, true);
    EXPECT_TRUE(vtest::waitFor([&] { return clock.period() == 33u; }))
        << "the period stayed at " << clock.period();
    ASSERT_TRUE(vtest::waitFor([&] {
        mostQueued = std::max(mostQueued, sink->queuedPictures());
        return sink->queuedUnits() == 0;
    }));
    EXPECT_EQ(log.levels(told), std::vector<int>{20});
    EXPECT_LE(mostQueued, CFFMPEG::kMaxQueuedPictures);
    EXPECT_GT(mostQueued, 0u);

    // What waits is the stream's latest stretch, published in order.
    for (size_t n = sink->queuedPictures(); n > 0; --n)
        clock.tick();
    const std::vector<strelkatest::Published> shown = frames.pictures();
    ASSERT_FALSE(shown.empty());
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(shown[i].frameNumber);
        EXPECT_EQ(strelkatest::numberShown(shown[i]), static_cast<int>(shown[i].frameNumber - 1));
        if (i > 0) {
            EXPECT_EQ(shown[i].frameNumber, shown[i - 1].frameNumber + 1);
        }
    }
    EXPECT_GT(shown.front().frameNumber, 100u);
}

TEST_F(StreamSinkTest, LiveStreamStartsWithTheParameterSets)
{
    open();
    // The stream carries its parameter sets only in the session description: pictures come
    // out only if the block went to the decoder ahead of the first unit.
    deliver(0, 15);
    EXPECT_EQ(log.levels("First frame"), std::vector<int>{0});
    ASSERT_TRUE(vtest::waitFor([&] {
        clock.tick();
        return frames.size() >= 2;
    }));
    EXPECT_EQ(frames.frameNumbers().front(), 1u);
    EXPECT_FALSE(exists("clip.h264"));
}

TEST_F(StreamSinkTest, FrameNumbersRestartWithARecording)
{
    H264StreamOptions options;
    options.frames = 40;
    open(options);
    deliver(0, 15);
    ASSERT_TRUE(vtest::waitFor([&] {
        clock.tick();
        return frames.size() >= 2;
    }));
    const size_t liveFrames = frames.size();

    ASSERT_EQ(sink->recordingStart("clip.h264"), RtspLib::RET_OK);
    deliver(15, 40);
    // Every unit decoded: what waits for publication is the recording's.
    ASSERT_TRUE(vtest::waitFor(
        [&] { return sink->queuedUnits() == 0 && sink->queuedPictures() >= 12; }));
    clock.tick();
    clock.tick();
    const std::vector<uint64_t> numbers = frames.frameNumbers();
    ASSERT_EQ(numbers.size(), liveFrames + 2);
    EXPECT_EQ(numbers[liveFrames], 1u);
    EXPECT_EQ(numbers[liveFrames + 1], 2u);
    // The parameter sets went out again, this time into the recording.
    EXPECT_EQ(log.levels("First frame"), (std::vector<int>{0, 0}));
    sink->recordingStop();
    EXPECT_EQ(vtest::readFile("clip.h264").substr(0, stream.parameterSetBlock().size()),
              text(stream.parameterSetBlock()));
}

// The parser holds back the last picture before the recording until the recording's first
// unit arrives; that picture is not in the recording and must not become its picture 1.
TEST_F(StreamSinkTest, RecordingOnARunningStreamIndexesOnlyItsOwnPictures)
{
    H264StreamOptions options;
    options.frames = 40;
    options.gop = 10;
    open(options);
    deliver(0, 20);
    ASSERT_TRUE(vtest::waitFor([&] {
        clock.tick();
        return frames.size() >= 2;
    }));
    // The recording begins with the third group's key picture.
    ASSERT_EQ(sink->recordingStart("clip.h264"), RtspLib::RET_OK);
    deliver(20, 40);
    // Every access unit but the last, which the parser still holds.
    ASSERT_TRUE(waitForEntries("clip.idx", 19));
    sink->recordingStop();
    EXPECT_EQ(sizeOf("clip.idx"), 20u + 28 * 19);

    CIndexFile index(log.handler());
    ASSERT_EQ(index.openForReading("clip.idx"), 0);
    CIndexEntry first;
    ASSERT_EQ(index.readEntry(1, first), RtspLib::RET_OK);
    // The recording's own key picture, right behind the parameter-set block.
    EXPECT_EQ(first.pictureType, RtspLib::PIC_I);
    EXPECT_EQ(first.filePosVideo, stream.parameterSetBlock().size());
}

TEST_F(StreamSinkTest, RecordingPublishesThroughTheSystemTimer)
{
    open({}, CLive555H264VideoFileSink::kReceiveBufferSize, CPublisherClock::system());
    ASSERT_EQ(sink->recordingStart("clip.h264"), RtspLib::RET_OK);
    deliver(0, stream.accessUnits.size());
    ASSERT_TRUE(vtest::waitFor([&] { return frames.size() >= 3; }));
    const std::vector<uint64_t> numbers = frames.frameNumbers();
    for (size_t i = 1; i < numbers.size(); ++i)
        EXPECT_GT(numbers[i], numbers[i - 1]);
    EXPECT_EQ(frames.pictures().front().width, 64);
    sink->recordingStop();
}

TEST_F(StreamSinkTest, ASecondStartClosesTheRunningRecording)
{
    open();
    ASSERT_EQ(sink->recordingStart("first.h264"), RtspLib::RET_OK);
    deliver(0, 3);
    ASSERT_EQ(sink->recordingStart("second.h264"), RtspLib::RET_OK);
    deliver(3, 6);
    sink->recordingStop();

    auto recordingOf = [&](size_t first, size_t last) {
        Bytes bytes = stream.parameterSetBlock();
        for (size_t au = first; au < last; ++au)
            for (const Bytes& nal : stream.accessUnits[au]) {
                const Bytes chunk = vtest::chunkOf(nal);
                bytes.insert(bytes.end(), chunk.begin(), chunk.end());
            }
        return text(bytes);
    };
    // The first recording was closed whole before the second began.
    EXPECT_EQ(vtest::readFile("first.h264"), recordingOf(0, 3));
    EXPECT_EQ(vtest::readFile("second.h264"), recordingOf(3, 6));
    EXPECT_EQ(vtest::readFile("second.idx").substr(0, 20),
              le(1, 4) + le(0, 8) + le(stream.parameterSetBlock().size(), 8));
}

TEST_F(StreamSinkTest, RefusedStarts)
{
    open();
    struct Row {
        const char* name;
        const char* file;
        int expected;
        const char* createdStream;
    };
    ASSERT_EQ(::mkdir("taken.idx", 0700), 0);
    const Row rows[] = {
        {"other extension", "clip.mp4", RtspLib::RET_BAD_EXTENSION, nullptr},
        {"upper case", "clip.H264", RtspLib::RET_BAD_EXTENSION, nullptr},
        {"no name", nullptr, RtspLib::RET_BAD_EXTENSION, nullptr},
        {"no such folder", "missing/clip.h264", RtspLib::RET_RECORD_OPEN, nullptr},
        // The index cannot be made; the stream file stays open, unwritten, until the stop.
        {"index blocked", "taken.h264", RtspLib::RET_RECORD_OPEN, "taken.h264"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sink->recordingStart(row.file), row.expected);
        deliver(0, 2);
        EXPECT_EQ(sink->recordingStop(), RtspLib::RET_OK);
        if (row.createdStream) {
            EXPECT_EQ(vtest::readFile(row.createdStream), "");
        }
    }
    EXPECT_FALSE(exists("clip.mp4"));
    EXPECT_FALSE(exists("clip.H264"));
    EXPECT_FALSE(exists("clip.idx"));
    EXPECT_FALSE(log.contains("CLive555H264VideoFileSink::recordingStart() recording=true"));
}

TEST_F(StreamSinkTest, StopBeforeAnyUnitLeavesEmptyFiles)
{
    open();
    ASSERT_EQ(sink->recordingStart("clip.h264"), RtspLib::RET_OK);
    EXPECT_EQ(sink->recordingStop(), RtspLib::RET_OK);
    EXPECT_TRUE(exists("clip.h264"));
    EXPECT_EQ(vtest::readFile("clip.h264"), "");
    EXPECT_EQ(vtest::readFile("clip.idx"), "");
}

TEST_F(StreamSinkTest, TruncatedUnitIsLoggedAndWrittenAsReceived)
{
    open();
    ASSERT_EQ(sink->recordingStart("clip.h264"), RtspLib::RET_OK);
    const Bytes cut = {0x41, 0x9A, 0x02, 0x03};
    ASSERT_TRUE(source.deliver(cut, 5));
    sink->recordingStop();
    EXPECT_EQ(log.levels("Error: numTruncatedBytes=5"), std::vector<int>{0});
    Bytes expected = stream.parameterSetBlock();
    const Bytes chunk = vtest::chunkOf(cut);
    expected.insert(expected.end(), chunk.begin(), chunk.end());
    EXPECT_EQ(vtest::readFile("clip.h264"), text(expected));
}

TEST_F(StreamSinkTest, SourceClosureEndsThePlaying)
{
    open();
    deliver(0, 1);
    EXPECT_TRUE(source.pending());
    ASSERT_TRUE(source.close());
    EXPECT_TRUE(closed);
    EXPECT_FALSE(source.pending());
}
