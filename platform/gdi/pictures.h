#pragma once

// Picture files held in memory, decoded for the stand-ins of the picture libraries (the OLE
// picture and GDI+): BMP and ICO by our own readers, PNG, JPEG and GIF (its first frame) by the
// backend. Every reader checks the header against the data it was given, never reads past the
// data, and refuses pictures larger than kMaxPictureSide a side or kMaxPicturePixels in all.

#include "platform/export.h"
#include "platform/types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

constexpr int kMaxPictureSide = 16384;
constexpr int64_t kMaxPicturePixels = 64 * 1024 * 1024;

enum class PictureFormat { Bmp, Ico, Png, Jpeg, Gif };

struct Picture {
    PictureFormat format = PictureFormat::Bmp;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB, not premultiplied, top row first
    // The file carries an alpha channel; without one every alpha byte is 0xFF.
    bool alpha = false;
};

// Nullopt for data no reader takes, a bad or truncated file, or a picture over the limits.
PLATFORM_API std::optional<Picture> decodePicture(const void* data, size_t size);

// A 32-bit bottom-up DIB section holding the picture's pixels as they are; null on failure.
PLATFORM_API HBITMAP createPictureBitmap(const Picture& picture);

} // namespace platform
