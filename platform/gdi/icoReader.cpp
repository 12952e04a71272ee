// ICO and CUR directories, and the compressed images icons and pictures may hold.

#include "platform/backend/backend.h"
#include "platform/backend/images.h"
#include "platform/gdi/internal/imageReaders.h"
#include "platform/sys/debugLog.h"

#include <cstdlib>
#include <cstring>

namespace platform::gdi {

namespace {

// Reads the directory of an ICO or CUR file, picks the entry closest to a wanted size, and has
// PNG, JPEG and GIF data decoded by the backend. Numbers are put together from single bytes, low
// byte first, so the data needs no alignment. readIconDirectory returns a file with at least one
// entry, all within the data; bestIconEntry depends on that, as it takes the first entry untested.
uint16_t u16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t u32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

std::optional<IconFile> readIconDirectory(const uint8_t* data, size_t size)
{
    if (!data || size < 6 || u16(data) != 0)
        return std::nullopt;
    const uint16_t type = u16(data + 2);
    const uint16_t count = u16(data + 4);
    // A header of 6 bytes and 16 for each entry must fit: 2 entries need 38 bytes.
    if ((type != 1 && type != 2) || count == 0 || 6 + 16 * static_cast<size_t>(count) > size) {
        platform::debugLog("gdi", "icon directory refused: type %u, %u entries", type, count);
        return std::nullopt;
    }
    IconFile file;
    file.cursor = type == 2;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = data + 6 + 16 * i;
        IconEntry entry;
        // The size is stored in one byte, where 0 stands for 256.
        entry.width = e[0] ? e[0] : 256;
        entry.height = e[1] ? e[1] : 256;
        // In a cursor these fields hold the hotspot instead of planes and bit count, so its
        // entries get a bit count of 0.
        entry.bitCount = file.cursor ? 0 : u16(e + 6);
        entry.hotspot = file.cursor ? POINT{u16(e + 4), u16(e + 6)} : POINT{0, 0};
        entry.size = u32(e + 8);
        entry.offset = u32(e + 12);
        // The offset is tested first so that size - entry.offset cannot wrap round. One bad entry
        // refuses the whole file.
        if (entry.offset > size || entry.size > size - entry.offset || entry.size == 0) {
            platform::debugLog("gdi", "icon entry %zu lies outside the file", i);
            return std::nullopt;
        }
        file.entries.push_back(entry);
    }
    return file;
}

const IconEntry& bestIconEntry(const IconFile& file, int width, int height)
{
    const IconEntry* best = &file.entries.front();
    long bestDistance = -1;
    for (const IconEntry& e : file.entries) {
        const long distance = std::labs(static_cast<long>(e.width) - width) + std::labs(static_cast<long>(e.height) - height);
        // Wanting 32 by 32, entries of 16 and 48 are both 32 away; the one with more bits wins,
        // and if those are equal too, the earlier one.
        if (bestDistance < 0 || distance < bestDistance || (distance == bestDistance && e.bitCount > best->bitCount)) {
            best = &e;
            bestDistance = distance;
        }
    }
    // Refers into file.entries, so the file must outlive the result.
    return *best;
}

std::optional<DecodedImage> readCompressedImage(const uint8_t* data, size_t size)
{
    // 8 bytes is the longest signature compared below.
    if (!data || size < 8)
        return std::nullopt;
    backend::ImageFormat format;
    if (std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
        format = backend::ImageFormat::Png;
    else if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        format = backend::ImageFormat::Jpeg;
    else if (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0)
        format = backend::ImageFormat::Gif;
    else
        return std::nullopt;
    if (!backend::applicationReady())
        return std::nullopt;
    std::optional<backend::Image> image =
        backend::decodeImage(data, size, format, kMaxPictureSide, kMaxPicturePixels);
    if (!image)
        return std::nullopt;
    DecodedImage out;
    out.width = image->width;
    out.height = image->height;
    out.pixels = std::move(image->pixels);
    out.alpha = image->alpha ? DecodedImage::Alpha::Channel : DecodedImage::Alpha::None;
    return out;
}

} // namespace platform::gdi
