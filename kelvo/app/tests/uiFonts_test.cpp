/*
 * Checks the table of fifty fonts and the two ways of drawing text with it. FontChoice replaces
 * the text measuring with simple formulas, a line of font i being 6 + 3i pixels high and a
 * character 3 + i wide, so the chosen index can be worked out by hand. RealFonts uses the
 * machine's fonts and therefore checks only relations and the pixels drawn. Both drawing functions
 * leave the chosen font selected in the target, and that is how the tests read the choice.
 */
#include "kelvo/app/uiFonts.h"

#include "framework/win/vPixmap.h"
#include "kelvo/app/tests/fakeTextMetrics.h"
#include "kelvo/app/tests/pixels.h"
#include "platform/gdi/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

using vtest::FakeMetrics;
using vwin::vPixmap;
using vwin::vRect;

namespace {

// The table built on the fake metrics, for the life of the test.
class FontChoice : public testing::Test {
protected:
    void SetUp() override
    {
        // The fake must be in place before the table is built, since uiInitFonts() measures the
        // heights. Those calls are then cleared, so a test sees only its own.
        previous = uiSetTextMetrics(&metrics);
        uiInitFonts(u"Arial", 80, 75, 100);
        metrics.calls.clear();
    }
    void TearDown() override
    {
        // `metrics` dies with the fixture, so the pointer to it has to be taken back here.
        uiSetTextMetrics(previous);
        uiDoneFonts();
    }

    FakeMetrics metrics;
    uiTextMetrics* previous = nullptr;
    vPixmap target{200, 200};
};

// The table built on the machine's fonts.
class RealFonts : public testing::Test {
protected:
    void SetUp() override { uiInitFonts(u"Arial", 80, 75, 100); }
    void TearDown() override { uiDoneFonts(); }

    static vPixmap white(int w, int h)
    {
        vPixmap p(w, h);
        p.fill(0x00FFFFFF);
        p.setColor(0x000000);
        return p;
    }
    static vRect ink(const vPixmap& p, const vRect& area)
    {
        // Any pixel that isn't pure white counts, so the soft edges of letters belong to the box
        // too.
        return vtest::inkBox(p, area, [](uint32_t c) { return c != 0xFFFFFF; });
    }
};

} // namespace

TEST(UiFonts, SizesRunInThreeSteps)
{
    // Sizes grow by 1 up to index 10, by 2 up to index 20 and by 4 after that: 15 + 9 * 2 = 33 at
    // index 19 and 35 + 29 * 4 = 151 at index 49. An index outside the table gives 0.
    const int expected[][2] = {{0, 5}, {9, 14}, {10, 15}, {11, 17}, {19, 33}, {20, 35}, {21, 39}, {49, 151}, {50, 0}, {-1, 0}};
    for (const auto& row : expected)
        EXPECT_EQ(uiFontSize(row[0]), row[1]) << "index " << row[0];
}

TEST(UiFonts, AlignmentWords)
{
    struct Row {
        const char16_t* words;
        uint32_t format;
    };
    // Without a word for a direction the text is centred in it, so 21 is DT_CENTER 1 + DT_VCENTER
    // 4 + DT_WORDBREAK 16. When words conflict, right wins over left and top over bottom, whatever
    // their case.
    const Row table[] = {
        {nullptr, 21},
        {u"", 21},
        {u"Top Right", DT_RIGHT | DT_TOP | DT_WORDBREAK},
        {u"center", 21},
        {u"left", 20},
        {u"right bottom", 26},
        {u"BOTTOM", DT_CENTER | DT_BOTTOM | DT_WORDBREAK},
        {u"left top", DT_WORDBREAK},
        {u"right and left", DT_RIGHT | DT_VCENTER | DT_WORDBREAK},
        {u"top and bottom", DT_CENTER | DT_TOP | DT_WORDBREAK},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.words ? std::string(row.words, row.words + std::char_traits<char16_t>::length(row.words)) : "null");
        EXPECT_EQ(uiTextAlign(row.words), row.format);
    }
}

TEST_F(FontChoice, TableHeightsAreMeasuredFromTheSampleText)
{
    for (int i = 0; i < uiFontCount; ++i)
        EXPECT_EQ(uiFontHeight(i), FakeMetrics::lineHeight(i)) << "index " << i;
}

TEST_F(FontChoice, IndexOfAPixelHeight)
{
    // Gives the largest font no higher than the given pixels: 8 is still font 0 with 6, and 9 is
    // exactly font 1. Heights of 1 to 5 also give 0, while 0 and less give -1.
    const int table[][2] = {
        {0, -1}, {-5, -1}, {1, 0}, {5, 0}, {6, 0}, {8, 0}, {9, 1}, {60, 18}, {152, 48}, {153, 49}, {1000, 49},
    };
    for (const auto& row : table)
        EXPECT_EQ(uiFontIndex(row[0]), row[1]) << "height " << row[0];
}

TEST_F(FontChoice, LargestFittingFont)
{
    struct Row {
        const char* name;
        const char16_t* text;
        bool fullHeight;
        vRect r;
        int expected;
    };
    // Exact fits count: 6 + 3 * 18 = 60 gives 18, and ten characters of 3 + 6 need 90 of the 96
    // allowed, where 7 would need 100. Two lines share the height, so "A|B" gets 2 * (6 + 3 * 8) =
    // 60 and index 8. If nothing fits, the smallest font is used.
    const Row table[] = {
        // Lines of 6 + 3i pixels within 60 (six tenths of 100) or 100.
        {"limited by six tenths of the height", u"MW", false, vRect(0, 0, 100, 100), 18},
        {"limited by the whole height", u"MW", true, vRect(0, 0, 100, 100), 31},
        // Ten characters of 3 + i pixels within 96 (four less than the width) or 100.
        {"limited by the width less four", u"MMMMMMMMMM", false, vRect(0, 0, 100, 100), 6},
        {"limited by the whole width", u"MMMMMMMMMM", true, vRect(0, 0, 100, 100), 7},
        {"a bar breaks the line", u"A|B", false, vRect(0, 0, 100, 100), 8},
        {"nothing fits", u"MW", true, vRect(10, 10, 4, 4), 0},
        {"an empty text fits every font", u"", false, vRect(0, 0, 10, 10), 49},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // Index -1 asks for the search.
        uiDrawText(target, 21, row.text, -1, row.fullHeight, row.r);
        EXPECT_EQ(vtest::selectedFontIndex(target), row.expected);
    }
}

TEST_F(FontChoice, SearchMeasuresInTheRectangleWithTheFormat)
{
    uiDrawText(target, 26, u"a|b", -1, false, vRect(5, 5, 100, 100));
    ASSERT_FALSE(metrics.calls.empty());
    const FakeMetrics::Call& first = metrics.calls.front();
    // The measuring gets the full size of the rectangle; the six tenths and the four pixels are
    // limits on the result, not on the area passed in. The bar has already become a line break.
    EXPECT_EQ(first.w, 100);
    EXPECT_EQ(first.h, 100);
    EXPECT_EQ(first.format, 26u);
    EXPECT_EQ(first.text, u"a\nb");
}

TEST_F(FontChoice, GivenIndexSelectsOrKeeps)
{
    uiDrawText(target, 21, u"MW", 12, false, vRect(0, 0, 4, 4));
    EXPECT_EQ(vtest::selectedFontIndex(target), 12) << "a given index is used whether it fits or not";
    EXPECT_TRUE(metrics.calls.empty()) << "and nothing is measured";
    target.setFont(uiFont(3));
    // uiFontCount is the first index past the table, and font 3 was selected by hand so that a
    // change would show.
    uiDrawText(target, 21, u"MW", uiFontCount, false, vRect(0, 0, 100, 100));
    EXPECT_EQ(vtest::selectedFontIndex(target), 3) << "an index past the table keeps the current font";
}

TEST_F(FontChoice, ScaledByWidthAndTableHeight)
{
    struct Row {
        const char* name;
        const char16_t* text;
        vRect r;
        double factor;
        int expected;
    };
    // The target is the rectangle's height times the factor, cut to whole pixels: 49 * 0.5 = 24.5
    // becomes 24, which font 6 with 6 + 18 just meets. The width counts in full here, without the
    // four pixels taken off: ten characters of font 3 need exactly 60. A huge factor must end at
    // the last font and one that is not a number at the first.
    const Row table[] = {
        // Table heights 6 + 3i within the target, characters 3 + i within the width.
        {"limited by half the height", u"AB", vRect(0, 0, 200, 50), 0.5, 6},
        {"target truncated", u"AB", vRect(0, 0, 200, 49), 0.5, 6},
        {"limited by the width", u"ABCDEFGHIJ", vRect(0, 0, 60, 50), 2.0, 3},
        {"the longest line counts", u"AB|CDEFGHIJKL", vRect(0, 0, 60, 50), 2.0, 3},
        {"an empty text is limited by height only", u"", vRect(0, 0, 1, 50), 1.0, 14},
        {"nothing fits", u"AB", vRect(0, 0, 200, 50), 0.01, 0},
        {"an enormous factor", u"AB", vRect(0, 0, 1000, 50), 1e300, 49},
        {"no factor at all", u"AB", vRect(0, 0, 1000, 50), std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        uiDrawTextScaled(target, row.r, 21, row.text, row.factor);
        EXPECT_EQ(vtest::selectedFontIndex(target), row.expected);
    }
    metrics.calls.clear();
    // Neither the rectangle of 50 nor the format 26 reaches the measuring, so a narrow rectangle
    // can't wrap the text and hide its true width.
    uiDrawTextScaled(target, vRect(3, 3, 50, 50), 26, u"a|b", 1.0);
    ASSERT_FALSE(metrics.calls.empty());
    EXPECT_EQ(metrics.calls.front().w, 1024) << "measured apart from the rectangle";
    EXPECT_EQ(metrics.calls.front().format, 0u);
    EXPECT_EQ(metrics.calls.front().text, u"a\nb");
}

TEST_F(RealFonts, TableGrowsWithTheSize)
{
    EXPECT_GT(uiFontHeight(0), 0);
    for (int i = 1; i < uiFontCount; ++i)
        EXPECT_GE(uiFontHeight(i), uiFontHeight(i - 1)) << "index " << i;
    EXPECT_GT(uiFontHeight(49), 100);
    // The lookup returns the largest font that fits, so 20 comes back only if font 21 is really
    // higher; the loop above would accept equal neighbours.
    EXPECT_EQ(uiFontIndex(uiFontHeight(20)), 20);
}

TEST_F(RealFonts, FittingTextStaysInItsShare)
{
    vPixmap target = white(300, 140);
    const vRect r(20, 20, 240, 100);
    uiDrawText(target, 21, u"Judge", -1, false, r);
    const int chosen = vtest::selectedFontIndex(target);
    ASSERT_GE(chosen, 0);
    // Keeps chosen + 1 inside the table for the check of the next font below.
    ASSERT_LT(chosen, uiFontCount - 1);
    EXPECT_LE(target.textRect(r, 21, u"Judge").height(), 60) << "six tenths of the height";
    vPixmap measuring = white(10, 10);
    measuring.setFont(uiFont(chosen + 1));
    const vRect next = measuring.textRect(r, 21, u"Judge");
    // The limits for this rectangle are 240 - 4 = 236 pixels in width and 60 in height; the next
    // font has to break at least one of them.
    EXPECT_TRUE(next.width() > 236 || next.height() > 60) << "the next font would not have fitted";
    // Searches the whole pixmap rather than r, so that ink outside the rectangle is noticed.
    const vRect drawn = ink(target, vRect(0, 0, 300, 140));
    ASSERT_FALSE(drawn.empty());
    EXPECT_TRUE(vtest::within(drawn, r));
}

TEST_F(RealFonts, TextLandsWhereItsWordsSay)
{
    struct Row {
        const char16_t* words;
        bool right, bottom;
    };
    const Row table[] = {{u"left top", false, false}, {u"Right Top", true, false}, {u"left bottom", false, true}, {u"right bottom", true, true}};
    const vRect r(10, 10, 200, 100);
    for (const Row& row : table) {
        SCOPED_TRACE(std::string(row.words, row.words + std::char_traits<char16_t>::length(row.words)));
        vPixmap target = white(220, 120);
        uiDrawText(target, uiTextAlign(row.words), u"Hg", 8, false, r);
        const vRect drawn = ink(target, vRect(0, 0, 220, 120));
        ASSERT_FALSE(drawn.empty());
        EXPECT_TRUE(vtest::within(drawn, r));
        // The rectangle runs from 10 to 210 across and 10 to 110 down, so 110 and 60 are its
        // middle lines.
        EXPECT_EQ(drawn.left > 110, row.right);
        EXPECT_EQ(drawn.top > 60, row.bottom);
    }
}

TEST_F(RealFonts, BarBreaksTheLineInBothDrawings)
{
    const vRect r(0, 0, 200, 200);
    // Draws on a fresh white pixmap and returns the height of the ink, so the same check serves
    // both functions.
    auto span = [&](auto draw, const char16_t* text) {
        vPixmap target = white(200, 200);
        draw(target, text);
        return ink(target, r).height();
    };
    auto plain = [&](vPixmap& t, const char16_t* text) { uiDrawText(t, DT_LEFT | DT_TOP, text, 12, false, r); };
    auto scaled = [&](vPixmap& t, const char16_t* text) { uiDrawTextScaled(t, r, DT_LEFT | DT_TOP, text, 0.2); };
    // Half as much again is enough to prove a second line, whatever the line spacing of the real
    // font.
    EXPECT_GT(span(plain, u"Hg|Hg"), span(plain, u"Hg") * 3 / 2);
    EXPECT_GT(span(scaled, u"Hg|Hg"), span(scaled, u"Hg") * 3 / 2);
}

TEST_F(RealFonts, AnotherFaceChangesLaterDrawings)
{
    vPixmap target = white(100, 40);
    uiDrawText(target, 21, u"Hg", 10, false, vRect(0, 0, 100, 40));
    EXPECT_EQ(target.fontName().compare(u"Arial"), 0);
    // Builds the table again with no uiDoneFonts() in between; the same index 10 must then select
    // the new face.
    uiInitFonts(u"Courier New", 80, 80, 90);
    uiDrawText(target, 21, u"Hg", 10, false, vRect(0, 0, 100, 40));
    EXPECT_EQ(target.fontName().compare(u"Courier New"), 0);
}
