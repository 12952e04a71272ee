/*
 * Loads pictures from memory, files and resources and captures a window, all without starting
 * GDI+, and compares single pixels with known fixtures. A file's contents choose the decoder, not
 * its name, and a refused load from memory leaves the earlier picture in place. The alpha depends
 * on the source: decoded pictures come opaque, a resource bitmap keeps its own bytes, an icon
 * follows its mask and a capture takes the value passed in.
 */
#include "framework/win/vPixmap.h"

#include "framework/core/file.h"
#include "framework/win/tests/recordingWindow.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/modules.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using vwin::vPixmap;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes dataFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    // Stream buffer iterators read raw bytes, white space included. A file that cannot be opened
    // gives an empty vector, so callers have to check for that.
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

std::u16string wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

const std::string kOwnData = VWIN_TEST_DATA;
const std::string kPictureData = GDI_TEST_DATA;

// The fixture bitmap "picture.bmp": 3 x 2, opaque once decoded.
void expectFixtureBitmap(const vPixmap& p, uint32_t alpha = 0xFF000000)
{
    // A failed ASSERT leaves only this helper, not the calling test. It keeps the reads below from
    // running on a picture of another size.
    ASSERT_EQ(p.bitmapInfo().bmiHeader.biWidth, 3);
    ASSERT_EQ(p.bitmapInfo().bmiHeader.biHeight, 2);
    EXPECT_EQ(p.getColorFlip(0, 0), alpha | 0x102030u);
    EXPECT_EQ(p.getColorFlip(2, 0), alpha | 0x708090u);
    EXPECT_EQ(p.getColorFlip(0, 1), alpha | 0xA0B0C0u);
    EXPECT_EQ(p.getColorFlip(2, 1), alpha | 0xFFFFFFu);
}

} // namespace

TEST(VPixmapLoad, PicturesFromMemory)
{
    const Bytes bmp = dataFile(kOwnData + "/picture.bmp");
    ASSERT_FALSE(bmp.empty());
    vPixmap p;
    ASSERT_TRUE(p.load(bmp.data(), static_cast<uint32_t>(bmp.size())));
    expectFixtureBitmap(p);

    const Bytes gif = dataFile(kPictureData + "/two.gif");
    ASSERT_TRUE(p.load(gif.data(), static_cast<uint32_t>(gif.size())));
    EXPECT_EQ(p.getColorFlip(0, 0), 0xFFFF0000u);
    EXPECT_EQ(p.getColorFlip(1, 0), 0xFF0000FFu);

    const Bytes png = dataFile(kPictureData + "/alpha.png");
    EXPECT_FALSE(p.load(png.data(), static_cast<uint32_t>(png.size()))) << "not a format of this decoder";
    const Bytes text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
    EXPECT_FALSE(p.load(text.data(), static_cast<uint32_t>(text.size())));
    EXPECT_FALSE(p.load(nullptr, 10));
    EXPECT_EQ(p.getColorFlip(0, 0), 0xFFFF0000u) << "a failed load keeps the picture";
}

TEST(VPixmapLoad, PictureFilesByTheirContents)
{
    vtest::TempDir dir;
    vPixmap p;
    ASSERT_TRUE(p.load(wide(kOwnData + "/picture.bmp").c_str()));
    expectFixtureBitmap(p);
    ASSERT_TRUE(p.load(wide(kPictureData + "/two.gif").c_str()));
    EXPECT_EQ(p.bitmapInfo().bmiHeader.biWidth, 2);

    const std::string tga = dir.file("picture.bmp"); // a TGA file, whatever its name says
    const Bytes bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 0x30, 0x20, 0x10};
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // load reads it.
    std::ofstream(tga, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ASSERT_TRUE(p.load(wide(tga).c_str()));
    EXPECT_EQ(p.getColor(0, 0), 0xFF102030u);

    const std::string missing = dir.file("missing.png");
    EXPECT_FALSE(p.load(wide(missing).c_str()));
    EXPECT_FALSE(vcore::file::exist(wide(missing).c_str())) << "nothing left behind";
    EXPECT_FALSE(p.load(wide(kPictureData + "/alpha.png").c_str()));
    EXPECT_FALSE(p.load(u""));
    EXPECT_FALSE(p.load(static_cast<const char16_t*>(nullptr)));

    const vPixmap constructed(wide(kOwnData + "/picture.bmp").c_str());
    expectFixtureBitmap(constructed);
}

TEST(VPixmapLoad, IconResourceIsOpaqueWhereItsMaskIsBlack)
{
    // The size asked for is not used: an icon comes at the system's icon size.
    vPixmap p(nullptr, MAKEINTRESOURCEW(101), 4, 4);
    ASSERT_TRUE(p.initialized());
    const int side = GetSystemMetrics(SM_CXICON);
    ASSERT_EQ(p.width(), side);
    ASSERT_EQ(p.height(), GetSystemMetrics(SM_CYICON));
    // With 32-pixel icons q is 8: (24, 8) lies in the upper right quarter, (8, 24) in the lower
    // left, and (16, 16) is the first pixel of the masked one.
    const int q = side / 4; // one pixel of the 4 x 4 icon
    // The icon: red, green / blue, and a masked corner (bottom right), black in its image.
    EXPECT_EQ(p.getColorFlip(0, 0), 0xFFFF0000u);
    EXPECT_EQ(p.getColorFlip(3 * q, q), 0xFF00FF00u);
    EXPECT_EQ(p.getColorFlip(q, 3 * q), 0xFF0000FFu);
    EXPECT_EQ(p.getColorFlip(side - 1, side - 1), 0x00000000u) << "transparent where the mask lets the screen through";
    EXPECT_EQ(p.getColorFlip(2 * q, 2 * q), 0x00000000u);

    ASSERT_TRUE(p.load(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), 0, 0));
    EXPECT_EQ(p.width(), side);
    EXPECT_EQ(p.getColorFlip(0, 0), 0xFFFF0000u);
}

TEST(VPixmapLoad, BitmapResourceAndMissingOnes)
{
    vPixmap p;
    // With alpha 0 the picture counts as fully transparent in source-over blending until its alpha
    // is set.
    ASSERT_TRUE(p.load(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(102), 0, 0));
    // A resource bitmap keeps the bytes it has: a 24-bit file's pixels carry alpha 0.
    expectFixtureBitmap(p, 0);
    EXPECT_FALSE(p.load(nullptr, MAKEINTRESOURCEW(999), 0, 0));
    EXPECT_FALSE(p.load(nullptr, u"NOSUCH", 0, 0));
}

TEST(VPixmapLoad, WindowCaptureWithBorderMarginAndAlpha)
{
    vtest::RecordingWindow w({20, 20, 60, 50}); // 40 x 30
    w.handler = [&](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_PAINT)
            return std::nullopt;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w.hwnd(), &ps);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        RECT all{0, 0, 40, 30}, inner{2, 2, 38, 28};
        FillRect(dc, &all, red);
        // FillRect leaves out the right and bottom edges, so this rectangle leaves a red frame two
        // pixels wide on all four sides.
        FillRect(dc, &inner, blue);
        DeleteObject(red);
        DeleteObject(blue);
        // BeginPaint and EndPaint together mark the window as painted; without them WM_PAINT would
        // keep coming.
        EndPaint(w.hwnd(), &ps);
        return 0;
    };
    InvalidateRect(w.hwnd(), nullptr, FALSE);
    // Sends WM_PAINT at once instead of waiting for a message loop, so the window has its colours
    // before the captures.
    UpdateWindow(w.hwnd());

    vPixmap whole;
    // After the print flag come width, height, x, y, alpha, frame and margin. Width and height 0
    // take the whole window.
    ASSERT_TRUE(whole.copy(w.hwnd(), false, 0, 0, 0, 0, 1.0f, 0, 0));
    EXPECT_EQ(whole.width(), 40);
    EXPECT_EQ(whole.getColorFlip(0, 0), 0xFFFF0000u);
    EXPECT_EQ(whole.getColorFlip(5, 5), 0xFF0000FFu);

    vPixmap framed;
    // 40 - 2 x 2 + 2 x 3 = 42 and 30 - 2 x 2 + 2 x 3 = 32. The window's (2, 2), its first blue
    // pixel, lands at (3, 3), and alpha 0.5 x 255 = 127.5 is cut to 0x7F.
    ASSERT_TRUE(framed.copy(w.hwnd(), false, 0, 0, 0, 0, 0.5f, 2, 3));
    // Inside the frame of 2: 36 x 26, with a margin of 3 around it.
    EXPECT_EQ(framed.width(), 42);
    EXPECT_EQ(framed.height(), 32);
    EXPECT_EQ(framed.getColorFlip(0, 0), 0x7F000000u) << "the margin";
    EXPECT_EQ(framed.getColorFlip(3, 3), 0x7F0000FFu) << "the window from inside its frame";
    EXPECT_EQ(framed.getColorFlip(38, 28), 0x7F0000FFu);
    EXPECT_EQ(framed.getColorFlip(39, 29), 0x7F000000u);

    vPixmap kept;
    // Pixel (0, 0) is the window's (1, 1), still on the red frame, and (1, 1) is its (2, 2),
    // already blue. With the negative alpha only the colours are compared.
    ASSERT_TRUE(kept.copy(w.hwnd(), false, 4, 4, 1, 1, -1.0f, 0, 0));
    EXPECT_EQ(kept.width(), 4);
    EXPECT_EQ(kept.getColorFlip(0, 0) & 0xFFFFFF, 0xFF0000u) << "from (1, 1)";
    EXPECT_EQ(kept.getColorFlip(1, 1) & 0xFFFFFF, 0x0000FFu);

    vPixmap printed;
    // The size is still 10 + 2 x 2 = 14, but the start (5, 5) is not used and the print covers the
    // margin too.
    ASSERT_TRUE(printed.copy(w.hwnd(), true, 10, 10, 5, 5, 1.0f, 0, 2));
    EXPECT_EQ(printed.width(), 14);
    EXPECT_EQ(printed.getColorFlip(0, 0), 0xFFFF0000u) << "printed whole from the window's corner";
    EXPECT_EQ(printed.getColorFlip(3, 3), 0xFF0000FFu);

    EXPECT_FALSE(vPixmap().copy(static_cast<HWND>(nullptr), false, 0, 0, 0, 0, 1.0f, 0, 0));
    // The handler holds a reference to w, so it is taken out before w is destroyed.
    w.handler = nullptr;
}
