#pragma once

// Small H.264 streams made at test time with the x264 encoder behind libavcodec, shaped like
// what an RTSP encoder sends: parameter sets out of band, then NAL units picture by picture.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vtest {

using Bytes = std::vector<uint8_t>;

struct H264StreamOptions {
    int width = 64;
    int height = 48;
    int frames = 30;
    // Distance between I-pictures; every other picture is a P-picture.
    int gop = 10;
    // Frame duration in seconds as a fraction, e.g. 1/25.
    int timeBaseNum = 1;
    int timeBaseDen = 25;
    bool accessUnitDelimiters = false;
    bool interlaced = false;
    bool topFieldFirst = true;
    // Fills luma (Y, stride) of picture `index`; chroma stays grey. Default: a moving ramp.
    std::function<void(uint8_t* y, int stride, int width, int height, int index)> paint;
};

struct H264Stream {
    Bytes sps;
    Bytes pps;
    // The session description's "sprop-parameter-sets": Base64 of SPS and PPS, comma-separated.
    std::string spropParameterSets;
    // NAL units without start codes, per coded picture, in decoding order.
    std::vector<std::vector<Bytes>> accessUnits;
    // FFmpeg's picture type of each coded picture (1 I, 2 P).
    std::vector<int> pictureTypes;

    // Every NAL unit in arrival order.
    std::vector<Bytes> nalUnits() const;
    // The parameter-set block: start code and set, for SPS then PPS.
    Bytes parameterSetBlock() const;
    // What a sink hands its decoder from the start of the stream: the parameter-set block,
    // then each NAL unit behind a start code.
    std::vector<Bytes> chunks() const;
};

// A NAL unit behind the start code 00 00 00 01.
Bytes chunkOf(const Bytes& nal);

// Empty when the encoder is missing or refuses the options.
std::optional<H264Stream> makeH264Stream(const H264StreamOptions& options);

std::string base64(const Bytes& bytes);

} // namespace vtest
