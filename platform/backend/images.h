#pragma once

// Image files the backend decodes for drawing: PNG, JPEG and GIF (its first frame). Qt types
// never appear here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::backend {

enum class ImageFormat { Png, Jpeg, Gif };

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB, not premultiplied, top row first
    bool alpha = false;           // the file has an alpha channel; without one every alpha is 0xFF
};

// Reads the picture's size from its header first and refuses it, without decoding, when a side
// exceeds `maxSide` or the area `maxPixels`; nullopt too for data that is not a picture of that
// format or does not decode.
std::optional<Image> decodeImage(const uint8_t* data, size_t size, ImageFormat format, int maxSide, int64_t maxPixels);

} // namespace platform::backend
