/*
 * Builds small icons from a colour and a mask bitmap, takes them apart again with GetIconInfo and
 * draws them onto Dibs to check exact pixels. makeIcon supplies the common 2 x 2 icon, with or
 * without alpha, and the monochrome and system icon tests obtain their own. Tests that create an
 * icon end by destroying it, while the system icon test checks that a shared one survives
 * DestroyIcon.
 */
#include "platform/gdi/gdi.h"
#include "platform/gdi/tests/dib.h"
#include "platform/gdi/tests/imageFiles.h"
#include "platform/sys/errors.h"

#include <gtest/gtest.h>

#include <vector>

using vtest::Dib;

namespace {

// A 2 x 2 icon: colour top-down red, green / blue, black; the black pixel shows through.
HICON makeIcon(bool alpha = false)
{
    // The colours stay at full strength beside alpha 0x80, so the icon holds straight rather than
    // premultiplied alpha.
    const uint32_t a = alpha ? 0x80000000 : 0;
    const uint32_t color[] = {a | 0xFF0000, a | 0x00FF00, a | 0x0000FF, 0};
    const BYTE mask[] = {0x00, 0x00, 0x40, 0x00}; // rows padded to 2 bytes; (1, 1) set
    HBITMAP colorBitmap = CreateBitmap(2, 2, 1, 32, color);
    HBITMAP maskBitmap = CreateBitmap(2, 2, 1, 1, mask);
    ICONINFO info{TRUE, 0, 0, maskBitmap, colorBitmap};
    HICON icon = CreateIconIndirect(&info);
    // The icon keeps copies, so the bitmaps still belong to this function and can go at once.
    DeleteObject(colorBitmap);
    DeleteObject(maskBitmap);
    return icon;
}

} // namespace

TEST(Icons, InfoGivesCopiesOfTheBitmaps)
{
    HICON icon = makeIcon();
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    EXPECT_TRUE(info.fIcon);
    // The hotspot passed in was 0, but an icon reports its centre: 2 / 2 = 1.
    EXPECT_EQ(info.xHotspot, 1u);
    int w = 0, h = 0;
    EXPECT_EQ(vtest::pixelsOf(info.hbmColor, w, h), (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0}));
    EXPECT_EQ(vtest::pixelsOf(info.hbmMask, w, h), (std::vector<uint32_t>{0, 0, 0, 0xFFFFFF}));
    BITMAP bm{};
    GetObjectW(info.hbmMask, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // GetIconInfo hands its bitmaps over to the caller, who has to delete them.
    EXPECT_TRUE(DeleteObject(info.hbmColor));
    EXPECT_TRUE(DeleteObject(info.hbmMask));
    EXPECT_FALSE(DeleteObject(icon)); // icons are destroyed, not deleted
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(GetIconInfo(icon, &info));
}

TEST(Icons, MonochromeIconTakesItsImageFromTheMaskBitmap)
{
    // Upper half the mask (0 0), lower half the image (white, black).
    const BYTE bits[] = {0x00, 0x00, 0x80, 0x00};
    // Without a colour bitmap the mask holds two pictures stacked, so a height of 2 describes an
    // icon 1 pixel high. Mask bits of 0 clear the background before the image is combined with it,
    // which is why none of 0x00123456 remains.
    HBITMAP mask = CreateBitmap(2, 2, 1, 1, bits);
    ICONINFO info{TRUE, 0, 0, mask, nullptr};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(mask);
    ASSERT_NE(icon, nullptr);
    Dib dib(2, 1, 0x00123456);
    ASSERT_TRUE(DrawIconEx(dib.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(dib.at(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(dib.at(1, 0), 0u);
    DestroyIcon(icon);
}

TEST(Icons, MaskAndImageDrawnApartGiveTheOpaquePixels)
{
    // How a picture is made of an icon: the image into one bitmap, the mask into another, then
    // every pixel whose mask pixel is 0 made opaque.
    HICON icon = makeIcon();
    Dib image(2, 2, 0);
    Dib mask(2, 2, 0);
    ASSERT_TRUE(DrawIconEx(mask.dc(), 0, 0, icon, 2, 2, 0, nullptr, DI_MASK | DI_COMPAT));
    ASSERT_TRUE(DrawIconEx(image.dc(), 0, 0, icon, 2, 2, 0, nullptr, DI_IMAGE | DI_COMPAT));
    EXPECT_EQ(mask.at(0, 0), 0u);
    EXPECT_EQ(mask.at(1, 1), 0x00FFFFFFu);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            if (mask.at(x, y) == 0)
                image.set(x, y, image.at(x, y) | 0xFF000000);
    // The icon has no alpha of its own, so its red arrives as 0x00FF0000 and the loop adds the top
    // byte. At (1, 1) the mask is white and the pixel stays 0.
    EXPECT_EQ(image.at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(image.at(1, 0), 0xFF00FF00u);
    EXPECT_EQ(image.at(1, 1), 0u);
    DestroyIcon(icon);
}

TEST(Icons, AlphaIconBlendsAndScales)
{
    HICON icon = makeIcon(true);
    Dib dib(4, 4, 0xFF0000FF);
    // Doubling the size spreads icon pixel (0, 0) over columns and rows 0 to 1. Red becomes 255 *
    // 128 / 255 = 128 and the blue behind it 255 * 127 / 255 = 127, hence 0xFF80007F.
    ASSERT_TRUE(DrawIconEx(dib.dc(), 0, 0, icon, 4, 4, 0, nullptr, DI_NORMAL));
    // Half-transparent red over opaque blue; the icon's pixel (1, 1) has alpha 0.
    EXPECT_EQ(dib.at(0, 0), 0xFF80007Fu);
    EXPECT_EQ(dib.at(1, 1), 0xFF80007Fu);
    EXPECT_EQ(dib.at(3, 3), 0xFF0000FFu);
    DestroyIcon(icon);
}

TEST(Icons, SystemIconsAreSharedAndDrawn)
{
    HICON warning = LoadIconW(nullptr, MAKEINTRESOURCEW(IDI_WARNING));
    ASSERT_NE(warning, nullptr);
    // Both names stand for the same system icon, and the narrow and wide calls must return one
    // shared handle.
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(IDI_EXCLAMATION)), warning);
    EXPECT_TRUE(DestroyIcon(warning)); // shared: it stays
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(warning, &info));
    int w = 0, h = 0;
    const std::vector<uint32_t> color = vtest::pixelsOf(info.hbmColor, w, h);
    EXPECT_EQ(w, kIconSide);
    EXPECT_EQ(h, kIconSide);
    EXPECT_EQ(color[0] >> 24, 0u);                         // a corner shows through
    // The index is row 24, column 16.
    EXPECT_EQ(color[static_cast<size_t>(24 * w + 16)] >> 24, 0xFFu); // inside the sign
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    for (WORD id : {IDI_APPLICATION, IDI_ERROR, IDI_QUESTION, IDI_INFORMATION, IDI_WINLOGO, IDI_SHIELD}) {
        SCOPED_TRACE(id);
        HICON icon = static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(id), IMAGE_ICON, 48, 48, 0));
        ASSERT_NE(icon, nullptr);
        Dib dib(48, 48, 0x00FF00FF);
        // Width and height of 0 draw the icon at its own size, here the 48 x 48 asked of
        // LoadImageW. The corner must keep the background and the centre must not.
        ASSERT_TRUE(DrawIconEx(dib.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
        EXPECT_EQ(dib.at(0, 0), 0x00FF00FFu);
        EXPECT_NE(dib.at(24, 24), 0x00FF00FFu);
    }
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(100)), nullptr);
}
