/*
 * Drives a ring of DV frames and the writer that drains it into .dv or .avi files, then judges
 * both by what comes back out. The fixture sets up a store with a ring of 50; the tests add frames
 * whose content carries a number, so a lost, repeated or shifted frame shows in the bytes.
 * Recordings follow one order: start, add, wait until the writer has caught up, stop, read the
 * file. The last test holds the writer in a callback to force the overrun that ordinary timing
 * would produce only by chance, and decodes the result with FFmpeg.
 */
#include "fenrow/dv/dvFrame.h"
#include "fenrow/dv/dvFrameStore.h"
#include "fenrow/dv/internal/writerPriority.h"
#include "fenrow/dv/tests/dvTestDecode.h"
#include "fenrow/dv/tests/dvTestFiles.h"
#include "fenrow/dv/tests/dvTestFilters.h"
#include "fenrow/dv/tests/dvTestSamples.h"
#include "platform/dshow/syntheticDv.h"
#include "tests/support/fakeVolumeFacts.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using dvtest::kPalFrame;
using dvtest::kPalRecord;
using dvtest::kPalTime;
using dvtest::numberedFrame;
using vvideo::dvFrameStore;

namespace {

class FrameStore : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so the tests can rely on a ring of
    // 50 PAL frames.
    void SetUp() override { ASSERT_TRUE(store.init(kPalFrame, kPalTime, 50)); }

    bool add(uint32_t first, uint32_t count) { return dvtest::addFrames(store, samples, first, count); }

    // Records `count` numbered frames from `first` into `name` and closes it.
    void record(const char16_t* name, uint32_t first, uint32_t count)
    {
        // A fatal assertion leaves only this helper, not the test that called it; the caller then
        // goes on and reports its own mismatches.
        ASSERT_TRUE(store.startRecord(name));
        ASSERT_TRUE(add(first, count));
        // Waiting before the stop fixes what the file must hold: the expected contents then do not
        // depend on how far the writer had got.
        ASSERT_TRUE(dvtest::writerCaughtUp(store));
        store.stopRecord();
    }

    // Members are destroyed in reverse order, so the store goes first and the samples, the volume
    // facts and this object outlive it. Keep the store last.
    dvtest::comThread com;
    vtest::FakeVolumeFacts volume{512};
    dvtest::sampleMaker samples;
    dvFrameStore store;
};

// What a .dv file holds whose records carry the numbered frames of `numbers`.
std::string dvImage(std::initializer_list<uint32_t> numbers)
{
    std::string image;
    for (uint32_t n : numbers)
        image += dvtest::dvRecord(numberedFrame(kPalFrame, n));
    return image;
}

TEST_F(FrameStore, RecordingsHoldEveryFrameInOrder)
{
    const uint32_t frames = 120; // more than two rings
    record(u"take.dv", 0, frames);
    const std::string file = vtest::readFile("take.dv");
    ASSERT_EQ(file.size(), static_cast<size_t>(frames) * kPalRecord);
    // Comparing record by record with ASSERT_TRUE names the first bad record; ASSERT_EQ would
    // print the binary contents.
    for (uint32_t k = 0; k < frames; ++k)
        ASSERT_TRUE(file.substr(static_cast<size_t>(k) * kPalRecord, kPalRecord) == dvImage({k})) << "record " << k;

    record(u"take.avi", 0, frames);
    for (uint32_t k = 0; k < frames; ++k)
        ASSERT_TRUE(dvtest::aviFrame(u"take.avi", k) == numberedFrame(kPalFrame, k)) << "frame " << k;
    // Frames are numbered from 0, so number 120 is one past the end; an empty answer shows that
    // the file holds no extra frame.
    EXPECT_TRUE(dvtest::aviFrame(u"take.avi", frames).empty());
    EXPECT_EQ(store.lostFrames(), 0u);
    EXPECT_EQ(store.failedWrites(), 0u);
}

TEST_F(FrameStore, FrameLimitEndsTheFileWhileTheCountersGoOn)
{
    // The limit counts frames, not bytes: of the 130 frames added, 0 to 99 reach the file and the
    // last record starts at 99 * kPalRecord.
    store.setMaxFilesize(100);
    record(u"limited.dv", 0, 130);
    EXPECT_EQ(store.lastFrame(), 130u);
    // The written counter tells how far the writer has come, not how many records the file has;
    // here it runs 30 past the file's end.
    EXPECT_EQ(store.writtenFrame(), 130u);
    const std::string file = vtest::readFile("limited.dv");
    ASSERT_EQ(file.size(), 100u * kPalRecord);
    EXPECT_TRUE(file.substr(99u * kPalRecord) == dvImage({99}));
}

TEST_F(FrameStore, NoRecordingWithoutAFrameSize)
{
    dvFrameStore fresh;
    EXPECT_FALSE(fresh.startRecord(u"never.dv"));
    // done() takes the frame size away again, so a store that was once ready refuses just like the
    // fresh one above.
    store.done();
    EXPECT_FALSE(store.startRecord(u"never.dv"));
    // Neither refused start may leave a file behind, not even an empty one.
    EXPECT_FALSE(vcore::file::exist(u"never.dv"));
}

TEST_F(FrameStore, ANewRecordingClosesTheFirstAndCountsFromZero)
{
    ASSERT_TRUE(store.startRecord(u"first.dv"));
    ASSERT_TRUE(add(0, 10));
    ASSERT_TRUE(dvtest::writerCaughtUp(store));
    // There is no stopRecord() before this: the second start alone has to finish first.dv with its
    // ten records.
    ASSERT_TRUE(store.startRecord(u"second.dv"));
    EXPECT_EQ(store.lastFrame(), 0u);
    EXPECT_EQ(store.writtenFrame(), 0u);
    // The content numbers start at 500 while the store counts from 0, so a frame left over from
    // the first recording could not pass for one of these.
    ASSERT_TRUE(add(500, 5));
    ASSERT_TRUE(dvtest::writerCaughtUp(store));
    store.stopRecord();
    EXPECT_TRUE(vtest::readFile("first.dv") == dvImage({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(vtest::readFile("second.dv") == dvImage({500, 501, 502, 503, 504}));
}

TEST_F(FrameStore, TheNameChoosesTheFileKind)
{
    struct Row {
        const char16_t* name;
        const char* path;
        bool avi;
    };
    // The match ignores case and accepts ".avi" in the middle of a name, but needs something
    // before the dot: ".avi" alone and "avi" without a dot both give plain .dv records.
    const Row rows[] = {
        {u"clip.AVI", "clip.AVI", true},
        {u"clip.Avi.dv", "clip.Avi.dv", true},
        {u".avi", ".avi", false},
        {u"clip.dv", "clip.dv", false},
        {u"avi", "avi", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        record(row.name, 0, 2);
        const std::string file = vtest::readFile(row.path);
        ASSERT_GE(file.size(), 8u);
        // An AVI file is a RIFF container and starts with these four letters; a .dv file starts
        // directly with its first record.
        EXPECT_EQ(file.substr(0, 4) == "RIFF", row.avi);
        if (!row.avi) {
            EXPECT_TRUE(file == dvImage({0, 1}));
        }
    }
}

TEST_F(FrameStore, OnlyWholeFramesEnterTheRing)
{
    // This sample is 80 bytes short of a frame.
    IMediaSample* shortSample = samples.make(std::string(kPalFrame - 80, '\x11'));
    ASSERT_NE(shortSample, nullptr);
    EXPECT_FALSE(store.add(shortSample));
    shortSample->Release();
    EXPECT_FALSE(store.add(nullptr));
    // Refused samples use up no number, so the good frame that follows moves the counter from 0 to
    // 1.
    EXPECT_EQ(store.lastFrame(), 0u);
    ASSERT_TRUE(add(7, 1));
    EXPECT_EQ(store.lastFrame(), 1u);
}

TEST_F(FrameStore, FramesComeBackByNumberWhileTheRingHoldsThem)
{
    ASSERT_TRUE(add(1000, 60)); // numbers 0 .. 59, ring of 50
    vvideo::dvFrame frame(kPalFrame);
    // With 60 frames in a ring of 50, numbers 0 to 9 are gone and 10 is the oldest left; 60 would
    // be the next one.
    EXPECT_FALSE(store.get(&frame, 9)) << "overwritten";
    EXPECT_FALSE(store.get(&frame, 60));
    EXPECT_FALSE(store.get(&frame, ~0ULL)) << "no empty slot answers";
    ASSERT_TRUE(store.get(&frame, 10));
    // The frame's first four bytes carry its content number: number 10 of the store was made as
    // 1000 + 10.
    EXPECT_EQ(dvtest::get32(std::string(reinterpret_cast<char*>(frame.data()), 8), 0), 1010u);

    IMediaSample* sample = samples.make(std::string(kPalFrame, '\0'));
    ASSERT_NE(sample, nullptr);
    // The sample gets times beforehand so that the check below can tell that get() cleared them,
    // rather than finding a sample that had none.
    REFERENCE_TIME start = 5;
    REFERENCE_TIME end = 6;
    sample->SetTime(&start, &end);
    ASSERT_TRUE(store.get(sample, 59));
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), kPalFrame), numberedFrame(kPalFrame, 1059));
    EXPECT_EQ(sample->GetTime(&start, &end), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(sample->IsSyncPoint(), S_OK);
    EXPECT_EQ(sample->IsDiscontinuity(), S_OK);
    sample->Release();
}

TEST_F(FrameStore, FlushEmptiesTheRing)
{
    ASSERT_TRUE(add(0, 5));
    testing::internal::CaptureStdout();
    store.flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "flush record\n");
    // Numbering restarts as well, so frame 0, present a moment ago, is no longer found.
    EXPECT_EQ(store.lastFrame(), 0u);
    vvideo::dvFrame frame(kPalFrame);
    EXPECT_FALSE(store.get(&frame, 0));
}

TEST(WriterPriority, FollowsTheBacklogOfARingOf50)
{
    struct Row {
        uint64_t backlog;
        int priority;
    };
    // The rows sit on both sides of each border: 16 and 17 around a third of 50, 25 and 26 around
    // its half, both rounded down.
    const Row rows[] = {{0, THREAD_PRIORITY_BELOW_NORMAL},  {16, THREAD_PRIORITY_BELOW_NORMAL},
                        {17, THREAD_PRIORITY_ABOVE_NORMAL}, {25, THREAD_PRIORITY_ABOVE_NORMAL},
                        {26, THREAD_PRIORITY_HIGHEST},      {50, THREAD_PRIORITY_HIGHEST}};
    for (const Row& row : rows)
        EXPECT_EQ(vvideo::internal::writerPriority::choose(row.backlog, 50), row.priority) << row.backlog;
}

TEST(WriterPriority, ChangesOnlyWhenAChangeIsDue)
{
    struct Step {
        uint64_t backlog;
        // Empty when the thread's priority is to stay as it is.
        std::optional<int> set;
    };
    // Below normal counts as set at first: the thread keeps its normal priority until 17.
    const Step steps[] = {{1, std::nullopt},
                          {16, std::nullopt},
                          {17, THREAD_PRIORITY_ABOVE_NORMAL},
                          {20, std::nullopt},
                          {26, THREAD_PRIORITY_HIGHEST},
                          {30, std::nullopt},
                          {3, THREAD_PRIORITY_BELOW_NORMAL},
                          {2, std::nullopt}};
    // One object takes the steps in order, since each answer depends on the one before: 20 gives
    // nothing because 17 has already asked for the same priority.
    vvideo::internal::writerPriority priority;
    for (const Step& step : steps)
        EXPECT_EQ(priority.next(step.backlog, 50), step.set) << step.backlog;
}

// Holds the writer inside its first "poolInfo" until the test lets it go, so the test can fill
// the ring behind its back; records the writer's priority at every report.
class heldWriter {
public:
    explicit heldWriter(dvFrameStore& store) : _store(store) {}

    // The first call blocks its caller, the writer; later calls only note the priority and return.
    void onPoolInfo(uint64_t, uint64_t, uint32_t)
    {
        std::unique_lock<std::mutex> lock(_lock);
        priorities.push_back(_store.writerPriority());
        if (priorities.size() > 1)
            return;
        _held = true;
        _changed.notify_all();
        // Waiting gives up the lock, so held() and release() can take it. The predicate also
        // covers a release that comes before the wait begins.
        _changed.wait(lock, [&] { return _released; });
    }
    bool held()
    {
        std::unique_lock<std::mutex> lock(_lock);
        // The wait is bounded: a writer that does not report makes the test fail instead of hang.
        return _changed.wait_for(lock, vtest::kDefaultDeadline, [&] { return _held; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(_lock);
        _released = true;
        _changed.notify_all();
    }

    // Read once the writer has stopped.
    std::vector<int> priorities;

private:
    dvFrameStore& _store;
    std::mutex _lock;
    std::condition_variable _changed;
    bool _held = false;
    bool _released = false;
};

TEST_F(FrameStore, AWriterWithASmallBacklogKeepsTheNormalPriority)
{
    ASSERT_TRUE(store.startRecord(u"calm.dv"));
    ASSERT_TRUE(dvtest::addFrames(store, samples, 0, 60, 10));
    ASSERT_TRUE(dvtest::writerCaughtUp(store));
    store.stopRecord();
    // Normal, not below normal: the choice for a small backlog counts as already set, so the
    // thread's priority is left alone.
    EXPECT_EQ(store.writerPriority(), THREAD_PRIORITY_NORMAL);
}

TEST_F(FrameStore, ALappedWriterWritesGreyRecordsAndKeepsEveryLaterFrameInPlace)
{
    // This second init replaces the fixture's ring of 50 with one of 8, small enough to lap with
    // 20 frames.
    ASSERT_TRUE(store.init(kPalFrame, kPalTime, 8));
    // The synthetic camera's frames, so that a decoder shows what each record holds.
    std::vector<std::string> camera;
    for (uint32_t n = 0; n < 20; ++n) {
        const std::vector<uint8_t> frame = platform::syntheticDvFrame(true, n);
        ASSERT_EQ(frame.size(), kPalFrame);
        camera.emplace_back(frame.begin(), frame.end());
    }
    struct Row {
        const char16_t* name;
        bool avi;
    };
    for (const Row row : {Row{u"lapped.dv", false}, Row{u"lapped.avi", true}}) {
        SCOPED_TRACE(row.avi ? "AVI" : ".dv");
        heldWriter writer(store);
        store.connect(u"poolInfo", &writer, nullptr, &heldWriter::onPoolInfo);
        ASSERT_TRUE(store.startRecord(row.name));
        IMediaSample* first = samples.make(camera[0]);
        ASSERT_TRUE(store.add(first));
        first->Release();
        // The other frames may come only once the writer is held; otherwise it could write some of
        // them first and the number lost would vary.
        ASSERT_TRUE(writer.held());
        // Frames 1 .. 19 behind the writer's back: the ring of 8 keeps 12 .. 19.
        for (uint32_t n = 1; n < 20; ++n) {
            IMediaSample* sample = samples.make(camera[n]);
            ASSERT_TRUE(store.add(sample));
            sample->Release();
        }
        writer.release();
        ASSERT_TRUE(dvtest::writerCaughtUp(store));
        // Frame 0 is lost too, since the writer was held before it took it: 20 frames less the 8
        // in the ring leaves 12. The second row expects 12 again and not 24, so the count restarts
        // with each recording.
        EXPECT_EQ(store.lostFrames(), 12u);
        store.stopRecord();
        // The callback target dies at the end of this pass while the store lives on, so it has to
        // be disconnected before the next recording starts.
        store.disconnect();
        // Each report shows the priority the pass before chose: highest for a backlog of 20 in a
        // ring of 8, then lower as the writer catches up.
        const std::vector<int> expected = [&] {
            // Twenty frames give twenty reports: these two at normal, then eighteen for the
            // backlogs 19 down to 2. The choice made for a backlog of 1 has no later report to
            // show it.
            std::vector<int> p{THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_NORMAL};
            for (int backlog = 19; backlog > 1; --backlog)
                p.push_back(vvideo::internal::writerPriority::choose(backlog, 8));
            return p;
        }();
        EXPECT_EQ(writer.priorities, expected);

        const std::string grey = dvtest::greyFrame();
        const std::string file = vtest::readFile("lapped.dv");
        if (!row.avi) {
            ASSERT_EQ(file.size(), 20u * kPalRecord);
        }
        for (uint32_t k = 0; k < 20; ++k) {
            // A record's position equals its frame number: grey stands in for 0 to 11, and frame
            // 12 is still found at record 12.
            const std::string expected = k < 12 ? grey : camera[k];
            if (row.avi)
                ASSERT_TRUE(dvtest::aviFrame(row.name, k) == expected) << k;
            else
                ASSERT_TRUE(file.substr(k * kPalRecord, kPalRecord) == dvtest::dvRecord(expected)) << k;
        }

        // A player decodes every record, the grey ones to a grey picture: the recording keeps
        // its count and its time.
        std::vector<dvtest::decodedPicture> pictures;
        if (row.avi) {
            const std::optional<std::vector<dvtest::decodedPicture>> decoded = dvtest::decodeFile("lapped.avi");
            ASSERT_TRUE(decoded) << "FFmpeg refuses the file or one of its frames";
            pictures = *decoded;
        } else {
            for (uint32_t k = 0; k < 20; ++k) {
                const std::optional<dvtest::decodedPicture> picture =
                    dvtest::decodeDv(file.substr(k * kPalRecord + 8, kPalFrame));
                ASSERT_TRUE(picture) << "FFmpeg refuses record " << k;
                pictures.push_back(*picture);
            }
        }
        ASSERT_EQ(pictures.size(), 20u);
        for (uint32_t k = 0; k < 20; ++k) {
            // This checks both ways: the camera's frames from 12 on must not decode as grey.
            EXPECT_EQ(pictures[k].grey, k < 12) << k;
            EXPECT_EQ(pictures[k].width, 720) << k;
            EXPECT_EQ(pictures[k].height, 576) << k;
        }
    }
}

} // namespace
