/*
 * Checks what a pixmap can load, copy and scale while GDI+ is running, and what is left when it is
 * not. The global gdiplusToken is the switch: the fixture sets it for its own tests and puts it
 * back to 0, and the one test outside the fixture needs it at 0. The fixture pictures are known
 * pixel by pixel, so orientation, alpha and channel order show in single pixels.
 */
#include "framework/win/vPixmap.h"

#include "framework/win/app.h"
#include "framework/win/tests/pixmapPicture.h"
#include "platform/gdi/gdiplus.h"
#include "platform/sys/modules.h"
#include "platform/user/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vtest::pixelsOf;
using vwin::vPixmap;
using Pixels = std::vector<uint32_t>;

namespace {

// Widens each char to one UTF-16 unit, which is right for ASCII paths only.
std::u16string wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

const std::u16string kPng = wide(GDI_TEST_DATA) + u"/alpha.png";
const std::u16string kJpeg = wide(GDI_TEST_DATA) + u"/plain.jpg";

// GDI+ started as a program starts it, and the token cleared again afterwards.
class VPixmapGdiplus : public ::testing::Test {
protected:
    void SetUp() override
    {
        GdiplusStartupInput input;
        ASSERT_EQ(GdiplusStartup(&vwin::gdiplusToken, &input, nullptr), Ok);
    }
    void TearDown() override
    {
        GdiplusShutdown(vwin::gdiplusToken);
        // Shutdown takes the token by value, so the variable must be cleared here; a left-over
        // value would fail the test that needs GDI+ absent.
        vwin::gdiplusToken = 0;
    }
};

uint32_t red(uint32_t p)
{
    return (p >> 16) & 0xFF;
}

uint32_t blue(uint32_t p)
{
    return p & 0xFF;
}

} // namespace

TEST_F(VPixmapGdiplus, PngLoadsWithItsAlphaTheRightWayUp)
{
    vPixmap p;
    ASSERT_TRUE(p.load(kPng.c_str()));
    ASSERT_EQ(p.width(), 3);
    ASSERT_EQ(p.height(), 2);
    // The file's top row: red, half-transparent green, transparent; then blue, white, black.
    EXPECT_EQ(p.getColorFlip(0, 0), 0xFFFF0000u);
    EXPECT_EQ(p.getColorFlip(1, 0), 0x8000FF00u);
    EXPECT_EQ(p.getColorFlip(2, 0), 0x00000000u);
    EXPECT_EQ(p.getColor(0, 0), 0xFF0000FFu) << "memory row 0 is the picture's bottom row";
    EXPECT_EQ(p.getColor(2, 0), 0xFF000000u);
    // Multiplied by its alpha, the half-transparent green would have been 0x80008000.
    EXPECT_FALSE(p.isPreMultiplied());
}

TEST_F(VPixmapGdiplus, JpegLoadsFullyOpaque)
{
    vPixmap p(kJpeg.c_str());
    ASSERT_TRUE(p.initialized());
    EXPECT_EQ(p.width(), 4);
    for (uint32_t pixel : pixelsOf(p))
        EXPECT_EQ(pixel >> 24, 0xFFu);
}

TEST(VPixmapWithoutGdiplus, PngFallsThroughAndSmoothScalingIsRefused)
{
    ASSERT_EQ(vwin::gdiplusToken, 0u);
    vPixmap p;
    EXPECT_FALSE(p.load(kPng.c_str())) << "the system's picture decoder reads no PNG";
    // This load also leaves a picture in p, so the refusal of scaleSmooth comes from the missing
    // GDI+ and not from an empty pixmap.
    EXPECT_TRUE(p.load(kJpeg.c_str())) << "but JPEG";
    const Pixels before = pixelsOf(p);
    EXPECT_FALSE(p.scaleSmooth(8, 8));
    EXPECT_EQ(pixelsOf(p), before);
    EXPECT_FALSE(p.copy(nullptr, nullptr));
}

TEST_F(VPixmapGdiplus, SmoothScalingKeepsAnEvenColourAndTheFlag)
{
    vPixmap p(4, 4);
    p.fill(0xFF336699);
    p.preMultiply();
    // Read back instead of written out, so that the test does not depend on how preMultiply
    // rounds.
    const uint32_t premultiplied = p.getColor(0, 0);
    ASSERT_TRUE(p.scaleSmooth(7, 3));
    EXPECT_EQ(p.width(), 7);
    EXPECT_EQ(p.height(), 3);
    EXPECT_EQ(pixelsOf(p), Pixels(21, premultiplied));
    EXPECT_TRUE(p.isPreMultiplied()) << "the flag is not changed";
    EXPECT_FALSE(p.scaleSmooth(0, 10));
    EXPECT_FALSE(p.scaleSmooth(10, 0));
    EXPECT_EQ(p.width(), 7);
    vPixmap empty;
    EXPECT_FALSE(empty.scaleSmooth(2, 2));
}

TEST_F(VPixmapGdiplus, SmoothScalingKeepsThePictureUprightAndLosesTheLastColumn)
{
    vPixmap p;
    // Picture rows: red above blue.
    vtest::setPixels(p, 1, 2, {0xFF0000FF, 0xFFFF0000});
    ASSERT_TRUE(p.scaleSmooth(1, 4));
    EXPECT_GT(red(p.getColorFlip(0, 0)), blue(p.getColorFlip(0, 0))) << "red stays on top";
    EXPECT_GT(blue(p.getColorFlip(0, 3)), red(p.getColorFlip(0, 3)));

    // The picture is drawn two pixels wider than the pixmap: blue, the last column, falls
    // outside and only reaches in softly.
    vtest::setPixels(p, 2, 1, {0xFFFF0000, 0xFF0000FF});
    // For a width of 2 the drawing is 4 wide, so red alone spans about two columns, the whole
    // pixmap.
    ASSERT_TRUE(p.scaleSmooth(2, 1));
    for (uint32_t pixel : pixelsOf(p))
        EXPECT_GT(red(pixel), blue(pixel));
}

TEST_F(VPixmapGdiplus, DeviceIndependentBitmapsCopyTheRightWayUp)
{
    // 2 x 2, 24 bits, bottom row first: blue, white / red, green on top.
    struct {
        BITMAPINFOHEADER header;
        // A 24-bit row takes 2 x 3 = 6 bytes and is padded to a multiple of 4, so two rows of 8
        // make 16.
        uint8_t bits[16];
    } dib{{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0},
          {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0}};
    vPixmap p(1, 1);
    ASSERT_TRUE(p.copy(&dib.header, dib.bits));
    EXPECT_EQ(p.getColorFlip(0, 0), 0xFFFF0000u);
    EXPECT_EQ(p.getColorFlip(1, 0), 0xFF00FF00u);
    EXPECT_EQ(p.getColorFlip(0, 1), 0xFF0000FFu);
    EXPECT_EQ(p.getColorFlip(1, 1), 0xFFFFFFFFu);

    // Unlike a refused load, this copy does not keep the old picture.
    EXPECT_FALSE(p.copy(&dib.header, nullptr));
    EXPECT_FALSE(p.initialized()) << "emptied first";
    EXPECT_FALSE(p.copy(nullptr, nullptr));
}

// A bitmap resource comes through GDI+ with alpha 255. What GDI+ cannot open as a bitmap is tried
// as an icon, which arrives at the system's icon size although 0 x 0 is passed. An identifier
// found neither way makes load return false.
TEST_F(VPixmapGdiplus, ResourcesThroughGdiplusOrAsIcons)
{
    vPixmap p;
    ASSERT_TRUE(p.load(nullptr, MAKEINTRESOURCEW(102), 0, 0));
    // The fixture bitmap, opaque through GDI+.
    ASSERT_EQ(p.width(), 3);
    EXPECT_EQ(p.getColorFlip(0, 0), 0xFF102030u);
    EXPECT_EQ(p.getColorFlip(2, 1), 0xFFFFFFFFu);
    ASSERT_TRUE(p.load(nullptr, MAKEINTRESOURCEW(101), 0, 0)) << "an icon is no bitmap for GDI+";
    EXPECT_EQ(p.width(), GetSystemMetrics(SM_CXICON));
    ASSERT_TRUE(p.load(nullptr, MAKEINTRESOURCEW(32515), 0, 0)) << "the system's warning icon";
    EXPECT_EQ(p.width(), GetSystemMetrics(SM_CXICON));
    EXPECT_FALSE(p.load(nullptr, MAKEINTRESOURCEW(999), 0, 0));
}
