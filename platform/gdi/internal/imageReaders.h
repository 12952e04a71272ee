#pragma once

// Our readers of the image files the drawing calls load: BMP files and the device-independent
// bitmaps inside them and inside icons, and ICO and CUR files. Every reader checks each header
// field against the data it was given, never reads past it, and refuses pictures larger than
// kMaxPictureSide a side or kMaxPicturePixels in all; a file cut short is refused.

#include "platform/gdi/pictures.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::gdi {

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB, top row first
    // What the alpha bytes hold: the file's alpha channel (PNG, bit fields with an alpha mask),
    // the fourth byte of 32-bit pixels as stored (which may or may not mean alpha), or 0xFF for a
    // file without one.
    enum class Alpha { Channel, Stored, None } alpha = Alpha::None;
    std::vector<uint8_t> mask; // icons: one byte per pixel, 1 where the screen shows through
};

// A BMP file, from its 14-byte file header on.
std::optional<DecodedImage> readBmpFile(const uint8_t* data, size_t size);

// The image of an icon or cursor as its file holds it: a device-independent bitmap of twice the
// picture's height (the picture, then its 1-bit mask), or a PNG stream.
std::optional<DecodedImage> readIconImage(const uint8_t* data, size_t size);

struct IconEntry {
    int width;  // as the directory says (0 there means 256)
    int height;
    int bitCount;
    POINT hotspot; // cursors
    size_t offset;
    size_t size;
};

struct IconFile {
    bool cursor = false;
    std::vector<IconEntry> entries;
};

// The directory of an ICO or CUR file; every entry's bytes lie within the file.
std::optional<IconFile> readIconDirectory(const uint8_t* data, size_t size);

// The entry nearest to width x height, the deepest colour winning a tie.
const IconEntry& bestIconEntry(const IconFile& file, int width, int height);

// PNG, JPEG and GIF streams, through the backend.
std::optional<DecodedImage> readCompressedImage(const uint8_t* data, size_t size);

bool sizeWithinLimits(int64_t width, int64_t height);

} // namespace platform::gdi
