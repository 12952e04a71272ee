// Pictures in memory for the picture libraries' stand-ins.

#include "platform/gdi/pictures.h"

#include "platform/gdi/bitmaps.h"
#include "platform/gdi/internal/imageReaders.h"

#include <algorithm>
#include <cstring>

namespace platform {

using gdi::DecodedImage;

namespace {

// Takes over the decoded pixels without copying them. Only Alpha::Channel counts as transparency;
// for the other kinds each pixel is made opaque, so 0x00112233 becomes 0xFF112233.
Picture pictureOf(DecodedImage&& image, PictureFormat format)
{
    Picture p;
    p.format = format;
    p.width = image.width;
    p.height = image.height;
    p.pixels = std::move(image.pixels);
    // The fourth byte of a 32-bit bitmap is no alpha channel to the picture libraries.
    p.alpha = image.alpha == DecodedImage::Alpha::Channel;
    if (!p.alpha)
        for (uint32_t& px : p.pixels)
            px |= 0xFF000000;
    return p;
}

} // namespace

// The leading bytes choose the reader: "BM" for bitmaps, 0 0 1 0 for icons, and everything else
// goes to the compressed reader.
std::optional<Picture> decodePicture(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The length is checked before the signature tests, which read up to bytes[3].
    if (!bytes || size < 8)
        return std::nullopt;
    if (bytes[0] == 'B' && bytes[1] == 'M') {
        std::optional<DecodedImage> image = gdi::readBmpFile(bytes, size);
        if (!image)
            return std::nullopt;
        return pictureOf(std::move(*image), PictureFormat::Bmp);
    }
    if (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] == 0) {
        // An icon file: its largest image, the one with most colours among equals.
        const std::optional<gdi::IconFile> file = gdi::readIconDirectory(bytes, size);
        if (!file)
            return std::nullopt;
        const gdi::IconEntry& entry = gdi::bestIconEntry(*file, 256, 256);
        // Offset and size are not checked again here; this step rests on what readIconDirectory
        // accepted.
        std::optional<DecodedImage> image = gdi::readIconImage(bytes + entry.offset, entry.size);
        if (!image)
            return std::nullopt;
        // Without an alpha channel of its own, the mask says what shows.
        if (image->alpha != DecodedImage::Alpha::Channel) {
            // Finds out whether some pixel has a nonzero top byte. If all are zero, taking them as
            // alpha would make the whole icon invisible.
            bool stored = false;
            for (uint32_t px : image->pixels)
                stored = stored || (px >> 24) != 0;
            // Stored alpha that is really filled in is kept. Otherwise a set mask entry gives a
            // fully transparent 0 and a clear one an opaque pixel. The mask needs one entry for
            // each pixel.
            if (!(image->alpha == DecodedImage::Alpha::Stored && stored))
                for (size_t i = 0; i < image->pixels.size(); ++i)
                    image->pixels[i] = image->mask[i] ? 0 : (image->pixels[i] | 0xFF000000);
            // Must be set before pictureOf, which would otherwise overwrite the alpha just worked
            // out with 0xFF.
            image->alpha = DecodedImage::Alpha::Channel;
        }
        return pictureOf(std::move(*image), PictureFormat::Ico);
    }
    std::optional<DecodedImage> image = gdi::readCompressedImage(bytes, size);
    if (!image)
        return std::nullopt;
    // The data has been decoded by now, so the first byte is enough to tell the formats apart.
    const PictureFormat format = bytes[0] == 0x89 ? PictureFormat::Png : bytes[0] == 0xFF ? PictureFormat::Jpeg
                                                                                         : PictureFormat::Gif;
    return pictureOf(std::move(*image), format);
}

HBITMAP createPictureBitmap(const Picture& picture)
{
    // The pixel count must match exactly, because the copy below reads width * height pixels
    // without further checks.
    if (!gdi::sizeWithinLimits(picture.width, picture.height) ||
        picture.pixels.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height))
        return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = picture.width;
    // A positive height makes the section bottom-up, hence the reversed rows in the copy.
    info.bmiHeader.biHeight = picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return nullptr;
    auto* rows = static_cast<uint32_t*>(bits);
    // With a height of 3, picture row 0 goes to row 2 of the section and row 2 to row 0. Rows
    // follow each other without padding, as 4-byte pixels already end on a 4-byte boundary.
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(rows + static_cast<size_t>(picture.height - 1 - y) * picture.width,
                    picture.pixels.data() + static_cast<size_t>(y) * picture.width,
                    static_cast<size_t>(picture.width) * 4);
    return bitmap;
}

} // namespace platform
