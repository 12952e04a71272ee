#include "strelka/CFfmpegFile.h"

#include "strelka/CIndexFile.h"
#include "strelka/tests/playerTestSupport.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using strelkatest::FakeClock;
using strelkatest::FrameRecorder;
using vtest::H264StreamOptions;
using strelkatest::LogCapture;
using strelkatest::Published;
using strelkatest::Recording;
using strelkatest::StatusRecorder;

using strelkatest::FilePlayerTest;
using strelkatest::kSingleFrameSeek;

namespace {

struct StreamKind {
    const char* name;
    bool accessUnitDelimiters;
    strelkatest::ExtraUnits extra;
};

const StreamKind kStreamKinds[] = {
    {"with delimiters", true, strelkatest::ExtraUnits::None},
    {"without delimiters", false, strelkatest::ExtraUnits::None},
    // The seek and the reading on must cut the recording alike where a chunk is a bare start code.
    {"with empty units", false, strelkatest::ExtraUnits::EmptyAfterEachPicture},
};

} // namespace

TEST_F(FilePlayerTest, EverySeekTargetIsTheLivePicture)
{
    for (const StreamKind& kind : kStreamKinds) {
        SCOPED_TRACE(kind.name);
        H264StreamOptions options;
        options.frames = 40;
        options.gop = 10;
        options.accessUnitDelimiters = kind.accessUnitDelimiters;
        record(options, kind.extra);
        open();
        // The last indexed picture included: the picture after it, never indexed, ends it.
        for (uint64_t target = 1; target <= recording.lastIndexed; ++target) {
            SCOPED_TRACE(target);
            const size_t before = frames.size();
            ASSERT_EQ(player->playFileSeek(target, kSingleFrameSeek), RtspLib::RET_OK);
            ASSERT_EQ(frames.size(), before + 1);
            const Published got = frames.pictures().back();
            const Published& live = recording.live.at(target);
            EXPECT_EQ(got.frameNumber, target);
            EXPECT_EQ(got.pictureType, live.pictureType);
            EXPECT_EQ(got.width, live.width);
            EXPECT_EQ(got.stride, live.stride);
            EXPECT_TRUE(got.pixels == live.pixels);
        }
        player.reset();
    }
}

// Whatever the shape of the stream, a seek shows the picture the live decoder showed under the
// same number: B-pictures and the leading pictures of open groups, whose bytes come after a
// key picture shown later, included.
TEST_F(FilePlayerTest, EverySeekTargetIsTheLivePictureWhateverTheShape)
{
    for (const strelkatest::StreamShape& shape : strelkatest::streamShapes(40)) {
        SCOPED_TRACE(shape.name);
        record(shape.options);
        open();
        // The pictures in display order, but the last one of the stream, which never ended.
        std::vector<int> shown(recording.stream.displayIndex.begin(),
                               recording.stream.displayIndex.end() - 1);
        std::sort(shown.begin(), shown.end());
        ASSERT_EQ(shown.size(), recording.lastIndexed);
        for (uint64_t target = 1; target <= recording.lastIndexed; ++target) {
            SCOPED_TRACE(target);
            const size_t before = frames.size();
            ASSERT_EQ(player->playFileSeek(target, kSingleFrameSeek), RtspLib::RET_OK);
            ASSERT_EQ(frames.size(), before + 1);
            const Published got = frames.pictures().back();
            EXPECT_EQ(got.frameNumber, target);
            EXPECT_EQ(strelkatest::numberShown(got), shown[target - 1]);
            const auto live = recording.live.find(target);
            if (live != recording.live.end()) {
                EXPECT_TRUE(got.pixels == live->second.pixels);
            }
        }
        player.reset();
    }
}

// With I-pictures at 1, 25 and 49, a seek to 30 finds the group from 25 up to the entry of 49,
// decodes it from 25 up to 30, drops what came before 30 and shows 30. The rest of the group
// is left to the steps and the playing that follow.
TEST_F(FilePlayerTest, SeekDecodesItsGroupUpToTheTargetAndDropsWhatPrecedesIt)
{
    H264StreamOptions options;
    options.frames = 60;
    options.gop = 24;
    options.accessUnitDelimiters = true;
    record(options);
    ASSERT_EQ(recording.keyFrames, (std::vector<uint64_t>{1, 25, 49}));
    open();

    const uint64_t decodedBefore = player->picturesDecoded();
    ASSERT_EQ(player->playFileSeek(30, kSingleFrameSeek), RtspLib::RET_OK);
    EXPECT_EQ(log.levels("CFfmpegFile::playFileSeek() -> GOP - frameNumberStart = 25"),
              std::vector<int>{20});
    EXPECT_EQ(log.levels("CFfmpegFile::playFileSeek() -> GOP - frameNumberEnd = 49"),
              std::vector<int>{20});
    for (int n = 25; n < 30; ++n)
        EXPECT_EQ(log.levels("frame(" + std::to_string(n) + ") will be discarded!"),
                  std::vector<int>{30});
    EXPECT_FALSE(log.contains("frame(31) will be discarded!"));
    EXPECT_EQ(log.levels("Picture available (seek)! -> 30"), std::vector<int>{20});
    EXPECT_EQ(log.levels("CFfmpegFile::playFileSeek(30) finished with rc=0\n"),
              std::vector<int>{20});
    ASSERT_EQ(frames.frameNumbers(), std::vector<uint64_t>{30});
    EXPECT_TRUE(frames.pictures()[0].pixels == recording.live.at(30).pixels);
    EXPECT_EQ(player->picturesDecoded() - decodedBefore, 30u - 25u + 1u);
    EXPECT_EQ(player->queuedFrames(), 1u);
}

// A seek holds the pictures it decoded up to its target at most, the decoder's own included:
// the seek to a group's key picture decodes and holds that one picture, and one to the middle
// or the end of the group holds no more than it decoded on the way, whatever follows in the
// group.
TEST_F(FilePlayerTest, SeekHoldsNoMorePicturesThanItDecodedUpToItsTarget)
{
    struct Row {
        const char* name;
        uint64_t target;
    };
    // I-pictures at 1, 11, 21 and 31.
    const Row rows[] = {
        {"key picture", 11},
        {"middle picture", 15},
        {"last picture", 20},
    };
    for (const StreamKind& kind : kStreamKinds) {
        H264StreamOptions options;
        options.width = 320;
        options.height = 240;
        options.frames = 40;
        options.gop = 10;
        options.accessUnitDelimiters = kind.accessUnitDelimiters;
        record(options, kind.extra);
        ASSERT_EQ(recording.keyFrames, (std::vector<uint64_t>{1, 11, 21, 31}));
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", " + kind.name);
            // A player of its own: no memory of an earlier seek comes back to this one.
            open();
            player->takeMostPictureBytes();
            const uint64_t decodedBefore = player->picturesDecoded();
            ASSERT_EQ(player->playFileSeek(row.target, kSingleFrameSeek), RtspLib::RET_OK);
            const size_t mostBytes = player->takeMostPictureBytes();
            const uint64_t decoded = player->picturesDecoded() - decodedBefore;
            const size_t frameBytes = player->frameBytes();
            ASSERT_GT(frameBytes, 0u);
            ASSERT_EQ(frames.frameNumbers().back(), row.target);
            EXPECT_EQ(decoded, row.target - 11 + 1);
            EXPECT_GT(mostBytes, 0u);
            EXPECT_LE(mostBytes, decoded * frameBytes)
                << "held " << static_cast<double>(mostBytes) / static_cast<double>(frameBytes)
                << " pictures";
            EXPECT_EQ(player->queuedFrames(), 1u);
            player.reset();
        }
    }
}

TEST_F(FilePlayerTest, RefusedTargetsShowNothing)
{
    H264StreamOptions options;
    options.frames = 30;
    options.gop = 10;
    record(options);
    open();
    const uint64_t last = recording.lastIndexed;
    struct Row {
        const char* name;
        uint64_t target;
        bool logsGroupLength;
    };
    const Row rows[] = {
        // Beyond the index: no entry names a picture there.
        {"just past the end", last + 1, true},
        {"far past the end", last + 1000, true},
        {"largest number", UINT64_MAX, true},
        // Frames count from 1.
        {"frame 0", 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture rowLog;
        CFfmpegFile rowPlayer(rowLog.handler(), false, clock);
        FrameRecorder rowFrames;
        rowPlayer.setCallbacks(&FrameRecorder::onFrame, &rowFrames, nullptr, nullptr);
        ASSERT_EQ(rowPlayer.playFileOpen(recording.name.c_str()), RtspLib::RET_OK);
        EXPECT_EQ(rowPlayer.playFileSeek(row.target, kSingleFrameSeek),
                  RtspLib::RET_NOT_SINGLE_FRAME);
        EXPECT_EQ(rowFrames.size(), 0u);
        EXPECT_EQ(rowPlayer.queuedFrames(), 0u);
        EXPECT_EQ(rowLog.levels("GopLength=0"),
                  row.logsGroupLength ? std::vector<int>{0} : std::vector<int>{});
    }
}

TEST_F(FilePlayerTest, OpenResults)
{
    H264StreamOptions options;
    options.frames = 20;
    record(options);
    const std::string index = vtest::readFile("clip.idx");
    const std::string stream = vtest::readFile("clip.h264");
    ASSERT_TRUE(vtest::writeFile("other.mp4", stream));
    ASSERT_TRUE(vtest::writeFile("other.idx", index));
    ASSERT_TRUE(vtest::writeFile("noindex.h264", stream));
    ASSERT_TRUE(vtest::writeFile("v2.h264", stream));
    ASSERT_TRUE(vtest::writeFile("v2.idx", strelkatest::littleEndian(2, 4) + index.substr(4)));
    ASSERT_TRUE(vtest::writeFile("short.h264", stream));
    ASSERT_TRUE(vtest::writeFile("short.idx", index.substr(0, 12)));

    struct Row {
        const char* name;
        const char* file;
        int expected;
        const char* line;
    };
    const Row rows[] = {
        {"recording and index", "clip.h264", RtspLib::RET_OK, nullptr},
        {"no such recording", "missing.h264", RtspLib::RET_FILE_OPEN, nullptr},
        {"no name", nullptr, RtspLib::RET_FILE_OPEN, nullptr},
        // Only an .h264 recording has an index beside it.
        {"other extension", "other.mp4", RtspLib::RET_INDEX_READ, "Error -> no index file opened"},
        {"index missing", "noindex.h264", RtspLib::RET_INDEX_READ, "Error -> no index file opened"},
        {"index of another version", "v2.h264", RtspLib::RET_INDEX_VERSION,
         "Error index file version! file version is 2, expected version is 1"},
        {"index header cut short", "short.h264", RtspLib::RET_INDEX_READ,
         "Error reading index header!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture rowLog;
        StatusRecorder rowStatus;
        CFfmpegFile rowPlayer(rowLog.handler(), false, clock);
        rowPlayer.setCallbacks(nullptr, nullptr, &StatusRecorder::onStatus, &rowStatus);
        EXPECT_EQ(rowPlayer.playFileOpen(row.file), row.expected);
        EXPECT_EQ(rowStatus.messages(), std::vector<RtspLib::_eSTATUS_MSG>{RtspLib::STATUS_PAUSED});
        if (row.line) {
            EXPECT_TRUE(rowLog.contains(row.line));
        }
        EXPECT_EQ(rowLog.levels("\nCFfmpegFile::playFileOpen(" +
                                std::string(row.file ? row.file : "") + ") called"),
                  std::vector<int>{20});
    }
}

TEST_F(FilePlayerTest, ReadAheadCoversThreeGroupsWhenGroupsAreLong)
{
    struct Row {
        int gop;
        const char* line;
    };
    const Row rows[] = {
        {12, "CFfmpegFile::playFileOpen() finished! m_MaxPreDecodedPix=36"},
        {5, "CFfmpegFile::playFileOpen() finished! m_MaxPreDecodedPix=5"},
        {3, "CFfmpegFile::playFileOpen() finished! m_MaxPreDecodedPix=5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.gop);
        H264StreamOptions options;
        options.frames = 30;
        options.gop = row.gop;
        record(options);
        LogCapture rowLog;
        CFfmpegFile rowPlayer(rowLog.handler(), false, clock);
        ASSERT_EQ(rowPlayer.playFileOpen(recording.name.c_str()), RtspLib::RET_OK);
        EXPECT_EQ(rowLog.levels(row.line), std::vector<int>{20});
        EXPECT_EQ(rowPlayer.readAheadLimit(), row.gop > 5 ? 36u : 5u);
    }
}

TEST_F(FilePlayerTest, SeekResultsOutsideTheMainPath)
{
    H264StreamOptions options;
    options.frames = 30;
    options.gop = 10;
    record(options);

    // A player whose open never ran has nothing to seek in.
    {
        LogCapture rowLog;
        CFfmpegFile unopened(rowLog.handler(), false, clock);
        EXPECT_EQ(unopened.playFileSeek(5, kSingleFrameSeek), RtspLib::RET_NO_STREAM);
    }

    open();
    // Only in single-frame mode, unless forced.
    ASSERT_EQ(player->playFilePlaySequence(3, 20, false), RtspLib::RET_OK);
    EXPECT_EQ(player->playFileSeek(5, kSingleFrameSeek), RtspLib::RET_NOT_SINGLE_FRAME);
    EXPECT_EQ(player->playFileSeek(5, kSingleFrameSeek | CFfmpegFile::SEEK_FORCE), RtspLib::RET_OK);
    ASSERT_EQ(player->playFilePause(), RtspLib::RET_OK);

    // The index can change under an open player.
    const std::string index = vtest::readFile("clip.idx");
    ASSERT_TRUE(strelkatest::patchFile("clip.idx", 0, strelkatest::littleEndian(2, 4)));
    EXPECT_EQ(player->playFileSeek(5, kSingleFrameSeek), RtspLib::RET_INDEX_VERSION);
    EXPECT_EQ(log.levels("Error reading index file header!"), std::vector<int>{0});
    ASSERT_TRUE(vtest::writeFile("clip.idx", index.substr(0, 10)));
    EXPECT_EQ(player->playFileSeek(5, kSingleFrameSeek), RtspLib::RET_INDEX_READ);

    // A group whose data holds no picture: the target was not decoded.
    ASSERT_TRUE(vtest::writeFile("clip.idx", index));
    const std::string stream = vtest::readFile("clip.h264");
    const size_t before = frames.size();
    ASSERT_TRUE(strelkatest::patchFile("clip.h264", 0, std::string(stream.size(), '\0')));
    EXPECT_EQ(player->playFileSeek(5, kSingleFrameSeek), RtspLib::RET_NO_PICTURE);
    EXPECT_EQ(log.levels("Last decoded picture (0) is smaller than requested picture (5)"),
              std::vector<int>{0});
    EXPECT_EQ(frames.size(), before);
}

// Positions and lengths from the index are held against the recording's size: a damaged index
// gives the seek's failure, never a read past the file or an allocation of what it claims.
TEST_F(FilePlayerTest, DamagedIndexIsHeldAgainstTheRecordingsSize)
{
    H264StreamOptions options;
    options.frames = 30;
    options.gop = 10;
    record(options);
    const std::string index = vtest::readFile("clip.idx");
    const uint64_t size = vtest::readFile("clip.h264").size();
    const uint64_t parameterSets = recording.stream.parameterSetBlock().size();
    // A seek to 15 decodes from the key picture 11.
    const uint64_t entry15 = CIndexFile::entryOffset(15);
    const uint64_t beyond = uint64_t{1} << 63;

    struct Patch {
        uint64_t offset;
        std::string bytes;
    };
    struct Row {
        const char* name;
        std::vector<Patch> patches;
        std::string line;
    };
    auto u64 = [](uint64_t value) { return strelkatest::littleEndian(value, 8); };
    const Row rows[] = {
        {"parameter sets longer than any file",
         {{12, u64(uint64_t{1} << 40)}},
         "Failed to read PPS/SPS NAL block! -> position=0, length=1099511627776"},
        {"parameter sets past the end",
         {{4, u64(size + 10)}},
         "Failed to read PPS/SPS NAL block! -> position=" + std::to_string(size + 10) +
             ", length=" + std::to_string(parameterSets)},
        {"parameter sets where no file reaches", {{4, u64(beyond)}}, "seeking input file failed! (b)"},
        {"picture past the end", {{entry15 + 12, u64(size + 100)}}, "GopLength=0"},
        {"picture longer than any file", {{entry15 + 20, u64(uint64_t{1} << 62)}}, "GopLength=0"},
        {"picture length that wraps around", {{entry15 + 20, u64(UINT64_MAX)}}, "GopLength=0"},
        {"picture where no file reaches", {{entry15 + 12, u64(beyond)}}, "GopLength=0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(vtest::writeFile("clip.idx", index));
        for (const Patch& patch : row.patches)
            ASSERT_TRUE(strelkatest::patchFile("clip.idx", patch.offset, patch.bytes));
        LogCapture rowLog;
        FrameRecorder rowFrames;
        CFfmpegFile rowPlayer(rowLog.handler(), false, clock);
        rowPlayer.setCallbacks(&FrameRecorder::onFrame, &rowFrames, nullptr, nullptr);
        ASSERT_EQ(rowPlayer.playFileOpen("clip.h264"), RtspLib::RET_OK);
        EXPECT_EQ(rowPlayer.playFileSeek(15, kSingleFrameSeek), RtspLib::RET_NOT_SINGLE_FRAME);
        EXPECT_EQ(rowLog.levels(row.line), std::vector<int>{0});
        EXPECT_EQ(rowFrames.size(), 0u);
    }
}
