/*
 * Draws pictures of a few pixels with the GDI copy and blend calls and compares the results with
 * exact 32-bit values. Typically a source Dib is filled, drawn from its device context into a
 * second Dib, and the destination is read back with at() or, as text, with picture() and kLegend.
 * Table-driven tests keep the cases in rows and name the failing one through SCOPED_TRACE. The
 * final test reaches the blend functions through the module loader instead of by direct call.
 */
#include "platform/gdi/gdi.h"
#include "platform/gdi/tests/dib.h"
#include "platform/sys/modules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vtest::Dib;
using vtest::Selected;

namespace {

using Picture = std::vector<std::string>;

// The top bytes are non-zero and differ, so a copy that dropped the fourth byte would no longer
// match these values. kBlank marks pixels that a call must leave alone.
constexpr uint32_t kA = 0x11000001;
constexpr uint32_t kB = 0x22000002;
constexpr uint32_t kC = 0x33000003;
constexpr uint32_t kD = 0x44000004;
constexpr uint32_t kBlank = 0x00EEEEEE;

const std::map<uint32_t, char> kLegend = {{kA, 'a'}, {kB, 'b'}, {kC, 'c'}, {kD, 'd'}, {kBlank, '.'}};

// A source whose pixels are a, b, c, d ... row by row.
void fillSource(Dib& dib)
{
    const uint32_t values[] = {kA, kB, kC, kD};
    int i = 0;
    for (int y = 0; y < dib.height(); ++y)
        for (int x = 0; x < dib.width(); ++x)
            dib.set(x, y, values[i++ % 4]);
}

} // namespace

TEST(Blit, CopyTakesTheWholePixelAndClipsToBothSides)
{
    Dib src(2, 2);
    fillSource(src); // a b / c d
    Dib dst(3, 3, kBlank);
    // Starts left of the destination and reaches past the source's right edge.
    ASSERT_TRUE(BitBlt(dst.dc(), -1, 1, 3, 2, src.dc(), 0, 0, SRCCOPY));
    // Destination column x reads source column x + 1: column 0 gets b and d, and column 1 would
    // need source column 2, which does not exist, so it stays blank.
    EXPECT_EQ(dst.picture(kLegend), (Picture{"...", "b..", "d.."}));
    // Both copies expect the same picture, so without this the second check could pass on
    // leftovers of the first.
    dst.fill(kBlank);
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 3, 3, src.dc(), 1, -1, SRCCOPY));
    EXPECT_EQ(dst.picture(kLegend), (Picture{"...", "b..", "d.."}));
}

TEST(Blit, OverlappingCopyReadsThePixelsBeforeIt)
{
    Dib dib(4, 1);
    fillSource(dib); // a b c d
    // Moving right by one, a plain left-to-right loop would read pixels it had just written and
    // give aaaa.
    ASSERT_TRUE(BitBlt(dib.dc(), 1, 0, 3, 1, dib.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(dib.picture(kLegend), (Picture{"aabc"}));
    // Moving left is the opposite case: a right-to-left loop would turn aabc into cccc.
    ASSERT_TRUE(BitBlt(dib.dc(), 0, 0, 3, 1, dib.dc(), 1, 0, SRCCOPY));
    EXPECT_EQ(dib.picture(kLegend), (Picture{"abcc"}));
}

TEST(Blit, RasterOperations)
{
    // With these operands s & d is 0x000C000A, s ^ d is 0xFFC30FA5 and s & ~d is 0xF0C000A0. The
    // non-zero top bytes show whether the fourth byte takes part in the operation.
    constexpr uint32_t s = 0xF0CC00AA;
    constexpr uint32_t d = 0x0F0F0F0F;
    constexpr uint32_t brush = 0x0000FF00; // green
    struct Row {
        const char* name;
        DWORD rop;
        uint32_t expected;
    };
    const Row rows[] = {
        {"SRCCOPY", SRCCOPY, s},
        {"SRCAND", SRCAND, s & d},
        {"SRCPAINT", SRCPAINT, s | d},
        {"SRCINVERT", SRCINVERT, s ^ d},
        {"NOTSRCCOPY", NOTSRCCOPY, ~s},
        {"SRCERASE", SRCERASE, s & ~d},
        {"MERGECOPY", MERGECOPY, s & brush},
        // Without a source the result has alpha 0.
        {"DSTINVERT", DSTINVERT, ~d & 0x00FFFFFF},
        {"PATCOPY", PATCOPY, brush},
        {"PATINVERT", PATINVERT, (brush ^ d) & 0x00FFFFFF},
        {"BLACKNESS", BLACKNESS, 0},
        {"WHITENESS", WHITENESS, 0x00FFFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dib src(1, 1, s);
        Dib dst(1, 1, d);
        // Declared after dst, the guard is destroyed first: it puts the old brush back and deletes
        // the green one while the device context still exists.
        Selected green(dst.dc(), CreateSolidBrush(RGB(0, 255, 0)));
        ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, row.rop));
        EXPECT_EQ(dst.at(0, 0), row.expected);
    }
    Dib dst(2, 1, d);
    ASSERT_TRUE(PatBlt(dst.dc(), 0, 0, 1, 1, PATCOPY)); // the white stock brush
    EXPECT_EQ(dst.at(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(dst.at(1, 0), d);
    // PatBlt has no source to read, so an operation that needs one is refused.
    EXPECT_FALSE(PatBlt(dst.dc(), 0, 0, 1, 1, SRCCOPY));
}

TEST(Blit, StretchRepeatsOrMergesPixels)
{
    struct Row {
        const char* name;
        int mode;
        int sourceWidth;
        int width;
        std::vector<uint32_t> source;
        std::vector<uint32_t> expected;
    };
    // The nearest rows fit sampling at the centre of the destination pixel, (2x + 1) * sourceWidth
    // / (2 * width): shrinking 4 to 2 gives 4 / 4 = 1 and 12 / 4 = 3, hence kB and kD. The dark
    // and light modes combine merged pixels bitwise, so kA | kB is 0x33000003. Averaging gives
    // (0x10 + 0x30) / 2 = 0x20.
    const Row rows[] = {
        {"grow", COLORONCOLOR, 2, 4, {kA, kB}, {kA, kA, kB, kB}},
        {"shrink by nearest", COLORONCOLOR, 4, 2, {kA, kB, kC, kD}, {kB, kD}},
        {"shrink keeping dark", BLACKONWHITE, 4, 2, {kA, kB, kC, kD}, {kA & kB, kC & kD}},
        {"shrink keeping light", WHITEONBLACK, 4, 2, {kA, kB, kC, kD}, {kA | kB, kC | kD}},
        {"shrink averaging", HALFTONE, 2, 1, {0x00000010, 0x00000030}, {0x00000020}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dib src(row.sourceWidth, 1);
        for (int x = 0; x < row.sourceWidth; ++x)
            src.set(x, 0, row.source[static_cast<size_t>(x)]);
        Dib dst(row.width, 1, kBlank);
        SetStretchBltMode(dst.dc(), row.mode);
        ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, row.width, 1, src.dc(), 0, 0, row.sourceWidth, 1, SRCCOPY));
        for (int x = 0; x < row.width; ++x)
            EXPECT_EQ(dst.at(x, 0), row.expected[static_cast<size_t>(x)]) << "column " << x;
    }
}

TEST(Blit, NegativeExtentsMirror)
{
    Dib src(3, 2);
    fillSource(src); // a b c / d a b
    struct Row {
        const char* name;
        int x, y, w, h;
        int sx, sy, sw, sh;
        Picture expected;
    };
    // A negative extent runs backwards from the start pixel, which is included: x = 2 with width
    // -3 covers columns 2, 1, 0, so a lands in column 2 and the row reads cba. Mirroring both
    // sides pairs column 2 with column 2 and cancels out.
    const Row rows[] = {
        {"destination mirrored across", 2, 0, -3, 2, 0, 0, 3, 2, {"cba", "bad"}},
        {"source mirrored across", 0, 0, 3, 2, 2, 0, -3, 2, {"cba", "bad"}},
        {"both mirrored: no mirror", 2, 0, -3, 2, 2, 0, -3, 2, {"abc", "dab"}},
        {"upside down", 0, 1, 3, -2, 0, 0, 3, 2, {"dab", "abc"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dib dst(3, 2, kBlank);
        SetStretchBltMode(dst.dc(), COLORONCOLOR);
        ASSERT_TRUE(StretchBlt(dst.dc(), row.x, row.y, row.w, row.h, src.dc(), row.sx, row.sy, row.sw, row.sh, SRCCOPY));
        EXPECT_EQ(dst.picture(kLegend), row.expected);
    }
}

TEST(Blit, MonochromeAndColourConvert)
{
    // The leftmost pixel is the highest bit, so 0x40 starts with 0, 1. CreateBitmap expects rows
    // padded to 16 bits, hence the second byte.
    const BYTE bits[] = {0x40, 0x00}; // black, white
    HBITMAP mono = CreateBitmap(2, 1, 1, 1, bits);
    HDC monoDC = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(monoDC, mono);

    Dib colour(2, 1, kBlank);
    SetTextColor(colour.dc(), RGB(255, 0, 0));
    SetBkColor(colour.dc(), RGB(0, 0, 255));
    ASSERT_TRUE(BitBlt(colour.dc(), 0, 0, 2, 1, monoDC, 0, 0, SRCCOPY));
    EXPECT_EQ(colour.at(0, 0), 0x00FF0000u); // 0 takes the text colour
    EXPECT_EQ(colour.at(1, 0), 0x000000FFu); // 1 the background colour

    // Into monochrome: the source's background colour becomes white, all else black.
    SetBkColor(colour.dc(), RGB(255, 0, 0));
    // The colour bitmap now holds red, blue. With red as background the result is white, black,
    // the reverse of what mono held, so a copy that did nothing would be noticed.
    ASSERT_TRUE(BitBlt(monoDC, 0, 0, 2, 1, colour.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(monoDC, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(monoDC, 1, 0), RGB(0, 0, 0));
    SelectObject(monoDC, old);
    DeleteObject(mono);
    DeleteDC(monoDC);
}

TEST(Blit, ParallelogramTurnsThePicture)
{
    Dib src(2, 2);
    fillSource(src); // a b / c d
    Dib dst(2, 2, kBlank);
    // The points say where the source's upper-left, upper-right and lower-left corners go. Its top
    // edge runs down the right side from (2, 0) to (2, 2), so a b becomes the right column and c d
    // the left.
    const POINT quarterTurn[] = {{2, 0}, {2, 2}, {0, 0}};
    ASSERT_TRUE(PlgBlt(dst.dc(), quarterTurn, src.dc(), 0, 0, 2, 2, nullptr, 0, 0));
    EXPECT_EQ(dst.picture(kLegend), (Picture{"ca", "db"}));
    const POINT flat[] = {{0, 0}, {2, 0}, {4, 0}};
    EXPECT_FALSE(PlgBlt(dst.dc(), flat, src.dc(), 0, 0, 2, 2, nullptr, 0, 0));
}

TEST(AlphaBlend, ConstantAlphaMixesEveryChannel)
{
    Dib src(1, 1, 0x00FF0000);
    Dib dst(1, 1, 0x000000FF);
    const BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
    ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 1, 1, half));
    // red (255 * 128 + 127) / 255 = 128, blue (255 * 127 + 127) / 255 = 127
    EXPECT_EQ(dst.at(0, 0), 0x0080007Fu);
}

TEST(AlphaBlend, PerPixelAlphaTakesPremultipliedSources)
{
    struct Row {
        const char* name;
        uint32_t source;
        BYTE constant;
        uint32_t destination;
        uint32_t expected;
    };
    // Source colours are already multiplied by their alpha, so they are added as they are and the
    // destination is weighted with 255 minus the source alpha. In the first row that is 255 - 128
    // = 127: blue becomes 0x7F and alpha 128 + 127 = 255. A constant of 128 first scales
    // 0xFFFF0000 to 0x80800000, which then blends the same way.
    const Row rows[] = {
        {"half red over opaque blue", 0x80800000, 255, 0xFF0000FF, 0xFF80007F},
        {"opaque replaces", 0xFF102030, 255, 0xFF0000FF, 0xFF102030},
        {"transparent keeps", 0x00000000, 255, 0xFF0000FF, 0xFF0000FF},
        {"constant alpha scales the source", 0xFFFF0000, 128, 0xFF0000FF, 0xFF80007F},
        {"over transparent black", 0x80800000, 255, 0x00000000, 0x80800000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dib src(1, 1, row.source);
        Dib dst(1, 1, row.destination);
        const BLENDFUNCTION f{AC_SRC_OVER, 0, row.constant, AC_SRC_ALPHA};
        ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 1, 1, f));
        EXPECT_EQ(dst.at(0, 0), row.expected);
    }
}

TEST(AlphaBlend, StretchesAndClipsTheDestination)
{
    Dib src(1, 1, 0xFF102030);
    Dib dst(3, 3, kBlank);
    const BLENDFUNCTION f{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(AlphaBlend(dst.dc(), 1, 1, 4, 4, src.dc(), 0, 0, 1, 1, f));
    EXPECT_EQ(dst.at(0, 0), kBlank);
    EXPECT_EQ(dst.at(1, 1), 0xFF102030u);
    EXPECT_EQ(dst.at(2, 2), 0xFF102030u);
}

TEST(AlphaBlend, RefusesWhatItCannotBlend)
{
    Dib src(2, 2, 0xFF102030);
    Dib dst(2, 2, kBlank);
    const BLENDFUNCTION f{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    struct Row {
        const char* name;
        int w, h, sx, sy, sw, sh;
    };
    // The source rectangle must lie inside its bitmap: in the first row 1 + 2 = 3 exceeds the
    // width of 2.
    const Row rows[] = {
        {"source reaches outside", 2, 2, 1, 0, 2, 2},
        {"source starts outside", 1, 1, -1, 0, 1, 1},
        {"negative extent", -2, 2, 0, 0, 2, 2},
        {"empty", 0, 2, 0, 0, 2, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, row.w, row.h, src.dc(), row.sx, row.sy, row.sw, row.sh, f));
    }
    const BLENDFUNCTION odd{1, 0, 255, AC_SRC_ALPHA};
    EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, 2, 2, odd));
    EXPECT_EQ(dst.at(0, 0), kBlank);
}

TEST(TransparentBlt, SkipsTheKeyColourAndStretches)
{
    Dib src(2, 1);
    src.set(0, 0, 0xAA00FF00); // green, the key, whatever its alpha
    src.set(1, 0, 0x11FF0000);
    Dib dst(4, 1, kBlank);
    // Doubling the width gives source pixel 0 to columns 0 and 1, and pixel 1 to columns 2 and 3.
    // The key is compared by colour alone, yet a copied pixel keeps its top byte 0x11.
    ASSERT_TRUE(TransparentBlt(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, 2, 1, RGB(0, 255, 0)));
    EXPECT_EQ(dst.at(0, 0), kBlank);
    EXPECT_EQ(dst.at(1, 0), kBlank);
    EXPECT_EQ(dst.at(2, 0), 0x11FF0000u);
    EXPECT_EQ(dst.at(3, 0), 0x11FF0000u);
    EXPECT_FALSE(TransparentBlt(dst.dc(), 0, 0, -1, 1, src.dc(), 0, 0, 2, 1, 0));
}

TEST(Msimg32, LoaderFindsBothFunctionsByName)
{
    HMODULE m = LoadLibraryW(u"msimg32.dll");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(m, "AlphaBlend")), reinterpret_cast<void*>(&AlphaBlend));
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(m, "TransparentBlt")),
              reinterpret_cast<void*>(&TransparentBlt));

    // Called through the looked-up address, as the framework does.
    using AlphaBlendProc = BOOL (*)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);
    // The cast is unchecked, so AlphaBlendProc must match the signature of AlphaBlend exactly,
    // with the BLENDFUNCTION passed by value.
    auto blend = reinterpret_cast<AlphaBlendProc>(GetProcAddress(m, "AlphaBlend"));
    Dib src(1, 1, 0xFF102030);
    Dib dst(1, 1, kBlank);
    ASSERT_TRUE(blend(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 1, 1, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
    EXPECT_EQ(dst.at(0, 0), 0xFF102030u);
    FreeLibrary(m);
}
