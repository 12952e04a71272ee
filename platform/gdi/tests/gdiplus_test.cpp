/*
 * Checks the flat GDI+ calls on small images: loading from files, device-independent bitmaps and
 * memory, access through locks, and scaled drawing. The Gdiplus fixture starts the library before
 * a test and shuts it down afterwards, because creating a bitmap without that start reports
 * GdiplusNotInitialized. Images are read back with pixelsOf, which locks the whole bitmap, or, in
 * the drawing tests, straight from the vector under the target bitmap. Refused calls are checked
 * by their exact status.
 */
#include "platform/gdi/gdiplus.h"

#include "platform/gdi/tests/imageFiles.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vtest::Bytes;
using vtest::DibSpec;
using Pixels = std::vector<uint32_t>;

namespace {

// Widens char by char without decoding UTF-8, so it gives the right path only for ASCII text.
std::u16string wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

const std::u16string kData = wide(GDI_TEST_DATA);

// GDI+ started for the test and shut down after it.
class Gdiplus : public ::testing::Test {
protected:
    void SetUp() override
    {
        GdiplusStartupInput input;
        // If this fails, gtest skips the test body but still runs TearDown.
        ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
        ASSERT_NE(token, 0u);
    }
    void TearDown() override { GdiplusShutdown(token); }

    // Every pixel, top row first, through a lock.
    static Pixels pixelsOf(GpBitmap* b)
    {
        BitmapData data{};
        if (GdipBitmapLockBits(b, nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data) != Ok)
            return {};
        Pixels out;
        for (UINT y = 0; y < data.Height; ++y) {
            // Stride can be negative when rows run upwards in memory. The cast keeps the product
            // signed: with a stride of -8, row 1 starts 8 bytes before Scan0, whereas unsigned
            // arithmetic would give a huge offset.
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(data.Scan0) +
                                                                static_cast<ptrdiff_t>(y) * data.Stride);
            out.insert(out.end(), row, row + data.Width);
        }
        // A bitmap left locked would answer the next lock with WrongState.
        GdipBitmapUnlockBits(b, &data);
        return out;
    }

    ULONG_PTR token = 0;
};

} // namespace

TEST(GdiplusStart, NothingWorksBeforeTheStart)
{
    GpBitmap* b = nullptr;
    // This is a plain TEST without the fixture, so nothing has started the library here.
    EXPECT_EQ(GdipCreateBitmapFromScan0(1, 1, 0, PixelFormat32bppARGB, nullptr, &b), GdiplusNotInitialized);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(GdipCreateBitmapFromFile((kData + u"/alpha.png").c_str(), &b), GdiplusNotInitialized);
    GdiplusStartupInput later;
    later.GdiplusVersion = 2;
    ULONG_PTR token = 0;
    EXPECT_EQ(GdiplusStartup(&token, &later, nullptr), UnsupportedGdiplusVersion);
}

TEST_F(Gdiplus, PngKeepsItsAlphaAndItsRows)
{
    GpBitmap* b = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromFile((kData + u"/alpha.png").c_str(), &b), Ok);
    UINT w = 0, h = 0, flags = 0;
    EXPECT_EQ(GdipGetImageWidth(b, &w), Ok);
    EXPECT_EQ(GdipGetImageHeight(b, &h), Ok);
    EXPECT_EQ(GdipGetImageFlags(b, &flags), Ok);
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    EXPECT_TRUE(flags & ImageFlagsHasAlpha);
    // The half-transparent green keeps its full 0xFF, so a lock in this format gives colours that
    // are not multiplied by alpha.
    EXPECT_EQ(pixelsOf(b), (Pixels{0xFFFF0000, 0x8000FF00, 0x00000000, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000}));
    EXPECT_EQ(GdipDisposeImage(b), Ok);
    EXPECT_EQ(GdipDisposeImage(b), InvalidParameter) << "a disposed bitmap is unknown";
    EXPECT_EQ(GdipGetImageWidth(b, &w), InvalidParameter);
}

TEST_F(Gdiplus, JpegHasNoAlpha)
{
    GpBitmap* b = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromFile((kData + u"/plain.jpg").c_str(), &b), Ok);
    UINT flags = 1;
    EXPECT_EQ(GdipGetImageFlags(b, &flags), Ok);
    EXPECT_EQ(flags & ImageFlagsHasAlpha, 0u);
    for (uint32_t p : pixelsOf(b))
        EXPECT_EQ(p >> 24, 0xFFu);
    GdipDisposeImage(b);
}

TEST_F(Gdiplus, FilesThatAreNoPictures)
{
    vtest::TempDir dir;
    vtest::writeFile(dir.file("text.png"), "not a picture at all");
    GpBitmap* b = nullptr;
    // Content that is no picture and a path that does not exist must give different statuses,
    // whatever the file extension says.
    EXPECT_EQ(GdipCreateBitmapFromFile(wide(dir.file("text.png")).c_str(), &b), UnknownImageFormat);
    EXPECT_EQ(GdipCreateBitmapFromFile(wide(dir.file("missing.png")).c_str(), &b), FileNotFound);
    EXPECT_EQ(b, nullptr);
}

TEST_F(Gdiplus, DeviceIndependentBitmapsComeTopRowFirstAndOpaque)
{
    // Stored bytes run blue, green, red, so 7, 8, 9 becomes 0xFF090807. Rows are padded to 4
    // bytes: two 24-bit pixels take 6 bytes plus 2 zeros, and the two palette indexes 1, 0 take 2
    // more. The fourth bytes 0x40 and 0 of the 32-bit case are ignored, and both pixels come out
    // with alpha 0xFF.
    struct Row {
        const char* name;
        DibSpec bitmap;
        Pixels expected;
    } rows[] = {
        // Bottom-up: the first stored row is the picture's last.
        {"BottomUp24", {2, 2, 24, BI_RGB, 40, 1, 0, {}, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}},
         {0xFF090807, 0xFF0C0B0A, 0xFF030201, 0xFF060504}},
        {"TopDown32WithFourthBytes", {1, -2, 32, BI_RGB, 40, 1, 0, {}, {}, {1, 2, 3, 0x40, 4, 5, 6, 0}},
         {0xFF030201, 0xFF060504}},
        {"Palette", {2, 1, 8, BI_RGB, 40, 1, 2, {0x112233, 0x445566}, {}, {1, 0, 0, 0}}, {0xFF445566, 0xFF112233}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes dib = vtest::dibBytes(row.bitmap);
        // The pixels are the tail of the block, so subtracting their size gives the offset at
        // which they start, after the header and any colour table.
        const size_t headerAndTable = dib.size() - row.bitmap.pixels.size();
        GpBitmap* b = nullptr;
        ASSERT_EQ(GdipCreateBitmapFromGdiDib(reinterpret_cast<const BITMAPINFO*>(dib.data()),
                                             const_cast<uint8_t*>(dib.data()) + headerAndTable, &b),
                  Ok);
        EXPECT_EQ(pixelsOf(b), row.expected);
        // Starts non-zero so that the check for 0 proves the call wrote the value.
        UINT flags = 1;
        GdipGetImageFlags(b, &flags);
        EXPECT_EQ(flags, 0u);
        GdipDisposeImage(b);
    }
    BITMAPINFO bad{};
    bad.bmiHeader.biSize = 40;
    GpBitmap* b = nullptr;
    uint8_t bits[4] = {};
    EXPECT_EQ(GdipCreateBitmapFromGdiDib(&bad, bits, &b), InvalidParameter) << "no width";
}

TEST_F(Gdiplus, MemoryBitmapsAndTheirLocks)
{
    // Rows upwards in memory, as a bottom-up picture: Scan0 is the top row, the last in memory.
    uint32_t memory[4] = {0x01, 0x02, 0x03, 0x04};
    GpBitmap* b = nullptr;
    // Scan0 points at memory[2] and the stride of -8 steps back two pixels, so row 0 is 0x03, 0x04
    // and row 1 is 0x01, 0x02. The bitmap works on this array directly, which must therefore
    // outlive it.
    ASSERT_EQ(GdipCreateBitmapFromScan0(2, 2, -8, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(memory + 2), &b), Ok);
    EXPECT_EQ(pixelsOf(b), (Pixels{0x03, 0x04, 0x01, 0x02}));
    BitmapData data{};
    const GpRect part{1, 1, 1, 1};
    // For the pixel at (1, 1), Scan0 is one row back and one pixel on: 2 - 2 + 1 = 1, so the write
    // below lands in memory[1]. The stride remains that of the whole bitmap.
    ASSERT_EQ(GdipBitmapLockBits(b, &part, ImageLockModeWrite, PixelFormat32bppARGB, &data), Ok);
    EXPECT_EQ(data.Stride, -8);
    BitmapData again{};
    // A second lock is refused while the first is held, even for reading.
    EXPECT_EQ(GdipBitmapLockBits(b, nullptr, ImageLockModeRead, PixelFormat32bppARGB, &again), WrongState);
    *static_cast<uint32_t*>(data.Scan0) = 0x99;
    EXPECT_EQ(GdipBitmapUnlockBits(b, &data), Ok);
    EXPECT_EQ(memory[1], 0x99u) << "the caller's own pixels";
    EXPECT_EQ(GdipBitmapUnlockBits(b, &data), WrongState);
    const GpRect outside{1, 1, 2, 1};
    EXPECT_EQ(GdipBitmapLockBits(b, &outside, ImageLockModeRead, PixelFormat32bppARGB, &data), InvalidParameter);
    EXPECT_EQ(GdipBitmapLockBits(b, nullptr, ImageLockModeRead, 0x22009, &data), NotImplemented);
    GdipDisposeImage(b);

    // With no memory passed in, the bitmap brings its own pixels and the stride can be 0.
    ASSERT_EQ(GdipCreateBitmapFromScan0(3, 1, 0, PixelFormat32bppARGB, nullptr, &b), Ok);
    EXPECT_EQ(pixelsOf(b), Pixels(3, 0)) << "new pixels are 0";
    GdipDisposeImage(b);
    EXPECT_EQ(GdipCreateBitmapFromScan0(0, 1, 0, PixelFormat32bppARGB, nullptr, &b), InvalidParameter);
}

namespace {

// Draws `source` (w x h pixels, top row first) onto a new tw x th bitmap at the rectangle.
Pixels draw(const Pixels& source, int w, int h, int tw, int th, GpRect to, InterpolationMode mode,
            uint32_t background = 0)
{
    Pixels pixels = source;
    // The target bitmap draws straight into this vector, so the result can be returned without a
    // lock. Both vectors must stay in place until their bitmaps are disposed of.
    Pixels targetPixels(static_cast<size_t>(tw) * th, background);
    GpBitmap* src = nullptr;
    GpBitmap* target = nullptr;
    GdipCreateBitmapFromScan0(w, h, w * 4, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(pixels.data()), &src);
    GdipCreateBitmapFromScan0(tw, th, tw * 4, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(targetPixels.data()),
                              &target);
    GpGraphics* g = nullptr;
    // The ASSERT macros return without a value and cannot be used in a function that returns
    // Pixels, so failures are recorded with EXPECT.
    EXPECT_EQ(GdipGetImageGraphicsContext(target, &g), Ok);
    EXPECT_EQ(GdipSetInterpolationMode(g, mode), Ok);
    EXPECT_EQ(GdipDrawImageRectI(g, src, to.X, to.Y, to.Width, to.Height), Ok);
    EXPECT_EQ(GdipDeleteGraphics(g), Ok);
    GdipDisposeImage(src);
    GdipDisposeImage(target);
    return targetPixels;
}

} // namespace

TEST_F(Gdiplus, DrawingScalesTheWholeImageOntoTheRectangle)
{
    const uint32_t teal = 0xFF208090;
    EXPECT_EQ(draw(Pixels(16, teal), 4, 4, 2, 2, {0, 0, 2, 2}, InterpolationModeHighQualityBicubic), Pixels(4, teal))
        << "an even colour stays exact";
    EXPECT_EQ(draw(Pixels(4, teal), 2, 2, 5, 3, {0, 0, 5, 3}, InterpolationModeHighQualityBicubic), Pixels(15, teal));
    EXPECT_EQ(draw({1 | 0xFF000000u, 2 | 0xFF000000u}, 2, 1, 4, 1, {0, 0, 4, 1}, InterpolationModeNearestNeighbor),
              (Pixels{0xFF000001, 0xFF000001, 0xFF000002, 0xFF000002}));

    // Red to blue across eight pixels: the red falls and the blue rises step by step.
    const Pixels ramp = draw({0xFFFF0000, 0xFF0000FF}, 2, 1, 8, 1, {0, 0, 8, 1}, InterpolationModeHighQualityBicubic);
    for (size_t i = 1; i < ramp.size(); ++i) {
        EXPECT_LE((ramp[i] >> 16) & 0xFF, (ramp[i - 1] >> 16) & 0xFF);
        EXPECT_GE(ramp[i] & 0xFF, ramp[i - 1] & 0xFF);
        EXPECT_EQ(ramp[i] >> 24, 0xFFu);
    }
    // Exact end colours mean that samples beyond the border reuse the border pixel; mixing in
    // transparent black there would lower the alpha.
    EXPECT_EQ(ramp.front(), 0xFFFF0000u) << "the border pixel repeats";
    EXPECT_EQ(ramp.back(), 0xFF0000FFu);

    // Only the part inside the target is drawn; the rest stays.
    EXPECT_EQ(draw(Pixels(4, teal), 2, 2, 3, 1, {1, 0, 4, 2}, InterpolationModeHighQualityBicubic, 0xFF000000),
              (Pixels{0xFF000000, teal, teal}));
}

TEST_F(Gdiplus, DrawingLaysTheImageOverWhatIsThere)
{
    // Half-transparent white over opaque black: grey, opaque.
    const Pixels grey = draw({0x80FFFFFF}, 1, 1, 1, 1, {0, 0, 1, 1}, InterpolationModeHighQualityBicubic, 0xFF000000);
    // The source contributes 255 * 128 / 255 = 128 = 0x80 per colour channel, and alpha adds up to
    // 128 + 127 = 255.
    EXPECT_EQ(grey, Pixels{0xFF808080});
    // Transparent pixels lend no colour: the edge between opaque red and nothing stays red.
    const Pixels edge = draw({0xFFFF0000, 0x000000FF}, 2, 1, 4, 1, {0, 0, 4, 1}, InterpolationModeHighQualityBicubic);
    // The second source pixel has alpha 0 but a full blue byte. Interpolating colours without
    // weighting them by alpha would let that blue leak into the edge. Pixels with alpha 0 show no
    // colour and are left out of the check.
    for (uint32_t p : edge) {
        if (p >> 24) {
            EXPECT_EQ(p & 0x00FFFFFF, 0x00FF0000u);
        }
    }
}

TEST_F(Gdiplus, GraphicsCallsRefuseWhatTheyDoNotKnow)
{
    GpGraphics* g = nullptr;
    EXPECT_EQ(GdipGetImageGraphicsContext(nullptr, &g), InvalidParameter);
    GpBitmap* target = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromScan0(2, 2, 0, PixelFormat32bppARGB, nullptr, &target), Ok);
    ASSERT_EQ(GdipGetImageGraphicsContext(target, &g), Ok);
    EXPECT_EQ(GdipDrawImageRectI(g, nullptr, 0, 0, 1, 1), InvalidParameter);
    // A negative width is reported as NotImplemented, apart from the InvalidParameter given for a
    // missing image or an unknown mode.
    EXPECT_EQ(GdipDrawImageRectI(g, target, 0, 0, -1, 1), NotImplemented);
    EXPECT_EQ(GdipSetInterpolationMode(g, static_cast<InterpolationMode>(99)), InvalidParameter);
    EXPECT_EQ(GdipDeleteGraphics(g), Ok);
    EXPECT_EQ(GdipDeleteGraphics(g), InvalidParameter);
    GdipDisposeImage(target);
}
