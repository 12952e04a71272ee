#include "strelka/CFfmpegFile.h"

#include "strelka/CIndexFile.h"
#include "strelka/CLogHandler.h"
#include "strelka/tests/playerTestSupport.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using strelkatest::FrameRecorder;
using vtest::H264StreamOptions;
using strelkatest::kSingleFrameSeek;
using strelkatest::LogCapture;
using strelkatest::Published;
using strelkatest::StatusRecorder;

namespace {

using Messages = std::vector<RtspLib::_eSTATUS_MSG>;

class FilePlayerTransportTest : public strelkatest::FilePlayerTest {
protected:
    // 40 pictures (39 indexed), I-pictures every `gop` pictures.
    void recordAndOpen(int gop, bool accessUnitDelimiters = true,
                       strelkatest::ExtraUnits extra = strelkatest::ExtraUnits::None)
    {
        H264StreamOptions options;
        options.frames = 40;
        options.gop = gop;
        options.accessUnitDelimiters = accessUnitDelimiters;
        record(options, extra);
        open();
    }
};

std::vector<uint64_t> range(uint64_t first, uint64_t last)
{
    std::vector<uint64_t> numbers;
    if (first <= last) {
        for (uint64_t n = first; n <= last; ++n)
            numbers.push_back(n);
    } else {
        for (uint64_t n = first; n >= last; --n)
            numbers.push_back(n);
    }
    return numbers;
}

std::vector<uint64_t> operator+(std::vector<uint64_t> a, const std::vector<uint64_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// Playing once goes on from the start to the end of the recording, one picture per tick, the
// last indexed picture included.
TEST_F(FilePlayerTransportTest, PlayingOnceDeliversEveryNumberInOrder)
{
    struct Row {
        const char* name;
        bool delimiters;
        strelkatest::ExtraUnits extra;
    };
    const Row rows[] = {
        {"with delimiters", true, strelkatest::ExtraUnits::None},
        {"without delimiters", false, strelkatest::ExtraUnits::None},
        // The read thread cuts a bare start code as the seek before it does.
        {"with empty units", false, strelkatest::ExtraUnits::EmptyAfterEachPicture},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        recordAndOpen(10, row.delimiters, row.extra);
        ASSERT_EQ(player->playFilePlaySequence(5, 20, false), RtspLib::RET_OK);
        const std::vector<uint64_t> expected = range(5, recording.lastIndexed);
        ASSERT_TRUE(tickUntil(expected.size()));
        EXPECT_EQ(frames.frameNumbers(), expected);
        EXPECT_TRUE(matchesLive());
        player.reset();
        frames.clear();
    }
}

TEST_F(FilePlayerTransportTest, PlaysThroughTheSystemTimer)
{
    H264StreamOptions options;
    options.frames = 30;
    options.gop = 10;
    record(options);
    CFfmpegFile timed(log.handler(), false);
    timed.setCallbacks(&FrameRecorder::onFrame, &frames, &StatusRecorder::onStatus, &status);
    ASSERT_EQ(timed.playFileOpen(recording.name.c_str()), RtspLib::RET_OK);
    ASSERT_EQ(timed.playFileSpeed(4.0), RtspLib::RET_OK);
    ASSERT_EQ(timed.playFilePlaySequence(3, 20, false), RtspLib::RET_OK);
    EXPECT_EQ(timed.picturePublisherPeriod(), 10u);
    ASSERT_TRUE(vtest::waitFor([&] { return frames.size() >= recording.lastIndexed - 2; }));
    EXPECT_EQ(frames.frameNumbers(), range(3, recording.lastIndexed));
    EXPECT_TRUE(matchesLive());
}

TEST_F(FilePlayerTransportTest, ForwardLoopWrapsFromStopToStart)
{
    struct Row {
        const char* name;
        int gop;
        uint64_t start;
        uint64_t stop;
    };
    const Row rows[] = {
        {"loop longer than the read-ahead", 5, 8, 30},
        {"loop inside the read-ahead", 10, 12, 27},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        recordAndOpen(row.gop);
        ASSERT_EQ(player->playFilePlaySequence(row.start, row.stop, true), RtspLib::RET_OK);
        const std::vector<uint64_t> expected = range(row.start, row.stop) +
                                               range(row.start, row.stop) +
                                               range(row.start, row.start + 5);
        EXPECT_TRUE(tickWhenFullUntil(expected.size()));
        EXPECT_EQ(frames.frameNumbers(), expected);
        EXPECT_TRUE(matchesLive());
        player.reset();
        frames.clear();
    }
}

TEST_F(FilePlayerTransportTest, BackwardLoopWrapsFromStartToStop)
{
    recordAndOpen(5);
    ASSERT_EQ(player->playFileSpeed(-1.0), RtspLib::RET_OK);
    ASSERT_EQ(player->playFilePlaySequence(8, 30, true), RtspLib::RET_OK);

    // The first tick looks for the sequence's start, which a backward loop has not decoded,
    // and wraps to the stop.
    tickWhenFull();
    EXPECT_EQ(frames.size(), 0u);
    EXPECT_EQ(log.levels("### Picture not yet available! -> 8"), std::vector<int>{30});

    const std::vector<uint64_t> expected = range(30, 8) + range(30, 8) + range(30, 25);
    EXPECT_TRUE(tickWhenFullUntil(expected.size()));
    EXPECT_EQ(frames.frameNumbers(), expected);
    EXPECT_TRUE(matchesLive());
}

// A loop inside one group: the rest of the group must not fill the read-ahead in its place.
TEST_F(FilePlayerTransportTest, ShortBackwardLoopInsideOneGroup)
{
    recordAndOpen(10);
    ASSERT_EQ(player->playFileSpeed(-1.0), RtspLib::RET_OK);
    ASSERT_EQ(player->playFilePlaySequence(12, 15, true), RtspLib::RET_OK);
    // The whole loop fits the read-ahead, its start included.
    const std::vector<uint64_t> expected = std::vector<uint64_t>{12} + range(15, 12) +
                                           range(15, 12) + range(15, 14);
    EXPECT_TRUE(tickWhenFullUntil(expected.size()));
    EXPECT_EQ(frames.frameNumbers(), expected);
    EXPECT_TRUE(matchesLive());
}

// A backward loop whose group decodes to no picture while the loop's start is still queued:
// each pass finds its target and would seek to the group again at once, holding the player's
// locks nearly all the time. It pauses between such passes instead, so transport calls and the
// publisher's ticks get through.
TEST_F(FilePlayerTransportTest, BackwardLoopOverAGroupWithNoPictureLetsTransportIn)
{
    recordAndOpen(10);
    ASSERT_EQ(player->playFileSpeed(-1.0), RtspLib::RET_OK);
    ASSERT_EQ(player->playFilePlaySequence(11, 15, true), RtspLib::RET_OK);
    ASSERT_TRUE(vtest::waitFor([&] { return player->queuedFrames() >= player->readAheadLimit(); }))
        << "the loop's pictures were not queued";
    // Paused, steps back to the stop and to 14 and on to 15 take 15 out of the queue: 11 to 14
    // stay, the start first, one short of a full read-ahead.
    ASSERT_EQ(player->playFilePause(), RtspLib::RET_OK);
    ASSERT_EQ(player->playFilePreviousPicture(), RtspLib::RET_OK);
    ASSERT_EQ(player->playFilePreviousPicture(), RtspLib::RET_OK);
    ASSERT_EQ(player->playFileNextPicture(), RtspLib::RET_OK);
    ASSERT_EQ(frames.frameNumbers(), (std::vector<uint64_t>{15, 14, 15}));
    ASSERT_EQ(player->queuedFrames(), 4u);

    // From picture 10 on the recording holds nothing but zeros.
    CIndexFile index(log.handler());
    ASSERT_EQ(index.openForReading("clip.idx"), RtspLib::RET_OK);
    CIndexEntry entry;
    ASSERT_EQ(index.readEntry(10, entry), RtspLib::RET_OK);
    const std::string stream = vtest::readFile(recording.name);
    ASSERT_LT(entry.filePosVideo, stream.size());
    ASSERT_TRUE(strelkatest::patchFile(recording.name, entry.filePosVideo,
                                       std::string(stream.size() - entry.filePosVideo, '\0')));

    const std::string seekLine = "CFfmpegFile::threadReadFile() -> new seek position = 11";
    const int seeksBefore = log.count(seekLine);
    ASSERT_EQ(player->playFileResume(), RtspLib::RET_OK);
    ASSERT_TRUE(vtest::waitFor([&] { return log.count(seekLine) >= seeksBefore + 2; }))
        << "the read thread did not seek to the loop's group";

    const int seeksBeforeCall = log.count(seekLine);
    std::atomic<bool> done{false};
    std::thread caller([&] {
        player->playFileSpeed(-2.0);
        clock.tick();
        done = true;
    });
    const bool through = vtest::waitFor([&] { return done.load(); }, std::chrono::seconds(60));
    // Whatever happened, the caller must get through before it is joined: the recording made
    // whole again gives the read thread pictures, a full read-ahead and its pause.
    if (!through)
        strelkatest::patchFile(recording.name, 0, stream);
    caller.join();
    const int seeksDuringCall = log.count(seekLine) - seeksBeforeCall;
    EXPECT_TRUE(through) << "a speed change and a publisher tick waited a minute for the player";
    // The call waits for one pass at most; a generous bound for a loaded machine.
    EXPECT_LE(seeksDuringCall, 20) << "the read thread sought " << seeksDuringCall
                                   << " times while a speed change and a tick waited";
    // Between two seeks to the group the thread pauses: in half a second it cannot seek to it
    // two hundred times, however loaded the machine.
    const int seeksThen = log.count(seekLine);
    EXPECT_FALSE(vtest::waitFor([&] { return log.count(seekLine) - seeksThen >= 200; },
                                std::chrono::milliseconds(500)))
        << "the read thread sought " << log.count(seekLine) - seeksThen
        << " times in half a second to a group with no picture";
    // Nothing of the damaged group was shown.
    EXPECT_EQ(frames.frameNumbers(), (std::vector<uint64_t>{15, 14, 15}));
}

TEST_F(FilePlayerTransportTest, DirectionChangesWhilePlaying)
{
    recordAndOpen(5);
    ASSERT_EQ(player->playFilePlaySequence(8, 30, true), RtspLib::RET_OK);
    for (int i = 0; i < 6; ++i)
        tickWhenFull();
    ASSERT_EQ(frames.frameNumbers(), range(8, 13));

    // Backwards the loop goes on from the frame it would have shown next.
    ASSERT_EQ(player->playFileSpeed(-1.0), RtspLib::RET_OK);
    for (int i = 0; i < 5; ++i)
        tickWhenFull();
    EXPECT_EQ(numbersFrom(6), range(14, 10));

    ASSERT_EQ(player->playFileSpeed(1.0), RtspLib::RET_OK);
    for (int i = 0; i < 8; ++i)
        tickWhenFull();
    EXPECT_EQ(numbersFrom(11), range(9, 16));
    EXPECT_TRUE(matchesLive());
}

// A recording whose parameters carry no timing plays all the same, at 25 pictures a second,
// which the log tells once.
TEST_F(FilePlayerTransportTest, ARecordingWithoutTimingPlaysAt25PicturesASecond)
{
    H264StreamOptions options;
    options.frames = 40;
    options.gop = 10;
    options.timing = false;
    record(options);
    open();
    ASSERT_EQ(player->playFilePlaySequence(3, 30, false), RtspLib::RET_OK);
    EXPECT_TRUE(clock.timerRunning());
    EXPECT_EQ(clock.period(), 40u);
    ASSERT_FALSE(status.frameRates().empty());
    for (double rate : status.frameRates())
        EXPECT_EQ(rate, 25.0);
    ASSERT_TRUE(tickUntil(5));
    EXPECT_EQ(numbersFrom(0), range(3, 7));
    EXPECT_TRUE(matchesLive());
    EXPECT_EQ(log.levels("Info: CFfmpegFile::checkTiming() -> the recording's parameters carry no "
                         "timing: 25 pictures a second"),
              std::vector<int>{20});
}

TEST_F(FilePlayerTransportTest, SpeedSetsThePeriod)
{
    recordAndOpen(10);
    ASSERT_EQ(player->playFilePlaySequence(3, 30, false), RtspLib::RET_OK);
    EXPECT_EQ(clock.period(), 40u);

    struct Row {
        double speed;
        unsigned period;
    };
    // The magnitude divides the frame period; the frame rate reported stays the stream's.
    const Row rows[] = {{2.0, 20}, {0.5, 80}, {4.0, 10}, {1.0, 40}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.speed);
        status.clear();
        EXPECT_EQ(player->playFileSpeed(row.speed), RtspLib::RET_OK);
        EXPECT_EQ(player->picturePublisherPeriod(), row.period);
        EXPECT_EQ(clock.period(), row.period);
        EXPECT_TRUE(clock.timerRunning());
        EXPECT_EQ(status.messages(), (Messages{RtspLib::STATUS_FRAMERATE, RtspLib::STATUS_PLAYING}));
        EXPECT_EQ(status.frameRates(), std::vector<double>{25.0});
    }

    // Below a hundredth the player stands still, as at 0.
    for (double still : {0.004, 0.0, -0.009, std::nan("")}) {
        SCOPED_TRACE(still);
        status.clear();
        const size_t before = frames.size();
        EXPECT_EQ(player->playFileSpeed(still), RtspLib::RET_OK);
        EXPECT_EQ(status.messages(), Messages{RtspLib::STATUS_PAUSED});
        clock.tick();
        EXPECT_EQ(frames.size(), before);
    }
    // A speed leaves the pause to resume.
    EXPECT_EQ(player->playFileSpeed(1.0), RtspLib::RET_OK);
    const size_t before = frames.size();
    clock.tick();
    EXPECT_EQ(frames.size(), before);
    EXPECT_EQ(player->playFileResume(), RtspLib::RET_OK);
    EXPECT_TRUE(tickUntil(before + 1));
    EXPECT_EQ(player->playFileResume(), RtspLib::RET_NOT_PAUSED);
}

TEST_F(FilePlayerTransportTest, StatusMessagesInOrder)
{
    recordAndOpen(10);
    EXPECT_EQ(status.messages(), Messages{RtspLib::STATUS_PAUSED});

    ASSERT_EQ(player->playFilePlaySequence(3, 30, false), RtspLib::RET_OK);
    ASSERT_EQ(player->playFilePause(), RtspLib::RET_OK);
    EXPECT_FALSE(clock.timerRunning());
    ASSERT_EQ(player->playFileResume(), RtspLib::RET_OK);
    EXPECT_TRUE(clock.timerRunning());
    EXPECT_EQ(player->playFilePlaySequence(0, 100, false), RtspLib::RET_BAD_SEQUENCE);
    EXPECT_EQ(player->playFilePlaySequence(50, 50, false), RtspLib::RET_BAD_SEQUENCE);
    // A start the index cannot serve leaves the player paused without a sequence.
    EXPECT_EQ(player->playFilePlaySequence(recording.lastIndexed + 1, recording.lastIndexed + 10, true),
              RtspLib::RET_NOT_SINGLE_FRAME);
    EXPECT_EQ(player->playFileNextPicture(), RtspLib::RET_NO_PICTURE);
    player.reset();

    EXPECT_EQ(status.messages(),
              (Messages{RtspLib::STATUS_PAUSED, RtspLib::STATUS_FRAMERATE, RtspLib::STATUS_PLAYING,
                        RtspLib::STATUS_PAUSED, RtspLib::STATUS_FRAMERATE, RtspLib::STATUS_PLAYING,
                        RtspLib::STATUS_PAUSED, RtspLib::STATUS_PAUSED, RtspLib::STATUS_PAUSED,
                        RtspLib::STATUS_CLOSED}));
    EXPECT_EQ(status.frameRates(), (std::vector<double>{25.0, 25.0}));
}

// A pause deletes the timer; a new sequence with the same timing must start it again.
TEST_F(FilePlayerTransportTest, SequenceAfterAPausePlays)
{
    recordAndOpen(10);
    ASSERT_EQ(player->playFilePlaySequence(3, 30, false), RtspLib::RET_OK);
    ASSERT_TRUE(tickUntil(2));
    ASSERT_EQ(player->playFilePause(), RtspLib::RET_OK);
    ASSERT_EQ(player->playFilePlaySequence(15, 30, false), RtspLib::RET_OK);
    EXPECT_TRUE(clock.timerRunning());
    ASSERT_TRUE(tickUntil(6));
    EXPECT_EQ(frames.frameNumbers(), (std::vector<uint64_t>{3, 4, 15, 16, 17, 18}));
    EXPECT_TRUE(matchesLive());
}

// The read thread stops in the middle of a chunk; after a seek elsewhere that part must not
// reach the decoder, or a broken picture would shift every number after it.
TEST_F(FilePlayerTransportTest, PlayingOnAfterASeekKeepsTheNumbers)
{
    for (bool delimiters : {true, false}) {
        SCOPED_TRACE(delimiters ? "with delimiters" : "without delimiters");
        recordAndOpen(10, delimiters);
        ASSERT_EQ(player->playFilePlaySequence(2, 30, false), RtspLib::RET_OK);
        ASSERT_TRUE(tickUntil(3));
        ASSERT_EQ(player->playFilePause(), RtspLib::RET_OK);
        ASSERT_EQ(player->playFileSeek(24, kSingleFrameSeek), RtspLib::RET_OK);
        ASSERT_EQ(player->playFileResume(), RtspLib::RET_OK);
        // The shown picture was still queued: playing goes on from it.
        ASSERT_TRUE(tickUntil(4 + recording.lastIndexed - 24 + 1));
        EXPECT_EQ(frames.frameNumbers(), range(2, 4) + std::vector<uint64_t>{24} +
                                             range(24, recording.lastIndexed));
        EXPECT_TRUE(matchesLive());

        // At the end of the recording the thread waits; a new sequence wakes it.
        ASSERT_EQ(player->playFilePlaySequence(20, 30, false), RtspLib::RET_OK);
        const size_t before = frames.size();
        ASSERT_TRUE(tickUntil(before + recording.lastIndexed - 20 + 1));
        EXPECT_EQ(numbersFrom(before), range(20, recording.lastIndexed));
        EXPECT_TRUE(matchesLive());
        player.reset();
        frames.clear();
    }
}

// A user who pauses a loop, steps to a picture and plays on sees the loop go on from that
// picture, at once: each tick after the resume shows the next picture from there.
TEST_F(FilePlayerTransportTest, ALoopPlaysOnFromThePictureASeekShowed)
{
    struct Row {
        const char* name;
        double speed;
        std::vector<uint64_t> beforePause;
        std::vector<uint64_t> afterResume;
    };
    const Row rows[] = {
        {"forward", 1.0, range(8, 10), range(20, 30) + range(8, 10)},
        {"backward", -1.0, range(30, 28), range(20, 8) + range(30, 28)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        recordAndOpen(5);
        ASSERT_EQ(player->playFileSpeed(row.speed), RtspLib::RET_OK);
        ASSERT_EQ(player->playFilePlaySequence(8, 30, true), RtspLib::RET_OK);
        ASSERT_TRUE(tickWhenFullUntil(row.beforePause.size()));
        ASSERT_EQ(frames.frameNumbers(), row.beforePause);

        ASSERT_EQ(player->playFilePause(), RtspLib::RET_OK);
        ASSERT_EQ(player->playFileSeek(20, kSingleFrameSeek), RtspLib::RET_OK);
        ASSERT_EQ(frames.frameNumbers(), row.beforePause + std::vector<uint64_t>{20});
        ASSERT_EQ(player->playFileResume(), RtspLib::RET_OK);
        // The picture the seek showed comes again first: it stays queued, as outside a loop.
        const size_t resumed = frames.size();
        for (size_t i = 0; i < row.afterResume.size(); ++i)
            tickWhenFull();
        EXPECT_EQ(numbersFrom(resumed), row.afterResume);
        EXPECT_TRUE(matchesLive());
        player.reset();
        frames.clear();
    }
}

TEST_F(FilePlayerTransportTest, NextAndPreviousPicture)
{
    recordAndOpen(10);
    // Nothing decoded yet.
    EXPECT_EQ(player->playFileNextPicture(), RtspLib::RET_NO_PICTURE);
    EXPECT_EQ(log.levels("No pic available!"), std::vector<int>{10});

    ASSERT_EQ(player->playFileSeek(13, kSingleFrameSeek), RtspLib::RET_OK);
    EXPECT_EQ(player->playFileNextPicture(), RtspLib::RET_OK);
    EXPECT_EQ(player->playFileNextPicture(), RtspLib::RET_OK);
    EXPECT_EQ(player->playFilePreviousPicture(), RtspLib::RET_OK);
    EXPECT_EQ(player->playFilePreviousPicture(), RtspLib::RET_OK);
    EXPECT_EQ(player->playFileNextPicture(), RtspLib::RET_OK);
    // Back across the start of a group.
    EXPECT_EQ(player->playFileSeek(12, kSingleFrameSeek), RtspLib::RET_OK);
    EXPECT_EQ(player->playFilePreviousPicture(), RtspLib::RET_OK);
    EXPECT_EQ(player->playFilePreviousPicture(), RtspLib::RET_OK);
    EXPECT_EQ(frames.frameNumbers(),
              (std::vector<uint64_t>{13, 14, 15, 14, 13, 14, 12, 11, 10}));

    // Before the first picture there is none.
    ASSERT_EQ(player->playFileSeek(2, kSingleFrameSeek), RtspLib::RET_OK);
    EXPECT_EQ(player->playFilePreviousPicture(), RtspLib::RET_OK);
    const size_t before = frames.size();
    EXPECT_EQ(player->playFilePreviousPicture(), RtspLib::RET_OK);
    EXPECT_EQ(frames.size(), before);
    EXPECT_EQ(numbersFrom(before - 2), (std::vector<uint64_t>{2, 1}));
    EXPECT_TRUE(matchesLive());

    // Steps only in single-frame mode.
    ASSERT_EQ(player->playFilePlaySequence(3, 30, false), RtspLib::RET_OK);
    EXPECT_EQ(player->playFileNextPicture(), RtspLib::RET_NOT_SINGLE_FRAME);
    EXPECT_EQ(player->playFilePreviousPicture(), RtspLib::RET_NOT_SINGLE_FRAME);
    EXPECT_EQ(log.levels("Not in single frame mode"), (std::vector<int>{0, 0}));

    // Without a frame callback there is nothing to show a picture to.
    ASSERT_EQ(player->playFilePause(), RtspLib::RET_OK);
    player->setCallbacks(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(player->playFileNextPicture(), RtspLib::RET_NO_PICTURE);
}

// Whichever picture of a group a seek shows, the steps from it and the playing on after them
// give the pictures in order, each the live decoder's picture of its number; the pictures of the
// group the seek did not decode are decoded as they are reached. A step forward reaches the end
// of the group the last seek or step back decoded in.
TEST_F(FilePlayerTransportTest, StepsAndPlayingOnFromASeekInEachPartOfAGroup)
{
    enum Step { Next, Previous };
    struct Row {
        const char* name;
        uint64_t target;
        std::vector<Step> steps;
        std::vector<uint64_t> stepped;
    };
    // I-pictures at 1, 11, 21 and 31.
    const Row rows[] = {
        {"key picture", 11, {Next, Next, Previous}, {12, 13, 12}},
        {"middle picture", 15, {Next, Previous, Previous, Next, Next}, {16, 15, 14, 15, 16}},
        {"last picture", 20, {Previous, Previous, Next, Next}, {19, 18, 19, 20}},
    };
    for (bool delimiters : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (delimiters ? ", with delimiters" : ", without delimiters"));
            recordAndOpen(10, delimiters);
            ASSERT_EQ(recording.keyFrames, (std::vector<uint64_t>{1, 11, 21, 31}));
            ASSERT_EQ(player->playFileSeek(row.target, kSingleFrameSeek), RtspLib::RET_OK);
            ASSERT_EQ(frames.frameNumbers(), std::vector<uint64_t>{row.target});
            for (Step step : row.steps)
                ASSERT_EQ(step == Next ? player->playFileNextPicture() : player->playFilePreviousPicture(),
                          RtspLib::RET_OK);
            EXPECT_EQ(numbersFrom(1), row.stepped);

            // Playing on goes on from the picture shown last; a step back leaves it queued, so it
            // comes again first.
            const uint64_t shown = row.stepped.back();
            const bool stillQueued = row.steps.back() == Previous;
            const size_t before = frames.size();
            ASSERT_EQ(player->playFileResume(), RtspLib::RET_OK);
            const std::vector<uint64_t> expected = range(stillQueued ? shown : shown + 1, recording.lastIndexed);
            ASSERT_TRUE(tickUntil(before + expected.size()));
            EXPECT_EQ(numbersFrom(before), expected);
            EXPECT_TRUE(matchesLive());
            player.reset();
            frames.clear();
        }
    }
}

// At the end of the group the last seek decoded in, a step forward finds no picture.
TEST_F(FilePlayerTransportTest, StepForwardStopsAtTheEndOfTheSeeksGroup)
{
    recordAndOpen(10);
    ASSERT_EQ(player->playFileSeek(19, kSingleFrameSeek), RtspLib::RET_OK);
    EXPECT_EQ(player->playFileNextPicture(), RtspLib::RET_OK);
    EXPECT_EQ(player->playFileNextPicture(), RtspLib::RET_NO_PICTURE);
    EXPECT_EQ(log.levels("No pic available!"), std::vector<int>{10});
    EXPECT_EQ(frames.frameNumbers(), (std::vector<uint64_t>{19, 20}));
}

TEST_F(FilePlayerTransportTest, NextAndPreviousPictureInALoop)
{
    recordAndOpen(5);
    ASSERT_EQ(player->playFilePlaySequence(8, 20, true), RtspLib::RET_OK);
    ASSERT_TRUE(vtest::waitFor([&] { return player->queuedFrames() >= player->readAheadLimit(); }));
    ASSERT_EQ(player->playFilePause(), RtspLib::RET_OK);

    // A step forwards takes its picture; a step back leaves it queued.
    EXPECT_EQ(player->playFileNextPicture(), RtspLib::RET_OK);
    EXPECT_EQ(player->playFilePreviousPicture(), RtspLib::RET_OK);
    // The picture taken before is decoded again on the spot.
    EXPECT_EQ(player->playFileNextPicture(), RtspLib::RET_OK);
    EXPECT_EQ(log.levels("Picture not yet available (next)! -> 9 -> we will seek"),
              std::vector<int>{20});
    EXPECT_EQ(player->playFilePreviousPicture(), RtspLib::RET_OK);
    // Below the start the loop wraps to the stop, past the stop to the start.
    EXPECT_EQ(player->playFilePreviousPicture(), RtspLib::RET_OK);
    EXPECT_EQ(player->playFileNextPicture(), RtspLib::RET_OK);
    EXPECT_EQ(player->playFileNextPicture(), RtspLib::RET_OK);
    EXPECT_EQ(frames.frameNumbers(), (std::vector<uint64_t>{9, 8, 9, 8, 20, 8, 9}));
    EXPECT_TRUE(matchesLive());
}

TEST_F(FilePlayerTransportTest, ReadAheadStaysWithinItsBudget)
{
    H264StreamOptions options;
    options.frames = 40;
    options.gop = 12;
    record(options);
    // The queue holds the frames as the decoder made them: the budget counts their bytes.
    open();
    ASSERT_EQ(player->playFilePlaySequence(2, 30, false), RtspLib::RET_OK);
    ASSERT_TRUE(vtest::waitFor([&] { return player->frameBytes() > 0; }));
    const size_t frameBytes = player->frameBytes();
    player.reset();
    struct Row {
        const char* name;
        size_t budget;
        uint64_t limit;
    };
    const Row rows[] = {
        {"three groups fit", size_t{256} << 20, 36},
        {"budget of twenty frames", 20 * frameBytes, 20},
        // Never less than a group of pictures and one more.
        {"budget of nothing", 1, 13},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CFfmpegFile::Tuning tuning;
        tuning.readAheadBudget = row.budget;
        open(false, tuning);
        ASSERT_EQ(player->playFilePlaySequence(2, 30, false), RtspLib::RET_OK);
        EXPECT_TRUE(vtest::waitFor([&] { return player->queuedFrames() >= row.limit; }));
        EXPECT_EQ(player->readAheadLimit(), row.limit);
        // One decode yields one picture at most: the thread stops at the limit.
        EXPECT_EQ(player->queuedFrames(), row.limit);
        player.reset();
    }
}

TEST_F(FilePlayerTransportTest, SplitFieldsPlayFieldByField)
{
    H264StreamOptions options;
    options.frames = 30;
    options.gop = 10;
    options.interlaced = true;
    // Even rows bright, odd rows dark: the top field is bright, the bottom field dark.
    options.paint = [](uint8_t* y, int stride, int width, int height, int) {
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col)
                y[row * stride + col] = row % 2 ? 30 : 220;
    };
    record(options);
    open(true);
    ASSERT_EQ(player->playFileSeek(12, kSingleFrameSeek), RtspLib::RET_OK);
    ASSERT_EQ(player->playFileNextPicture(), RtspLib::RET_OK);
    ASSERT_EQ(player->playFileNextPicture(), RtspLib::RET_OK);
    ASSERT_EQ(player->playFilePlaySequence(20, 25, true), RtspLib::RET_OK);
    EXPECT_TRUE(tickWhenFullUntil(3 + 4));

    const std::vector<Published> got = frames.pictures();
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(frames.frameNumbers(), (std::vector<uint64_t>{12, 12, 13, 20, 20, 21, 21}));
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        const bool top = got[i].scanningType == RtspLib::SCAN_FIELD_TOP;
        EXPECT_EQ(got[i].scanningType,
                  i == 1 || i == 4 || i == 6 ? RtspLib::SCAN_FIELD_BOTTOM : RtspLib::SCAN_FIELD_TOP);
        EXPECT_EQ(got[i].width, 32);
        EXPECT_EQ(got[i].height, 24);
        if (top) {
            EXPECT_GT(got[i].brightness(), 180);
        } else {
            EXPECT_LT(got[i].brightness(), 70);
        }
    }
}

namespace {

// A log whose line from the read thread's start holds that thread until the test lets it go.
class HoldingLog {
public:
    HoldingLog() { m_handler.set(&HoldingLog::onLog, this); }
    CLogHandler* handler() { return &m_handler; }
    bool holding()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_holding;
    }
    void release()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_released = true;
        m_wake.notify_all();
    }
    bool contains(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }

private:
    static void onLog(void* user, int, const char* format, va_list arguments)
    {
        auto* self = static_cast<HoldingLog*>(user);
        const std::string line = formatLogLine(format, arguments);
        std::unique_lock<std::mutex> guard(self->m_lock);
        self->m_lines.push_back(line);
        if (line != "CFfmpegFile::threadReadFile() started")
            return;
        self->m_holding = true;
        self->m_wake.wait(guard, [self] { return self->m_released; });
    }

    CLogHandler m_handler;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<std::string> m_lines;
    bool m_holding = false;
    bool m_released = false;
};

} // namespace

// A read thread that does not stop in time leaves the player paused with its publisher off.
TEST_F(FilePlayerTransportTest, DirectionChangeWhoseReadThreadDoesNotStop)
{
    H264StreamOptions options;
    options.frames = 30;
    options.gop = 10;
    record(options);
    HoldingLog holding;
    CFfmpegFile::Tuning tuning;
    tuning.readThreadStopWait = std::chrono::milliseconds(50);
    CFfmpegFile held(holding.handler(), false, clock, tuning);
    held.setCallbacks(&FrameRecorder::onFrame, &frames, &StatusRecorder::onStatus, &status);
    // Lets the thread go before the player is destroyed, whatever the test found.
    struct Release {
        HoldingLog& log;
        ~Release() { log.release(); }
    } releaseAtEnd{holding};
    ASSERT_EQ(held.playFileOpen(recording.name.c_str()), RtspLib::RET_OK);
    ASSERT_TRUE(vtest::waitFor([&] { return holding.holding(); }));
    ASSERT_EQ(held.playFilePlaySequence(3, 20, true), RtspLib::RET_OK);

    status.clear();
    EXPECT_EQ(held.playFileSpeed(-1.0), RtspLib::RET_OK);
    EXPECT_TRUE(holding.contains("Error: Closing read file thread!"));
    EXPECT_EQ(status.messages(), (Messages{RtspLib::STATUS_FRAMERATE, RtspLib::STATUS_PAUSED}));
    EXPECT_EQ(held.playFileResume(), RtspLib::RET_OK);
    clock.tick();
    EXPECT_EQ(frames.size(), 0u);
}
