/*
 * Checks the colour class against fixed tables: byte access, conversion to and from an integer HSV
 * model, lighter and darker shades, and the exchange of red and blue for Windows. The expected
 * values pin down the rounding of the integer arithmetic, so a mathematically closer result would
 * fail too.
 */
#include "framework/win/vColor.h"

#include "framework/win/vPainter.h"
#include "platform/gdi/colors.h"

#include <gtest/gtest.h>

using vwin::vColor;

namespace {

// Goes through setRGB rather than the constructor, so that components out of range test its
// packing.
vColor rgb(int r, int g, int b)
{
    vColor c;
    c.setRGB(r, g, b);
    return c;
}

} // namespace

TEST(VColor, BytesGrayAndDelta)
{
    const vColor c(0x123456);
    EXPECT_EQ(c.red(), 0x12);
    EXPECT_EQ(c.green(), 0x34);
    EXPECT_EQ(c.blue(), 0x56);
    EXPECT_EQ(vColor(0xFFFFFF).gray(), 255);
    // An even average would give 85; 42 means that red counts for about a sixth.
    EXPECT_EQ(vColor(0xFF0000).gray(), 42);
    // Each channel differs by 1, and the result 3 is their sum.
    EXPECT_EQ(vColor(0x010203).delta(0x020304), 3);
    EXPECT_EQ(rgb(1, 2, 3), 0x010203u);
    // Blue 256 is 0x100 and green 1 is also 0x100; the result 0x200 shows that the parts are
    // added, not combined with OR.
    EXPECT_EQ(rgb(0, 1, 256), 0x000200u) << "components spill into their neighbours";
}

TEST(VColor, HsvOfPrimariesAndMixes)
{
    struct Row {
        const char* name;
        uint32_t color;
        int h, s, v;
    };
    // The hue circle has 1536 steps, 256 to a sector. Steel blue has channels 51, 102 and 153: the
    // value is 153 and the saturation 102 * 255 / 153 = 170. Its exact hue would be 1024 - 128 =
    // 896, and the integer model gives 897. Greys have no hue, reported as 0.
    const Row table[] = {
        {"red", 0xFF0000, 0, 255, 255},
        {"green", 0x00FF00, 512, 255, 255},
        {"blue", 0x0000FF, 1024, 255, 255},
        {"steel blue", 0x336699, 897, 170, 153},
        {"grey", 0x646464, 0, 0, 100},
        {"black", 0x000000, 0, 0, 0},
        {"magenta side of red", 0xFF0080, 1408, 255, 255},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // Starting at -1, which no row expects, exposes an output that was left unwritten.
        int h = -1, s = -1, v = -1;
        vColor(row.color).getHSV(h, s, v);
        EXPECT_EQ(h, row.h);
        EXPECT_EQ(s, row.s);
        EXPECT_EQ(v, row.v);
    }
}

TEST(VColor, SetHsvOfEverySector)
{
    struct Row {
        int h, s, v;
        uint32_t color;
    };
    // Hues are taken modulo 1536 for negative values too: 1536 + 512 and -1024 both land on 512
    // and must give the same green.
    const Row table[] = {
        {0, 255, 255, 0xFF0100}, // green 1, not 0: the integer model's rounding
        {256, 255, 255, 0xFEFF00},
        {512, 255, 255, 0x00FF01},
        {768, 255, 255, 0x00FEFF},
        {1024, 255, 255, 0x0100FF},
        {1280, 255, 255, 0xFF00FE},
        {1536 + 512, 255, 255, 0x00FF01}, // hues go round the circle
        {-1024, 255, 255, 0x00FF01},
        {0, 0, 77, 0x4D4D4D},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.h);
        vColor c;
        c.setHSV(row.h, row.s, row.v);
        EXPECT_EQ(static_cast<uint32_t>(c), row.color);
    }
    int h, s, v;
    const vColor grey(0x7B7B7B);
    grey.getHSV(h, s, v);
    vColor back;
    back.setHSV(h, s, v);
    EXPECT_EQ(back, grey);
}

TEST(VColor, DarkAndLightShades)
{
    struct Row {
        const char* name;
        vColor color;
        bool dark;
        float percent;
        uint32_t expected;
    };
    // Percentages scale the HSV value: 0xC8 is 200, and dark by 200 percent makes it 100, or 0x64.
    // In the excess row, 200 doubled is 400, which is 145 above the limit; the saturation is just
    // 127, so it drops to 0 and the result is white.
    const Row table[] = {
        {"dark halves the value", 0xC80000, true, 200, 0x640000},
        {"dark below 100 lightens", 0x646464, true, 50, 0xC8C8C8},
        {"light doubles a grey", 0x646464, false, 200, 0xC8C8C8},
        {"excess value empties the saturation", 0xC86464, false, 200, 0xFFFFFF},
        {"light below 100 darkens", 0xC80000, false, 50, 0x640000},
        {"nothing for 0", 0x123456, true, 0, 0x123456},
        {"nothing below 0", 0x123456, false, -5, 0x123456},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        const vColor before = row.color;
        const vColor out = row.dark ? row.color.dark(row.percent) : row.color.light(row.percent);
        EXPECT_EQ(static_cast<uint32_t>(out), row.expected);
        EXPECT_EQ(row.color, before) << "the colour itself stays";
    }
    // Both calls ask for twice the value, and 153 doubled passes 255, so the two must also agree
    // on how excess is handled.
    EXPECT_EQ(vColor(0x336699).dark(50), vColor(0x336699).light(200));
}

TEST(VColor, PlatformWordsHaveRedAndBlueExchanged)
{
    EXPECT_EQ(vwin::vSysColor(0x12345678), 0x12785634u) << "the top byte stays";
    EXPECT_EQ(vwin::vPainter::winColor(0xAA102030), 0xAA302010u);
    EXPECT_EQ(vwin::vPainter::winColorRGB(0xAA102030), 0x00302010u);
    EXPECT_EQ(vwin::vPainter::winColorRGB(0x102030), RGB(0x10, 0x20, 0x30));
    const DWORD window = GetSysColor(COLOR_WINDOW);
    // A COLORREF keeps red in its low byte, so the expected word is put together with red moved to
    // the top.
    EXPECT_EQ(vwin::vPainter::sysColor(COLOR_WINDOW), (GetRValue(window) << 16) | (GetGValue(window) << 8) | GetBValue(window));
    vColor c(0xFF000000);
    c.setSysColor(COLOR_WINDOW);
    EXPECT_EQ(c, vwin::vPainter::sysColor(COLOR_WINDOW));
}
