// The access units the stream is cut into and the numbers its pictures get, for every shape of
// H.264 the cameras send: each unit is one coded picture whole, each picture's number is its
// place in display order, and a decoder fed the units gives each picture out under the tag of
// its unit, so it shows under its number whatever order it comes out in.
#include "strelka/CAccessUnitParser.h"

#include "strelka/CH264Decoder.h"
#include "strelka/CLogHandler.h"
#include "strelka/CPictureNumbering.h"
#include "tests/support/rtsp/h264Bits.h"
#include "strelka/tests/strelkaTestSupport.h"
#include "tests/support/rtsp/h264TestStream.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

using strelkatest::StreamShape;
using vtest::Bytes;

namespace {

// The slices of an access unit, as the encoder made them.
std::vector<Bytes> slicesOf(const std::vector<Bytes>& nals)
{
    std::vector<Bytes> slices;
    for (const Bytes& nal : nals) {
        const int type = nal.empty() ? 0 : nal[0] & 0x1F;
        if (type == 1 || type == 5)
            slices.push_back(nal);
    }
    return slices;
}

std::vector<Bytes> slicesOf(const uint8_t* data, size_t size)
{
    std::vector<Bytes> nals;
    h264::eachNalUnit(data, size, [&](const uint8_t* nal, size_t length) {
        nals.emplace_back(nal, nal + length);
        return true;
    });
    return slicesOf(nals);
}

// The number a decoded picture shows in its bands of luma.
int numberIn(const AVFrame* frame)
{
    int number = 0;
    constexpr int kBands = 8;
    const int band = strelkatest::kNumberedWidth / kBands;
    for (int b = 0; b < kBands; ++b) {
        const uint8_t luma = frame->data[0][frame->height / 2 * frame->linesize[0] + b * band + band / 2];
        number = number << 1 | (luma > 128 ? 1 : 0);
    }
    return number;
}

} // namespace

TEST(AccessUnitParser, NumbersEveryShapeInDisplayOrderFromTheStartAndFromARestart)
{
    std::vector<StreamShape> shapes = strelkatest::streamShapes(75);
    StreamShape interlaced{"Interlaced", shapes.front().options};
    interlaced.options.interlaced = true;
    shapes.push_back(interlaced);
    for (const StreamShape& shape : shapes) {
        // From the stream's start, and from a recording started in the middle of a group.
        for (const size_t restartAt : {size_t{0}, size_t{37}}) {
            SCOPED_TRACE(std::string(shape.name) + (restartAt ? " restarted" : ""));
            auto stream = vtest::makeH264Stream(shape.options);
            ASSERT_TRUE(stream) << "the H.264 encoder is missing";
            const size_t units = stream->accessUnits.size();

            // Which coded picture each numbered picture is, and what the decoder gives out.
            CAccessUnitParser parser;
            CPictureNumbering numbering;
            CLogHandler log;
            CH264Decoder decoder(&log);
            ASSERT_EQ(decoder.open(), 0);
            std::map<uint64_t, size_t> unitOf;
            std::map<uint64_t, uint64_t> numberOf;
            // What the decoder gave out: the tag and the number painted in it.
            std::vector<std::pair<uint64_t, int>> out;
            size_t nextUnit = 0;
            const auto onFrame = [&](const AVFrame* frame, int64_t tag) {
                out.emplace_back(static_cast<uint64_t>(tag), numberIn(frame));
                return true;
            };
            const auto onUnit = [&](const CAccessUnitParser::Unit& unit) {
                if (unit.picture != 0 && !unit.secondField) {
                    ASSERT_LT(nextUnit, units);
                    EXPECT_EQ(slicesOf(unit.data, unit.size), slicesOf(stream->accessUnits[nextUnit]))
                        << "unit " << nextUnit << " is not one coded picture whole";
                    EXPECT_EQ(unit.key, bool(stream->key[nextUnit])) << nextUnit;
                    unitOf[unit.picture] = nextUnit++;
                }
                decoder.decodeAccessUnit(unit.data, unit.size, static_cast<int64_t>(unit.picture),
                                         onFrame);
            };
            const auto numbered = [&](uint64_t id, uint64_t number) { numberOf[id] = number; };
            const auto onPicture = [&](const CAccessUnitParser::Picture& picture) {
                // A picture begun before the restart belongs to the time before.
                if (picture.epoch != parser.epoch())
                    return;
                EXPECT_EQ(picture.pictureType, stream->pictureTypes[unitOf[picture.id]]);
                numbering.add({picture.id, picture.newSequence, picture.pictureOrderCount,
                               picture.reorderDepth},
                              numbered);
            };

            // The chunks as a camera's payloader sends them (parameter sets again ahead of each
            // IDR slice), coded picture by coded picture.
            std::vector<std::vector<Bytes>> chunksOf(units);
            Bytes sps = stream->sps;
            Bytes pps = stream->pps;
            for (size_t unit = 0; unit < units; ++unit)
                for (const Bytes& nal : stream->accessUnits[unit]) {
                    const int type = nal.empty() ? 0 : nal[0] & 0x1F;
                    sps = type == 7 ? nal : sps;
                    pps = type == 8 ? nal : pps;
                    if (type == 5) {
                        chunksOf[unit].push_back(vtest::chunkOf(sps));
                        chunksOf[unit].push_back(vtest::chunkOf(pps));
                    }
                    chunksOf[unit].push_back(vtest::chunkOf(nal));
                }
            const auto feed = [&](const Bytes& chunk) {
                CAccessUnitParser::Chunk piece;
                piece.data = chunk.data();
                piece.size = chunk.size();
                parser.feed(piece, onUnit, onPicture);
            };
            feed(stream->parameterSetBlock());
            for (size_t unit = 0; unit < units; ++unit) {
                if (unit == restartAt && restartAt > 0) {
                    // The recording starts: what came before is numbered as the time before.
                    parser.restart(onPicture);
                    numbering.flush(numbered);
                    numbering.restart();
                    numberOf.clear();
                    out.clear();
                }
                for (const Bytes& chunk : chunksOf[unit])
                    feed(chunk);
            }
            // The stream's last picture never completes; the ones before it all take their
            // places.
            numbering.flush(numbered);
            decoder.drain(onFrame);

            std::vector<int> expectedIndex;
            for (size_t unit = restartAt; unit + 1 < units; ++unit)
                expectedIndex.push_back(stream->displayIndex[unit]);
            std::sort(expectedIndex.begin(), expectedIndex.end());
            ASSERT_EQ(numberOf.size(), expectedIndex.size());
            for (const auto& [id, number] : numberOf) {
                ASSERT_LE(number, expectedIndex.size());
                EXPECT_EQ(stream->displayIndex[unitOf[id]], expectedIndex[number - 1])
                    << "picture " << number;
            }
            // The decoder gives each picture out under its number, in order; what it gives out of
            // the time before a restart has none.
            std::vector<std::pair<uint64_t, int>> shown;
            for (const auto& [tag, painted] : out) {
                const auto number = numberOf.find(tag);
                if (number != numberOf.end())
                    shown.emplace_back(number->second, painted);
            }
            ASSERT_EQ(shown.size(), expectedIndex.size());
            for (size_t i = 0; i < shown.size(); ++i) {
                SCOPED_TRACE(shown[i].first);
                EXPECT_EQ(shown[i].second, expectedIndex[shown[i].first - 1]);
                if (i > 0) {
                    EXPECT_GT(shown[i].first, shown[i - 1].first);
                }
            }
        }
    }
}

namespace {

using vtest::H264Bits;

// Each unit behind a start code, fed as the stream's sink feeds it.
struct UnitFeeder {
    CAccessUnitParser& parser;
    std::vector<size_t> unitSizes;
    std::vector<CAccessUnitParser::Picture> pictures;

    void feed(const Bytes& nal)
    {
        const Bytes chunk = vtest::chunkOf(nal);
        CAccessUnitParser::Chunk piece;
        piece.data = chunk.data();
        piece.size = chunk.size();
        parser.feed(
            piece, [&](const CAccessUnitParser::Unit& unit) { unitSizes.push_back(unit.size); },
            [&](const CAccessUnitParser::Picture& picture) { pictures.push_back(picture); });
    }
};

Bytes padded(Bytes nal, size_t size)
{
    nal.resize(size, 0xAA);
    return nal;
}

// A picture set of the simplest kind, with its id, for sequence set 0.
Bytes pictureSet(uint32_t id)
{
    return H264Bits().ue(id).ue(0).flag(false).flag(false).ue(0).ue(0).ue(0).flag(false).u(2, 0).se(0).se(0).se(0)
        .flag(false).flag(false).flag(false).nal(0x68);
}

// The start of a P-slice whose picture parameters the parser has not seen: nothing of its header
// beyond the first macroblock tells whether it begins a picture.
Bytes unknownSlice(uint64_t firstMb, size_t size)
{
    return padded(H264Bits().ue(firstMb).ue(5).ue(7).nal(0x41), size);
}

} // namespace

TEST(AccessUnitParser, HandsOverAUnitThatNeverEndsAtItsBound)
{
    constexpr size_t kBound = 64 << 10;
    constexpr size_t kUnit = 4 << 10;
    constexpr size_t kUnits = 100;
    struct Row {
        const char* name;
        // The stream's unit i.
        Bytes (*unit)(size_t i);
    } rows[] = {
        {"filler after a slice",
         [](size_t i) { return i == 0 ? unknownSlice(0, kUnit) : padded({0x0C}, kUnit); }},
        {"supplemental information after a slice",
         [](size_t i) { return i == 0 ? unknownSlice(0, kUnit) : padded({0x06, 0x05}, kUnit); }},
        {"supplemental information alone", [](size_t) { return padded({0x06, 0x05}, kUnit); }},
        {"slices that never begin another picture",
         [](size_t i) { return unknownSlice(i, kUnit); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CAccessUnitParser parser(kBound);
        UnitFeeder feeder{parser, {}, {}};
        for (size_t i = 0; i < kUnits; ++i)
            feeder.feed(row.unit(i));
        size_t handedOver = 0;
        for (size_t size : feeder.unitSizes) {
            // The bound, and the NAL unit that went past it, each behind its start code.
            EXPECT_LE(size, kBound + 2 * (kUnit + 4));
            handedOver += size;
        }
        // What the parser still holds is within the bound too.
        EXPECT_GE(handedOver + kBound + 2 * (kUnit + 4), kUnits * (kUnit + 4));
    }
}

TEST(AccessUnitParser, KeepsNoParameterSetLargerThanAnyDecoderUses)
{
    const Bytes sps = H264Bits().u(8, 66).u(8, 0).u(8, 30).ue(0).ue(0).ue(0).ue(0).ue(1).flag(false)
                          .ue(3).ue(2).flag(true).flag(true).flag(false).flag(false).nal(0x67);
    CAccessUnitParser parser;
    UnitFeeder feeder{parser, {}, {}};
    const Bytes largest = padded(pictureSet(1), h264::kMaxParameterSetBytes);
    feeder.feed(sps);
    feeder.feed(pictureSet(0));
    feeder.feed(largest);
    feeder.feed(padded(pictureSet(2), h264::kMaxParameterSetBytes + 1));
    Bytes expected;
    for (const Bytes& kept : {sps, pictureSet(0), largest}) {
        const Bytes chunk = vtest::chunkOf(kept);
        expected.insert(expected.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(parser.parameterSets(), expected);
}

// Offsets of the first kind of order count as large as the syntax allows, over 2^16 pictures
// whose frame numbers wrap at every one: the count passes what 64 bits hold.
TEST(AccessUnitParser, ShowsInDecodingOrderPicturesWhoseOrderCountOverflows)
{
    const Bytes sps = H264Bits()
                          .u(8, 66).u(8, 0).u(8, 30).ue(0)
                          .ue(12)         // 16-bit frame numbers
                          .ue(1)          // order count of the first kind
                          .flag(false).se(0).se(0)
                          .ue(1).se(INT32_MAX)  // one offset per cycle, the largest
                          .ue(1).flag(false).ue(0).ue(0).flag(true).flag(true).flag(false).flag(false)
                          .nal(0x67);
    const auto slice = [](uint32_t frameNum, bool idr) {
        H264Bits bits;
        bits.ue(0).ue(idr ? 7 : 5).ue(0).u(16, frameNum);
        if (idr)
            bits.ue(0);
        bits.se(0);
        if (idr)
            return bits.flag(false).flag(false).nal(0x65);
        // No new list sizes, no list changes, no marking of its own.
        return bits.flag(false).flag(false).flag(false).nal(0x41);
    };
    CAccessUnitParser parser;
    CPictureNumbering numbering;
    std::vector<uint64_t> shown;
    UnitFeeder feeder{parser, {}, {}};
    feeder.feed(sps);
    feeder.feed(pictureSet(0));
    constexpr uint32_t kPictures = (1 << 16) + 64;
    for (uint32_t i = 0; i < kPictures; ++i) {
        feeder.feed(slice(i == 0 ? 0 : 65536 - i, i == 0));
        for (const CAccessUnitParser::Picture& picture : feeder.pictures)
            numbering.add({picture.id, picture.newSequence, picture.pictureOrderCount,
                           picture.reorderDepth},
                          [&](uint64_t id, uint64_t) { shown.push_back(id); });
        feeder.pictures.clear();
    }
    numbering.flush([&](uint64_t id, uint64_t) { shown.push_back(id); });
    // The last picture never completes.
    ASSERT_EQ(shown.size(), kPictures - 1);
    for (size_t i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i], i + 1);
}
