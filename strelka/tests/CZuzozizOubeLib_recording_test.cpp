// Recordings of a live stream whose decoder lags far behind it, as on a busy machine: the
// decoders are held back by a gate while the recordings start and stop, and every recording
// must still replay, picture for picture, the stretch of the stream it recorded, whatever the
// decoder had shown of it.
#include "strelka/CZuzozizOubeLib.h"

#include "strelka/CIndexFile.h"
#include "strelka/tests/strelkaTestSupport.h"
#include "tests/support/rtsp/h264TestStream.h"
#include "tests/support/rtsp/rtspTestServer.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using RtspLib::CZuzozizOubeLib;
using strelkatest::DecoderGate;
using strelkatest::FrameRecorder;
using strelkatest::LogCapture;
using strelkatest::Published;
using vtest::RtspTestServer;

namespace {

constexpr std::chrono::milliseconds kStreamWait{30000};
// A close waits for nothing of the decoder's; it is back long before this.
constexpr std::chrono::seconds kCloseWait{30};
// Pictures each recording takes before it stops: well within the lag the gate makes.
constexpr size_t kPicturesPerRecording = 10;

std::string workingDirectory()
{
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? buffer : ".";
}

uint64_t readLe(const std::string& bytes, size_t offset, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
    return value;
}

// The units of a recording, at the four-byte start codes the sink writes before each: a unit's
// payload never holds 00 00 01.
std::vector<size_t> unitOffsets(const std::string& bytes)
{
    static const std::string startCode("\0\0\0\1", 4);
    std::vector<size_t> offsets;
    for (size_t at = bytes.find(startCode); at != std::string::npos;
         at = bytes.find(startCode, at + 4))
        offsets.push_back(at);
    return offsets;
}

bool isSlice(const std::string& bytes, size_t unit)
{
    const int type = unit + 4 < bytes.size() ? static_cast<uint8_t>(bytes[unit + 4]) & 0x1F : 0;
    return type == 1 || type == 5;
}

// Pictures in a recording (one slice each).
size_t picturesIn(const std::string& path)
{
    const std::string bytes = vtest::readFile(path);
    size_t pictures = 0;
    for (size_t unit : unitOffsets(bytes))
        pictures += isSlice(bytes, unit);
    return pictures;
}

// Pictures whose end the recording holds: the next picture's slice follows theirs. A picture is
// known complete only when the next one begins (parameter sets after a slice may still be
// followed by more slices of the same picture), so these are the pictures it can index.
size_t picturesEndedIn(const std::string& path)
{
    const size_t pictures = picturesIn(path);
    return pictures > 0 ? pictures - 1 : 0;
}

size_t indexEntries(const std::string& path)
{
    const size_t size = vtest::readFile(path).size();
    if (size < CIndexFile::kHeaderSize)
        return 0;
    return (size - CIndexFile::kHeaderSize) / CIndexFile::kEntrySize;
}

// A served file of key pictures only, each showing its number, so a recording may begin
// anywhere and each replayed picture tells which one it is.
class LaggingDecoderTest : public testing::Test {
protected:
    void SetUp() override
    {
        vtest::H264StreamOptions options;
        options.width = strelkatest::kNumberedWidth;
        options.height = 48;
        options.frames = 256;
        options.gop = 1;
        options.paint = strelkatest::paintNumber;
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

    uint64_t start(CZuzozizOubeLib& lib)
    {
        return lib.streamingStart(server.url("file").c_str(), &FrameRecorder::onFrame, &live,
                                  false, false, nullptr, nullptr);
    }

    // Starts a recording and waits until its file holds a few pictures.
    static bool record(CZuzozizOubeLib& lib, uint64_t id, const std::string& stem)
    {
        return lib.recordingStart(id, (stem + ".h264").c_str()) == RtspLib::RET_OK &&
               vtest::waitFor([&] { return picturesIn(stem + ".h264") >= kPicturesPerRecording; },
                              kStreamWait);
    }

    static bool indexedToItsEnd(const std::string& stem)
    {
        return indexEntries(stem + ".idx") == picturesEndedIn(stem + ".h264");
    }

    // Checks that every entry of the recording's index names one of its own chunks, replays
    // each indexed picture, and gives the numbers the pictures show, which must follow one
    // another as in the stream.
    void replay(const std::string& stem, std::vector<int>& shown)
    {
        SCOPED_TRACE(stem);
        shown.clear();
        const std::string bytes = vtest::readFile(stem + ".h264");
        const std::string index = vtest::readFile(stem + ".idx");
        ASSERT_GE(index.size(), CIndexFile::kHeaderSize);
        EXPECT_EQ((index.size() - CIndexFile::kHeaderSize) % CIndexFile::kEntrySize, 0u);
        EXPECT_EQ(readLe(index, 0, 4), 1u);
        const size_t entries = indexEntries(stem + ".idx");
        // Every picture but one whose end the recording does not hold.
        EXPECT_EQ(entries, picturesEndedIn(stem + ".h264"));
        EXPECT_GE(entries + 1, kPicturesPerRecording);

        const std::string startCode("\0\0\0\1", 4);
        auto startCodeAt = [&](uint64_t at) { return bytes.compare(at, 4, startCode) == 0; };
        uint64_t previousEnd = readLe(index, 4, 8) + readLe(index, 12, 8);
        for (size_t n = 1; n <= entries; ++n) {
            SCOPED_TRACE(n);
            const size_t at = CIndexFile::entryOffset(n);
            EXPECT_EQ(readLe(index, at, 8), n);
            EXPECT_EQ(readLe(index, at + 8, 4), static_cast<uint64_t>(RtspLib::PIC_I));
            const uint64_t position = readLe(index, at + 12, 8);
            const uint64_t length = readLe(index, at + 20, 8);
            // A chunk of this recording's own, after the one before.
            EXPECT_GE(position, previousEnd);
            ASSERT_LE(position + length, bytes.size());
            EXPECT_TRUE(startCodeAt(position));
            EXPECT_TRUE(position + length == bytes.size() || startCodeAt(position + length));
            previousEnd = position + length;
        }

        auto lib = makeLib();
        FrameRecorder played;
        EXPECT_EQ(lib->playFileOpen((stem + ".h264").c_str(), &FrameRecorder::onFrame, &played,
                                    nullptr, nullptr, false),
                  RtspLib::RET_OK);
        for (uint64_t n = 1; n <= entries; ++n) {
            SCOPED_TRACE(n);
            played.clear();
            EXPECT_EQ(lib->playFileSeek(n), RtspLib::RET_OK);
            const auto pictures = played.pictures();
            ASSERT_EQ(pictures.size(), 1u);
            EXPECT_EQ(pictures[0].frameNumber, n);
            shown.push_back(strelkatest::numberShown(pictures[0]));
            EXPECT_NE(shown.back(), -1);
            if (n > 1) {
                EXPECT_EQ(shown[n - 1], shown[n - 2] + 1) << "not the stream's next picture";
            }
        }
        EXPECT_EQ(lib->playFileStop(), RtspLib::RET_OK);
    }

    RtspTestServer server;
    LogCapture log;
    FrameRecorder live;
};

} // namespace

// Both recordings start and stop while the decoder is held back: each stop returns with its
// recording indexed to its end, and each holds its own stretch of the stream, the second after
// the first.
TEST_F(LaggingDecoderTest, EachRecordingReplaysTheStretchItRecorded)
{
    struct Row {
        const char* name;
        // Start, stop, start; else the second start ends the first recording.
        bool stopBetween;
    };
    const Row rows[] = {{"start stop start", true}, {"start start", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string first = row.stopBetween ? "stopped-first" : "restarted-first";
        const std::string second = row.stopBetween ? "stopped-second" : "restarted-second";
        DecoderGate gate;
        auto lib = makeLib();
        const uint64_t id = start(*lib);
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(record(*lib, id, first));
        if (row.stopBetween) {
            ASSERT_EQ(lib->recordingStop(id), RtspLib::RET_OK);
            EXPECT_TRUE(indexedToItsEnd(first));
        }
        ASSERT_TRUE(record(*lib, id, second));
        ASSERT_EQ(lib->recordingStop(id), RtspLib::RET_OK);
        EXPECT_TRUE(indexedToItsEnd(first));
        EXPECT_TRUE(indexedToItsEnd(second));
        EXPECT_EQ(lib->streamingStop(id), RtspLib::RET_OK);
        lib.reset();

        std::vector<int> firstShown;
        std::vector<int> secondShown;
        replay(first, firstShown);
        replay(second, secondShown);
        ASSERT_FALSE(firstShown.empty());
        ASSERT_FALSE(secondShown.empty());
        EXPECT_GT(secondShown.front(), firstShown.back());
        if (!row.stopBetween) {
            // The second begins where the first ends; the first's last picture, whose end only
            // the second holds, is in neither index.
            EXPECT_LE(secondShown.front(), firstShown.back() + 2);
        }
    }
}

// A stream closed while its decoder is held back, one recording stopped and one still
// recording, returns without waiting for the decoder, the gate still closed: both recordings are
// indexed to their ends. So is the facade's close after it.
TEST_F(LaggingDecoderTest, CloseLeavesTheDecoderBehind)
{
    DecoderGate gate;
    auto lib = makeLib();
    const uint64_t id = start(*lib);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(record(*lib, id, "stopped"));
    ASSERT_EQ(lib->recordingStop(id), RtspLib::RET_OK);
    ASSERT_TRUE(record(*lib, id, "running"));

    auto streamClosed = std::async(std::launch::async, [&] { return lib->streamingStop(id); });
    ASSERT_EQ(streamClosed.wait_for(kCloseWait), std::future_status::ready);
    EXPECT_EQ(streamClosed.get(), RtspLib::RET_OK);
    auto closed = std::async(std::launch::async, [&] { lib.reset(); });
    ASSERT_EQ(closed.wait_for(kCloseWait), std::future_status::ready);
    EXPECT_TRUE(indexedToItsEnd("stopped"));
    EXPECT_TRUE(indexedToItsEnd("running"));
    std::vector<int> stopped;
    std::vector<int> running;
    replay("stopped", stopped);
    replay("running", running);
    ASSERT_FALSE(stopped.empty());
    ASSERT_FALSE(running.empty());
    EXPECT_GT(running.front(), stopped.back());
}

// A host may stop its recording and end its process at once, without closing the facade, the
// decoder still far behind: the recording it leaves is indexed to its end.
TEST_F(LaggingDecoderTest, ProcessEndRightAfterAStopKeepsTheRecordingWhole)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // The child runs in a process of its own, started afresh: no thread of this one in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again in a working directory of its own; it records where the
    // parent, which set the variable first, looks.
    static const char kFolder[] = "STRELKA_TEST_RECORDING_FOLDER";
    ::setenv(kFolder, workingDirectory().c_str(), 0);
    const std::string stem = std::string(::getenv(kFolder)) + "/ended";
    EXPECT_EXIT(
        {
            // Never destroyed, as the hosts leave theirs; the gate stays closed to the end.
            static DecoderGate* const gate = new DecoderGate;
            (void)gate;
            static CZuzozizOubeLib* lib = makeLib().release();
            const uint64_t id = start(*lib);
            if (id == 0 || !record(*lib, id, stem))
                std::_Exit(2);
            lib->recordingStop(id);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    ::unsetenv(kFolder);
    GTEST_FLAG_SET(death_test_style, style);

    EXPECT_TRUE(indexedToItsEnd(stem));
    std::vector<int> shown;
    replay(stem, shown);
    EXPECT_FALSE(shown.empty());
}
