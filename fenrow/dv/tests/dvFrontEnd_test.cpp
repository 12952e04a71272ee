// The front end's own members: the text commands, the play time, the writer's reports, the log
// and the file replay without a camera, on a front end of the test's own.
#include "fenrow/dv/dvAVIFile.h"
#include "fenrow/dv/dvFrameLoad.h"
#include "fenrow/dv/dvFrontEnd.h"
#include "fenrow/dv/dvPlayFilter.h"
#include "fenrow/dv/internal/alignedBuffer.h"
#include "fenrow/dv/tests/dvTestFiles.h"
#include "fenrow/dv/tests/dvTestSamples.h"
#include "fenrow/dv/tests/dvTestStation.h"
#include "platform/dshow/syntheticDv.h"
#include "platform/sys/kernel.h"
#include "tests/support/configHome.h"
#include "tests/support/fakeVolumeFacts.h"
#include "tests/support/standardError.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using dvtest::fenrowLog;
using dvtest::hostWindow;
using dvtest::serveUntil;

namespace {

// The reports the front end passed on as "recInfo".
std::vector<std::vector<uint64_t>> reported;
void noteRecInfo(uint64_t in, uint64_t out, uint32_t count)
{
    reported.push_back({in, out, count});
}

class DvFrontEnd : public ::testing::Test {
protected:
    vtest::ConfigHome config;
    vtest::FakeVolumeFacts volume{512};
    dvtest::cameras list{"synthetic:pal"};
};

// The synthetic camera's frames first .. first + count - 1 in an AVI file, as the record writer
// makes it; the file's bytes.
std::string cameraAvi(const char16_t* name, uint64_t first, uint32_t count)
{
    vvideo::dvAVIFile avi;
    if (!avi.create(name, dvtest::kPalFrame))
        return "";
    vvideo::internal::alignedBuffer buffer(avi.getAVIFrameSize());
    for (uint64_t k = first; k < first + count; ++k) {
        const std::vector<uint8_t> frame = platform::syntheticDvFrame(true, k);
        std::memcpy(buffer.data() + 8, frame.data(), frame.size());
        if (!avi.writeFrame(reinterpret_cast<char*>(buffer.data()), dvtest::kPalFrame,
                            static_cast<uint32_t>(buffer.size())))
            return "";
    }
    avi.close();
    return vtest::readFile(vcore::str(name).getStr());
}

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's runtime, whose own header the compiler does not ship.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// The memory the process holds in bytes. Under the address sanitizer, the heap's live blocks:
// freed blocks wait in its quarantine and stay resident, more of them the longer a busy
// machine makes the test run.
uint64_t memoryInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const std::string status = vtest::readFile("/proc/self/status");
    const size_t at = status.find("VmRSS:");
    return at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + 6, nullptr, 10) * 1024;
#endif
}

size_t countOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST_F(DvFrontEnd, TextCommandsSetTheElementPoints)
{
    vvideo::dvFrontEnd fe;
    struct Row {
        const char* text;
        bool in;
        int element;
        int64_t frame;
    };
    // In order: each row's point is read after its command.
    const Row rows[] = {
        {"XI021500", true, 2, 1500},
        {"XO021650", false, 2, 1650},
        {"XI035", true, 3, 5},
        {"XI03-1", true, 3, -1},
        {"XI127", true, 12, 7},
        {"XI12", true, 12, 0},
        {"XI99123", true, 99, 123},
        {"XIab77", true, 0, 77},
        {"XI010x1F", true, 1, 31},
        {"XI01 -5", true, 1, -5},
        {"XI01 12ab", true, 1, 12},
        {"XI1", true, 1, 0},
        {"XO05", false, 5, 0},
        {"XI-1500", true, 0, 77},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_TRUE(fe.call(row.text));
        EXPECT_EQ(row.in ? fe.inPoint(row.element) : fe.outPoint(row.element), row.frame);
    }
    EXPECT_EQ(fe.inPoint(4), -1) << "untouched";
    EXPECT_EQ(fe.inPoint(128), -1) << "no such element";
    EXPECT_EQ(fe.logDepth(), 0);
    EXPECT_NE(fenrowLog().find("]:  XI021500\r\n"), std::string::npos) << fenrowLog();
}

TEST_F(DvFrontEnd, TheLatencyIsTheTimeFromXrToTheFirstZPlus)
{
    vvideo::dvFrontEnd fe;
    fe.call("XR");
    Sleep(120);
    fe.call("Z+");
    const uint32_t latency = fe.latency();
    EXPECT_GE(latency, 120u);
    Sleep(30);
    fe.call("Z+");
    EXPECT_EQ(fe.latency(), latency) << "a later Z+ changes nothing";
    fe.call("XR");
    EXPECT_EQ(fe.latency(), 0u);
}

TEST_F(DvFrontEnd, WithoutControlTheCommandsAreOnlyLogged)
{
    ASSERT_TRUE(vtest::writeFile("dv.ini", "[dv]\r\ncontrol = 0\r\n"));
    vvideo::dvFrontEnd fe;
    fe.call("XR");
    Sleep(20);
    fe.call("Z+");
    fe.call("XI021500");
    EXPECT_EQ(fe.latency(), 0u);
    EXPECT_EQ(fe.inPoint(2), -1);
    const std::string log = fenrowLog();
    EXPECT_NE(log.find("]:  _XR\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("]:  _XI021500\r\n"), std::string::npos) << log;
}

// Settings files beyond the bounds of a settings file are named once and read as missing files:
// control stays on, deinterlacing off, and the files stay as they are.
TEST_F(DvFrontEnd, SettingsFilesBeyondTheirBoundsGiveTheDefaults)
{
    std::string manyLines = "[video]\r\ndeinterlace = 1\r\n";
    for (int n = 0; n < 4096; ++n)
        manyLines += "; note\r\n";
    const std::string dvIni = "[dv]\r\ncontrol = 0\r\nfile = " + std::string(4096, 'x') + ".dv\r\n";
    ASSERT_TRUE(vtest::writeFile("dv.ini", dvIni));
    ASSERT_TRUE(vtest::writeFile("video.ini", manyLines));
    vtest::StandardError captured;
    {
        vvideo::dvFrontEnd fe;
        fe.call("XI021500");
        EXPECT_EQ(fe.inPoint(2), 1500) << "control is on";
    }
    EXPECT_EQ(captured.text(), "\"dv.ini\" is not read: it has a line longer than 4096 characters\n"
                               "\"video.ini\" is not read: it has more than 4096 lines\n");
    const std::string log = fenrowLog();
    EXPECT_NE(log.find("fenrow set deinterlacing off"), std::string::npos) << log;
    EXPECT_EQ(vtest::readFile("dv.ini"), dvIni);
    EXPECT_EQ(vtest::readFile("video.ini"), manyLines);
}

TEST_F(DvFrontEnd, WithoutLoggingOnlyTheMandatoryLinesAreWritten)
{
    ASSERT_TRUE(vtest::writeFile("dv.ini", "[dv]\r\nlogging = 0\r\n"));
    vvideo::dvFrontEnd fe;
    fe.call("XS");
    fe.live();
    EXPECT_FALSE(fe.setSize(10, 10));
    const std::string log = fenrowLog();
    EXPECT_NE(log.find("XS"), std::string::npos) << log;
    EXPECT_EQ(log.find("deinterlacing"), std::string::npos) << log;
    EXPECT_EQ(log.find("live"), std::string::npos) << log;
    EXPECT_EQ(log.find("setSize"), std::string::npos) << log;
}

TEST_F(DvFrontEnd, TheWritersLagSlowsAReplayFromTheFile)
{
    vvideo::dvFrontEnd fe;
    struct Row {
        uint64_t in;
        uint64_t out;
        uint32_t pause;
    };
    const Row rows[] = {{100, 90, 0}, {100, 75, 0}, {100, 60, 15}, {100, 50, 20}, {1000, 10, 20}, {10, 100, 0}};
    reported.clear();
    fe.connectFunc(u"recInfo", &noteRecInfo);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.out);
        fe.onRecInfo(row.in, row.out, 50);
        EXPECT_EQ(fe.playFilter().breaker(), row.pause);
        ASSERT_FALSE(reported.empty());
        EXPECT_EQ(reported.back(), (std::vector<uint64_t>{row.in, row.out, 50}));
    }
    EXPECT_EQ(reported.size(), std::size(rows)) << "the front end passes each report on";
}

TEST_F(DvFrontEnd, ThePlayTimeLessTheLatency)
{
    hostWindow host;
    vvideo::dvFrontEnd fe;
    ASSERT_TRUE(fe.init(host.hwnd()));
    ASSERT_TRUE(fe.startRecord(nullptr));
    ASSERT_TRUE(vtest::waitFor([&] { return fe.writtenFrame() >= 120; }));
    fe.call("XR");
    Sleep(120);
    fe.call("Z+");
    ASSERT_TRUE(fe.replay(0, 200, nullptr));
    ASSERT_TRUE(fe.pause());
    ASSERT_TRUE(fe.seekPosition(100));
    ASSERT_TRUE(serveUntil([&] { return fe.playedFrame() == 100; }));
    // 40 ms a frame at 25 frames per second.
    EXPECT_EQ(fe.framesPerSecond(), 25u);
    EXPECT_EQ(fe.getRawTime(), 4000);
    EXPECT_GE(fe.latency(), 120u);
    EXPECT_EQ(fe.getTime(), 4000 - static_cast<int>(fe.latency()));
    fe.done();
}

TEST_F(DvFrontEnd, AFileReplaysWithoutACamera)
{
    list.set("");
    // Frames 0 to 39 of the synthetic camera in a .dv file.
    std::string file;
    for (uint64_t k = 0; k < 40; ++k) {
        const std::vector<uint8_t> frame = platform::syntheticDvFrame(true, k);
        ASSERT_EQ(frame.size(), dvtest::kPalFrame);
        file += dvtest::dvRecord(std::string(frame.begin(), frame.end()));
    }
    ASSERT_TRUE(vtest::writeFile("clip.dv", file));

    hostWindow host;
    vvideo::dvFrontEnd fe;
    ASSERT_TRUE(fe.playinit(host.hwnd(), 20, 10, "clip.dv"));
    EXPECT_TRUE(fe.built());
    ASSERT_TRUE(fe.setSize(320, 240));
    std::vector<bool> seen(40);
    int shown = 0;
    ASSERT_TRUE(serveUntil([&] {
        if (const std::optional<uint32_t> frame = host.shownFrame()) {
            EXPECT_GE(*frame, 10u);
            EXPECT_LE(*frame, 20u);
            if (*frame < seen.size() && !seen[*frame]) {
                seen[*frame] = true;
                ++shown;
            }
        }
        return shown >= 5;
    }));
    fe.done();
    EXPECT_FALSE(fe.started());

    // A file that cannot be read.
    EXPECT_FALSE(fe.playinit(host.hwnd(), 0, 10, "missing.dv"));
    EXPECT_FALSE(fe.started());
    EXPECT_EQ(fe.logDepth(), 0);
}

// Damaged AVI files as a replay meets them: what the file's sizes cannot be is refused at once
// with one line, what is readable replays up to its last whole frame, and none takes more than
// a few frames of memory.
TEST_F(DvFrontEnd, DamagedAviFilesAnswerAtOnceWithinAFewFramesOfMemory)
{
    // 30 frames on 512-byte sectors: the header block, the frame chunks, then the index.
    constexpr uint64_t kHeader = 16896;
    constexpr uint64_t kIndexAt = kHeader + 30 * dvtest::kPalRecord;
    constexpr uint64_t kCamera = 1000; // the file's frames, far from what the camera shows live
    const std::string good = cameraAvi(u"good.avi", kCamera, 30);
    ASSERT_FALSE(good.empty());
    struct Row {
        const char* name;
        std::function<void(std::string&)> damage;
        bool replays;
        uint32_t lastFrame; // the file's last frame that replays
    };
    const auto suggest = [](uint32_t size) { return [size](std::string& f) { dvtest::put32(f, 60, size); }; };
    const Row rows[] = {
        // A writer's hint only: the frames' own chunks give their size.
        {"SuggestedBufferZero", suggest(0), true, 29},
        {"SuggestedBufferSmall", suggest(1000), false, 0},
        {"SuggestedBuffer64MiB", suggest(64 << 20), false, 0},
        {"SuggestedBufferNear4GiB", suggest(0xFFFFFF00), false, 0},
        {"IndexPastTheEnd", [](std::string& f) { dvtest::put32(f, kIndexAt + 32 + 8 * 10, 0x7FFFFFF0); }, true, 29},
        {"CutInAFrame", [](std::string& f) { f.resize(kHeader + 20 * dvtest::kPalRecord + 5000); }, true, 19},
    };

    hostWindow host;
    vvideo::dvFrontEnd fe;
    ASSERT_TRUE(fe.init(host.hwnd()));
    ASSERT_TRUE(fe.setSize(320, 240));
    // A first replay, so the memory the replays share is taken before anything is measured.
    ASSERT_TRUE(fe.replay(0, 25, u"good.avi"));
    ASSERT_TRUE(serveUntil([&] { return host.shownFrame() && *host.shownFrame() >= kCamera; }));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(fe.live());
        std::string damaged = good;
        row.damage(damaged);
        ASSERT_TRUE(vtest::writeFile("damaged.avi", damaged));
        const uint64_t before = memoryInUse();
        testing::internal::CaptureStdout();
        const bool replays = fe.replay(0, 25, u"damaged.avi");
        // Played a while: every frame of the range has been loaded once.
        const bool played = replays && serveUntil([&] { return fe.playFilter().loader().framesLoaded() >= 26; });
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(replays, row.replays);
        EXPECT_EQ(countOf(out, "FileIOAVI error"), row.replays ? 0u : 1u) << out;
        EXPECT_LE(memoryInUse(), before + (32u << 20)) << "more than a few frames of memory";
        if (!row.replays)
            continue;
        EXPECT_TRUE(played);
        EXPECT_EQ(fe.playFilter().loader().outPoint(), std::min<uint64_t>(25, row.lastFrame - 1));
        // The picture is the file's.
        EXPECT_TRUE(serveUntil([&] {
            const std::optional<uint32_t> shown = host.shownFrame();
            return shown && *shown >= kCamera && *shown <= kCamera + row.lastFrame;
        }));
    }
    fe.done();
}

// The same AVI file and a range within the frames it had when it was opened: the replay goes on
// with the frames loaded. A range beyond them opens the file again and finds the frames the
// recording added since.
TEST_F(DvFrontEnd, AnAviReplayOfTheSameRangeKeepsItsFramesAndOneBeyondReadsTheFileAnew)
{
    hostWindow host;
    vvideo::dvFrontEnd fe;
    ASSERT_TRUE(fe.init(host.hwnd()));
    ASSERT_TRUE(fe.startRecord(u"growing.avi"));
    ASSERT_TRUE(vtest::waitFor([&] { return fe.writtenFrame() >= 60; }, std::chrono::seconds(30)));
    const uint64_t written = fe.writtenFrame();
    vvideo::dvFrameLoad& loader = fe.playFilter().loader();
    ASSERT_TRUE(fe.replay(0, 40, u"growing.avi"));
    EXPECT_EQ(loader.outPoint(), 40u);
    // The pump plays on: the loader keeps loading as the range loops.
    ASSERT_TRUE(serveUntil([&] { return loader.framesLoaded() >= 60; }));
    ASSERT_TRUE(fe.replay(0, 40, u"GROWING.AVI"));
    EXPECT_GE(loader.framesLoaded(), 60u) << "the file was loaded anew";

    ASSERT_TRUE(vtest::waitFor([&] { return fe.writtenFrame() >= written + 25; }, std::chrono::seconds(30)));
    ASSERT_TRUE(fe.replay(0, 100000, u"growing.avi"));
    EXPECT_GE(loader.outPoint(), written + 20) << "the frames recorded since are not seen";
    EXPECT_LT(loader.framesLoaded(), 60u) << "a new loading";
    fe.stopRecord();
    fe.done();
}
