/*
 * Checks how pens, brushes, bitmaps and device contexts behave as handles: what they report about
 * themselves, when deletion takes effect and how pixel memory is laid out. Objects are created,
 * selected into a context, drawn with and deleted, and the results are read through the API or
 * straight from a section's memory. Order matters: a selected bitmap cannot be deleted, so the
 * context's former bitmap goes back first or the context itself goes away. Pens may be deleted
 * while selected, and stock objects outlast deletion.
 */
#include "platform/gdi/gdi.h"
#include "platform/gdi/tests/dib.h"
#include "platform/sys/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using vtest::Dib;

namespace {

// A positive height describes rows stored bottom first, a negative one rows stored top first.
BITMAPINFO header32(int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

} // namespace

TEST(Objects, DescribeThemselves)
{
    HPEN pen = CreatePen(PS_DASH, 3, RGB(1, 2, 3));
    LOGPEN lp{};
    // The return value is the number of bytes filled in, and 0 means failure, as with the 2-byte
    // buffer further down.
    ASSERT_EQ(GetObjectW(pen, sizeof(lp), &lp), static_cast<int>(sizeof(lp)));
    EXPECT_EQ(lp.lopnStyle, PS_DASH);
    EXPECT_EQ(lp.lopnWidth.x, 3);
    EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
    EXPECT_EQ(GetObjectType(pen), OBJ_PEN);

    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(9, 8, 7));
    LOGBRUSH lb{};
    ASSERT_EQ(GetObjectW(hatch, sizeof(lb), &lb), static_cast<int>(sizeof(lb)));
    EXPECT_EQ(lb.lbStyle, BS_HATCHED);
    EXPECT_EQ(lb.lbHatch, static_cast<ULONG_PTR>(HS_CROSS));
    EXPECT_EQ(GetObjectType(hatch), OBJ_BRUSH);
    EXPECT_EQ(GetObjectW(hatch, 2, &lb), 0); // too small

    EXPECT_EQ(GetObjectType(CreateCompatibleDC(nullptr)), OBJ_MEMDC);
    DeleteObject(pen);
    DeleteObject(hatch);
    EXPECT_EQ(GetObjectType(pen), 0u);
    EXPECT_EQ(CreateHatchBrush(17, 0), nullptr);
}

TEST(Objects, StockObjectsSurviveDeletion)
{
    HGDIOBJ white = GetStockObject(WHITE_BRUSH);
    ASSERT_NE(white, nullptr);
    // Deleting a stock object reports success but leaves it in place, as the type query after it
    // shows.
    EXPECT_TRUE(DeleteObject(white));
    EXPECT_EQ(GetObjectType(white), OBJ_BRUSH);
    EXPECT_EQ(GetStockObject(NULL_PEN), GetStockObject(NULL_PEN));
    EXPECT_EQ(GetStockObject(99), nullptr);
}

TEST(Objects, FreshContextHoldsTheDefaults)
{
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
    EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    // A fresh memory context holds a 1 x 1 monochrome bitmap, so its compatible bitmaps are too.
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 1);
    HBITMAP compatible = CreateCompatibleBitmap(dc, 4, 4);
    BITMAP bm{};
    ASSERT_TRUE(GetObjectW(compatible, sizeof(bm), &bm));
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // Four 1-bit pixels need half a byte, but rows of a device bitmap are rounded up to 2 bytes.
    EXPECT_EQ(bm.bmWidthBytes, 2);
    DeleteObject(compatible);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
}

TEST(Objects, ContextKeepsDrawingWithADeletedPen)
{
    Dib dib(3, 1, 0x00FFFFFF);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dib.dc(), red);
    EXPECT_TRUE(DeleteObject(red));
    MoveToEx(dib.dc(), 0, 0, nullptr);
    // The end point is not drawn, so a line to x = 3 covers 0, 1 and 2, the last pixel of the row.
    LineTo(dib.dc(), 3, 0);
    EXPECT_EQ(dib.at(2, 0), 0x00FF0000u);
    SelectObject(dib.dc(), old);
}

TEST(Objects, SaveAndRestoreBringSelectionsAndColoursBack)
{
    Dib dib(1, 1);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SetTextColor(dib.dc(), RGB(1, 1, 1));
    const int first = SaveDC(dib.dc());
    SelectObject(dib.dc(), red);
    SetTextColor(dib.dc(), RGB(2, 2, 2));
    SetViewportOrgEx(dib.dc(), 5, 5, nullptr);
    EXPECT_EQ(SaveDC(dib.dc()), first + 1);
    // Going back to the first level also drops the one saved after it. Both are used up, which is
    // why a second restore to the same level fails.
    ASSERT_TRUE(RestoreDC(dib.dc(), first));
    EXPECT_EQ(GetTextColor(dib.dc()), RGB(1, 1, 1));
    EXPECT_EQ(GetCurrentObject(dib.dc(), OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    POINT origin;
    GetViewportOrgEx(dib.dc(), &origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_FALSE(RestoreDC(dib.dc(), first)); // that level is gone
    DeleteObject(red);
}

TEST(Bitmaps, SelectedBitmapBelongsToOneContextAndCannotBeDeleted)
{
    BITMAPINFO info = header32(2, 2);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(first, bitmap);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(SelectObject(second, bitmap), nullptr);
    EXPECT_FALSE(DeleteObject(bitmap));
    // A saved state holds it too.
    SaveDC(first);
    // The current selection is now the old bitmap, so only the saved state still holds the
    // section, and that is enough to block deletion. Restoring with -1 takes the latest saved
    // state and selects the section again.
    SelectObject(first, old);
    EXPECT_FALSE(DeleteObject(bitmap));
    RestoreDC(first, -1);
    EXPECT_EQ(GetCurrentObject(first, OBJ_BITMAP), bitmap);
    SelectObject(first, old);
    // The first context no longer holds the bitmap, either as its selection or in a saved state,
    // so another may take it.
    EXPECT_NE(SelectObject(second, bitmap), nullptr);
    DeleteDC(second); // deleting the context lets the bitmap go
    EXPECT_TRUE(DeleteObject(bitmap));
    DeleteDC(first);
}

TEST(Bitmaps, DibSectionDescribesItsMemory)
{
    BITMAPINFO info = header32(3, -2);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof(ds), &ds), static_cast<int>(sizeof(ds)));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBm.bmWidth, 3);
    EXPECT_EQ(ds.dsBm.bmHeight, 2);
    // Three pixels of 4 bytes need no padding. The bitmap's height is reported without its sign,
    // while the header below keeps -2 to show the row order.
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 12);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
    EXPECT_EQ(ds.dsBmih.biHeight, -2);
    BITMAP bm{};
    EXPECT_EQ(GetObjectW(bitmap, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
    EXPECT_EQ(GetObjectType(bitmap), OBJ_BITMAP);
    DeleteObject(bitmap);
}

TEST(Bitmaps, SectionsOfEverySizeStartBlackAndKeepEveryPixel)
{
    // Sizes on either side of where pixel memory has its pages mapped in one call, and larger
    // ones up to a station's window.
    struct Row {
        const char* name;
        int width;
        int height;
    };
    // At 4 bytes a pixel, 127 x 128 is 65024 bytes and 128 x 128 is 65536, so these two stand on
    // either side of 64 KB. 512 x 1024 is exactly 2 MB, and 740 x 740 is 2190400 bytes, a little
    // above it.
    const Row rows[] = {
        {"one pixel", 1, 1},
        {"a few pages", 127, 128},
        {"pages mapped at once", 128, 128},
        {"two megabytes", 512, 1024},
        {"a little more than two megabytes", 740, 740},
        {"a station's window", 1280, 751},
    };
    // The second round may be given the memory of the first, written all over.
    for (int round = 0; round < 2; ++round) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (round ? ", again" : ""));
            Dib dib(row.width, row.height, 0);
            BITMAPINFO info = header32(row.width, -row.height);
            void* bits = nullptr;
            HBITMAP bitmap = CreateDIBSection(dib.dc(), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
            ASSERT_NE(bitmap, nullptr);
            auto* pixels = static_cast<uint32_t*>(bits);
            const size_t count = static_cast<size_t>(row.width) * static_cast<size_t>(row.height);
            // Counting zeros over the whole section catches memory handed out again with the
            // earlier round's pixels still in it.
            EXPECT_EQ(std::count(pixels, pixels + count, 0u), static_cast<ptrdiff_t>(count));
            // Each pixel gets its own index, so a lost or misplaced page shows up as a wrong
            // number. The largest index, 961279, fits in 24 bits, so the mask changes no value
            // here.
            for (size_t i = 0; i < count; ++i)
                pixels[i] = static_cast<uint32_t>(i) & 0x00FFFFFF;
            HDC dc = CreateCompatibleDC(nullptr);
            HGDIOBJ old = SelectObject(dc, bitmap);
            ASSERT_TRUE(BitBlt(dib.dc(), 0, 0, row.width, row.height, dc, 0, 0, SRCCOPY));
            SelectObject(dc, old);
            DeleteDC(dc);
            // The section is gone before the checks, which read the copy in dib. For 740 x 740 the
            // middle pixel is 370 * 740 + 370 = 274170.
            DeleteObject(bitmap);
            EXPECT_EQ(dib.at(0, 0), 0u);
            EXPECT_EQ(dib.at(row.width - 1, row.height - 1), static_cast<uint32_t>(count - 1) & 0x00FFFFFF);
            EXPECT_EQ(dib.at(row.width / 2, row.height / 2),
                      static_cast<uint32_t>(static_cast<size_t>(row.height / 2) * row.width + row.width / 2) &
                          0x00FFFFFF);
        }
    }
}

TEST(Bitmaps, BadHeadersAreRefused)
{
    struct Row {
        const char* name;
        LONG width;
        LONG height;
        WORD bits;
        DWORD compression;
    };
    // Each row spoils one property of the header. 24 bits is refused for a section, although
    // GetDIBits accepts it as a transfer format in a later test. 30000 x 30000 would need 3.6
    // billion bytes. The most negative height has no positive counterpart in 32 bits, so it cannot
    // simply be negated; it is written as a subtraction because 2147483648 does not fit an int.
    const Row rows[] = {
        {"zero width", 0, 4, 32, BI_RGB},
        {"zero height", 4, 0, 32, BI_RGB},
        {"24 bits", 4, 4, 24, BI_RGB},
        {"run-length", 4, 4, 32, BI_RLE8},
        {"too wide", 100000, 1, 32, BI_RGB},
        {"too many pixels", 30000, 30000, 32, BI_RGB},
        {"most negative height", 4, -2147483647 - 1, 32, BI_RGB},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BITMAPINFO info = header32(row.width, row.height);
        info.bmiHeader.biBitCount = row.bits;
        info.bmiHeader.biCompression = row.compression;
        // A value other than null shows that the failing call itself clears the pointer.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
        EXPECT_EQ(bits, nullptr);
    }
    EXPECT_EQ(CreateBitmap(4, 4, 1, 8, nullptr), nullptr);
}

TEST(Bitmaps, BitfieldsWithTheUsualMasksAreTaken)
{
    // The masks lie directly behind the header, where BITMAPINFO has its colour table, so the
    // casts below let the call find them. BITMAPINFO itself has room for only one entry there.
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{};
    info.header = header32(2, 2).bmiHeader;
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = 0xFF0000;
    info.masks[1] = 0xFF00;
    info.masks[2] = 0xFF;
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    EXPECT_NE(b, nullptr);
    DeleteObject(b);
    // Red and blue change places, which no longer matches the 0x00RRGGBB layout of the pixels.
    info.masks[0] = 0xFF;
    info.masks[2] = 0xFF0000;
    EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0),
              nullptr);
}

TEST(Bitmaps, BottomUpSectionKeepsTheTopRowLast)
{
    Dib dib(2, 3, 0, true);
    SetPixel(dib.dc(), 1, 0, RGB(255, 0, 0));
    EXPECT_EQ(dib.bits()[2 * 2 + 1], 0x00FF0000u); // memory row 2 is the picture's top row
}

TEST(Bitmaps, RowsGoInAndOutInEitherOrder)
{
    Dib dib(2, 2, 0, true);
    dib.set(0, 0, 0xAA000001); // top left
    dib.set(1, 1, 0xBB000002); // bottom right

    BITMAPINFO query{};
    query.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // With no buffer and a bit count of 0 the call copies no rows and only fills in the header.
    // The image size is 2 * 2 * 4 = 16 bytes.
    ASSERT_TRUE(GetDIBits(dib.dc(), dib.bitmap(), 0, 2, nullptr, &query, DIB_RGB_COLORS));
    EXPECT_EQ(query.bmiHeader.biWidth, 2);
    EXPECT_EQ(query.bmiHeader.biHeight, 2);
    EXPECT_EQ(query.bmiHeader.biBitCount, 32);
    EXPECT_EQ(query.bmiHeader.biSizeImage, 16u);

    uint32_t rows[4] = {};
    BITMAPINFO topDown = header32(2, -2);
    ASSERT_EQ(GetDIBits(dib.dc(), dib.bitmap(), 0, 2, rows, &topDown, DIB_RGB_COLORS), 2);
    EXPECT_EQ(rows[0], 0xAA000001u);
    EXPECT_EQ(rows[3], 0xBB000002u);
    BITMAPINFO bottomUp = header32(2, 2);
    // The same pixels now arrive bottom row first, so the bottom right one moves from index 3 to 1
    // and the top left one from 0 to 2.
    ASSERT_EQ(GetDIBits(dib.dc(), dib.bitmap(), 0, 2, rows, &bottomUp, DIB_RGB_COLORS), 2);
    EXPECT_EQ(rows[1], 0xBB000002u);
    EXPECT_EQ(rows[2], 0xAA000001u);

    // 24-bit rows are padded to four bytes.
    BYTE packed[16];
    // The filler makes sure that the bytes checked were really written. Two 3-byte pixels take 6
    // bytes, padded to 8, so the second row starts at 8 and its second pixel at 11. Blue comes
    // first, and the stored top byte is dropped.
    std::memset(packed, 0xEE, sizeof(packed));
    BITMAPINFO rgb = header32(2, -2);
    rgb.bmiHeader.biBitCount = 24;
    ASSERT_EQ(GetDIBits(dib.dc(), dib.bitmap(), 0, 2, packed, &rgb, DIB_RGB_COLORS), 2);
    EXPECT_EQ(packed[0], 1);
    EXPECT_EQ(packed[8 + 3], 2);

    const uint32_t in[4] = {1, 2, 3, 4};
    ASSERT_EQ(SetDIBits(dib.dc(), dib.bitmap(), 0, 2, in, &topDown, DIB_RGB_COLORS), 2);
    EXPECT_EQ(dib.at(0, 0), 1u);
    EXPECT_EQ(dib.at(1, 1), 4u);
    // Read as bottom-up, the first value goes to the bottom left and the last to the top right.
    ASSERT_EQ(SetDIBits(dib.dc(), dib.bitmap(), 0, 2, in, &bottomUp, DIB_RGB_COLORS), 2);
    EXPECT_EQ(dib.at(0, 1), 1u);
    EXPECT_EQ(dib.at(1, 0), 4u);

    BITMAPINFO wrongWidth = header32(3, 2);
    EXPECT_EQ(GetDIBits(dib.dc(), dib.bitmap(), 0, 2, rows, &wrongWidth, DIB_RGB_COLORS), 0);
}

TEST(Bitmaps, MonochromeBitmapHoldsBlackAndWhite)
{
    // The leftmost pixel is the highest bit, and 0xA0 is binary 10100000. The second byte only
    // fills the row up to 2 bytes.
    const BYTE bits[] = {0xA0, 0x00}; // one row of 4 pixels: white, black, white, black
    HBITMAP mono = CreateBitmap(4, 1, 1, 1, bits);
    ASSERT_NE(mono, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, mono);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
    // Colours drawn into it become the nearer of black and white.
    SetPixel(dc, 1, 0, RGB(200, 200, 200));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 255, 255));
    SetPixel(dc, 0, 0, RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
    // The bitmap has to leave the context before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(mono);
    DeleteDC(dc);
}
