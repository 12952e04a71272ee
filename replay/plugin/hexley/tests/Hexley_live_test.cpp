// The live picture, recording and the end of an instance, against the loopback RTSP server.

#include "replay/plugin/hexley/tests/hexleyHost.h"

#include "strelka/CZuzozizOubeLib.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using hexleytest::count;
using hexleytest::HexleyTest;
using hexleytest::indexEntries;
using hexleytest::kBackground;
using hexleytest::kStreamWait;
using hexleytest::pumpUntil;

namespace {

int red(uint32_t c)
{
    return (c >> 16) & 0xFF;
}
int green(uint32_t c)
{
    return (c >> 8) & 0xFF;
}
int blue(uint32_t c)
{
    return c & 0xFF;
}

// One of the camera's greys: never black, never the host's background.
bool cameraGrey(uint32_t c)
{
    return red(c) >= 40 && std::abs(red(c) - green(c)) <= 12 && std::abs(blue(c) - green(c)) <= 12;
}

bool every(const platform::Pixels& p, int x0, int y0, int w, int h, const std::function<bool(uint32_t)>& test)
{
    if (p.width < x0 + w || p.height < y0 + h)
        return false;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (!test(p.at(x, y)))
                return false;
    return true;
}

// Each picture's frame number, as the player hands them over.
struct PlayedFrames {
    static void onFrame(void* user, unsigned char*, int, int, int, RtspLib::_eSCANNING_TYPE, RtspLib::_eAVPictureType,
                        uint64_t frameNumber)
    {
        auto* self = static_cast<PlayedFrames*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->numbers.push_back(frameNumber);
    }
    std::vector<uint64_t> get()
    {
        std::lock_guard<std::mutex> guard(lock);
        return numbers;
    }
    std::mutex lock;
    std::vector<uint64_t> numbers;
};

class HexleyLive : public HexleyTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startCamera()) << "the test RTSP server did not come up";
        settingsForCamera();
        ASSERT_EQ(startup(), 1);
        ASSERT_TRUE(waitForLive());
    }

    // Records `name` until its index has `entries` entries; false when it did not start or grow.
    bool recordFor(const char* name, const std::string& index, uint64_t entries)
    {
        return replay_record(name) == 1 && pumpUntil([&] { return indexEntries(index) >= entries; });
    }
};

} // namespace

TEST_F(HexleyLive, TheLivePictureFillsTheWindow)
{
    EXPECT_TRUE(pumpUntil([&] { return every(shown(), 0, 0, width, height, cameraGrey); }));
}

TEST_F(HexleyTest, AnUnreachableCameraStillStartsButShowsBlackAndRecordsNothing)
{
    writeSettings("stream1 = rtsp://127.0.0.1:" + std::to_string(vtest::closedPort()) + "/file\n");
    ASSERT_TRUE(vtest::writeFile("x.h264", "an earlier recording"));
    ASSERT_TRUE(vtest::writeFile("x.idx", "its index"));
    ASSERT_EQ(startup(), 1);
    // The start ends, refused, in the background.
    ASSERT_TRUE(logHas("MSG: level=0"));
    EXPECT_TRUE(pumpUntil([&] { return every(shown(), 0, 0, width, height, [](uint32_t c) { return c == 0; }); }));
    EXPECT_EQ(replay_record("x"), -1);
    EXPECT_EQ(vtest::readFile("x.h264"), "an earlier recording");
    EXPECT_EQ(vtest::readFile("x.idx"), "its index");
    EXPECT_TRUE(logHas(HEXLEY_NAME "::record()=14 file=x.h264"));
    EXPECT_EQ(logText().find("remove existing"), std::string::npos);
}

TEST_F(HexleyTest, TheStreamsPasswordNeverReachesTheLog)
{
    writeSettings("stream1 = rtsp://judge:secret@127.0.0.1:" + std::to_string(vtest::closedPort()) + "/file\n");
    ASSERT_EQ(startup(), 1);
    ASSERT_TRUE(logHas("MSG: level=0"));
    ASSERT_EQ(replay_cleanup(), 1);
    const std::string log = logText();
    EXPECT_NE(log.find("rtsp://judge:****@127.0.0.1:"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

TEST_F(HexleyLive, ARecordingTakesItsNameAndReplacesAnEarlierOne)
{
    struct Row {
        const char* given; // 8-bit, each byte a character
        const char* stream; // as the system spells it
        const char* index;
        const char* logged; // as the log spells it, 8-bit
    };
    const Row rows[] = {
        {"x", "x.h264", "x.idx", "x.h264"},
        {"y.mpg", "y.mpg.h264", "y.mpg.idx", "y.mpg.h264"},
        {"z.h264", "z.h264", "z.idx", "z.h264"},
        {"L\xE4ufer", "L\u00E4ufer.h264", "L\u00E4ufer.idx", "L\xE4ufer.h264"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stream);
        ASSERT_TRUE(vtest::writeFile(row.stream, "old"));
        ASSERT_TRUE(vtest::writeFile(row.index, "old"));
        ASSERT_TRUE(recordFor(row.given, row.index, 5));
        EXPECT_EQ(replay_stopRecord(), 1);
        EXPECT_GT(std::filesystem::file_size(row.stream), 3u);
        EXPECT_GT(std::filesystem::file_size(row.index), 3u);
        EXPECT_TRUE(logHas(std::string(HEXLEY_NAME "::record()=0 file=") + row.logged));
        EXPECT_EQ(count(logText(), std::string("remove existing file=") + row.logged + " -> removed"), 1u);
    }
    // The stream and the index of each name, once each.
    EXPECT_EQ(count(logText(), " -> removed"), 2 * std::size(rows));
    // The two files of each recording and nothing else.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().rfind("Hexley_", 0) != 0)
            files.insert(entry.path().filename().string());
    std::set<std::string> expected{"rtsp.ini"};
    for (const Row& row : rows)
        expected.insert({row.stream, row.index});
    EXPECT_EQ(files, expected);
}

TEST_F(HexleyLive, ARecordingPlaysBackWithAPictureForEveryIndexEntry)
{
    ASSERT_TRUE(recordFor("take", "take.idx", 50));
    ASSERT_EQ(replay_stopRecord(), 1);
    ASSERT_EQ(replay_cleanup(), 1);

    const uint64_t entries = indexEntries("take.idx");
    RtspLib::CZuzozizOubeLib lib;
    PlayedFrames played;
    ASSERT_EQ(lib.playFileOpen("take.h264", &PlayedFrames::onFrame, &played, nullptr, nullptr, false),
              RtspLib::RET_OK);
    ASSERT_EQ(lib.playFilePlaySequence(1, entries, false), RtspLib::RET_OK);
    ASSERT_TRUE(vtest::waitFor([&] { return played.get().size() >= entries; }, kStreamWait));
    lib.playFileStop();
    std::vector<uint64_t> expected(entries);
    for (uint64_t n = 1; n <= entries; ++n)
        expected[n - 1] = n;
    EXPECT_EQ(played.get(), expected);
}

TEST_F(HexleyLive, TheRecordingMarkSitsAtTheRightEdgeOfTheHostsArea)
{
    ASSERT_EQ(replay_record("marked"), 1);
    struct Row {
        int w, h;
        int size;
        int right; // the mark's right edge in the host's window
    };
    const Row rows[] = {
        {320, 180, 40, 320},
        // Cut at the sides: the video is 177 wide at (-13, 0), the mark at the area's edge.
        {150, 100, 20, 151},
        // Wider than the video (177 wide at (111, 0)): the mark stays inside the window.
        {400, 100, 20, 288},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.w) + " x " + std::to_string(row.h));
        ASSERT_EQ(replay_resize(row.w, row.h, 1), 1);
        auto markBox = [&](int& left, int& top, int& right, int& bottom) {
            const platform::Pixels p = shown();
            left = top = 1 << 20;
            right = bottom = -1;
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) {
                    const uint32_t c = p.at(x, y);
                    if (red(c) >= 0x40 && green(c) < 0x20 && blue(c) < 0x20) {
                        left = std::min(left, x);
                        top = std::min(top, y);
                        right = std::max(right, x + 1);
                        bottom = std::max(bottom, y + 1);
                    }
                }
        };
        int left = 0, top = 0, right = 0, bottom = 0;
        EXPECT_TRUE(pumpUntil([&] {
            markBox(left, top, right, bottom);
            return right - left == row.size && bottom - top == row.size && right == row.right;
        })) << "mark at " << left << "," << top << " to " << right << "," << bottom;
        EXPECT_EQ(top, 0);
    }
    ASSERT_EQ(replay_stopRecord(), 1);
    ASSERT_EQ(replay_resize(width, height, 1), 1);
    EXPECT_TRUE(pumpUntil([&] { return every(shown(), 0, 0, width, height, cameraGrey); })) << "the mark stayed";
}

TEST_F(HexleyLive, PlayWithoutARecordingFailsAndStaysLive)
{
    EXPECT_EQ(replay_play("missing", 0.0, 1.0), -1);
    EXPECT_TRUE(logHas("m_lib.playFileOpen(missing.h264) rc=6"));
    // Live pictures go on.
    const double now = position();
    EXPECT_TRUE(pumpUntil([&] { return position() > now; }));
}

TEST_F(HexleyLive, CleanupEndsLiveRecordingAndReplayBeforeItReturns)
{
    ASSERT_TRUE(recordFor("first", "first.idx", 25));
    ASSERT_EQ(replay_stopRecord(), 1);
    ASSERT_EQ(replay_record("second"), 1);
    ASSERT_EQ(replay_play("first", 0.0, 0.8), 1);
    const double start = position();
    ASSERT_TRUE(pumpUntil([&] { return position() != start; })) << "no replayed pictures";

    ASSERT_EQ(replay_cleanup(), 1);
    // Lines queued up to the end are in the file.
    const std::string log = logText();
    EXPECT_NE(log.find(HEXLEY_NAME "::stopRecord()=0"), std::string::npos);
    EXPECT_NE(log.find(HEXLEY_NAME "::stop()"), std::string::npos);
    // The second recording was closed whole.
    EXPECT_EQ((std::filesystem::file_size("second.idx") - 20) % 28, 0u);
    // A late callback of the ended instance would now meet freed memory while the next one runs.
    ASSERT_EQ(startup(), 1);
    EXPECT_TRUE(waitForLive());
}

// _resync@4 restarts the live stream when asked to (only the mode's low byte counts), and with
// mode 0 as "rtsp.resync" says. A restarted stream counts its pictures from 1 again.
TEST_F(HexleyTest, ResyncRestartsTheStreamAlwaysOrAsTheSettingSays)
{
    ASSERT_TRUE(startCamera()) << "the test RTSP server did not come up";
    struct Row {
        const char* settings;
        int mode;
        int action;
    };
    const Row rows[] = {
        {"", 0, 1},
        {"resync = 0\n", 0, 0},
        {"resync = 0\n", 1, 1},
        {"resync = 2\n", 0x100, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.settings) + " mode " + std::to_string(row.mode));
        replay_cleanup();
        hexleytest::clearWorkingDirectory();
        settingsForCamera(row.settings);
        ASSERT_EQ(startup(), 1);
        ASSERT_TRUE(waitForLive());
        // One frame a second: the position counts pictures.
        ASSERT_TRUE(pumpUntil([&] { return position() >= 15; }));
        const double before = position();
        EXPECT_EQ(replay_resync(row.mode), 1);
        EXPECT_TRUE(logHas(HEXLEY_NAME "::resync() = " + std::to_string(row.action)));
        ASSERT_TRUE(pumpUntil([&] { return position() >= 0; })) << "no picture after the resync";
        if (row.action == 1)
            EXPECT_LT(position(), before) << "the stream went on";
        else
            EXPECT_GE(position(), before) << "the stream started again";
    }
}
