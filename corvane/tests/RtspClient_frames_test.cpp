/*
 * Exercises the client's picture path without a network: the tests call the static live and file
 * callbacks directly and check which pictures are passed on, what a slow receiver gets, and how
 * the frame rate is measured. The callbacks and the connected lambdas run on the test's thread, so
 * a result can be read as soon as a call returns. The counters currentFrame, lastFrameNumber,
 * lastRecordedFrame and currentFps are global and not part of a client, so a FrameCounterGuard is
 * constructed ahead of the client in each test. Numbers matter: a live picture is shown when it
 * directly follows the last one.
 */
#include "corvane/RtspClient.h"

#include "corvane/tests/corvaneTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using corvanetest::FrameCounterGuard;
using corvanetest::ManualClock;

namespace {

// A client whose pictures the test hands over itself, as the library would, on the test's
// thread.
class RtspClientFrames : public testing::Test {
protected:
    RtspClientFrames()
    {
        // Connected without a context object, so the lambda runs inside the emitting call and
        // needs no event loop; tests can compare shown right after a delivery.
        QObject::connect(&client, &RtspClient::signalFrameAvailable,
                         [this](const QImage& image) { shown.push_back(image); });
    }

    void live(FrameCount frame, int width = 4, int height = 2)
    {
        // Four bytes a pixel and no padding, so the default 4 by 2 picture has rows of 16 bytes.
        deliver(&RtspClient::liveFrameCallback, frame, width, height, width * 4);
    }
    void file(FrameCount frame) { deliver(&RtspClient::fileFrameCallback, frame, 4, 2, 16); }

    void deliver(RtspLib::_cbFrame callback, FrameCount frame, int width, int height, int stride)
    {
        // Sizes that are zero or negative count as 0, and the extra byte keeps data() pointing at
        // real storage: stride 16 and height 2 give 33 bytes, stride -16 gives 1.
        std::vector<unsigned char> picture(static_cast<size_t>(stride > 0 ? stride : 0) *
                                               static_cast<size_t>(height > 0 ? height : 0) +
                                           1);
        // The buffer is freed when deliver returns, so an image kept in shown must own its pixels.
        callback(&client, picture.data(), stride, width, height, RtspLib::SCAN_PROGRESSIVE,
                 RtspLib::PIC_I, frame);
    }

    FrameCounterGuard counters;
    // The client is given a pointer to this clock, so the clock is declared first: members are
    // destroyed in reverse order, and the client goes before it.
    ManualClock clock;
    RtspClient client{nullptr, &clock};
    std::vector<QImage> shown;
};

TEST_F(RtspClientFrames, FirstRepeatedAndGapPicturesAreNotShownNorFilePicturesWithoutAFile)
{
    struct Row {
        const char* name;
        bool live;
        FrameCount frame;
        bool shown;
    };
    // One client takes all rows, so their order matters. Picture 4 after 2 is not shown but
    // becomes the new reference, which lets 5 through; the file picture 6 leaves the reference at
    // 5, so live 6 still follows it.
    const Row rows[] = {
        {"first picture of a stream", true, 1, false},
        {"the next one", true, 2, true},
        {"a repeat", true, 2, false},
        {"after a gap", true, 4, false},
        {"the next after the gap", true, 5, true},
        {"a file picture with no file open", false, 6, false},
        {"live again, unaffected by it", true, 6, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t before = shown.size();
        if (row.live)
            live(row.frame);
        else
            file(row.frame);
        EXPECT_EQ(shown.size() - before, row.shown ? 1u : 0u);
    }
    EXPECT_EQ(currentFrame, 6u);
    EXPECT_EQ(lastFrameNumber, 6u);
}

TEST_F(RtspClientFrames, LivePicturesShowLiveAndLeaveTheRecordedLengthAlone)
{
    QStringList times;
    QObject::connect(&client, &RtspClient::signalTime,
                     [&](const QString& time) { times << time; });
    // An arbitrary mark that live pictures must leave untouched.
    lastRecordedFrame = 77;
    live(1);
    live(2);
    live(3);
    // Three pictures give two times, because the first of a stream is not shown.
    EXPECT_EQ(times, QStringList({"LIVE", "LIVE"}));
    EXPECT_EQ(lastRecordedFrame, 77u);
}

TEST_F(RtspClientFrames, PictureWithWideRowsArrivesIntactAsADeepCopy)
{
    const int width = 3;
    const int height = 2;
    // Rows take 12 bytes of pixels and 8 of padding, 20 in all. The padding keeps the fill value
    // 0xEE, so reading the rows as if they were packed would give wrong colours.
    const int stride = width * 4 + 8;
    std::vector<unsigned char> picture(static_cast<size_t>(stride * height), 0xEE);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* pixel = &picture[static_cast<size_t>(y * stride + x * 4)];
            pixel[0] = static_cast<unsigned char>(10 * x); // blue
            pixel[1] = static_cast<unsigned char>(100 + 10 * y); // green
            pixel[2] = 200; // red
            pixel[3] = 0xFF;
        }
    }
    // Makes picture 1 the direct successor, so that it is shown although it is the first one
    // delivered.
    lastFrameNumber = 0;
    RtspClient::liveFrameCallback(&client, picture.data(), stride, width, height,
                                  RtspLib::SCAN_PROGRESSIVE, RtspLib::PIC_I, 1);
    // Overwrites the source after the callback; an image that still pointed into it would turn
    // black here.
    std::fill(picture.begin(), picture.end(), 0);

    ASSERT_EQ(shown.size(), 1u);
    const QImage& image = shown[0];
    ASSERT_EQ(image.size(), QSize(width, height));
    for (int y = 0; y < height; ++y) {
        // The bytes lie blue, green, red, while qRgb takes red first: pixel (2, 1) holds 20, 110,
        // 200 and must read as qRgb(200, 110, 20).
        for (int x = 0; x < width; ++x)
            EXPECT_EQ(image.pixel(x, y), qRgb(200, 100 + 10 * y, 10 * x)) << x << "," << y;
    }
}

TEST_F(RtspClientFrames, PicturesThatCannotBeReadWholeAreDropped)
{
    struct Row {
        const char* name;
        int width, height, stride;
    };
    // A row of width 4 needs 16 bytes, so a stride of 15 is one byte short.
    const Row rows[] = {
        {"rows narrower than the picture", 4, 2, 15},
        {"no width", 0, 2, 16},
        {"no height", 4, 0, 16},
        {"a negative stride", 4, 2, -16},
    };
    lastFrameNumber = 0;
    // Stays 1 for all rows: a dropped picture does not use up its number, and the final live(1) is
    // shown because of that.
    FrameCount frame = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        deliver(&RtspClient::liveFrameCallback, frame, row.width, row.height, row.stride);
        EXPECT_TRUE(shown.empty());
        // A dropped picture counts for nothing: the next number still follows without a gap.
        EXPECT_EQ(lastFrameNumber, 0u);
    }
    live(1);
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(RtspClientFrames, AReceiverBehindTheStreamIsToldOnceAndTakesTheNewestPicture)
{
    // Picture 1 is not shown. Picture 2 is told, and 3 to 5 replace it without another signal
    // while it waits. Each width equals the picture's number, so the width taken tells which
    // picture it was.
    int told = 0;
    QObject::connect(&client, &RtspClient::signalPictureWaiting, [&] { ++told; });
    EXPECT_TRUE(client.takePicture().isNull());
    live(1);
    // Pictures of widths 2 to 5 arrive before the receiver gets to them.
    for (FrameCount frame = 2; frame <= 5; ++frame)
        live(frame, static_cast<int>(frame));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(client.takePicture().width(), 5);
    EXPECT_TRUE(client.takePicture().isNull());
    // Taken: the next picture is told again.
    live(6, 6);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(client.takePicture().width(), 6);
    // Every picture is still offered to whoever wants each one.
    EXPECT_EQ(shown.size(), 5u);
}

TEST(RtspClientFrameRate, MeasuredOnceFromThirtyOneFramesOrMore)
{
    struct Row {
        const char* name;
        int advance;
        qint64 ms;
        double fps;
    };
    // The measured rate snaps to a standard one: 31 frames in 600 ms are 51.7 a second and give
    // 50. Thirty frames in 500 ms would be 60 but are too few, and 0 ms leaves nothing to divide
    // by.
    const Row rows[] = {
        {"25 a second", 31, 1240, 25},
        {"31 a second", 31, 1000, 30},
        {"51 a second", 31, 600, 50},
        {"62 a second", 31, 500, 60},
        {"an advance of 30 decides nothing", 30, 500, 42},
        {"no time passed decides nothing", 40, 0, 42},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FrameCounterGuard counters;
        // A value that no row measures, so an undecided measurement shows as 42 left in place.
        currentFps = 42;
        ManualClock clock;
        RtspClient client(nullptr, &clock);
        // The first call only sets the start, picture 100 at the present time; the second measures
        // against it.
        client.calcFPS(100);
        clock.advance(row.ms);
        client.calcFPS(100 + row.advance);
        EXPECT_EQ(currentFps, row.fps);
    }
}

TEST(RtspClientFrameRate, UndecidedMeasurementKeepsItsStartAndSetFpsZeroMeasuresAgain)
{
    FrameCounterGuard counters;
    ManualClock clock;
    RtspClient client(nullptr, &clock);
    client.calcFPS(100);
    clock.advance(1000);
    // Thirty frames decide nothing and the start stays at picture 100, so the next call sees 31
    // frames in 1240 ms, which is 25 a second.
    client.calcFPS(130);
    EXPECT_EQ(currentFps, 30.0);
    clock.advance(240);
    client.calcFPS(131);
    EXPECT_EQ(currentFps, 25.0);

    // Known now: later pictures measure nothing.
    client.calcFPS(200);
    clock.advance(100);
    // Would be 100 frames in 100 ms if it were still measuring.
    client.calcFPS(300);
    EXPECT_EQ(currentFps, 25.0);

    // Zero keeps the current rate in use and only starts a new measurement: 31 frames in 500 ms
    // then give 60.
    client.setFPS(0);
    EXPECT_EQ(currentFps, 25.0);
    client.calcFPS(400);
    clock.advance(500);
    client.calcFPS(431);
    EXPECT_EQ(currentFps, 60.0);

    // A rate set by hand stops measuring, so the 31 frames in 1240 ms that follow do not turn it
    // into 25.
    client.setFPS(29.97);
    client.calcFPS(500);
    clock.advance(1240);
    client.calcFPS(531);
    EXPECT_EQ(currentFps, 29.97);
}

TEST_F(RtspClientFrames, ShownLivePicturesMeasureTheRate)
{
    // The first picture is not shown; the measurement starts with the second.
    live(1);
    // Picture 33 comes 31 pictures and 31 steps of 40 ms after picture 2, so 1240 ms have passed
    // and the rate is decided there.
    for (FrameCount frame = 2; frame <= 33; ++frame) {
        live(frame);
        clock.advance(40);
    }
    EXPECT_EQ(currentFps, 25.0);
}

// Every time shown is redrawn when the rate changes, measured or set, and only then.
TEST_F(RtspClientFrames, ARateThatChangesIsTold)
{
    int told = 0;
    QObject::connect(&client, &RtspClient::signalFrameRateChanged, [&] { ++told; });
    struct Row {
        const char* name;
        std::function<void()> act;
        double fps;
        int told;
    };
    // The rows build on each other: told is the running total, and picture numbers continue from
    // 33 to 34 so that no gap interrupts the last row.
    const Row rows[] = {
        {"measured from the live pictures",
         [&] {
             live(1);
             for (FrameCount frame = 2; frame <= 33; ++frame) {
                 live(frame);
                 clock.advance(40);
             }
         },
         25, 1},
        {"set to the rate it has", [&] { client.setFPS(25); }, 25, 1},
        {"set to another", [&] { client.setFPS(50); }, 50, 2},
        {"measured anew from 0: nothing until decided", [&] { client.setFPS(0); }, 50, 2},
        {"measured anew to the rate it has",
         [&] {
             // Measured from picture 34 to 65: 31 frames in 620 ms are 50 a second, the rate
             // already in use, so nothing is told.
             for (FrameCount frame = 34; frame <= 66; ++frame) {
                 live(frame);
                 clock.advance(20);
             }
         },
         50, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.act();
        EXPECT_EQ(currentFps, row.fps);
        EXPECT_EQ(told, row.told);
    }
}

} // namespace
