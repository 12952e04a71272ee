/*
 * Puts the whole file together in memory, headers first and then the pixel rows, and returns
 * whether writing it succeeded.
 */
#pragma once

// A picture file for the layout objects that show images: a plain 24-bit BMP of one colour.

#include "tests/support/tempDir.h"

#include <cstdint>
#include <string>

namespace vtest {

inline bool writeBmp(const std::string& path, int w, int h, uint32_t rgb)
{
    // Rows are padded to a multiple of four bytes: a width of 3 needs 9 bytes and takes 12.
    const int stride = (w * 3 + 3) & ~3;
    const uint32_t pixelBytes = static_cast<uint32_t>(stride * h);
    std::string b;
    auto put16 = [&b](uint32_t v) { b.push_back(static_cast<char>(v & 0xFF)); b.push_back(static_cast<char>((v >> 8) & 0xFF)); };
    // Low half first, as BMP numbers are little-endian.
    auto put32 = [&put16](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    b += "BM";
    put32(54 + pixelBytes);
    put32(0);
    put32(54);
    put32(40);
    put32(static_cast<uint32_t>(w));
    put32(static_cast<uint32_t>(h));
    put16(1);
    put16(24);
    put32(0);
    put32(pixelBytes);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Pixels are stored blue, green, red, so the low byte of 0xRRGGBB goes first.
            b.push_back(static_cast<char>(rgb & 0xFF));
            b.push_back(static_cast<char>((rgb >> 8) & 0xFF));
            b.push_back(static_cast<char>((rgb >> 16) & 0xFF));
        }
        b.append(static_cast<size_t>(stride - w * 3), '\0');
    }
    return writeFile(path, b);
}

} // namespace vtest
