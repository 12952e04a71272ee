#pragma once

// Image files made byte by byte for the readers' tests, so that every header field can be set
// to what a test needs, and the pixels of bitmaps read back.

#include "platform/gdi/gdi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vtest {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, size_t at, uint32_t v);
void put32(Bytes& b, size_t at, uint32_t v);
void append16(Bytes& b, uint32_t v);
void append32(Bytes& b, uint32_t v);

struct DibSpec {
    int32_t width = 2;
    int32_t height = 2; // as the header says; icons double it themselves
    uint16_t bits = 24;
    uint32_t compression = BI_RGB;
    uint32_t headerSize = 40;
    uint16_t planes = 1;
    uint32_t colorsUsed = 0;           // 0: the palette's length
    std::vector<uint32_t> palette; // 0x00RRGGBB
    std::vector<uint32_t> masks;   // red, green, blue (and alpha): after a 40-byte header, else inside it
    Bytes pixels;                  // as stored, rows padded
};

// The header, masks, colour table and pixels.
Bytes dibBytes(const DibSpec& dib);
// A BMP file: the 14-byte file header, then the bitmap.
Bytes bmpFile(const DibSpec& dib);

struct IconImage {
    int width;
    int height;
    int bits;
    Bytes bytes; // a bitmap of doubled height with its mask, or a PNG stream
    POINT hotspot{0, 0};
};
Bytes iconFile(const std::vector<IconImage>& images, bool cursor = false);
// An icon bitmap: the colour rows (bottom row first, as given) and the 1-bit mask rows.
Bytes iconBitmap(int width, int height, int bits, const Bytes& colorRows, const Bytes& maskRows,
                 const std::vector<uint32_t>& palette = {});

bool writeBytes(const std::string& path, const Bytes& bytes);
Bytes readBytes(const std::string& path);

// The pixels of a bitmap, rows top-down, all 32 bits.
std::vector<uint32_t> pixelsOf(HBITMAP bitmap, int& width, int& height);

uint32_t crc32(const uint8_t* data, size_t size);

} // namespace vtest
