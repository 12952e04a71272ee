#include "strelka/CAccessUnitParser.h"

#include "strelka/CH264Decoder.h"
#include "strelka/RtspLibTypes.h"
#include "strelka/tests/strelkaTestSupport.h"
#include "tests/support/rtsp/h264TestStream.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <vector>

using strelkatest::LogCapture;
using vtest::Bytes;

namespace {

struct Picture {
    uint64_t number;
    int pictureType;

    bool operator==(const Picture& other) const
    {
        return number == other.number && pictureType == other.pictureType;
    }
};

std::ostream& operator<<(std::ostream& out, const Picture& picture)
{
    return out << picture.number << "/" << picture.pictureType;
}

} // namespace

// The index is written from what the parser completes as the chunks arrive; the live decoder
// decodes the units the parser cuts and numbers what it gives out by counting. Both must name the
// same pictures during the same chunk, on a stream from its start and on a recording that begins
// in the middle of a group, where the parser starts afresh and the decoder goes on.
TEST(AccessUnitParser, CompletesEachPictureWhenTheDecoderGivesItOut)
{
    struct Row {
        const char* name;
        vtest::H264StreamOptions options;
        // The access unit a recording begins with; 0: none, the stream from its start.
        size_t recordingFrom;
    };
    auto options = [](int gop, bool delimiters, bool interlaced) {
        vtest::H264StreamOptions o;
        o.frames = 30;
        o.gop = gop;
        o.accessUnitDelimiters = delimiters;
        o.interlaced = interlaced;
        return o;
    };
    const Row rows[] = {
        {"plain", options(10, false, false), 0},
        {"with delimiters", options(10, true, false), 0},
        {"interlaced", options(10, true, true), 0},
        {"key pictures only", options(1, false, false), 0},
        {"a recording from the middle of a group", options(10, false, false), 14},
        {"a recording from the middle of a group, with delimiters", options(10, true, false), 14},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto stream = vtest::makeH264Stream(row.options);
        ASSERT_TRUE(stream) << "the H.264 encoder is missing";
        LogCapture log;
        CAccessUnitParser parser(log.handler());
        CH264Decoder decoder(log.handler());
        ASSERT_EQ(decoder.open(), 0);

        uint64_t given = 0;
        std::vector<Picture> decoded;
        std::vector<Picture> completed;
        std::vector<uint64_t> keys;
        const auto onUnit = [&](const CAccessUnitParser::Unit& unit) {
            if (unit.key)
                keys.push_back(unit.picture);
            decoder.decodeAccessUnit(unit.data, unit.size, [&](const AVFrame* frame) {
                decoded.push_back({++given, frame->pict_type});
                return true;
            });
        };
        const auto onPicture = [&](uint64_t picture, int pictureType) {
            completed.push_back({picture, pictureType});
        };
        auto feed = [&](const Bytes& chunk) {
            decoded.clear();
            completed.clear();
            parser.feed(chunk.data(), chunk.size(), onUnit, onPicture);
        };
        auto feedUnits = [&](size_t first, size_t last, bool compare) {
            for (size_t au = first; au < last; ++au)
                for (const Bytes& nal : stream->accessUnits[au]) {
                    SCOPED_TRACE(au);
                    feed(vtest::chunkOf(nal));
                    if (compare) {
                        EXPECT_EQ(completed, decoded);
                    }
                }
        };

        feed(stream->parameterSetBlock());
        if (row.recordingFrom > 0) {
            feedUnits(0, row.recordingFrom, false);
            // The recording starts: the parser hands over what it holds and counts afresh; the
            // decoder goes on with the pictures it has, counting from 0 again.
            parser.restart(onUnit, [](uint64_t, int) {});
            given = 0;
            keys.clear();
            feed(stream->parameterSetBlock());
        }
        feedUnits(row.recordingFrom, stream->accessUnits.size(), true);

        // Every picture but the last, which neither knows complete.
        EXPECT_EQ(parser.pictures(), stream->accessUnits.size() - row.recordingFrom - 1);
        EXPECT_EQ(given, parser.pictures());
        std::vector<uint64_t> expectedKeys;
        for (size_t au = row.recordingFrom; au + 1 < stream->accessUnits.size(); ++au)
            if (stream->pictureTypes[au] == RtspLib::PIC_I)
                expectedKeys.push_back(au - row.recordingFrom + 1);
        EXPECT_EQ(keys, expectedKeys);
    }
}

// A recording's start numbers its pictures from 1: the unit held back goes out first, with its
// number before the restart, and the pictures after come as a decoder started on the recording
// counts them.
TEST(AccessUnitParser, ARestartHandsOverTheHeldUnitAndCountsFromOne)
{
    vtest::H264StreamOptions options;
    options.frames = 20;
    options.gop = 5;
    auto stream = vtest::makeH264Stream(options);
    ASSERT_TRUE(stream) << "the H.264 encoder is missing";
    LogCapture log;
    CAccessUnitParser parser(log.handler());
    std::vector<uint64_t> units;
    std::vector<uint64_t> pictures;
    const auto onUnit = [&](const CAccessUnitParser::Unit& unit) { units.push_back(unit.picture); };
    const auto onPicture = [&](uint64_t picture, int) { pictures.push_back(picture); };
    auto feedUnits = [&](size_t first, size_t last) {
        for (size_t au = first; au < last; ++au)
            for (const Bytes& nal : stream->accessUnits[au]) {
                const Bytes chunk = vtest::chunkOf(nal);
                parser.feed(chunk.data(), chunk.size(), onUnit, onPicture);
            }
    };
    const Bytes block = stream->parameterSetBlock();
    parser.feed(block.data(), block.size(), onUnit, onPicture);
    feedUnits(0, 7);
    EXPECT_EQ(units, (std::vector<uint64_t>{1, 2, 3, 4, 5, 6}));
    parser.restart(onUnit, onPicture);
    EXPECT_EQ(units.back(), 7u);
    EXPECT_EQ(pictures.back(), 7u);
    EXPECT_EQ(parser.pictures(), 0u);

    units.clear();
    pictures.clear();
    parser.feed(block.data(), block.size(), onUnit, onPicture);
    feedUnits(7, 12);
    EXPECT_EQ(units, (std::vector<uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(pictures, (std::vector<uint64_t>{1, 2, 3, 4}));
}
