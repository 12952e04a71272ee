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
    // Distance between key pictures; the others are P-pictures, or B-pictures as said below.
    int gop = 10;
    // B-pictures before each P-picture (in display order), in every group alike.
    int bFrames = 0;
    // Key pictures after the first are I-pictures of open groups: the B-pictures shown just
    // before one come after it in the stream and refer to pictures before it.
    bool openGop = false;
    // No key picture after the first: a column of intra blocks sweeps each group's pictures,
    // and a recovery point marks where each sweep begins.
    bool intraRefresh = false;
    // Slices per picture.
    int slices = 1;
    // Supplemental information (buffering period, picture timing) with every picture and filler
    // data after it, as a constant bit rate that the encoder fills up to gives them.
    bool seiAndFiller = false;
    // False: the sequence parameters carry no timing (no video usability information at all).
    bool timing = true;
    // From this picture on the stream has other parameter sets (16 rows taller, another entropy
    // coder), sent in the stream ahead of the picture; 0 for none.
    int changeParametersAt = 0;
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
    // FFmpeg's picture type of each coded picture (1 I, 2 P, 3 B), from its first slice.
    std::vector<int> pictureTypes;
    // Each coded picture's place in display order: the index its picture was painted with.
    std::vector<int> displayIndex;
    // Whether a decoder can start at each coded picture (IDR, I or recovery point), and after
    // how many frames its pictures are whole again (0 at once).
    std::vector<bool> key;
    std::vector<int> recoveryFrames;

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
