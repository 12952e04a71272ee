/*
 * Exercises play from a frame store and from a recorded file, through the real filter, loader and
 * clock. Results are watched at two ends: the sink notes the number carried by the pictures
 * delivered to it, and the drain window collects the frame reports posted to it together with the
 * shared info record. The fixture connects the pins and gives the clock first; a test then fills
 * the store, initialises the filter, sets the drain and runs it. Pictures and reports already
 * under way when a command is given may still show the old state, so many checks drop the first
 * one or two. The last test drives a live source without a store.
 */
#include "fenrow/dv/dvFrame.h"
#include "fenrow/dv/dvFrameStore.h"
#include "fenrow/dv/dvInputPin.h"
#include "fenrow/dv/dvLiveFilter.h"
#include "fenrow/dv/dvOutputPin.h"
#include "fenrow/dv/dvPlayFilter.h"
#include "fenrow/dv/tests/drainWindow.h"
#include "fenrow/dv/tests/dvTestFiles.h"
#include "fenrow/dv/tests/dvTestFilters.h"
#include "fenrow/dv/tests/dvTestSamples.h"
#include "platform/dshow/clock.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "tests/support/fakeVolumeFacts.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <limits>
#include <vector>

using dvtest::kPalFrame;
using dvtest::kPalTime;
using vvideo::dvPlayFilter;

namespace {

using dvtest::drainWindow;
using dvtest::kDrainMessage;

std::vector<uint32_t> framesOf(const std::vector<drainWindow::report>& reports)
{
    std::vector<uint32_t> frames;
    for (const auto& r : reports)
        frames.push_back(r.frame);
    return frames;
}

// What was shown from the first frame of in..out on, each picture once.
std::vector<int32_t> shownFrom(std::vector<int32_t> numbers, int32_t in, int32_t out)
{
    // With nothing inside in..out the whole vector is erased and an empty one is returned, which
    // loops then rejects for its size. Only the lead-in is cut: {148, 149, 103, 103, 104} for
    // 100..109 gives {103, 104}, while a stray number further on stays and fails the check.
    auto first = std::find_if(numbers.begin(), numbers.end(), [&](int32_t n) { return n >= in && n <= out; });
    numbers.erase(numbers.begin(), first);
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

// The playback source over a frame store whose recording "rec.dv" holds frames 0 .. 149, with
// a sink that notes the number of every picture it is given and a drain window.
class Pump : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(clock, nullptr);
        // ring() is called from SetUp and not from a constructor, so the override in PumpRange is
        // the one that decides the size.
        ASSERT_TRUE(store.init(kPalFrame, kPalTime, ring()));
        ASSERT_EQ(filter->outputPin()->Connect(static_cast<IPin*>(sink->pin()), nullptr), S_OK);
        filter->SetSyncSource(clock);
        type.initDVType(kPalFrame, true);
    }
    void TearDown() override
    {
        // The pump has to end before anything else goes: it posts to drain and writes into info,
        // and both are destroyed after TearDown, while the filter is held by a plain reference
        // that is released below.
        filter->done();
        filter->outputPin()->Disconnect();
        sink->pin()->Disconnect();
        filter->Release();
        sink->Release();
        clock->Release();
    }
    // More than the 150 frames of a recording, so all of them remain in the ring. With 20, only
    // 130 to 149 could still be there, and a range such as 100..109 has to come from the file.
    virtual uint32_t ring() { return 200; }

    // The recording, then live play with the drain.
    void recordAndRun(uint32_t frames = 150)
    {
        ASSERT_TRUE(store.startRecord(u"rec.dv"));
        ASSERT_TRUE(dvtest::addFrames(store, samples, 0, frames));
        // Waits until the frames are in the file before the recording is ended. A failing ASSERT
        // leaves only this helper, and the test that called it carries on.
        ASSERT_TRUE(dvtest::writerCaughtUp(store));
        store.stopRecord();
        start();
    }
    void start()
    {
        ASSERT_TRUE(filter->init(store, type));
        // Set before Run so that the very first pass reports; the catch-up test compares the
        // reports from the first one on.
        filter->setInfoDrain(drain.hwnd, kDrainMessage, &info);
        ASSERT_EQ(filter->Run(0), S_OK);
    }
    // Pictures given to the sink from now on, at least `n`.
    std::vector<int32_t> shown(size_t n)
    {
        // The wait may time out, so fewer than n pictures can come back, and since numbers() is
        // read again after it there can also be more. Callers check the count themselves.
        sink->clearNumbers();
        vtest::waitFor([&] { return sink->numbers().size() >= n; });
        return sink->numbers();
    }

    // Members are built from top to bottom and destroyed in reverse, so com exists before the
    // initialisers below create the clock and the filters, and it outlives them.
    dvtest::comThread com;
    vtest::FakeVolumeFacts volume{512};
    dvtest::sampleMaker samples;
    vvideo::dvFrameStore store;
    IReferenceClock* clock = dvtest::created<IReferenceClock>(CLSID_SystemClock);
    dvPlayFilter* filter = new dvPlayFilter;
    dvtest::sinkFilter* sink = dvtest::sinkFilter::create();
    vvideo::dvMediaType type;
    drainWindow drain;
    play_info info;
};

TEST_F(Pump, LivePlayCatchesUpWithTheCapture)
{
    struct Row {
        const char* name;
        uint32_t captured;
        std::vector<uint32_t> drained;
    };
    // 30 ahead: the next pass jumps to the capture, whose next frame is not there yet. 10
    // ahead: an extra frame per pass until the lag is 4, then one a pass up to the capture.
    const Row rows[] = {{"ThirtyAhead", 30, {30, 30, 30}}, {"TenAhead", 10, {1, 3, 5, 6, 7, 8, 9, 10, 10}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts over: done stops the pump of the row before, and flush empties the store
        // so that the frames added next count from 0 again.
        filter->done();
        store.flush();
        ASSERT_TRUE(dvtest::addFrames(store, samples, 0, row.captured));
        // Old reports have to be dropped before start, since the comparison begins with the first
        // report of the new run.
        drain.clear();
        start();
        EXPECT_EQ(framesOf(drain.next(row.drained.size())), row.drained);
        // lastFrame is one past the newest frame: with 0..9 captured it reads 10. This is also
        // where the drained frames settle, having gone 1, 3, 5 by twos and then on by ones.
        EXPECT_EQ(info.lastFrame, row.captured);
        EXPECT_FALSE(info.loop);
        EXPECT_FALSE(filter->playing());
    }
}

// Whether each picture follows the one before it in a loop over in..out, `step` frames on;
// at least `n` pictures.
::testing::AssertionResult loops(const std::vector<int32_t>& pictures, int32_t in, int32_t out, int step,
                                 size_t n)
{
    if (pictures.size() < n)
        return ::testing::AssertionFailure() << pictures.size() << " pictures";
    const int32_t length = out - in + 1;
    // The first picture is taken as it is, because a test cannot know where in the loop it began
    // to look; only the steps between neighbours are checked.
    for (size_t k = 1; k < pictures.size(); ++k) {
        // C++ keeps the sign of a remainder, so length is added before the second one. Backward
        // from 100 in 100..109: (0 - 1) % 10 is -1, plus 10 is 9, and the expected picture is 109.
        const int32_t expected = in + ((pictures[k - 1] - in + step) % length + length) % length;
        if (pictures[k] != expected)
            return ::testing::AssertionFailure() << "picture " << k << " is " << pictures[k] << ", not " << expected;
    }
    return ::testing::AssertionSuccess();
}

// Runs of equal values: (value, how often in a row).
std::vector<std::pair<uint32_t, int>> runsOf(const std::vector<uint32_t>& values)
{
    std::vector<std::pair<uint32_t, int>> runs;
    for (uint32_t v : values) {
        // Only neighbours are merged, so a frame that comes round again in a loop opens a new run:
        // {100, 100, 101, 100} gives (100, 2), (101, 1), (100, 1).
        if (!runs.empty() && runs.back().first == v)
            ++runs.back().second;
        else
            runs.emplace_back(v, 1);
    }
    return runs;
}

// The pump with the ring given by the parameter.
class PumpRange : public Pump, public ::testing::WithParamInterface<uint32_t> {
protected:
    uint32_t ring() override { return GetParam(); }
};

TEST_P(PumpRange, ARangeLoopsForwardAndBackward)
{
    recordAndRun();
    ASSERT_TRUE(filter->play(100, 109, nullptr, 1.0, 0, 50));
    EXPECT_TRUE(filter->playing());
    EXPECT_EQ(filter->loader().inPoint(), 100u);
    EXPECT_TRUE(drain.until([](uint32_t f) { return f == 100; }));
    // The first pictures may still be the ones decided before the replay began.
    std::vector<int32_t> got = shownFrom(shown(40), 100, 109);
    // std::min keeps the erase inside the vector when fewer than two pictures arrived; loops then
    // fails on the count instead.
    got.erase(got.begin(), got.begin() + std::min<size_t>(2, got.size()));
    EXPECT_TRUE(loops(got, 100, 109, 1, 12));

    // Played over the running forward loop, without a stop between them. At speed -1 the picture
    // after 100 is 109.
    ASSERT_TRUE(filter->play(100, 109, nullptr, -1.0, 0, 50));
    got = shownFrom(shown(40), 100, 109);
    got.erase(got.begin(), got.begin() + std::min<size_t>(2, got.size()));
    EXPECT_TRUE(loops(got, 100, 109, -1, 12));
}

TEST_P(PumpRange, TheSamePlayAgainRestartsAtOnceWithoutReloading)
{
    recordAndRun();
    ASSERT_TRUE(filter->play(100, 109, nullptr, 1.0, 0, 50));
    ASSERT_TRUE(drain.until([](uint32_t f) { return f == 105; }));
    const uint64_t loaded = filter->loader().framesLoaded();
    // While paused the pump does not come round to 100 by itself, so the 100 expected below points
    // to the second play.
    ASSERT_TRUE(filter->setPause(true));
    // A long play delay: it would hold the call if the loader were started again.
    auto again = std::async(std::launch::async, [&] { return filter->play(109, 100, nullptr, 1.0, 60000, 50); });
    // The points are given as 109, 100 and still count as the same range. Should the wait fail,
    // leaving the test blocks until play returns, because a future from std::async waits in its
    // destructor.
    ASSERT_EQ(again.wait_for(vtest::kDefaultDeadline), std::future_status::ready);
    EXPECT_TRUE(again.get());
    EXPECT_EQ(filter->frame(), 100);
    EXPECT_GE(filter->loader().framesLoaded(), loaded) << "the loaded frames stay";
    EXPECT_TRUE(drain.until([](uint32_t f) { return f == 100; }));
}

// The range from the ring, and from the file through the loader once the ring has moved on.
INSTANTIATE_TEST_SUITE_P(RingOrFile, PumpRange, ::testing::Values(200u, 20u),
                         [](const ::testing::TestParamInfo<uint32_t>& i) {
                             return i.param == 200 ? std::string("FromTheRing") : std::string("FromTheFile");
                         });

TEST_F(Pump, SeekFrameWrapsIntoTheRange)
{
    recordAndRun();
    ASSERT_TRUE(filter->play(100, 109, nullptr, 1.0, 0, 50));
    // Paused so that the position set by seekFrame is not moved on before frame() reads it.
    ASSERT_TRUE(filter->setPause(true));
    // Both land five frames into the ten of the range: 125 is 25 past the start and 25 % 10 is 5;
    // 95 is 5 before it and -5 + 10 is 5.
    for (int64_t to : {125, 95}) {
        filter->seekFrame(to);
        EXPECT_EQ(filter->frame(), 105) << to;
        EXPECT_TRUE(drain.until([](uint32_t f) { return f == 105; })) << to;
    }
    filter->setPause(false);
    filter->live();
    filter->seekFrame(125);
    EXPECT_EQ(filter->frame(), 125) << "live play wraps nothing";
}

TEST_F(Pump, AtHalfSpeedEachFrameIsShownOnTwoPasses)
{
    recordAndRun();
    ASSERT_TRUE(filter->play(100, 109, nullptr, 0.5, 0, 50));
    ASSERT_TRUE(drain.until([](uint32_t f) { return f == 100; }));
    // At two passes a frame, 24 reports make about twelve runs. The last run may be cut off by the
    // end of the reading just as the first may by its start, so the loop below leaves out both.
    const auto runs = runsOf(framesOf(drain.next(24)));
    ASSERT_GE(runs.size(), 8u);
    // The first run may have begun before the messages were read.
    for (size_t k = 1; k + 1 < runs.size(); ++k) {
        EXPECT_EQ(runs[k].second, 2) << "frame " << runs[k].first;
        EXPECT_EQ(runs[k].first, runs[k - 1].first == 109 ? 100 : runs[k - 1].first + 1);
    }
}

TEST_F(Pump, PauseHoldsThePictureWhileTheReportsGoOn)
{
    std::atomic<int> passes{0};
    struct counter {
        std::atomic<int>* n;
        void onPlayTime() { ++*n; }
    } count{&passes};
    filter->connect(u"playTime", &count, nullptr, &counter::onPlayTime);
    recordAndRun();
    ASSERT_TRUE(filter->play(100, 109, nullptr, 1.0, 0, 50));
    ASSERT_TRUE(drain.until([](uint32_t f) { return f == 103; }));
    ASSERT_TRUE(filter->setPause(true));
    EXPECT_TRUE(filter->paused());
    drain.clear();
    const std::vector<drainWindow::report> reports = drain.next(10);
    ASSERT_EQ(reports.size(), 10u);
    // The report read first may come from a pass decided before the pause.
    const uint32_t held = reports[1].frame;
    for (size_t k = 1; k < reports.size(); ++k) {
        EXPECT_EQ(reports[k].frame, held);
        EXPECT_EQ(reports[k].record, &info);
    }
    // Taken from the report, which keeps its own values, while the pump goes on writing into info.
    const play_info last = reports.back().info;
    EXPECT_EQ(last.playedFrame, held);
    EXPECT_EQ(last.inFrame, 100u);
    EXPECT_EQ(last.outFrame, 109u);
    EXPECT_EQ(last.lastFrame, 150u);
    EXPECT_TRUE(last.loop);
    EXPECT_FALSE(last.recording);
    std::vector<int32_t> pictures = shown(6);
    // The first picture may have been decided before the pause, so only those after it must equal
    // the held frame.
    pictures.erase(pictures.begin());
    EXPECT_EQ(pictures, std::vector<int32_t>(pictures.size(), static_cast<int32_t>(held)));
    EXPECT_EQ(filter->playedFrame(), held);
    EXPECT_GE(passes.load(), 10);
    // count and passes live in this function, but the pump runs on until TearDown, so the
    // connection must be gone before the test returns.
    filter->disconnect();

    filter->setRecording(true);
    EXPECT_TRUE(drain.until([&](uint32_t) { return info.recording; }));
}

TEST_F(Pump, AReplayOfZeroToAllBitsOnAnOpenFilePlaysOn)
{
    recordAndRun();
    ASSERT_TRUE(filter->play(100, 109, nullptr, 1.0, 0, 50));
    ASSERT_TRUE(drain.until([](uint32_t f) { return f == 105; }));
    // A replay from 0 to -1: the loader keeps its file and takes the range as it is.
    ASSERT_TRUE(filter->play(0, ~0ULL, nullptr, 1.0, 0, 50));
    // The out point is not cut back to the 150 recorded frames.
    EXPECT_EQ(filter->loader().outPoint(), ~0ULL);
    EXPECT_TRUE(drain.until([](uint32_t f) { return f == 10; }));
    const auto reports = drain.next(3);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports.back().info.inFrame, 0u);
    EXPECT_EQ(reports.back().info.outFrame, ~0ULL);
    // From 0 to all bits set, the length out - in + 1 is 0 in 64 unsigned bits, which leaves no
    // period to divide by; the position is therefore expected to stay at -3.
    filter->seekFrame(-3);
    EXPECT_EQ(filter->frame(), -3) << "nothing to wrap into";
    // Positions far out and speeds beyond any period wrap or saturate, never overflow.
    filter->seekFrame(std::numeric_limits<int64_t>::max());
    // 1e300 is far above the largest 64-bit integer, about 9.2e18, and C++ leaves such a
    // conversion undefined. Reports that keep coming show that the pump goes on.
    filter->setSpeed(1e300);
    EXPECT_EQ(drain.next(3).size(), 3u);
    filter->setSpeed(-1e300);
    EXPECT_EQ(drain.next(3).size(), 3u);
}

TEST_F(Pump, AReplayOfAFileThatCannotBeOpenedChangesNothing)
{
    recordAndRun();
    EXPECT_FALSE(filter->play(10, 20, u"missing.dv", 1.0, 0, 50));
    EXPECT_FALSE(filter->playing());
    // Never given a store by init, so a null file name has no recording to stand for and play must
    // refuse.
    dvPlayFilter* bare = new dvPlayFilter;
    EXPECT_FALSE(bare->play(10, 20, nullptr, 1.0, 0, 50)) << "no file and no store";
    bare->Release();
}

TEST_F(Pump, ADrainReplacedAndFreedIsNeverWrittenAgain)
{
    recordAndRun();
    ASSERT_TRUE(filter->play(100, 109, nullptr, 1.0, 0, 50));
    // Repeated so that the replacement can meet the pump at different points of its pass.
    for (int round = 0; round < 20; ++round) {
        auto* record = new play_info;
        filter->setInfoDrain(drain.hwnd, kDrainMessage, record);
        EXPECT_TRUE(vtest::waitFor([&] {
            // Messages left from earlier rounds carry pointers to records already deleted, so
            // lParam is only compared and never followed.
            MSG msg;
            while (PeekMessageW(&msg, drain.hwnd, kDrainMessage, kDrainMessage, PM_REMOVE))
                if (reinterpret_cast<play_info*>(msg.lParam) == record)
                    return true;
            return false;
        }));
        // Once this returns the pump must have finished with record, as the next line frees it.
        // The return value is the window that was set before.
        EXPECT_EQ(filter->setInfoDrain(nullptr, 0, nullptr), drain.hwnd);
        delete record; // written again after this, the sanitizer build would fail
    }
    EXPECT_EQ(filter->setInfoDrain(drain.hwnd, kDrainMessage, &info), nullptr);
}

TEST_F(Pump, DoneDuringAReplayEndsThePumpFirst)
{
    recordAndRun();
    ASSERT_TRUE(filter->play(100, 140, nullptr, 2.0, 0, 50));
    // At double speed the reports may step over a given number, so a threshold is awaited and not
    // one exact frame.
    ASSERT_TRUE(drain.until([](uint32_t f) { return f >= 110; }));
    filter->done();
    EXPECT_FALSE(filter->running());
    EXPECT_FALSE(filter->loader().running());
    EXPECT_EQ(filter->period(), 0);
}

TEST_F(Pump, AFileIsReplayedWithoutAStore)
{
    recordAndRun();
    filter->done();
    sink->clearNumbers();
    // Takes the place of init: no store and no media type are passed, and the frame period checked
    // next is there all the same. The points 20, 10 are put in order.
    ASSERT_TRUE(filter->playinit(20, 10, u"rec.dv", 1.0, 0, 50));
    EXPECT_EQ(filter->period(), kPalTime);
    EXPECT_EQ(filter->loader().inPoint(), 10u);
    EXPECT_EQ(filter->loader().outPoint(), 20u);
    filter->setInfoDrain(drain.hwnd, kDrainMessage, &info);
    ASSERT_EQ(filter->Run(0), S_OK);
    std::vector<int32_t> got = shownFrom(shown(30), 10, 20);
    got.erase(got.begin(), got.begin() + std::min<size_t>(1, got.size()));
    EXPECT_TRUE(loops(got, 10, 20, 1, 12));
    // The run with the store may have left 150 in info, so the 0 shows that this run wrote the
    // field itself.
    EXPECT_EQ(info.lastFrame, 0u) << "no store";
}

TEST(LiveSource, DeliversTheNewestFrameAdded)
{
    dvtest::comThread com;
    IReferenceClock* clock = dvtest::created<IReferenceClock>(CLSID_SystemClock);
    auto* source = new vvideo::dvLiveFilter;
    dvtest::sinkFilter* sink = dvtest::sinkFilter::create();
    ASSERT_EQ(source->outputPin()->Connect(static_cast<IPin*>(sink->pin()), nullptr), S_OK);
    vvideo::dvMediaType type;
    type.initDVType(kPalFrame, true);
    ASSERT_TRUE(source->init(type));
    EXPECT_EQ(source->period(), kPalTime);
    EXPECT_EQ(source->frameSize(), kPalFrame);
    source->SetSyncSource(clock);
    ASSERT_EQ(source->Run(0), S_OK);
    const std::string grey = dvtest::greyFrame();
    const auto greyNumber = static_cast<int32_t>(dvtest::get32(grey, 0));
    // The grey picture has no number of its own; its first four bytes, read as one, serve to
    // recognise it at the sink.
    EXPECT_TRUE(vtest::waitFor([&] { return sink->lastNumber == greyNumber; })) << "grey before any frame";
    for (uint32_t n : {7, 8, 9}) {
        const std::string bytes = dvtest::numberedFrame(kPalFrame, n);
        vvideo::dvFrame frame(kPalFrame, bytes.data());
        ASSERT_TRUE(source->addFrame(frame));
        // Each frame is awaited before the next is added, because only the newest is delivered and
        // an earlier one could be passed over.
        EXPECT_TRUE(vtest::waitFor([&] { return sink->lastNumber == static_cast<int32_t>(n); })) << n;
    }
    // Reading the count resets it: three frames were added, so the first call answers 3 and the
    // second 0.
    EXPECT_EQ(source->frames(), 3u);
    EXPECT_EQ(source->frames(), 0u);
    source->done();
    EXPECT_FALSE(source->running());
    source->outputPin()->Disconnect();
    sink->pin()->Disconnect();
    source->Release();
    sink->Release();
    clock->Release();
}

} // namespace
