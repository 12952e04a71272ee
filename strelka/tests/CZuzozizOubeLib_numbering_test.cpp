// One number per picture, whatever shape of H.264 a camera sends: each shape is served by the
// test RTSP server, each picture showing its own index, recorded from the middle of the stream,
// with the decoders running freely or held back long enough to skip. Every live picture, every
// index entry and a seek to every recorded picture must name the same picture by the same
// number: its place in display order since the recording started.
#include "strelka/CZuzozizOubeLib.h"

#include "strelka/CIndexFile.h"
#include "strelka/internal/h264Syntax.h"
#include "strelka/tests/strelkaTestSupport.h"
#include "tests/support/rtsp/h264TestStream.h"
#include "tests/support/rtsp/rtspTestServer.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using RtspLib::CZuzozizOubeLib;
using strelkatest::FrameRecorder;
using strelkatest::LogCapture;
using strelkatest::Published;
using strelkatest::StreamShape;
using vtest::Bytes;

namespace {

// Ten seconds at 25 pictures a second, so that a decoder held back on a busy machine still shows
// pictures of the recording before the stream ends; the painted indices never wrap.
constexpr int kPictures = 250;
// The recording starts once the live view has shown this many pictures.
constexpr size_t kLiveBeforeRecording = 30;
// Held back this many pictures' worth of stream, the decoder must skip: its queue holds 64.
constexpr size_t kHeldBack = 75;
constexpr std::chrono::milliseconds kStreamWait{30000};

uint64_t readLe(const std::string& bytes, size_t offset, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
    return value;
}

struct Slice {
    uint64_t position;
    Bytes nal;
};

// The slices of a recording, where they lie.
std::vector<Slice> slicesIn(const std::string& bytes)
{
    std::vector<Slice> slices;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    h264::eachNalUnit(data, bytes.size(), [&](const uint8_t* nal, size_t size) {
        if (size > 0 && ((nal[0] & 0x1F) == 1 || (nal[0] & 0x1F) == 5))
            slices.push_back({static_cast<uint64_t>(nal - data), Bytes(nal, nal + size)});
        return true;
    });
    return slices;
}

size_t slicesOf(const std::vector<Bytes>& nals)
{
    size_t slices = 0;
    for (const Bytes& nal : nals)
        slices += !nal.empty() && ((nal[0] & 0x1F) == 1 || (nal[0] & 0x1F) == 5);
    return slices;
}

// The log without its trace lines: a seek reads many index entries, each a trace line.
void logAboveTrace(void* user, int level, const char* format, va_list arguments)
{
    if (level < 30)
        LogCapture::onLog(user, level, format, arguments);
}

struct Case {
    StreamShape shape;
    bool skip;
};

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const StreamShape& shape : strelkatest::streamShapes(kPictures)) {
        all.push_back({shape, false});
        all.push_back({shape, true});
    }
    return all;
}

// How a case is named in test output: its shape and whether the decoder skips.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.shape.name << (c.skip ? " with a skip" : "");
}

std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return std::string(info.param.shape.name) + (info.param.skip ? "WithASkip" : "");
}

class PictureNumbersTest : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        auto made = vtest::makeH264Stream(GetParam().shape.options);
        ASSERT_TRUE(made) << "the H.264 encoder is missing";
        stream = *made;
        // Without timing of its own the stream would go out in one burst.
        const auto pace = GetParam().shape.options.timing ? vtest::RtspTestServer::Pace::OwnTiming
                                                           : vtest::RtspTestServer::Pace::Fixed;
        ASSERT_TRUE(strelkatest::serveOnce(server, stream, pace))
            << "the test RTSP server did not come up";
    }

    // Which coded picture of the stream each slice of the recording belongs to, by where it
    // lies: the recording's slices are a stretch of the stream's (pictures that change alike
    // may have the same slices, so a slice alone does not tell).
    bool placeSlices(const std::string& bytes)
    {
        std::vector<std::pair<size_t, const Bytes*>> streamSlices;
        for (size_t unit = 0; unit < stream.accessUnits.size(); ++unit)
            for (const Bytes& nal : stream.accessUnits[unit])
                if (!nal.empty() && ((nal[0] & 0x1F) == 1 || (nal[0] & 0x1F) == 5))
                    streamSlices.emplace_back(unit, &nal);
        const std::vector<Slice> recorded = slicesIn(bytes);
        if (recorded.empty() || recorded.size() > streamSlices.size())
            return false;
        for (size_t from = 0; from + recorded.size() <= streamSlices.size(); ++from) {
            bool matches = true;
            for (size_t i = 0; i < recorded.size() && matches; ++i)
                matches = recorded[i].nal == *streamSlices[from + i].second;
            if (!matches)
                continue;
            for (size_t i = 0; i < recorded.size(); ++i)
                unitAt[recorded[i].position] = streamSlices[from + i].first;
            return true;
        }
        return false;
    }

    // The coded picture whose slices, all of them and nothing else, lie in a stretch of the
    // recording.
    std::optional<size_t> unitIn(uint64_t position, uint64_t length) const
    {
        std::optional<size_t> unit;
        size_t slices = 0;
        for (auto it = unitAt.lower_bound(position); it != unitAt.end() && it->first < position + length;
             ++it, ++slices) {
            if (unit && *unit != it->second)
                return std::nullopt;
            unit = it->second;
        }
        if (!unit || slices != slicesOf(stream.accessUnits[*unit]))
            return std::nullopt;
        return unit;
    }

    size_t entriesIn(const std::string& index) const
    {
        return index.size() < CIndexFile::kHeaderSize
                   ? 0
                   : (index.size() - CIndexFile::kHeaderSize) / CIndexFile::kEntrySize;
    }

    vtest::H264Stream stream;
    std::map<uint64_t, size_t> unitAt;
    vtest::RtspTestServer server;
    LogCapture log;
    FrameRecorder live;
};

} // namespace

TEST_P(PictureNumbersTest, LivePicturesIndexAndSeeksAgreePictureByPicture)
{
    auto lib = std::make_unique<CZuzozizOubeLib>();
    lib->setLogCallback(&logAboveTrace, &log);
    const uint64_t id = lib->streamingStart(server.url("file").c_str(), &FrameRecorder::onFrame,
                                            &live, false, false, nullptr, nullptr);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(vtest::waitFor([&] { return live.size() >= kLiveBeforeRecording; }, kStreamWait))
        << "no live pictures: " << live.size();

    ASSERT_EQ(lib->recordingStart(id, "shape.h264"), RtspLib::RET_OK);
    const size_t liveAtStart = live.size();
    if (GetParam().skip) {
        // The decoders are held back while the stream goes on; the recording does not wait.
        strelkatest::DecoderGate gate;
        const size_t entries = entriesIn(vtest::readFile("shape.idx"));
        ASSERT_TRUE(vtest::waitFor(
            [&] { return entriesIn(vtest::readFile("shape.idx")) >= entries + kHeldBack; },
            kStreamWait));
    }
    // The stream ends: the server says so (its last units may still be on their way then).
    ASSERT_TRUE(vtest::waitFor([&] { return log.joined(0).find("Received RTCP \"BYE\"") != std::string::npos; },
                               kStreamWait))
        << "the stream did not end";
    ASSERT_EQ(lib->recordingStop(id), RtspLib::RET_OK);
    EXPECT_EQ(lib->streamingStop(id), RtspLib::RET_OK);
    if (GetParam().skip) {
        const std::vector<std::string> dropped = log.texts(12);
        EXPECT_TRUE(std::any_of(dropped.begin(), dropped.end(), [](const std::string& line) {
            return line.rfind("### Picture discarded! -> ", 0) == 0;
        })) << "the decoder held back skipped nothing";
    }

    // The index names, number by number, the coded pictures of the recording in display order:
    // every one whose first slice the recording holds, but the last, which never ended.
    const std::string bytes = vtest::readFile("shape.h264");
    const std::string index = vtest::readFile("shape.idx");
    const size_t entries = entriesIn(index);
    ASSERT_GT(entries, 0u);
    EXPECT_EQ((index.size() - CIndexFile::kHeaderSize) % CIndexFile::kEntrySize, 0u);
    ASSERT_TRUE(placeSlices(bytes)) << "the recording is no stretch of the stream";
    std::vector<size_t> unitOf(entries + 1);
    std::vector<size_t> units;
    for (size_t n = 1; n <= entries; ++n) {
        SCOPED_TRACE(n);
        const size_t at = CIndexFile::entryOffset(n);
        EXPECT_EQ(readLe(index, at, 8), n);
        const uint64_t position = readLe(index, at + 12, 8);
        const uint64_t length = readLe(index, at + 20, 8);
        ASSERT_LE(position + length, bytes.size());
        const std::optional<size_t> unit = unitIn(position, length);
        ASSERT_TRUE(unit) << "entry " << n << " names no coded picture whole";
        unitOf[n] = *unit;
        units.push_back(*unit);
        EXPECT_EQ(static_cast<int>(readLe(index, at + 8, 4)), stream.pictureTypes[*unit]);
    }
    std::sort(units.begin(), units.end());
    const size_t firstUnit = units.front();
    for (size_t i = 0; i < units.size(); ++i)
        ASSERT_EQ(units[i], firstUnit + i) << "the index misses a coded picture of the recording";
    // Every picture the recording holds but the last, which never ended unless a delimiter of
    // the next one came.
    const size_t lastRecorded = unitAt.rbegin()->second;
    EXPECT_LE(units.back(), lastRecorded);
    EXPECT_GE(units.back() + 1, lastRecorded) << "the index does not reach the end";
    std::vector<int> shownOrder;
    for (size_t unit : units)
        shownOrder.push_back(stream.displayIndex[unit]);
    std::sort(shownOrder.begin(), shownOrder.end());
    for (size_t n = 1; n <= entries; ++n)
        EXPECT_EQ(stream.displayIndex[unitOf[n]], shownOrder[n - 1]) << "entry " << n;

    // Live, before the recording, pictures count from the stream's start; from the recording's
    // start (where the numbers step back) they are the recording's.
    const std::vector<Published> pictures = live.pictures();
    size_t recordingFrom = liveAtStart;
    for (size_t i = liveAtStart; i < pictures.size(); ++i)
        if (i > 0 && pictures[i].frameNumber < pictures[i - 1].frameNumber)
            recordingFrom = i;
    ASSERT_LT(recordingFrom, pictures.size()) << "no live picture of the recording";
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Published& picture = pictures[i];
        SCOPED_TRACE("live picture " + std::to_string(i) + " numbered " +
                     std::to_string(picture.frameNumber));
        if (i > 0 && i != recordingFrom) {
            EXPECT_GT(picture.frameNumber, pictures[i - 1].frameNumber);
        }
        if (i < recordingFrom) {
            EXPECT_EQ(strelkatest::numberShown(picture), static_cast<int>(picture.frameNumber - 1));
            continue;
        }
        ASSERT_GE(picture.frameNumber, 1u);
        ASSERT_LE(picture.frameNumber, entries);
        EXPECT_EQ(strelkatest::numberShown(picture), stream.displayIndex[unitOf[picture.frameNumber]]);
        EXPECT_EQ(picture.pictureType, stream.pictureTypes[unitOf[picture.frameNumber]]);
    }

    // A seek shows every picture from the recording's first key picture on (a recovery point's
    // once its pictures are whole); the ones before it need what came before the recording
    // and show nothing.
    int firstShowable = -1;
    for (size_t unit = firstUnit; unit < stream.accessUnits.size() && firstShowable < 0; ++unit)
        if (stream.key[unit])
            firstShowable = stream.displayIndex[unit] + stream.recoveryFrames[unit];
    ASSERT_GE(firstShowable, 0);
    FrameRecorder played;
    ASSERT_EQ(lib->playFileOpen("shape.h264", &FrameRecorder::onFrame, &played, nullptr, nullptr,
                                false),
              RtspLib::RET_OK);
    for (size_t n = 1; n <= entries; ++n) {
        SCOPED_TRACE("seek to " + std::to_string(n));
        played.clear();
        const int result = lib->playFileSeek(n);
        const std::vector<Published> seen = played.pictures();
        if (stream.displayIndex[unitOf[n]] < firstShowable) {
            EXPECT_NE(result, RtspLib::RET_OK);
            EXPECT_TRUE(seen.empty());
            continue;
        }
        EXPECT_EQ(result, RtspLib::RET_OK);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].frameNumber, n);
        EXPECT_EQ(strelkatest::numberShown(seen[0]), stream.displayIndex[unitOf[n]]);
        EXPECT_EQ(seen[0].pictureType, stream.pictureTypes[unitOf[n]]);
    }
    EXPECT_EQ(lib->playFileStop(), RtspLib::RET_OK);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PictureNumbersTest, testing::ValuesIn(cases()), caseName);
