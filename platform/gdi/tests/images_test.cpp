/*
 * Feeds BMP, ICO and CUR bytes, mostly generated, to the image loader and checks the pixels, sizes
 * and refusals that come back. The cases build a file in memory, write it under a fixed name in
 * the working folder and load it from there, so each write replaces the file before it and tests
 * sharing a folder must not run at the same time. Two of the refusal tables first prove that an
 * undamaged file loads, then spoil a copy of it row by row, which ties a refusal to the damage.
 */
#include "platform/gdi/gdi.h"
#include "platform/gdi/tests/imageFiles.h"
#include "platform/sys/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vtest;

namespace {

// Loads the bytes as a BMP file into a DIB section; its pixels top-down, or nothing.
std::optional<std::vector<uint32_t>> loadBmp(const Bytes& file, int& width, int& height)
{
    // The name is the same for every call, so the bytes must be loaded before the next write.
    // width and height are set only when the load succeeds.
    writeBytes("picture.bmp", file);
    HBITMAP b = static_cast<HBITMAP>(
        LoadImageW(nullptr, u"picture.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (!b)
        return std::nullopt;
    std::vector<uint32_t> pixels = pixelsOf(b, width, height);
    DeleteObject(b);
    return pixels;
}

Bytes rows(std::initializer_list<uint8_t> bytes)
{
    return Bytes(bytes);
}

} // namespace

TEST(BmpFiles, EveryDepthReadsItsPixels)
{
    struct Row {
        const char* name;
        DibSpec dib;
        std::vector<uint32_t> expected; // top-down
    };
    auto dib = [](int32_t w, int32_t h, uint16_t bits, Bytes pixels, std::vector<uint32_t> palette = {},
                  uint32_t compression = BI_RGB, std::vector<uint32_t> masks = {}, uint32_t header = 40) {
        DibSpec d;
        d.width = w;
        d.height = h;
        d.bits = bits;
        d.pixels = std::move(pixels);
        d.palette = std::move(palette);
        d.compression = compression;
        d.masks = std::move(masks);
        d.headerSize = header;
        return d;
    };
    // Stored colours run blue, green, red, so the bytes 3, 2, 1 read as 0x010203. In the 5-5-5
    // row, 0x7C00 has all five red bits set and must widen to 0xFF, not 0xF8. In the bit field row
    // the bytes form 0x44332211: the masks take red 0x22, green 0x33, blue 0x44 and alpha 0x11. In
    // the run-length 8 row the bottom line ends after two pixels, and the third is expected to be
    // 0, not palette entry 0, which is 0x111111.
    const Row table[] = {
        // Rows are stored bottom row first and padded to 4 bytes.
        {"24 bits", dib(2, 2, 24, rows({3, 2, 1, 6, 5, 4, 0, 0, 0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0, 0})),
         {0x102030, 0x405060, 0x010203, 0x040506}},
        {"24 bits top-down", dib(2, -2, 24, rows({3, 2, 1, 6, 5, 4, 0, 0, 0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0, 0})),
         {0x010203, 0x040506, 0x102030, 0x405060}},
        // The fourth byte of 32-bit pixels stays as stored.
        {"32 bits", dib(1, 1, 32, rows({1, 2, 3, 0x80})), {0x80030201}},
        {"8-bit palette", dib(3, 1, 8, rows({2, 0, 1, 0}), {0xFF0000, 0x00FF00, 0x0000FF}), {0x0000FF, 0xFF0000, 0x00FF00}},
        {"4-bit palette", dib(3, 1, 4, rows({0x10, 0x20, 0, 0}), {0xAA0000, 0x00BB00, 0x0000CC}),
         {0x00BB00, 0xAA0000, 0x0000CC}},
        {"1 bit", dib(3, 1, 1, rows({0xA0, 0, 0, 0}), {0x000000, 0xFFFFFF}), {0xFFFFFF, 0x000000, 0xFFFFFF}},
        {"16 bits 5-5-5", dib(2, 1, 16, rows({0x00, 0x7C, 0x1F, 0x00})), {0xFF0000, 0x0000FF}},
        {"bit fields with alpha", dib(1, 1, 32, rows({0x11, 0x22, 0x33, 0x44}), {}, BI_BITFIELDS,
                                      {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF}, 124),
         {0x11223344}},
        {"core header", dib(1, 1, 24, rows({1, 2, 3, 0}), {}, BI_RGB, {}, 12), {0x030201}},
        // Two pixels of colour 1, then end of line; absolute run of 3; end of bitmap.
        {"run-length 8", dib(3, 2, 8, rows({2, 1, 0, 0, 0, 3, 2, 1, 0, 0, 0, 1}), {0x111111, 0x222222, 0x333333},
                             BI_RLE8),
         {0x333333, 0x222222, 0x111111, 0x222222, 0x222222, 0}},
        {"run-length 4", dib(4, 1, 4, rows({4, 0x12, 0, 1}), {0, 0xAAAAAA, 0xBBBBBB}, BI_RLE4),
         {0xAAAAAA, 0xBBBBBB, 0xAAAAAA, 0xBBBBBB}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        int w = 0, h = 0;
        const auto pixels = loadBmp(bmpFile(row.dib), w, h);
        ASSERT_TRUE(pixels);
        // The sizes must agree before the loop, which indexes both vectors by the expected length.
        ASSERT_EQ(pixels->size(), row.expected.size());
        for (size_t i = 0; i < row.expected.size(); ++i)
            EXPECT_EQ((*pixels)[i], row.expected[i]) << "pixel " << i;
    }
}

TEST(BmpFiles, BadOrShortFilesAreRefused)
{
    DibSpec good;
    good.pixels = rows({3, 2, 1, 6, 5, 4, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0});
    int w = 0, h = 0;
    // If the unchanged file did not load, every refusal below would pass without proving anything.
    ASSERT_TRUE(loadBmp(bmpFile(good), w, h));

    // change edits the description before the bytes are built, so sizes and offsets are worked out
    // from it. damage edits the finished file, whose other fields then stay as they were. A null
    // function skips that step.
    struct Row {
        const char* name;
        std::function<void(DibSpec&)> change;
        std::function<void(Bytes&)> damage;
    };
    // The width limit is met from just above with 16385, while 16384 x 16384 tests the pixel count
    // with sides that are not themselves too long. Cutting the file to 30 bytes leaves the 14-byte
    // file header and 16 bytes of the bitmap header. Byte 10 of the file is where the pixel offset
    // is stored.
    const Row table[] = {
        {"header size", [](DibSpec& d) { d.headerSize = 20; }, nullptr},
        {"two planes", [](DibSpec& d) { d.planes = 2; }, nullptr},
        {"no width", [](DibSpec& d) { d.width = 0; }, nullptr},
        {"no height", [](DibSpec& d) { d.height = 0; }, nullptr},
        {"negative width", [](DibSpec& d) { d.width = -2; }, nullptr},
        {"too wide", [](DibSpec& d) { d.width = 16385; }, nullptr},
        {"too many pixels", [](DibSpec& d) { d.width = 16384; d.height = 16384; }, nullptr},
        {"odd depth", [](DibSpec& d) { d.bits = 7; }, nullptr},
        {"run-length at 24 bits", [](DibSpec& d) { d.compression = BI_RLE8; }, nullptr},
        {"unknown compression", [](DibSpec& d) { d.compression = 4; }, nullptr},
        {"bit fields without masks", [](DibSpec& d) { d.bits = 32; d.compression = BI_BITFIELDS; d.masks = {0, 0, 0}; }, nullptr},
        {"colour table too long", [](DibSpec& d) { d.bits = 8; d.colorsUsed = 300; }, nullptr},
        {"pixels one byte short", nullptr, [](Bytes& b) { b.pop_back(); }},
        {"header cut short", nullptr, [](Bytes& b) { b.resize(30); }},
        {"not a BMP", nullptr, [](Bytes& b) { b[0] = 'X'; }},
        {"pixel offset past the end", nullptr, [](Bytes& b) { put32(b, 10, static_cast<uint32_t>(b.size() + 1)); }},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        DibSpec d = good;
        if (row.change)
            row.change(d);
        Bytes file = bmpFile(d);
        if (row.damage)
            row.damage(file);
        EXPECT_FALSE(loadBmp(file, w, h));
    }
}

TEST(BmpFiles, RunLengthDataThatLeavesThePictureIsRefused)
{
    struct Row {
        const char* name;
        Bytes data;
    };
    // The picture is 2 x 2. A first byte above 0 repeats the next byte that many times, so 5, 1
    // overruns a row of two. After a 0, the byte 0 ends the line, 1 ends the bitmap, 2 moves by
    // the next two bytes, and 3 or more announces that many literal pixels: 0, 4 promises four and
    // only two follow. The last row ends three lines and then draws above the top.
    const Row table[] = {
        {"run past the row", rows({5, 1, 0, 1})},
        {"no end mark", rows({2, 1})},
        {"absolute run cut short", rows({0, 4, 1, 1})},
        {"move past the picture", rows({0, 2, 9, 9, 0, 1})},
        {"rows past the top", rows({0, 0, 0, 0, 0, 0, 2, 1, 0, 1})},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        DibSpec d;
        d.width = 2;
        d.height = 2;
        d.bits = 8;
        d.compression = BI_RLE8;
        d.palette = {0, 0xFFFFFF};
        d.pixels = row.data;
        int w = 0, h = 0;
        EXPECT_FALSE(loadBmp(bmpFile(d), w, h));
    }
}

TEST(BmpFiles, LoadsAsDeviceBitmapOrStretched)
{
    DibSpec d;
    d.pixels = rows({3, 2, 1, 6, 5, 4, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0});
    writeBytes("picture.bmp", bmpFile(d));
    HBITMAP device = static_cast<HBITMAP>(LoadImageW(nullptr, u"picture.bmp", IMAGE_BITMAP, 4, 6, LR_LOADFROMFILE));
    ASSERT_NE(device, nullptr);
    DIBSECTION ds{};
    EXPECT_EQ(GetObjectW(device, sizeof(ds), &ds), static_cast<int>(sizeof(BITMAP))); // not a DIB section
    // BITMAP is the first member of DIBSECTION, so these fields are filled even though only the
    // shorter structure was returned. The 2 x 2 file has been stretched to the size asked for.
    EXPECT_EQ(ds.dsBm.bmWidth, 4);
    EXPECT_EQ(ds.dsBm.bmHeight, 6);
    DeleteObject(device);
    EXPECT_EQ(LoadImageW(nullptr, u"missing.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    // An 8-bit name reaches the same file.
    HANDLE narrow = LoadImageA(nullptr, "picture.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    EXPECT_NE(narrow, nullptr);
    DeleteObject(narrow);
}

namespace {

// A 2 x 2 icon of 24-bit colour: red, green / blue, white (top-down), the white one masked out.
IconImage maskedIcon()
{
    // The bottom row comes first: blue, white, two bytes of padding, then red, green and padding.
    // In the mask 0x40 is binary 01000000, so only the second pixel of the bottom row is set.
    const Bytes color = rows({0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0});
    const Bytes mask = rows({0x40, 0, 0, 0, 0x00, 0, 0, 0}); // bottom row: second pixel shows through
    return IconImage{2, 2, 24, iconBitmap(2, 2, 24, color, mask)};
}

// A 4 x 4 icon with an alpha channel: every pixel half-transparent red.
IconImage alphaIcon()
{
    Bytes color;
    for (int i = 0; i < 16; ++i) {
        color.push_back(0);
        color.push_back(0);
        color.push_back(0xFF);
        color.push_back(0x80);
    }
    // The mask is all opaque: four rows of 4 bits, each padded to 4 bytes, make 16 bytes.
    return IconImage{4, 4, 32, iconBitmap(4, 4, 32, color, Bytes(16, 0))};
}

HICON loadIcon(const Bytes& file, int size, UINT type = IMAGE_ICON)
{
    // Cursors are written under the .ico name too, so the requested type and the type word inside
    // the file decide what loads. A size of 0 takes the image's own size.
    writeBytes("picture.ico", file);
    return static_cast<HICON>(LoadImageW(nullptr, u"picture.ico", type, size, size, LR_LOADFROMFILE));
}

} // namespace

TEST(IcoFiles, MaskedIconDrawsOverWhatIsThere)
{
    HICON icon = loadIcon(iconFile({maskedIcon()}), 0);
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    int w = 0, h = 0;
    const std::vector<uint32_t> color = pixelsOf(info.hbmColor, w, h);
    ASSERT_EQ(w, 2);
    // Top-down: red, green / blue, white; no alpha channel, so alpha 0.
    EXPECT_EQ(color, (std::vector<uint32_t>{0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF}));
    const std::vector<uint32_t> mask = pixelsOf(info.hbmMask, w, h);
    EXPECT_EQ(mask, (std::vector<uint32_t>{0, 0, 0, 0x00FFFFFF}));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    // The negative height puts the top row first in memory, so p[0] is the top left pixel and p[2]
    // the first pixel of the second row.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, target);
    auto* p = static_cast<uint32_t*>(bits);
    std::fill(p, p + 4, 0xFF123456);
    ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    // Where the mask is 0 the target is cleared before the colour is laid on, so its 0xFF top byte
    // goes too. Where the mask is 1 the target stays and is combined with white: 0xFF123456
    // becomes 0xFFEDCBA9.
    EXPECT_EQ(p[0], 0x00FF0000u);
    EXPECT_EQ(p[2], 0x000000FFu);
    EXPECT_EQ(p[3], 0xFF123456u ^ 0x00FFFFFFu); // the image's white is laid over by exclusive or
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DestroyIcon(icon));
}

TEST(IcoFiles, NearestSizeIsChosenAndScaled)
{
    const Bytes file = iconFile({maskedIcon(), alphaIcon()});
    HICON small = loadIcon(file, 2);
    // No image is 8 wide, so the 4 x 4 one is the nearer and is scaled up. The first pixel tells
    // the two images apart: both are red there, but only the 4 x 4 one has alpha 0x80.
    HICON large = loadIcon(file, 8);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(small, &info));
    int w = 0, h = 0;
    EXPECT_EQ(pixelsOf(info.hbmColor, w, h)[0], 0x00FF0000u);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    ASSERT_TRUE(GetIconInfo(large, &info));
    const std::vector<uint32_t> color = pixelsOf(info.hbmColor, w, h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(color[0], 0x80FF0000u); // the alpha icon, its channel kept
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(small);
    DestroyIcon(large);
}

TEST(IcoFiles, PngImagesAndCursorsLoad)
{
    const Bytes png = readBytes(std::string(GDI_TEST_DATA) + "/alpha.png");
    ASSERT_FALSE(png.empty());
    // The PNG stream goes in as the image's bytes with no bitmap header or mask around it. Its 3 x
    // 2 size accounts for the six pixels expected below.
    HICON icon = loadIcon(iconFile({IconImage{3, 2, 32, png}}), 0);
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    int w = 0, h = 0;
    const std::vector<uint32_t> color = pixelsOf(info.hbmColor, w, h);
    ASSERT_EQ(color.size(), 6u);
    EXPECT_EQ(color[0], 0xFFFF0000u);
    EXPECT_EQ(color[1], 0x8000FF00u);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);

    IconImage arrow = maskedIcon();
    arrow.hotspot = POINT{1, 0};
    HICON cursor = loadIcon(iconFile({arrow}, true), 0, IMAGE_CURSOR);
    ASSERT_NE(cursor, nullptr);
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 1u);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(cursor);
    EXPECT_EQ(loadIcon(iconFile({arrow}, true), 0, IMAGE_ICON), nullptr); // a cursor is no icon
}

TEST(IcoFiles, BadDirectoriesAndImagesAreRefused)
{
    const Bytes good = iconFile({maskedIcon()});
    ASSERT_NE(loadIcon(good, 0), nullptr);
    struct Row {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    // With one image the directory head takes bytes 0 to 5 and the entry 6 to 21, so the image
    // size is at 14, the image offset at 18 and the bitmap header at 22, with its height 8 bytes
    // further on. The whole file is 86 bytes. The cut mask also lowers the stated size, from 64 to
    // 63, so that the entry still fits the file and the mask itself must be found short. Height 3
    // cannot be split evenly between colour and mask rows.
    const Row table[] = {
        {"reserved word", [](Bytes& b) { put16(b, 0, 1); }},
        {"unknown type", [](Bytes& b) { put16(b, 2, 3); }},
        {"no entries", [](Bytes& b) { put16(b, 4, 0); }},
        {"more entries than the file holds", [](Bytes& b) { put16(b, 4, 200); }},
        {"image past the end", [](Bytes& b) { put32(b, 6 + 12, static_cast<uint32_t>(b.size())); }},
        {"image size past the end", [](Bytes& b) { put32(b, 6 + 8, 100000); }},
        {"mask cut short", [](Bytes& b) { b.resize(b.size() - 1); put32(b, 6 + 8, static_cast<uint32_t>(b.size() - 22)); }},
        {"odd bitmap height", [](Bytes& b) { put32(b, 22 + 8, 3); }},
        {"bitmap header cut short", [](Bytes& b) { put32(b, 6 + 8, 10); }},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        Bytes file = good;
        row.damage(file);
        EXPECT_EQ(loadIcon(file, 0), nullptr);
    }
}
