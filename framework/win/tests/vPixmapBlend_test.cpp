/*
 * Pins the integer arithmetic and the clipping of laying one picture over another. Small pixmaps
 * are built from pixel lists, changed by merge, blend, text or outline calls, and read back for
 * comparison. The results hang together: half-transparent red over opaque blue is 0xFF7F007E in
 * blendColor, merge and blend alike. Pixels are 0xAARRGGBB, colours not multiplied by alpha, and
 * lists hold the bottom row first.
 */
#include "framework/win/blendColor.h"
#include "framework/win/vFont.h"
#include "framework/win/vPixmap.h"

#include "framework/win/tests/pixmapPicture.h"
#include "platform/gdi/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using vtest::pixelsOf;
using vtest::pixmapOf;
using vwin::blendColor;
using vwin::vPixmap;
using Pixels = std::vector<uint32_t>;

namespace {

constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kHalfRed = 0x80FF0000;
constexpr uint32_t kGreen = 0xFF00FF00;

} // namespace

// The mixed rows fit (top x w + bottom x (255 - w)) >> 8 per colour, w being the top's share of
// the resulting alpha. For HalfOverHalf, out = 128 + 128 - 64 = 192 and w = 128 x 255 / 192 = 170,
// so red is 255 x 170 >> 8 = 169 (0xA9) and blue 255 x 85 >> 8 = 84 (0x54). The other rows return
// one input untouched; through the sum, an opaque top's 0x10 would shrink to 0x0F.
TEST(BlendColor, SourceOverTable)
{
    struct Row {
        const char* name;
        uint32_t bottom, top, expected;
    } rows[] = {
        // alpha 255, w = 128: red 127, blue 126.
        {"HalfRedOverOpaqueBlue", kBlue, kHalfRed, 0xFF7F007E},
        {"TransparentBottomGivesTheTop", 0x00123456, kHalfRed, kHalfRed},
        {"OpaqueTopGivesTheTop", kBlue, 0xFF102030, 0xFF102030},
        {"TransparentTopGivesTheBottom", kBlue, 0x00FF0000, kBlue},
        // out = 192, w = 170.
        {"HalfOverHalf", 0x800000FF, kHalfRed, 0xC0A90054},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(blendColor(row.bottom, row.top), row.expected);
    }
}

TEST(VPixmapMerge, CompositesTheSourceOverThePicture)
{
    vPixmap p = pixmapOf(3, 1, {kBlue, kBlue, kBlue});
    vPixmap src = pixmapOf(3, 1, {kHalfRed, kGreen, 0x00FFFFFF});
    p.merge(0, 0, 3, 1, src, 0, 0);
    EXPECT_EQ(pixelsOf(p), (Pixels{0xFF7F007E, kGreen, kBlue}));
}

// Columns cut from the start on one side move the start on the other side by as many. With x = -3
// and w = 5 two columns are left and reading starts at source column 3; with sx = -2 and w = 4 two
// are left and writing starts at target column 2. The source pixels are opaque and all different,
// so a result shows which column it came from.
TEST(VPixmapMerge, OffsetsAreClippedOnBothSides)
{
    const Pixels line{0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006, 0xFF000007, 0xFF000008};
    vPixmap src = pixmapOf(8, 1, line);
    struct Row {
        const char* name;
        int x, w, sx;
        Pixels expected;
    } rows[] = {
        {"NegativeTargetColumnStartsLaterInTheSource", -3, 5, 0, {line[3], line[4], kBlue, kBlue}},
        {"NegativeSourceColumnStartsLaterInTheTarget", 0, 4, -2, {kBlue, kBlue, line[0], line[1]}},
        {"WidthCutToTheTarget", 2, 10, 0, {kBlue, kBlue, line[0], line[1]}},
        {"WidthCutToTheSource", 0, 10, 6, {line[6], line[7], kBlue, kBlue}},
        {"NothingLeft", -8, 5, 0, {kBlue, kBlue, kBlue, kBlue}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vPixmap p = pixmapOf(4, 1, Pixels(4, kBlue));
        p.merge(row.x, 0, row.w, 1, src, row.sx, 0);
        EXPECT_EQ(pixelsOf(p), row.expected);
        vPixmap q = pixmapOf(4, 1, Pixels(4, kBlue));
        q.blend(row.x, 0, row.w, 1, src, row.sx, 0, 1.0);
        EXPECT_EQ(pixelsOf(q), row.expected) << "blend clips alike";
    }
}

TEST(VPixmapMerge, RowsCountFromThePictureTop)
{
    // Memory order: bottom row first.
    vPixmap p = pixmapOf(1, 2, {kBlue, kBlue});
    vPixmap src = pixmapOf(1, 2, {kGreen, 0xFFFF0000});
    // Target y 0 is memory row 1, and source y 1 is memory row 0, where the green lies.
    p.merge(0, 0, 1, 1, src, 0, 1);
    EXPECT_EQ(pixelsOf(p), (Pixels{kBlue, kGreen})) << "the source's bottom row onto the top row";
}

TEST(VPixmapMerge, BackgroundAndOrMask)
{
    vPixmap background = pixmapOf(2, 1, {0x000000FF, 0x000000FF});
    vPixmap src = pixmapOf(2, 1, {kHalfRed, kHalfRed});
    vPixmap p = pixmapOf(2, 1, {0, 0});
    p.merge(0, 0, 2, 1, src, 0, 0, &background);
    EXPECT_EQ(pixelsOf(p), (Pixels{kHalfRed, kHalfRed})) << "over a transparent background the source stays";
    // The source is laid over the background and the result replaces the picture's pixels, which
    // take no part: p already holds half-transparent red here. The mask is OR-ed into the
    // background pixels as they are read, 0x000000FF | 0xFF000000 = 0xFF0000FF.
    p.merge(0, 0, 2, 1, src, 0, 0, &background, static_cast<int>(0xFF000000));
    EXPECT_EQ(pixelsOf(p), (Pixels{0xFF7F007E, 0xFF7F007E})) << "the mask makes the background opaque";
    EXPECT_EQ(pixelsOf(background), (Pixels{0x000000FF, 0x000000FF}));

    vPixmap narrow = pixmapOf(1, 1, {kBlue});
    vPixmap wide = pixmapOf(3, 1, {0, 0, 0});
    wide.merge(0, 0, 3, 1, src, 0, 0, &narrow);
    EXPECT_EQ(pixelsOf(wide), (Pixels{0xFF7F007E, 0, 0})) << "cut to the background too";

    vPixmap empty;
    wide.merge(0, 0, 3, 1, empty, 0, 0);
    EXPECT_EQ(pixelsOf(wide), (Pixels{0xFF7F007E, 0, 0}));
}

// Opacity is held to 0..1 and multiplied into the source's alpha: 255 x 0.5 gives ta = 127, so red
// is 255 x 127 >> 8 = 126 and blue 255 x 128 >> 8 = 127. Where the picture's pixel is fully
// transparent, the source pixel is taken with its own alpha and the opacity is left out.
TEST(VPixmapBlend, OpacityScalesTheSourceAlpha)
{
    struct Row {
        const char* name;
        uint32_t under, over;
        double alpha;
        uint32_t expected;
    } rows[] = {
        {"FullOpacityIsSourceOver", kBlue, kHalfRed, 1.0, 0xFF7F007E},
        // ta = 127: red 126, blue 127.
        {"HalfOpacityOfAnOpaqueSource", kBlue, 0xFFFF0000, 0.5, 0xFF7E007F},
        {"NoOpacityKeepsThePicture", kBlue, 0xFFFF0000, 0.0, kBlue},
        {"TransparentPictureTakesTheSource", 0x00000000, 0xFFFF0000, 0.5, 0xFFFF0000},
        {"OpacityAboveOneCountsAsOne", kBlue, 0xFFFF0000, 2.0, 0xFFFF0000},
        {"OpacityBelowZeroCountsAsZero", kBlue, 0xFFFF0000, -1.0, kBlue},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vPixmap p = pixmapOf(1, 1, {row.under});
        vPixmap src = pixmapOf(1, 1, {row.over});
        p.blend(0, 0, 1, 1, src, 0, 0, row.alpha);
        EXPECT_EQ(pixelsOf(p), Pixels{row.expected});
    }
}

TEST(VPixmapTextAlpha, OpaqueColourCoversEveryTouchedPixel)
{
    vwin::vFont font(u"Arial", -40, 70, 0, 90, 0);
    vPixmap p = pixmapOf(80, 50, Pixels(80 * 50, kBlue));
    p.setFont(font);
    // The colour's alpha is OR-ed into the alpha scaled by coverage, so 255 stays 255 even on a
    // faintly covered edge.
    p.drawTextAlpha(0, 0, 80, 50, DT_CENTER | DT_VCENTER | DT_SINGLELINE, u"W", 0xFFFF0000);
    int covered = 0;
    for (uint32_t pixel : pixelsOf(p)) {
        if (pixel == kBlue)
            continue;
        EXPECT_EQ(pixel, 0xFFFF0000u) << "even an antialiased edge takes the whole colour";
        ++covered;
    }
    EXPECT_GT(covered, 40) << "the letter shows";
    EXPECT_EQ(p.getColor(0, 0), kBlue) << "a corner stays untouched";
}

TEST(VPixmapTextAlpha, TranslucentColourLetsTheCoverageShow)
{
    vwin::vFont font(u"Arial", -40, 70, 0, 90, 0);
    vPixmap p = pixmapOf(80, 50, Pixels(80 * 50, kBlue));
    p.setFont(font);
    p.drawTextAlpha(vwin::vRect(0, 0, 80, 50), DT_CENTER | DT_VCENTER | DT_SINGLELINE, u"W", 0x40FF0000);
    // The text's alpha lies between 64 and 127 here, so full has to stay 0. Pixels at 127 come out
    // as 0xFF7E007F and count in both strongest and partial.
    int full = 0;
    int partial = 0;
    int strongest = 0;
    for (uint32_t pixel : pixelsOf(p)) {
        if (pixel == kBlue)
            continue;
        // Full coverage: ((255 x 64) >> 8) | 64 = 127 as the top's alpha.
        if (pixel == blendColor(kBlue, 0x7FFF0000))
            ++strongest;
        // Red laid over blue, nothing else, and the picture stays opaque.
        EXPECT_EQ(pixel & 0xFF00FF00, 0xFF000000u);
        if (pixel == 0xFFFF0000)
            ++full;
        else
            ++partial;
    }
    EXPECT_EQ(full, 0) << "never the whole colour";
    EXPECT_GT(partial, 40);
    EXPECT_GT(strongest, 10) << "the strokes' insides";
}

TEST(VPixmapOutline, GlowSurroundsTheOpaqueParts)
{
    vPixmap p = pixmapOf(1, 1, {0xFFFFFFFF});
    // The glow's alpha comes from the kernel, 0.586 x 255 = 149 on the diagonal, and not from the
    // colour, whose top byte is 0. The picture is laid over the glow, so the white pixel stays
    // white.
    p.outline(0x00FF0000, 1.0f, 2.0f);
    ASSERT_EQ(p.bitmapInfo().bmiHeader.biWidth, 5);
    ASSERT_EQ(p.bitmapInfo().bmiHeader.biHeight, 5);
    // Kernel (2 - distance) x 1: 1 beside, 0.586 diagonal (alpha 149), nothing two away.
    const uint32_t none = 0; // no glow over nothing
    const uint32_t side = 0xFFFF0000;
    const uint32_t diagonal = 0x95FF0000;
    const Pixels expected{
        none, none,     none,       none,     none,
        none, diagonal, side,       diagonal, none,
        none, side,     0xFFFFFFFF, side,     none,
        none, diagonal, side,       diagonal, none,
        none, none,     none,       none,     none,
    };
    EXPECT_EQ(pixelsOf(p), expected);
}

TEST(VPixmapOutline, GrowsByTwoOnEachSide)
{
    Pixels picture(100, 0xFF000000);
    picture[0] = 0xFF123456;
    vPixmap p = pixmapOf(10, 10, picture);
    // A radius of 1.5 is taken as two whole pixels, 10 + 2 x 2 = 14, so the old (x, y) moves to (x
    // + 2, y + 2).
    p.outline(0x00FFFFFF, 1.0f, 1.5f);
    ASSERT_EQ(p.bitmapInfo().bmiHeader.biWidth, 14);
    ASSERT_EQ(p.bitmapInfo().bmiHeader.biHeight, 14);
    EXPECT_EQ(p.getColor(2, 2), 0xFF123456u) << "the old (0, 0), opaque, shows through";
}

// Zero for one of the three leaves size and pixels alone. Colour 0 counts as no colour, so
// 0x000000 gives no black glow.
TEST(VPixmapOutline, NothingWithoutRadiusStrengthOrColour)
{
    struct Row {
        const char* name;
        uint32_t color;
        float strength, radius;
    } rows[] = {{"NoRadius", 0xFF0000, 1, 0}, {"NoStrength", 0xFF0000, 0, 2}, {"NoColour", 0, 1, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vPixmap p = pixmapOf(1, 1, {0xFFFFFFFF});
        p.outline(row.color, row.strength, row.radius);
        EXPECT_EQ(pixelsOf(p), Pixels{0xFFFFFFFF});
    }
}
