// The decoder's pictures and their conversion: pictures kept past a new set-up of the decoder and
// past the decoder itself, and one converter serving streams of several sizes.

#include "strelka/CH264Decoder.h"

#include "strelka/CAccessUnitParser.h"
#include "strelka/CLogHandler.h"
#include "strelka/CPictureConverter.h"
#include "tests/support/rtsp/h264TestStream.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

vtest::H264Stream makeStream(int width, int height, int frames, bool interlaced = false)
{
    vtest::H264StreamOptions options;
    options.width = width;
    options.height = height;
    options.frames = frames;
    options.interlaced = interlaced;
    auto stream = vtest::makeH264Stream(options);
    if (!stream)
        ADD_FAILURE() << "the H.264 encoder is missing";
    return stream ? *stream : vtest::H264Stream{};
}

// Every picture the stream decodes to, kept.
std::vector<Frame> decodeAll(CH264Decoder& decoder, const vtest::H264Stream& stream)
{
    std::vector<Frame> frames;
    const auto keep = [&](const AVFrame* f, int64_t) {
        frames.emplace_back(av_frame_clone(f));
        return true;
    };
    CAccessUnitParser units;
    std::vector<vtest::Bytes> chunks = stream.chunks();
    // The end of the stream ends its last picture.
    chunks.push_back({0, 0, 0, 1, 11});
    for (const vtest::Bytes& chunk : chunks) {
        CAccessUnitParser::Chunk piece;
        piece.data = chunk.data();
        piece.size = chunk.size();
        units.feed(
            piece,
            [&](const CAccessUnitParser::Unit& unit) {
                decoder.decodeAccessUnit(unit.data, unit.size, static_cast<int64_t>(unit.picture), keep);
            },
            [](const CAccessUnitParser::Picture&) {});
    }
    decoder.drain(keep);
    return frames;
}

std::vector<uint8_t> lumaOf(const AVFrame& f)
{
    std::vector<uint8_t> luma;
    for (int y = 0; y < f.height; ++y)
        luma.insert(luma.end(), f.data[0] + y * f.linesize[0], f.data[0] + y * f.linesize[0] + f.width);
    return luma;
}

std::vector<uint8_t> pixelsOf(const CPictureRecord& p)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < p.height; ++y)
        out.insert(out.end(), p.pixels + y * p.stride, p.pixels + y * p.stride + p.width * 4);
    return out;
}

} // namespace

TEST(H264Decoder, PicturesOutliveANewSetUpAndTheDecoderItself)
{
    const vtest::H264Stream stream = makeStream(64, 48, 12);
    CLogHandler log;
    std::vector<std::vector<uint8_t>> expected;
    {
        CH264Decoder reference(&log);
        ASSERT_EQ(reference.open(), 0);
        for (const Frame& f : decodeAll(reference, stream))
            expected.push_back(lumaOf(*f));
    }
    ASSERT_EQ(expected.size(), 12u);

    auto decoder = std::make_unique<CH264Decoder>(&log);
    ASSERT_EQ(decoder->open(), 0);
    std::vector<Frame> first = decodeAll(*decoder, stream);
    // A seek sets the decoder up afresh while the pictures it made before are still queued.
    ASSERT_EQ(decoder->open(), 0);
    std::vector<Frame> second = decodeAll(*decoder, stream);
    // Their memory goes back, and the next pictures are made in it.
    first.clear();
    ASSERT_EQ(decoder->open(), 0);
    std::vector<Frame> third = decodeAll(*decoder, stream);
    decoder.reset();
    ASSERT_EQ(second.size(), expected.size());
    ASSERT_EQ(third.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lumaOf(*second[i]), expected[i]);
        EXPECT_EQ(lumaOf(*third[i]), expected[i]);
    }
}

TEST(PictureConverter, OneConverterServesStreamsOfSeveralSizesAsFreshOnesWould)
{
    CLogHandler log;
    struct Source {
        vtest::H264Stream stream;
        bool splitFields;
    };
    const Source sources[] = {
        {makeStream(64, 48, 4), false},
        {makeStream(32, 16, 4), false},
        {makeStream(64, 48, 4, true), true},
    };
    std::vector<Frame> frames;
    std::vector<bool> split;
    for (const Source& s : sources) {
        CH264Decoder decoder(&log);
        ASSERT_EQ(decoder.open(), 0);
        for (Frame& f : decodeAll(decoder, s.stream)) {
            frames.push_back(std::move(f));
            split.push_back(s.splitFields);
        }
    }
    ASSERT_FALSE(frames.empty());
    CPictureConverter shared;
    // The sizes alternate, frame by frame.
    for (size_t round = 0; round < 2; ++round) {
        for (size_t i = round; i < frames.size(); i += 2) {
            SCOPED_TRACE(i);
            CPictureConverter fresh;
            CPictureConverter::Pictures expected, converted, kept;
            ASSERT_EQ(fresh.convert(frames[i].get(), split[i], i + 1, expected), CPictureConverter::Result::Ok);
            ASSERT_EQ(shared.convert(frames[i].get(), split[i], i + 1, converted), CPictureConverter::Result::Ok);
            ASSERT_EQ(shared.keep(frames[i].get(), split[i], i + 1, kept), CPictureConverter::Result::Ok);
            ASSERT_EQ(converted.size(), expected.size());
            ASSERT_EQ(kept.size(), expected.size());
            for (size_t p = 0; p < expected.size(); ++p) {
                EXPECT_EQ(pixelsOf(*converted[p]), pixelsOf(*expected[p]));
                EXPECT_EQ(kept[p]->scanningType, expected[p]->scanningType);
                EXPECT_EQ(kept[p]->pixels, nullptr) << "a kept picture holds the decoded frame until it is shown";
                CPictureRecord shown;
                ASSERT_TRUE(shown.allocate(kept[p]->width, kept[p]->height));
                ASSERT_TRUE(shared.convertInto(*kept[p], shown.pixels, shown.stride));
                EXPECT_EQ(pixelsOf(shown), pixelsOf(*expected[p]));
            }
        }
    }
}
