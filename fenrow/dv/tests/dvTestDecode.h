#pragma once

// FFmpeg as an outside reader of what the library writes: its DV decoder on single frames, and
// its AVI demuxer with the decoder on whole files.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dvtest {

// What a decoded picture shows, as far as the tests ask.
struct decodedPicture {
    int width = 0;
    int height = 0;
    // Every sample of every plane is within a few steps of 128: neutral mid-grey.
    bool grey = false;
    // The frame number a synthetic camera's picture carries in its bar code; nullopt for any
    // other picture.
    std::optional<uint32_t> barCode;
};

// FFmpeg's DV decoder on one frame; nullopt when it takes no picture from it.
std::optional<decodedPicture> decodeDv(const std::string& frame);
// Every packet of the file's video stream, as FFmpeg's demuxer finds them, through its decoder:
// the pictures in order, and nullopt when FFmpeg cannot open the file or refuses a packet.
std::optional<std::vector<decodedPicture>> decodeFile(const std::string& path);

} // namespace dvtest
