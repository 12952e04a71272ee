// Device-independent bitmaps: BMP files and the bitmaps of icons. Little-endian throughout.

#include "platform/gdi/bitmaps.h"
#include "platform/gdi/internal/imageReaders.h"
#include "platform/sys/debugLog.h"

#include <algorithm>
#include <cstring>

namespace platform::gdi {

namespace {

// Turns BMP files and icon images in memory into 32-bit pixels, top row first. readBmpFile and
// readIconImage check the outer form and pass the info header on to decodeDib; icons stored as PNG
// go to readCompressedImage instead. decodeDib has readHeader check and normalise the header,
// loads the colour table, and then unpacks the rows directly or through decodeRunLength. Table and
// pixel sizes are compared with the bytes at hand before they are read, and a failure gives an
// empty result, not part of a picture.
uint16_t u16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened to unsigned before the shift; as an int, a top byte of 0x80 or more would
// be shifted into the sign.
uint32_t u32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Returns the empty result itself, so that callers can log and leave in one statement.
std::optional<DecodedImage> refuse(const char* why)
{
    platform::debugLog("gdi", "bitmap refused: %s", why);
    return std::nullopt;
}

// One colour channel described by a mask.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    // The largest value the channel can hold once shifted down, which maps to 255.
    uint32_t max = 0;

    // A mask of 0 has to leave early, as the loop would never find a set bit. 0x03E0 gives shift 5
    // and max 31.
    explicit Channel(uint32_t m) : mask(m)
    {
        if (!m)
            return;
        while (!((m >> shift) & 1))
            ++shift;
        max = m >> shift;
    }
    uint32_t operator()(uint32_t v) const
    {
        if (!mask)
            return 0;
        // 64 bits wide because a mask may cover up to 32 bits and the product with 255 would
        // overflow. The added half rounds: 16 of 31 becomes (4080 + 15) / 31 = 132.
        const uint64_t x = (v & mask) >> shift;
        return static_cast<uint32_t>((x * 255 + max / 2) / max);
    }
};

// A checked header in one form, whichever layout it came from: height is positive and without an
// icon's mask rows, and the row order is kept apart in topDown.
struct Header {
    int width = 0;
    int height = 0; // of the picture
    bool topDown = false;
    int bits = 0;
    uint32_t compression = 0;
    size_t headerSize = 0;
    size_t paletteEntries = 0;
    size_t paletteEntrySize = 4;
    size_t masksAfterHeader = 0; // bytes of bit-field masks between the header and the palette
    uint32_t masks[4] = {0, 0, 0, 0};
    // Set only when the header is long enough for a fourth mask and that mask is not 0.
    bool alphaMask = false;
};

// Reads the info header at `p` (`size` bytes from there); `icon`: the height counts the mask too.
std::optional<Header> readHeader(const uint8_t* p, size_t size, bool icon)
{
    if (size < 12)
        return std::nullopt;
    Header h;
    h.headerSize = u32(p);
    int64_t height = 0;
    // The short header has unsigned 16-bit sizes, so its height is never negative, and its colours
    // take 3 bytes instead of 4.
    if (h.headerSize == 12) {
        h.width = u16(p + 4);
        height = u16(p + 6);
        if (u16(p + 8) != 1)
            return std::nullopt;
        h.bits = u16(p + 10);
        h.paletteEntrySize = 3;
    } else if (h.headerSize >= 40 && h.headerSize <= size && h.headerSize <= 1024) {
        // Width and height are signed here; a negative height is sorted out further down, a
        // negative width is refused.
        const int32_t w = static_cast<int32_t>(u32(p + 4));
        height = static_cast<int32_t>(u32(p + 8));
        if (u16(p + 12) != 1 || w <= 0)
            return std::nullopt;
        h.width = w;
        h.bits = u16(p + 14);
        h.compression = u32(p + 16);
        const uint32_t used = u32(p + 32);
        if (h.bits <= 8) {
            // More entries than the depth can name would only be skipped: refuse such a table.
            if (used > (1u << h.bits))
                return std::nullopt;
            // A count of 0 stands for the full table, so 4 bits give 16 entries and 8 bits give
            // 256.
            h.paletteEntries = used ? used : (1u << h.bits);
        } else {
            // Deeper pixels do not index the table, but its size still matters for finding pixels
            // that follow it.
            if (used > 256)
                return std::nullopt;
            h.paletteEntries = used;
        }
        if (h.compression == BI_BITFIELDS) {
            // With a 40-byte header the masks come after it, which takes 52 bytes in all and moves
            // the colour table on by 12. Longer headers hold them at the same offset but inside
            // themselves.
            if (h.headerSize == 40) {
                if (size < 52)
                    return std::nullopt;
                h.masksAfterHeader = 12;
                for (int i = 0; i < 3; ++i)
                    h.masks[i] = u32(p + 40 + 4 * i);
            } else if (h.headerSize >= 52) {
                for (int i = 0; i < 3; ++i)
                    h.masks[i] = u32(p + 40 + 4 * i);
                // The alpha mask occupies bytes 52 to 55, so a 52-byte header ends just before it.
                if (h.headerSize >= 56) {
                    h.masks[3] = u32(p + 52);
                    h.alphaMask = h.masks[3] != 0;
                }
            }
        }
    } else {
        return std::nullopt;
    }
    if (h.width <= 0 || height == 0)
        return std::nullopt;
    // Top-down order is accepted only for uncompressed file bitmaps. The height is held in 64
    // bits, so negating the lowest 32-bit value does not overflow.
    if (height < 0) {
        if (icon || (h.compression != BI_RGB && h.compression != BI_BITFIELDS))
            return std::nullopt;
        h.topDown = true;
        height = -height;
    }
    // An icon's height counts the picture and its mask, equally tall: 64 means a picture of 32
    // rows. An odd number cannot be split.
    if (icon) {
        if (height % 2)
            return std::nullopt;
        height /= 2;
    }
    h.height = static_cast<int>(std::min<int64_t>(height, INT32_MAX));
    // Checks the 64-bit height rather than the clamped one, before anything is allocated from it.
    if (!sizeWithinLimits(h.width, height))
        return std::nullopt;
    switch (h.bits) {
    case 1:
    case 4:
    case 8:
    case 24:
        break;
    case 16:
    case 32:
        // Without masks, 16-bit pixels are read as 5 bits per channel. 32-bit ones keep masks of
        // 0, because decodeDib takes them whole.
        if (h.compression == BI_RGB) {
            if (h.bits == 16) {
                h.masks[0] = 0x7C00;
                h.masks[1] = 0x03E0;
                h.masks[2] = 0x001F;
            }
        } else if (h.compression != BI_BITFIELDS || !h.masks[0] || !h.masks[1] || !h.masks[2]) {
            return std::nullopt;
        }
        break;
    default:
        return std::nullopt;
    }
    const bool rle = h.compression == BI_RLE8 || h.compression == BI_RLE4;
    if (h.compression == BI_RLE8 && h.bits != 8)
        return std::nullopt;
    if (h.compression == BI_RLE4 && h.bits != 4)
        return std::nullopt;
    if (!rle && h.compression != BI_RGB && h.compression != BI_BITFIELDS)
        return std::nullopt;
    if (rle && icon)
        return std::nullopt;
    return h;
}

// Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 units, so 16
// bytes.
size_t strideOf(int width, int bits)
{
    return ((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32) * 4;
}

// Run-length pixels, bottom row first. False when the data ends before the end-of-bitmap mark
// or a run leaves the picture.
bool decodeRunLength(const Header& h, const uint8_t* p, size_t size, const std::vector<uint32_t>& palette,
                     DecodedImage& out)
{
    const bool four = h.compression == BI_RLE4;
    int x = 0;
    int row = 0; // counted from the bottom
    size_t i = 0;
    // Refuses to write past the row or the picture instead of wrapping to the next line. An index
    // beyond the colour table writes 0.
    auto put = [&](uint32_t index) {
        if (x >= h.width || row >= h.height)
            return false;
        out.pixels[static_cast<size_t>(h.height - 1 - row) * h.width + x] = index < palette.size() ? palette[index] : 0;
        ++x;
        return true;
    };
    while (true) {
        if (i + 2 > size)
            return false;
        const uint8_t count = p[i];
        const uint8_t value = p[i + 1];
        i += 2;
        if (count > 0) {
            for (int k = 0; k < count; ++k) {
                // In the 4-bit form a run alternates between the two halves of the byte, the high
                // one first: count 5 with 0x12 gives 1, 2, 1, 2, 1.
                const uint32_t index = four ? ((k % 2) ? (value & 0x0F) : (value >> 4)) : value;
                if (!put(index))
                    return false;
            }
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            ++row;
            break;
        case 1: // end of bitmap
            return true;
        case 2: { // move
            if (i + 2 > size)
                return false;
            x += p[i];
            row += p[i + 1];
            i += 2;
            // Resting just past the last column or row is allowed, since an end mark may follow; a
            // pixel put there is refused.
            if (x > h.width || row > h.height)
                return false;
            break;
        }
        default: { // `value` pixels as they are, padded to a whole word
            // Two 4-bit pixels share a byte, so 5 of them take 3 bytes and, with the padding added
            // below, 4.
            const size_t bytes = four ? (value + 1) / 2 : value;
            if (i + bytes > size)
                return false;
            for (int k = 0; k < value; ++k) {
                const uint32_t index = four ? ((k % 2) ? (p[i + k / 2] & 0x0F) : (p[i + k / 2] >> 4)) : p[i + k];
                if (!put(index))
                    return false;
            }
            // The padding byte may lie past the end of the data; the check at the top of the loop
            // catches that before the next read.
            i += bytes + (bytes % 2);
            break;
        }
        }
    }
}

// The pixels of a bitmap whose header was read at `p`; `pixels` is where its pixel data starts
// (for files the header names it, else it follows the colour table). Icons get their mask.
std::optional<DecodedImage> decodeDib(const uint8_t* p, size_t size, std::optional<size_t> pixels, bool icon)
{
    const std::optional<Header> header = readHeader(p, size, icon);
    if (!header)
        return refuse("bad header");
    const Header& h = *header;
    const size_t paletteAt = h.headerSize + h.masksAfterHeader;
    const size_t paletteBytes = h.paletteEntries * h.paletteEntrySize;
    if (paletteAt + paletteBytes > size)
        return refuse("colour table beyond the data");
    std::vector<uint32_t> palette(h.paletteEntries);
    for (size_t i = 0; i < h.paletteEntries; ++i) {
        const uint8_t* e = p + paletteAt + i * h.paletteEntrySize;
        // The table stores blue, green, red; alpha stays 0 here and is filled in later.
        palette[i] = (static_cast<uint32_t>(e[2]) << 16) | (static_cast<uint32_t>(e[1]) << 8) | e[0];
    }
    // The given offset counts from the info header, like paletteAt, not from the start of the
    // file.
    const size_t start = pixels ? *pixels : paletteAt + paletteBytes;
    if (start > size)
        return refuse("pixels beyond the data");
    const uint8_t* data = p + start;
    const size_t available = size - start;

    DecodedImage out;
    out.width = h.width;
    out.height = h.height;
    // Starts at 0 because run-length data may skip pixels, which then keep this value.
    out.pixels.assign(static_cast<size_t>(h.width) * static_cast<size_t>(h.height), 0);
    if (h.compression == BI_RLE8 || h.compression == BI_RLE4) {
        // Run-length pictures return before the row loop that adds alpha, so the colours are made
        // opaque here.
        for (uint32_t& c : palette)
            c |= 0xFF000000;
        if (!decodeRunLength(h, data, available, palette, out))
            return refuse("run-length data cut short or out of the picture");
        return out;
    }
    const size_t stride = strideOf(h.width, h.bits);
    const size_t maskStride = strideOf(h.width, 1);
    // An icon's 1-bit mask rows follow its colour rows and have their own padding, so both parts
    // must be present.
    const size_t needed = stride * static_cast<size_t>(h.height) + (icon ? maskStride * static_cast<size_t>(h.height) : 0);
    if (needed > available)
        return refuse("pixels cut short");
    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
    const bool stored = h.bits == 32 && h.compression == BI_RGB;
    // Channel when the header names an alpha mask, Stored when the top byte of plain 32-bit pixels
    // is passed on as found, and None when each pixel is made opaque below.
    out.alpha = h.alphaMask ? DecodedImage::Alpha::Channel : stored ? DecodedImage::Alpha::Stored : DecodedImage::Alpha::None;
    for (int r = 0; r < h.height; ++r) {
        const uint8_t* row = data + static_cast<size_t>(r) * stride;
        const int y = h.topDown ? r : h.height - 1 - r;
        uint32_t* to = out.pixels.data() + static_cast<size_t>(y) * h.width;
        for (int x = 0; x < h.width; ++x) {
            uint32_t v = 0;
            switch (h.bits) {
            case 1:
            case 4:
            case 8: {
                const size_t bit = static_cast<size_t>(x) * h.bits;
                // Pixels fill a byte from its high bits down. With 4 bits, x = 3 starts at bit 12:
                // byte 1, shift 8 - 4 - 4 = 0, which is the low half.
                const uint32_t index = (row[bit / 8] >> (8 - h.bits - bit % 8)) & ((1u << h.bits) - 1);
                v = index < palette.size() ? palette[index] : 0;
                break;
            }
            case 16: {
                const uint32_t w = u16(row + 2 * x);
                v = (red(w) << 16) | (green(w) << 8) | blue(w);
                break;
            }
            case 24:
                v = (static_cast<uint32_t>(row[3 * x + 2]) << 16) | (static_cast<uint32_t>(row[3 * x + 1]) << 8) | row[3 * x];
                break;
            case 32: {
                const uint32_t w = u32(row + 4 * x);
                if (stored)
                    v = w;
                else
                    v = (alpha(w) << 24) | (red(w) << 16) | (green(w) << 8) | blue(w);
                break;
            }
            }
            to[x] = out.alpha == DecodedImage::Alpha::None ? (v | 0xFF000000) : v;
        }
    }
    if (icon) {
        // The mask begins right after the last colour row. It is read bottom row first without
        // looking at topDown, since readHeader refuses top-down icons.
        const uint8_t* mask = data + stride * static_cast<size_t>(h.height);
        out.mask.assign(out.pixels.size(), 0);
        for (int r = 0; r < h.height; ++r) {
            const uint8_t* row = mask + static_cast<size_t>(r) * maskStride;
            const int y = h.height - 1 - r;
            for (int x = 0; x < h.width; ++x)
                out.mask[static_cast<size_t>(y) * h.width + x] = (row[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    return out;
}

} // namespace

// The sides are tested first, so the product is formed only for sizes already within the side
// limit.
bool sizeWithinLimits(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

std::optional<DecodedImage> readBmpFile(const uint8_t* data, size_t size)
{
    // 14 bytes of file header and at least the 12 bytes of the shortest info header.
    if (!data || size < 14 + 12 || data[0] != 'B' || data[1] != 'M')
        return refuse("not a BMP file");
    const uint32_t offset = u32(data + 10);
    // The offset counts from the start of the file, while decodeDib counts from the info header 14
    // bytes in, so 54 is passed on as 40.
    if (offset < 14 + 12 || offset > size)
        return refuse("pixel offset outside the file");
    return decodeDib(data + 14, size - 14, offset - 14, false);
}

// Icon images have no file header: the data is either a PNG, told by its signature, or starts
// directly with an info header.
std::optional<DecodedImage> readIconImage(const uint8_t* data, size_t size)
{
    static const uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (data && size >= sizeof(png) && std::memcmp(data, png, sizeof(png)) == 0) {
        std::optional<DecodedImage> image = readCompressedImage(data, size);
        if (image) {
            image->alpha = DecodedImage::Alpha::Channel;
            image->mask.resize(image->pixels.size());
            // A PNG brings no separate mask, so one is derived: 1 where the pixel is fully
            // transparent, 0 for any other alpha.
            for (size_t i = 0; i < image->pixels.size(); ++i)
                image->mask[i] = (image->pixels[i] >> 24) == 0 ? 1 : 0;
        }
        return image;
    }
    if (!data)
        return std::nullopt;
    // With no offset given, the pixels are taken to follow the colour table, and the mask rows are
    // read as well.
    return decodeDib(data, size, std::nullopt, true);
}

} // namespace platform::gdi
