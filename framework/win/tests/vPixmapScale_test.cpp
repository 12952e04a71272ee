/*
 * Holds the resizing and row-mixing arithmetic in tables of tiny pictures whose results can be
 * worked out by hand. scale and scaleOld average by area and weigh colours by alpha, scaleHalf
 * averages 2 x 2 blocks channel by channel, scaleDeinterlacedFast mixes neighbouring columns and
 * two rows into opaque output, and deinterlace mixes rows in place. Each scaler is also run on its
 * own picture, where the old pixels must be read before the result replaces them. Refused calls
 * must leave the picture as it was.
 */
#include "framework/win/vPixmap.h"

#include "framework/win/tests/pixmapPicture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using vtest::pixelsOf;
using vtest::pixmapOf;
using vwin::vPixmap;
using Pixels = std::vector<uint32_t>;

namespace {

// The level has to fit into 8 bits, or it would run into the alpha.
constexpr uint32_t red(uint32_t level, uint32_t alpha = 0xFF)
{
    return alpha << 24 | level << 16;
}

struct ScaleRow {
    const char* name;
    int sw, sh;
    Pixels source;
    int w, h;
    Pixels expected;
};

} // namespace

// Averages are floored: 100 and 201 give 150. In ThirdsWeighTwoToOne an output pixel spans one and
// a half source pixels, so (0 x 2 + 90) / 3 = 30 and (90 + 180 x 2) / 3 = 150. Colours are weighed
// by alpha: a transparent neighbour halves the alpha, 255 / 2 = 127, but leaves the green at 0xFF.
// Where all alphas are 0 the colours count evenly, 0x10 and 0x30 giving 0x20.
TEST(VPixmapScale, AreaAverageTable)
{
    const ScaleRow rows[] = {
        // Each output pixel covers two source pixels, weight 127 each.
        {"HalvesAveragePairs", 4, 1, {red(10), red(20), red(100), red(201)}, 2, 1, {red(15), red(150)}},
        {"DoublingRepeatsPixels", 2, 1, {red(10), red(30)}, 4, 1, {red(10), red(10), red(30), red(30)}},
        // The spans end where MulDiv rounds them: the middle pixel takes both sources alike.
        {"SpansFollowRoundedBorders", 2, 1, {red(10), red(30)}, 3, 1, {red(10), red(20), red(30)}},
        {"ThirdsWeighTwoToOne", 3, 1, {red(0), red(90), red(180)}, 2, 1, {red(30), red(150)}},
        {"BothPassesOneAfterTheOther", 2, 2, {red(0), red(40), red(80), red(120)}, 1, 1, {red(60)}},
        {"VerticalPassAlone", 1, 4, {red(10), red(20), red(100), red(201)}, 1, 2, {red(15), red(150)}},
        {"TransparentPixelsKeepTheirColoursAveraged", 2, 1, {0x00000010, 0x00000030}, 1, 1, {0x00000020}},
        {"TransparentNeighbourDoesNotDarken", 2, 1, {0xFF00FF00, 0x00000000}, 1, 1, {0x7F00FF00}},
        {"EqualColoursAverageTheirAlpha", 2, 1, {0xFF112233, 0x00112233}, 1, 1, {0x7F112233}},
        {"EqualPixelsStayExact", 3, 1, {0x80123456, 0x80123456, 0x80123456}, 2, 1, {0x80123456, 0x80123456}},
        {"EqualSizesCopy", 2, 1, {0x01020304, 0x05060708}, 2, 1, {0x01020304, 0x05060708}},
    };
    for (const ScaleRow& row : rows) {
        SCOPED_TRACE(row.name);
        vPixmap src = pixmapOf(row.sw, row.sh, row.source);
        vPixmap out;
        ASSERT_TRUE(out.scale(row.w, row.h, &src));
        EXPECT_EQ(pixelsOf(out), row.expected);
        EXPECT_EQ(pixelsOf(src), row.source) << "the source stays as it was";

        vPixmap self = pixmapOf(row.sw, row.sh, row.source);
        ASSERT_TRUE(self.scale(row.w, row.h));
        EXPECT_EQ(pixelsOf(self), row.expected) << "its own picture";
        // Source and target are one object here, so the old pixels have to outlive the resizing.
        vPixmap into = pixmapOf(row.sw, row.sh, row.source);
        ASSERT_TRUE(into.scale(row.w, row.h, &into));
        EXPECT_EQ(pixelsOf(into), row.expected) << "itself given as the source";
        vPixmap old = pixmapOf(row.sw, row.sh, row.source);
        ASSERT_TRUE(old.scaleOld(row.w, row.h));
        EXPECT_EQ(pixelsOf(old), row.expected) << "scaleOld";
    }
}

TEST(VPixmapScale, FactorTruncatesTheSourceSize)
{
    vPixmap src = pixmapOf(5, 3, Pixels(15, red(10)));
    vPixmap out;
    // 5 x 0.5 = 2.5 and 3 x 0.5 = 1.5 lose their fractions, which gives 2 x 1.
    ASSERT_TRUE(out.scale(0.5f, &src));
    EXPECT_EQ(out.bitmapInfo().bmiHeader.biWidth, 2);
    EXPECT_EQ(out.bitmapInfo().bmiHeader.biHeight, 1);
    ASSERT_TRUE(src.scale(2.0f));
    EXPECT_EQ(src.bitmapInfo().bmiHeader.biWidth, 10);
    EXPECT_EQ(src.bitmapInfo().bmiHeader.biHeight, 6);
}

TEST(VPixmapScale, ZeroSizeFailsAndKeepsThePicture)
{
    const Pixels picture{red(1), red(2)};
    vPixmap p = pixmapOf(2, 1, picture);
    EXPECT_FALSE(p.scale(0, 10));
    EXPECT_FALSE(p.scale(10, 0));
    EXPECT_FALSE(p.scaleOld(0, 10));
    EXPECT_EQ(pixelsOf(p), picture);
}

TEST(VPixmapScale, NegativeSizeStretchesTheSourceMirroredIntoThePicture)
{
    const Pixels picture(8, red(1));
    vPixmap p = pixmapOf(4, 2, picture);
    vPixmap src = pixmapOf(2, 1, {red(50), red(60)});
    // Ten columns run leftwards from column 0, five for each source pixel, so a single one falls
    // inside the picture. Its alpha is left out of the comparisons below.
    EXPECT_TRUE(p.scale(-10, 10, &src));
    ASSERT_EQ(p.bitmapInfo().bmiHeader.biWidth, 4) << "the picture keeps its size";
    // Mirrored to the left of column 0: only the source's first column lands in the picture.
    EXPECT_EQ(p.getColor(0, 0) & 0xFFFFFF, red(50) & 0xFFFFFF);
    EXPECT_EQ(p.getColor(0, 1) & 0xFFFFFF, red(50) & 0xFFFFFF);
    EXPECT_EQ(p.getColor(1, 0), red(1));
    EXPECT_EQ(p.getColor(3, 1), red(1));

    vPixmap alone = pixmapOf(4, 2, picture);
    EXPECT_FALSE(alone.scale(-10, 10)) << "nothing to stretch without a source";
    EXPECT_EQ(pixelsOf(alone), picture);
    EXPECT_FALSE(alone.scaleOld(-10, 10, &src));
    EXPECT_EQ(pixelsOf(alone), picture) << "scaleOld keeps the picture too";
}

TEST(VPixmapScale, EmptySourceGivesTheNewBlankPicture)
{
    vPixmap empty;
    vPixmap p = pixmapOf(1, 1, {red(9)});
    // An empty source is no failure for scale: the old pixel gives way to 3 x 2 zero pixels.
    // scaleDeinterlacedFast refuses the same input.
    EXPECT_TRUE(p.scale(3, 2, &empty));
    EXPECT_EQ(pixelsOf(p), Pixels(6, 0));
}

TEST(VPixmapScale, HalfSizeAveragesBlocksAndDropsAnOddLastColumnAndRow)
{
    // Memory rows; the third (the picture's top row) and the fifth column are left out.
    vPixmap src = pixmapOf(5, 3,
                           {0x00000000, 0x04040404, 0x08080808, 0x0C0C0C0C, 0xFFFFFFFF,
                            0x01010101, 0x02020203, 0x10101010, 0x20202020, 0xFFFFFFFF,
                            0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    vPixmap out;
    // In the first block the lowest bytes are 0, 4, 1 and 3, so 8 / 4 = 2, while the other
    // channels sum to 7 and give 1. Alpha does not weigh the colours here, unlike in scale. Sizes
    // are halved downwards, 5 x 3 to 2 x 1, so a width of 1 would become 0 and is refused.
    ASSERT_TRUE(out.scaleHalf(src));
    EXPECT_EQ(pixelsOf(out), (Pixels{0x01010102, 0x11111111})) << "each channel floored, alpha included";

    vPixmap opaque = pixmapOf(2, 2, {0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF000000});
    ASSERT_TRUE(opaque.scaleHalf(opaque)) << "halving itself works on its own picture";
    EXPECT_EQ(pixelsOf(opaque), (Pixels{0xFF7F003F}));

    vPixmap thin = pixmapOf(1, 4, Pixels(4, red(1)));
    EXPECT_FALSE(thin.scaleHalf(thin)) << "nothing is left of one column";
    EXPECT_EQ(pixelsOf(thin), Pixels(4, red(1)));
}

namespace {

struct DeinterlaceScaleRow {
    const char* name;
    int sw, sh;
    Pixels source;
    int w, h;
    float centreWeight;
    bool simpleSecondRow;
    Pixels expected;
};

} // namespace

// One row's reading fits (left x (32 - f) + centre x 32 x weight + right x f) / (32 x (1 +
// weight)). HalfCentreWeight gives (0 x 16 + 64 x 16 + 255 x 16) / 48 = 106. The readings of two
// rows are then averaged: the last pixel of the first case is (50 + 125) / 2 = 87. With
// simpleSecondRow the second reading mixes just left and centre by f; at f = 0 that is the left
// neighbour, so the same pixel becomes (50 + 200) / 2 = 125.
TEST(VPixmapScale, DeinterlacingScalerTable)
{
    const DeinterlaceScaleRow rows[] = {
        // Output row 0 reads source row 0 twice, row 1 mixes source rows 0 and 1.
        {"RowsMixWithTheRowBelow", 2, 2, {red(0), red(100), red(200), red(50)}, 2, 2, 1.0f, false,
         {red(0), red(50), red(100), red(87)}},
        {"SimpleSecondRowTakesTheLeftNeighbour", 2, 2, {red(0), red(100), red(200), red(50)}, 2, 2, 1.0f, true,
         {red(0), red(25), red(100), red(125)}},
        // Column 1 lies halfway between source columns 1 and 2 (f = 16).
        {"ThreeTapsWeighTheCentre", 3, 1, {red(0), red(64), red(255)}, 2, 1, 1.0f, false, {red(0), red(95)}},
        {"HalfCentreWeight", 3, 1, {red(0), red(64), red(255)}, 2, 1, 0.5f, false, {red(0), red(106)}},
        {"SimpleSecondRowBetweenColumns", 3, 1, {red(0), red(64), red(255)}, 2, 1, 1.0f, true, {red(0), red(63)}},
        {"OutputIsOpaque", 1, 1, {0x00102030}, 1, 1, 1.0f, false, {0xFF102030}},
    };
    for (const DeinterlaceScaleRow& row : rows) {
        SCOPED_TRACE(row.name);
        vPixmap src = pixmapOf(row.sw, row.sh, row.source);
        vPixmap out;
        ASSERT_TRUE(out.scaleDeinterlacedFast(row.w, row.h, &src, row.centreWeight, 1.0f, row.simpleSecondRow));
        EXPECT_EQ(pixelsOf(out), row.expected);
        vPixmap self = pixmapOf(row.sw, row.sh, row.source);
        ASSERT_TRUE(self.scaleDeinterlacedFast(row.w, row.h, nullptr, row.centreWeight, 1.0f, row.simpleSecondRow));
        EXPECT_EQ(pixelsOf(self), row.expected) << "its own picture";
    }
}

TEST(VPixmapScale, DeinterlacingScalerWithoutMixCopiesAnEqualSizeOpaque)
{
    vPixmap src = pixmapOf(2, 1, {0x00123456, 0x80654321});
    vPixmap out;
    // The 0.0 switches the mixing off, so colours pass through and just the alpha is set to 255.
    ASSERT_TRUE(out.scaleDeinterlacedFast(2, 1, &src, 1.0f, 0.0f, false));
    EXPECT_EQ(pixelsOf(out), (Pixels{0xFF123456, 0xFF654321}));
}

TEST(VPixmapScale, DeinterlacingScalerRefusesWhatItCannotScale)
{
    const Pixels picture{red(1), red(2)};
    vPixmap p = pixmapOf(2, 1, picture);
    vPixmap src = pixmapOf(2, 1, {red(5), red(6)});
    EXPECT_FALSE(p.scaleDeinterlacedFast(0, 1, &src, 1.0f, 1.0f, false));
    EXPECT_FALSE(p.scaleDeinterlacedFast(1, 0, &src, 1.0f, 1.0f, false));
    // A centre weight of -1 makes the taps' divisor 0.
    EXPECT_FALSE(p.scaleDeinterlacedFast(2, 1, &src, -1.0f, 1.0f, false));
    vPixmap empty;
    EXPECT_FALSE(p.scaleDeinterlacedFast(2, 1, &empty, 1.0f, 1.0f, false));
    // scale would stretch a mirrored source for a negative width; this scaler refuses it.
    EXPECT_FALSE(p.scaleDeinterlacedFast(-2, 1, &src, 1.0f, 1.0f, false));
    EXPECT_EQ(pixelsOf(p), picture) << "every refusal keeps the picture";
}

namespace {

struct FieldBlendRow {
    const char* name;
    double t;
    Pixels rows; // one pixel per memory row, bottom first
    Pixels expected;
};

} // namespace

// Memory row i is mixed with row i + 1, t being the weight of the latter, and alpha weighs the
// colours. AlphaWeighsTheMix gives red 200 x 255 / (255 + 128) = 133 and alpha (255 + 128) / 2 =
// 191 (0xBF). Two opaque rows at 0.5 end at alpha 254, as 127 + 127 would. Row 0 has to be written
// first: starting from the other end, 1, 2, 3 at weight 1 would become 3, 3, 3 instead of 2, 3, 3.
// The last memory row has no partner and stays.
TEST(VPixmapScale, FieldBlendTable)
{
    const FieldBlendRow rows[] = {
        {"EqualOpaqueRowsLoseOneAlphaStep", 0.5, {red(100), red(100)}, {red(100, 254), red(100)}},
        {"AlphaWeighsTheMix", 0.5, {red(200), red(0, 0x80)}, {red(133, 0xBF), red(0, 0x80)}},
        {"WeightOneTakesTheRowBelow", 1.0, {red(10), red(20, 0x40)}, {red(20, 0x40), red(20, 0x40)}},
        {"WeightZeroKeepsEveryRow", 0.0, {red(10), red(20)}, {red(10), red(20)}},
        {"WeightsAboveOneCountAsOne", 2.0, {red(10), red(20, 0x40)}, {red(20, 0x40), red(20, 0x40)}},
        {"WeightsBelowZeroCountAsZero", -1.0, {red(10), red(20)}, {red(10), red(20)}},
        // Each row mixes with the row below as it was: the rows are taken upwards in memory.
        {"EachRowReadsTheUnchangedRowBelow", 1.0, {red(1), red(2), red(3)}, {red(2), red(3), red(3)}},
        {"TransparentPairsStayTransparent", 0.5, {0x00112233, 0x00445566}, {0x00112233, 0x00445566}},
    };
    for (const FieldBlendRow& row : rows) {
        SCOPED_TRACE(row.name);
        vPixmap p = pixmapOf(1, static_cast<int>(row.rows.size()), row.rows);
        p.deinterlace(row.t);
        EXPECT_EQ(pixelsOf(p), row.expected);
    }
    vPixmap single = pixmapOf(2, 1, {red(1), red(2)});
    single.deinterlace(0.5);
    EXPECT_EQ(pixelsOf(single), (Pixels{red(1), red(2)})) << "one row has nothing below";
}
