#include "fenrow/dv/dvAVIFile.h"
#include "fenrow/dv/dvFrame.h"
#include "fenrow/dv/dvFrameLoad.h"
#include "fenrow/dv/dvMediaType.h"
#include "fenrow/dv/internal/alignedBuffer.h"
#include "fenrow/dv/tests/dvTestFiles.h"
#include "fenrow/dv/tests/dvTestSamples.h"
#include "tests/support/fakeVolumeFacts.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

using dvtest::kPalFrame;
using dvtest::kPalRecord;
using dvtest::numberedFrame;
using vvideo::dvFrameLoad;

namespace {

// A .dv file of numbered frames first .. first + count - 1, appended to what is there.
void appendDv(const char* name, uint32_t first, uint32_t count)
{
    std::ofstream out(name, std::ios::binary | std::ios::app);
    for (uint32_t k = first; k < first + count; ++k)
        out << dvtest::dvRecord(numberedFrame(kPalFrame, k));
}

// An AVI file of numbered frames 0 .. count - 1, as the record writer makes it.
bool writeAvi(const char16_t* name, uint32_t count)
{
    vvideo::dvAVIFile avi;
    if (!avi.create(name, kPalFrame))
        return false;
    vvideo::internal::alignedBuffer buffer(avi.getAVIFrameSize());
    for (uint32_t k = 0; k < count; ++k) {
        const std::string frame = numberedFrame(kPalFrame, k);
        std::memcpy(buffer.data() + 8, frame.data(), frame.size());
        if (!avi.writeFrame(reinterpret_cast<char*>(buffer.data()), kPalFrame, static_cast<uint32_t>(buffer.size())))
            return false;
    }
    avi.close();
    return true;
}

class FrameLoader : public ::testing::Test {
protected:
    // The loader's frame n once it is there; the number it holds, or -1.
    int64_t numberOf(uint64_t n)
    {
        vvideo::dvFrame frame(kPalFrame);
        if (!vtest::waitFor([&] { return loader.loaded(n); }) || !loader.get(&frame, n))
            return -1;
        return dvtest::get32(std::string(reinterpret_cast<char*>(frame.data()), 4), 0);
    }
    // Lets the thread make `n` more passes.
    bool passes(uint64_t n)
    {
        const uint64_t until = loader.passes() + n;
        return vtest::waitFor([&] { return loader.passes() >= until; });
    }

    vtest::FakeVolumeFacts volume{512};
    dvFrameLoad loader;
};

TEST_F(FrameLoader, RangesAreClampedBeforeTheFilesLastFrame)
{
    struct Row {
        const char* name;
        uint32_t frames;
        uint64_t from, to;
        uint32_t count;
        bool opens;
        uint64_t in, out;
        uint32_t pool;
    };
    const Row rows[] = {
        {"PastTheEndOf100", 100, 98, 150, 50, true, 98, 98, 1},
        {"WhollyPastTheEnd", 100, 150, 200, 50, true, 98, 98, 1},
        {"WithinTheFile", 100, 10, 19, 50, true, 10, 19, 10},
        {"PoolSmallerThanTheRange", 200, 0, 199, 50, true, 0, 198, 50},
        {"OneFrame", 1, 0, 0, 50, false, 0, 0, 0},
        {"Empty", 0, 0, 10, 50, false, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = std::string(row.name) + ".dv";
        vtest::writeFile(name, "");
        appendDv(name.c_str(), 0, row.frames);
        const vcore::str wide(name.c_str());
        ASSERT_EQ(loader.init(wide, row.from, row.to, row.count), row.opens);
        EXPECT_EQ(loader.inPoint(), row.in);
        EXPECT_EQ(loader.outPoint(), row.out);
        EXPECT_EQ(loader.poolSize(), row.pool);
        EXPECT_EQ(loader.file().opened(), row.opens);
        if (row.opens) {
            EXPECT_EQ(numberOf(row.in), static_cast<int64_t>(row.in));
        }
        loader.done();
    }
}

TEST_F(FrameLoader, TheSameFileKeepsItsFramesAndThread)
{
    appendDv("clip.dv", 0, 100);
    ASSERT_TRUE(loader.init(u"clip.dv", 0, 80, 50));
    ASSERT_EQ(numberOf(20), 20);
    const uint64_t before = loader.passes();
    EXPECT_TRUE(loader.init(u"CLIP.DV", 0, 80, 50)) << "the same file and range";
    EXPECT_GE(loader.passes(), before) << "the same thread goes on";
    EXPECT_TRUE(loader.loaded(20));

    EXPECT_TRUE(loader.init(u"clip.dv", 10, 150, 50)) << "another range";
    EXPECT_EQ(loader.inPoint(), 10u);
    EXPECT_EQ(loader.outPoint(), 150u) << "not clamped: the file may be growing";
    EXPECT_TRUE(loader.loaded(20)) << "the frames already loaded stay";
    EXPECT_GE(loader.passes(), before);
}

TEST_F(FrameLoader, AGrowingFileIsFollowedAndNoFrameIsTakenForAnother)
{
    appendDv("growing.dv", 0, 100);
    ASSERT_TRUE(loader.init(u"growing.dv", 0, 50, 50));
    ASSERT_TRUE(loader.init(u"growing.dv", 95, 130, 50));
    vvideo::dvFrame frame(kPalFrame);
    loader.get(&frame, 105);
    ASSERT_TRUE(passes(30));
    EXPECT_FALSE(loader.loaded(105)) << "frame 105 is not in the file yet";
    appendDv("growing.dv", 100, 30);
    EXPECT_EQ(numberOf(105), 105);
}

TEST_F(FrameLoader, ANewRangeWhileAFrameIsBeingReadLoadsFromTheNewRangesStart)
{
    // A frame of the old range read while the range changes is kept under its own number but
    // does not move where the loading goes on: that is the new range's start. Had it moved it,
    // the loading would go on past the end of the file and wait there for frame 110, with the
    // new range's first frames never loaded.
    appendDv("growing.dv", 0, 100);
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(loader.init(u"growing.dv", 0, 50, 50));
        ASSERT_TRUE(vtest::waitFor([&] { return loader.loaded(2); }));
        ASSERT_TRUE(loader.init(u"growing.dv", 95, 130, 50));
        vvideo::dvFrame frame(kPalFrame);
        loader.get(&frame, 110);
        ASSERT_TRUE(vtest::waitFor([&] { return loader.loaded(98); })) << "round " << round;
        loader.done();
    }
}

TEST_F(FrameLoader, AFrameNotThereYetIsLookedForAgainAFramePeriodLater)
{
    appendDv("growing.dv", 0, 100);
    ASSERT_TRUE(loader.init(u"growing.dv", 0, 50, 50));
    ASSERT_TRUE(loader.init(u"growing.dv", 95, 130, 50));
    vvideo::dvFrame frame(kPalFrame);
    loader.get(&frame, 110);
    // Loaded from the range's start until half a pool lies between it and frame 110; then each
    // pass tries frame 110 once and waits at least a frame period (40 ms): a lower bound only,
    // which no load of the machine can break.
    ASSERT_TRUE(vtest::waitFor([&] { return loader.loaded(98); }));
    ASSERT_TRUE(passes(1));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(passes(5));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4 * 40));
    appendDv("growing.dv", 100, 30);
    EXPECT_EQ(numberOf(110), 110);
}

TEST_F(FrameLoader, AnAviFileThatCannotBeReadEndsTheLoadingWithOneLine)
{
    ASSERT_TRUE(writeAvi(u"short.avi", 20));
    ASSERT_TRUE(loader.init(u"short.avi", 0, 18, 4));
    ASSERT_EQ(numberOf(0), 0);
    // Cut behind frame 3 while the reader has it open: the frames it listed are gone.
    ASSERT_EQ(::truncate("short.avi", 16896 + 3 * kPalRecord), 0);
    testing::internal::CaptureStdout();
    vvideo::dvFrame frame(kPalFrame);
    loader.get(&frame, 10);
    const bool ended = vtest::waitFor([&] { return !loader.running(); });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended) << "the loader goes on trying";
    size_t lines = 0;
    for (size_t at = out.find("FileIOAVI error: "); at != std::string::npos; at = out.find("FileIOAVI error: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << out;
    EXPECT_FALSE(loader.hasFile(u"short.avi")) << "a later replay opens the file again";
    EXPECT_FALSE(loader.loaded(10));
}

TEST_F(FrameLoader, TheNameTellsTheKindOfFile)
{
    ASSERT_TRUE(writeAvi(u"clip.AVI", 20));
    appendDv(".avi", 0, 20);
    struct Row {
        const char16_t* name;
        bool avi;
    };
    for (const Row& row : {Row{u"clip.AVI", true}, Row{u".avi", false}}) {
        SCOPED_TRACE(row.avi ? "AVI" : ".dv");
        ASSERT_TRUE(loader.init(row.name, 3, 10, 50));
        EXPECT_EQ(loader.file().opened(), !row.avi);
        EXPECT_EQ(numberOf(5), 5);
        vvideo::dvMediaType type;
        ASSERT_TRUE(loader.getType(type));
        EXPECT_EQ(type.frameSize(), kPalFrame);
        loader.done();
        EXPECT_FALSE(loader.getType(type));
    }
}

TEST_F(FrameLoader, ForwardPlayIsLoadedHalfAPoolAheadAndAJumpStartsAgain)
{
    appendDv("long.dv", 0, 200);
    ASSERT_TRUE(loader.init(u"long.dv", 0, 199, 50));
    // Asking for the frame the range starts at would say "still": the play begins one on.
    for (uint64_t f = 1; f <= 40; ++f)
        ASSERT_EQ(numberOf(f), static_cast<int64_t>(f));
    ASSERT_TRUE(vtest::waitFor([&] { return loader.loaded(64); }));
    ASSERT_TRUE(passes(30));
    EXPECT_FALSE(loader.loaded(65)) << "25 frames ahead, no more";
    EXPECT_TRUE(loader.loaded(15)) << "the pool keeps the frames behind";
    EXPECT_FALSE(loader.loaded(14));

    vvideo::dvFrame frame(kPalFrame);
    EXPECT_FALSE(loader.get(&frame, 140)) << "100 ahead: not loaded";
    ASSERT_TRUE(vtest::waitFor([&] { return loader.loaded(164); }));
    EXPECT_TRUE(loader.loaded(140));
    EXPECT_FALSE(loader.loaded(139));
    EXPECT_EQ(numberOf(150), 150);
}

TEST_F(FrameLoader, AtSpeedZeroOnlyTheFrameShownIsLoaded)
{
    appendDv("still.dv", 0, 200);
    loader.setSpeed(0);
    ASSERT_TRUE(loader.init(u"still.dv", 30, 150, 50));
    ASSERT_EQ(numberOf(30), 30);
    ASSERT_TRUE(passes(30));
    EXPECT_EQ(loader.framesLoaded(), 1u);
}

TEST_F(FrameLoader, EachStepSetsTheDirectionTheShortWayRound)
{
    appendDv("loop.dv", 0, 40);
    ASSERT_TRUE(loader.init(u"loop.dv", 10, 19, 50));
    struct Step {
        uint64_t frame;
        double speed;
    };
    // From 10: forward to the out point, across the seam to the in point, on, then still.
    const Step steps[] = {{19, 1.0}, {10, -1.0}, {11, 1.0}, {11, 0.0}, {10, -1.0}};
    vvideo::dvFrame frame(kPalFrame);
    for (const Step& step : steps) {
        loader.get(&frame, step.frame);
        EXPECT_EQ(loader.speed(), step.speed) << step.frame;
    }
}

TEST_F(FrameLoader, DoneLeavesItIdle)
{
    loader.done();
    EXPECT_FALSE(loader.running());
    appendDv("clip.dv", 0, 30);
    ASSERT_TRUE(loader.init(u"clip.dv", 0, 20, 50));
    ASSERT_EQ(numberOf(3), 3);
    loader.done();
    EXPECT_FALSE(loader.running());
    EXPECT_FALSE(loader.file().opened());
    EXPECT_EQ(loader.poolSize(), 0u);
    EXPECT_EQ(loader.inPoint(), 0u);
    EXPECT_EQ(loader.outPoint(), 0u);
    loader.done();
    EXPECT_FALSE(loader.running());
}

TEST_F(FrameLoader, AnAviFileReadThroughTheCacheReplaysItsTrueBytes)
{
    constexpr uint32_t kHeader = 16896;
    constexpr uint64_t kIndexAt = kHeader + 10ULL * kPalRecord;
    ASSERT_TRUE(writeAvi(u"aligned.avi", 10));
    std::string file = vtest::readFile("aligned.avi");
    // The frames' base offset 2 bytes on: no chunk starts on a sector any more.
    dvtest::put64(file, kIndexAt + 20, kHeader + 2);
    ASSERT_TRUE(vtest::writeFile("shifted.avi", file));
    ASSERT_TRUE(loader.init(u"shifted.avi", 0, 8, 10));
    // Played forward from frame 1 and round to frame 0.
    for (uint64_t k : {1, 2, 3, 4, 5, 6, 7, 8, 0}) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(vtest::waitFor([&] { return loader.loaded(k); }));
        vvideo::dvFrame frame(kPalFrame);
        ASSERT_TRUE(loader.get(&frame, k));
        const size_t at = kHeader + 2 + k * kPalRecord + 8;
        EXPECT_TRUE(std::string(reinterpret_cast<char*>(frame.data()), kPalFrame) == file.substr(at, kPalFrame));
    }
}

} // namespace
