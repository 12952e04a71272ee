#include "strelka/CFFMPEG.h"

#include "platform/sys/threads.h"
#include "strelka/CIndexFile.h"
#include "strelka/tests/strelkaTestSupport.h"
#include "tests/support/rtsp/h264TestStream.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <memory>

using vtest::Bytes;
using strelkatest::FakeClock;
using strelkatest::FrameRecorder;
using vtest::H264Stream;
using vtest::H264StreamOptions;
using strelkatest::LogCapture;
using strelkatest::Published;

namespace {

H264Stream makeStream(const H264StreamOptions& options)
{
    auto stream = vtest::makeH264Stream(options);
    if (!stream)
        ADD_FAILURE() << "the H.264 encoder is missing";
    return stream ? *stream : H264Stream{};
}

// Feeds the decoder by hand on the test's thread and ticks the publisher by hand.
class LiveDecoderTest : public testing::Test {
protected:
    void open(const H264StreamOptions& options, bool splitFields)
    {
        stream = makeStream(options);
        chunks = stream.chunks();
        decoder = std::make_unique<CFFMPEG>(log.handler(), splitFields, clock);
        ASSERT_EQ(decoder->initCodec(), 0);
        decoder->setFrameCallback(&FrameRecorder::onFrame, &frames);
    }

    // Feeds chunks until `count` more frames were decoded; returns the last frame's number.
    uint64_t decodeFrames(int count)
    {
        uint64_t last = 0;
        while (count > 0 && next < chunks.size()) {
            const Bytes& chunk = chunks[next++];
            const uint64_t number =
                decoder->decode(chunk.data(), static_cast<uint32_t>(chunk.size()), 0, true);
            if (number) {
                last = number;
                --count;
            }
        }
        return last;
    }

    LogCapture log;
    FakeClock clock;
    FrameRecorder frames;
    H264Stream stream;
    std::vector<Bytes> chunks;
    size_t next = 0;
    std::unique_ptr<CFFMPEG> decoder;
};

// Even rows bright, odd rows dark: the top field is bright, the bottom field dark.
void paintFields(uint8_t* y, int stride, int width, int height, int)
{
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            y[row * stride + col] = row % 2 ? 30 : 220;
}

} // namespace

TEST_F(LiveDecoderTest, NothingIsPublishedBeforeTheEleventhPicture)
{
    H264StreamOptions options;
    options.frames = 30;
    open(options, false);

    for (uint64_t n = 1; n <= 10; ++n) {
        ASSERT_EQ(decodeFrames(1), n);
        EXPECT_TRUE(clock.tick());
    }
    EXPECT_EQ(frames.size(), 0u);
    EXPECT_FALSE(log.contains("!!! picture map empty !!!"));

    ASSERT_EQ(decodeFrames(1), 11u);
    for (int i = 0; i < 11; ++i)
        clock.tick();
    EXPECT_EQ(frames.frameNumbers(),
              (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    const Published first = frames.pictures().front();
    EXPECT_EQ(first.pictureType, RtspLib::PIC_I);
    EXPECT_EQ(first.scanningType, RtspLib::SCAN_PROGRESSIVE);
    EXPECT_EQ(frames.pictures()[1].pictureType, RtspLib::PIC_P);
}

TEST_F(LiveDecoderTest, AnEmptyQueueMakesTheNextTickDropOnePicture)
{
    H264StreamOptions options;
    options.frames = 30;
    open(options, false);
    ASSERT_EQ(decodeFrames(11), 11u);
    for (int i = 0; i < 11; ++i)
        clock.tick();
    ASSERT_EQ(frames.size(), 11u);

    // The queue is empty: the tick looks twice, 10 ms apart, then gives up.
    clock.tick();
    EXPECT_EQ(clock.sleeps(), 1);
    EXPECT_EQ(log.levels("!!! picture map empty !!!"), std::vector<int>{13});
    EXPECT_EQ(frames.size(), 11u);

    ASSERT_EQ(decodeFrames(2), 13u);
    clock.tick();
    EXPECT_EQ(log.levels("### Picture discarded! -> 12"), std::vector<int>{12});
    EXPECT_EQ(frames.frameNumbers().back(), 13u);
    clock.tick();
    EXPECT_EQ(frames.size(), 12u);
    EXPECT_EQ(log.levels("No Picture available!"), std::vector<int>{});
}

TEST_F(LiveDecoderTest, ALateTickDropsThePicturesItCameTooLateFor)
{
    H264StreamOptions options;
    options.frames = 30;
    open(options, false);
    ASSERT_EQ(decodeFrames(16), 16u);
    ASSERT_EQ(decoder->picturePublisherPeriod(), 40u);

    clock.tick();
    clock.advance(40);
    clock.tick();
    // Three periods late: the oldest picture goes out, the next two are dropped.
    clock.advance(120);
    clock.tick();
    clock.advance(40);
    clock.tick();

    EXPECT_EQ(frames.frameNumbers(), (std::vector<uint64_t>{1, 2, 3, 6}));
    EXPECT_EQ(log.levels("### Picture discard! -> 4"), std::vector<int>{12});
    EXPECT_EQ(log.levels("### Picture discard! -> 5"), std::vector<int>{12});
}

TEST_F(LiveDecoderTest, PeriodFollowsTheStreamsTiming)
{
    struct Row {
        const char* name;
        int num;
        int den;
        bool splitFields;
        unsigned period;
        const char* line;
    };
    const Row rows[] = {
        {"25 frames", 1, 25, false, 40, "Info: CFFMPEG::checkTiming() -> m_PicturePublisherPeriod= 40 (40.000000)!"},
        {"25 frames, split", 1, 25, true, 20, "Info: CFFMPEG::checkTiming() -> m_PicturePublisherPeriod= 20 (20.000000)!"},
        {"29.97 frames", 1001, 30000, false, 33, "Info: CFFMPEG::checkTiming() -> m_PicturePublisherPeriod= 33 (33.366667)!"},
        {"29.97 frames, split", 1001, 30000, true, 16, "Info: CFFMPEG::checkTiming() -> m_PicturePublisherPeriod= 16 (16.683333)!"},
        {"50 frames", 1, 50, false, 20, "Info: CFFMPEG::checkTiming() -> m_PicturePublisherPeriod= 20 (20.000000)!"},
        // Below a millisecond the period stays at 1: a period of 0 would never be a period.
        {"3000 frames, split", 1, 3000, true, 1, "Info: CFFMPEG::checkTiming() -> m_PicturePublisherPeriod= 1 (0.166667)!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture rowLog;
        FakeClock rowClock;
        H264StreamOptions options;
        options.frames = 4;
        options.timeBaseNum = row.num;
        options.timeBaseDen = row.den;
        const H264Stream rowStream = makeStream(options);
        CFFMPEG rowDecoder(rowLog.handler(), row.splitFields, rowClock);
        ASSERT_EQ(rowDecoder.initCodec(), 0);
        for (const Bytes& chunk : rowStream.chunks())
            rowDecoder.decode(chunk.data(), static_cast<uint32_t>(chunk.size()), 0, true);

        EXPECT_EQ(rowDecoder.picturePublisherPeriod(), row.period);
        EXPECT_EQ(rowLog.levels(row.line), std::vector<int>{20});
        // The timing is computed once; later pictures with the same timing leave the timer.
        EXPECT_EQ(rowClock.timersCreated(), 1);
        EXPECT_TRUE(rowClock.timerRunning());
        EXPECT_EQ(rowClock.period(), row.period);
    }
}

TEST_F(LiveDecoderTest, PublishedPicturesCarryTheirScanning)
{
    struct Row {
        const char* name;
        bool interlaced;
        bool topFieldFirst;
        bool splitFields;
        std::vector<RtspLib::_eSCANNING_TYPE> firstTwo;
        int width;
        int height;
    };
    const Row rows[] = {
        {"progressive", false, true, false,
         {RtspLib::SCAN_PROGRESSIVE, RtspLib::SCAN_PROGRESSIVE}, 64, 48},
        {"progressive, split asked", false, true, true,
         {RtspLib::SCAN_PROGRESSIVE, RtspLib::SCAN_PROGRESSIVE}, 64, 48},
        {"interlaced whole", true, true, false,
         {RtspLib::SCAN_INTERLACED, RtspLib::SCAN_INTERLACED}, 64, 48},
        {"top field first", true, true, true,
         {RtspLib::SCAN_FIELD_TOP, RtspLib::SCAN_FIELD_BOTTOM}, 32, 24},
        {"bottom field first", true, false, true,
         {RtspLib::SCAN_FIELD_BOTTOM, RtspLib::SCAN_FIELD_TOP}, 32, 24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        H264StreamOptions options;
        options.frames = 14;
        options.interlaced = row.interlaced;
        options.topFieldFirst = row.topFieldFirst;
        options.paint = paintFields;
        const H264Stream rowStream = makeStream(options);
        LogCapture rowLog;
        FakeClock rowClock;
        FrameRecorder rowFrames;
        CFFMPEG rowDecoder(rowLog.handler(), row.splitFields, rowClock);
        ASSERT_EQ(rowDecoder.initCodec(), 0);
        rowDecoder.setFrameCallback(&FrameRecorder::onFrame, &rowFrames);
        for (const Bytes& chunk : rowStream.chunks())
            rowDecoder.decode(chunk.data(), static_cast<uint32_t>(chunk.size()), 0, true);
        rowClock.tick();
        rowClock.tick();

        const std::vector<Published> got = rowFrames.pictures();
        ASSERT_EQ(got.size(), 2u);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].scanningType, row.firstTwo[i]);
            EXPECT_EQ(got[i].width, row.width);
            EXPECT_EQ(got[i].height, row.height);
            EXPECT_EQ(got[i].stride, row.width * 4);
            if (got[i].scanningType == RtspLib::SCAN_FIELD_TOP) {
                EXPECT_GT(got[i].brightness(), 180);
            } else if (got[i].scanningType == RtspLib::SCAN_FIELD_BOTTOM) {
                EXPECT_LT(got[i].brightness(), 70);
            }
        }
        // Both fields of a frame carry its number; whole frames count on.
        const std::vector<uint64_t> numbers = row.splitFields && row.interlaced
                                                  ? std::vector<uint64_t>{1, 1}
                                                  : std::vector<uint64_t>{1, 2};
        EXPECT_EQ(rowFrames.frameNumbers(), numbers);
        if (row.interlaced && !row.splitFields) {
            EXPECT_GT(got[0].brightnessAt(10, 20), 180);
            EXPECT_LT(got[0].brightnessAt(10, 21), 70);
        }
    }
}

TEST_F(LiveDecoderTest, RowsAreCopiedWithTheirStride)
{
    H264StreamOptions options;
    // 100 BGRA pixels are 400 bytes, which the decoder's rows round up for alignment.
    options.width = 100;
    options.height = 48;
    options.frames = 14;
    options.paint = [](uint8_t* y, int stride, int width, int height, int) {
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col)
                y[row * stride + col] = col < width / 2 ? 235 : 16;
    };
    open(options, false);
    ASSERT_EQ(decodeFrames(11), 11u);
    clock.tick();

    const std::vector<Published> got = frames.pictures();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].stride, 400);
    for (int y = 0; y < got[0].height; ++y) {
        SCOPED_TRACE(y);
        ASSERT_GT(got[0].brightnessAt(10, y), 200);
        ASSERT_LT(got[0].brightnessAt(90, y), 40);
    }
}

TEST_F(LiveDecoderTest, FirstPictureAheadOfTheHeaderRepairsTheIndex)
{
    H264StreamOptions options;
    options.frames = 4;
    open(options, false);
    ASSERT_EQ(decoder->openIndexFile("clip.h264.idx"), 0);
    ASSERT_EQ(decodeFrames(1), 1u);
    EXPECT_EQ(log.levels("index file repaired!"), std::vector<int>{10});
    ASSERT_EQ(decodeFrames(1), 2u);
    decoder->closeIndexFile();

    LogCapture readLog;
    CIndexFile index(readLog.handler());
    ASSERT_EQ(index.openForReading("clip.h264.idx"), 0);
    CIndexHeader header;
    ASSERT_EQ(index.readHeader(header), RtspLib::RET_OK);
    EXPECT_EQ(header.length, 58u);
    CIndexEntry entry;
    ASSERT_EQ(index.readEntry(2, entry), RtspLib::RET_OK);
    EXPECT_EQ(entry.frameNumber, 2u);
    EXPECT_EQ(entry.pictureType, RtspLib::PIC_P);
    EXPECT_EQ(vtest::readFile("clip.h264.idx").size(), 76u);
}

// A new frame rate restarts the timer with nothing published since; the first tick after it
// must not take the whole uptime for lateness and throw the queue away.
TEST_F(LiveDecoderTest, ATimingChangeRestartsThePublisherWithoutDrops)
{
    H264StreamOptions options;
    options.frames = 20;
    open(options, false);
    ASSERT_EQ(decodeFrames(12), 12u);
    clock.tick();
    clock.advance(40);
    clock.tick();
    ASSERT_EQ(frames.frameNumbers(), (std::vector<uint64_t>{1, 2}));

    H264StreamOptions faster = options;
    faster.timeBaseDen = 50;
    const H264Stream second = makeStream(faster);
    std::vector<Bytes> secondChunks = second.chunks();
    chunks.insert(chunks.end(), secondChunks.begin(), secondChunks.end());
    ASSERT_NE(decodeFrames(12), 0u);
    ASSERT_EQ(decoder->picturePublisherPeriod(), 20u);
    EXPECT_EQ(clock.timersCreated(), 2);

    clock.advance(20);
    clock.tick();
    EXPECT_EQ(frames.frameNumbers(), (std::vector<uint64_t>{1, 2, 3}));
    for (const auto& line : log.lines())
        EXPECT_EQ(line.text.find("### Picture discard"), std::string::npos) << line.text;
}

TEST(LiveDecoder, DecoderThreadAsksForTheHighestPriority)
{
    LogCapture log;
    FakeClock clock;
    CFFMPEG decoder(log.handler(), false, clock);
    EXPECT_TRUE(vtest::waitFor([&] { return decoder.decoderPriority() == THREAD_PRIORITY_HIGHEST; }));
}
