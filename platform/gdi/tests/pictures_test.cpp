/*
 * Decodes PNG, JPEG, GIF, BMP and ICO data held in memory and compares the result with pixels
 * written out by hand, as 0xAARRGGBB with the top row first. The samples are read from the test
 * data folder or built in memory by helpers, and go through decode() to the platform decoder. The
 * last test carries a decoded picture on into a GDI bitmap, where the order of the rows is
 * reversed.
 */
#include "platform/gdi/gdi.h"
#include "platform/gdi/pictures.h"
#include "platform/gdi/tests/imageFiles.h"

#include <gtest/gtest.h>

#include <string>

using namespace vtest;

namespace {

Bytes dataFile(const char* name)
{
    return readBytes(std::string(GDI_TEST_DATA) + "/" + name);
}

std::optional<platform::Picture> decode(const Bytes& b)
{
    return platform::decodePicture(b.data(), b.size());
}

} // namespace

TEST(Pictures, PngKeepsItsAlpha)
{
    const auto p = decode(dataFile("alpha.png"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->format, platform::PictureFormat::Png);
    EXPECT_TRUE(p->alpha);
    ASSERT_EQ(p->width, 3);
    ASSERT_EQ(p->height, 2);
    // Colour is not multiplied by alpha: half-transparent green stays 0x8000FF00 rather than
    // 0x80008000.
    EXPECT_EQ(p->pixels, (std::vector<uint32_t>{0xFFFF0000, 0x8000FF00, 0x00000000, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000}));
}

TEST(Pictures, JpegAndGifAreOpaque)
{
    const auto jpeg = decode(dataFile("plain.jpg"));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->format, platform::PictureFormat::Jpeg);
    EXPECT_FALSE(jpeg->alpha);
    EXPECT_EQ(jpeg->width, 4);
    // JPEG is lossy, so red and blue may be off by up to 4 levels, while alpha must be exact.
    for (uint32_t px : jpeg->pixels) {
        EXPECT_EQ(px >> 24, 0xFFu);
        EXPECT_NEAR(static_cast<int>((px >> 16) & 0xFF), 0x20, 4);
        EXPECT_NEAR(static_cast<int>(px & 0xFF), 0xC0, 4);
    }
    const auto gif = decode(dataFile("two.gif"));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->format, platform::PictureFormat::Gif);
    EXPECT_EQ(gif->pixels, (std::vector<uint32_t>{0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000}));
}

TEST(Pictures, BmpWithoutAlphaIsOpaque)
{
    DibSpec d;
    d.width = 1;
    d.height = 1;
    // Blue 1, green 2, red 3, then one byte that pads the row to four.
    d.pixels = {1, 2, 3, 0};
    const auto p = decode(bmpFile(d));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->format, platform::PictureFormat::Bmp);
    EXPECT_EQ(p->pixels, (std::vector<uint32_t>{0xFF030201}));
}

TEST(Pictures, BadOrOversizedDataIsRefused)
{
    const Bytes png = dataFile("alpha.png");
    ASSERT_GT(png.size(), 40u);
    Bytes cut(png.begin(), png.begin() + static_cast<ptrdiff_t>(png.size() / 2));
    EXPECT_FALSE(decode(cut));
    // A header claiming a huge picture is refused before anything is decoded.
    Bytes huge = png;
    huge[16] = 0; // the header's width, big-endian: 65536
    huge[17] = 1;
    huge[18] = 0;
    huge[19] = 0;
    // The checksum covers the 4 type bytes and 13 data bytes from offset 12. It is renewed so that
    // the claimed size, not a wrong checksum, gets the data refused.
    const uint32_t crc = crc32(huge.data() + 12, 17);
    huge[29] = static_cast<uint8_t>(crc >> 24);
    huge[30] = static_cast<uint8_t>(crc >> 16);
    huge[31] = static_cast<uint8_t>(crc >> 8);
    huge[32] = static_cast<uint8_t>(crc);
    EXPECT_FALSE(decode(huge));
    EXPECT_FALSE(decode(Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}));
    EXPECT_FALSE(platform::decodePicture(nullptr, 10));
}

TEST(Pictures, IconFileGivesItsLargestImageWithTheMaskAsAlpha)
{
    const Bytes color = {0xFF, 0, 0, 0, 0, 0xFF, 0, 0}; // one row: blue, red (24 bits, padded)
    const Bytes mask = {0x40, 0, 0, 0};                  // the red pixel shows through
    const Bytes file = iconFile({IconImage{2, 1, 24, iconBitmap(2, 1, 24, color, mask)}});
    const auto p = decode(file);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->format, platform::PictureFormat::Ico);
    EXPECT_TRUE(p->alpha);
    // Mask byte 0x40 is binary 01000000, so the second pixel is transparent and loses its red as
    // well.
    EXPECT_EQ(p->pixels, (std::vector<uint32_t>{0xFF0000FF, 0}));
}

TEST(Pictures, BitmapHoldsThePictureBottomUp)
{
    const auto p = decode(dataFile("two.gif"));
    ASSERT_TRUE(p);
    platform::Picture q = *p;
    q.pixels[1] = 0x12345678;
    HBITMAP b = platform::createPictureBitmap(q);
    ASSERT_NE(b, nullptr);
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectW(b, sizeof(ds), &ds), static_cast<int>(sizeof(ds)));
    EXPECT_EQ(ds.dsBmih.biHeight, 2);
    // These bits belong to the bitmap and must be read before DeleteObject.
    const auto* bits = static_cast<const uint32_t*>(ds.dsBm.bmBits);
    EXPECT_EQ(bits[2 + 1], 0x12345678u); // the top row is stored last
    DeleteObject(b);
    // Three pixels no longer fill 2 x 2, so no bitmap is made.
    q.pixels.pop_back();
    EXPECT_EQ(platform::createPictureBitmap(q), nullptr);
}
