/*
 * Checks a drawing wrapper around a device context by drawing into small pixmaps and comparing the
 * pixels, often as rows of letters with one letter per colour. Pixmaps are painters themselves, so
 * some tests call the drawing methods on the pixmap and others put a second painter on its
 * context. Copies start from a sheet whose pixels all differ, which shows where each one ended up.
 * Ownership is checked by asking the system whether a context handle still lives. The last tests
 * paint real windows from inside WM_PAINT.
 */
#include "framework/win/vPainter.h"

#include "framework/win/msimg32Lib.h"
#include "framework/win/tests/pixmapPicture.h"
#include "framework/win/tests/recordingWindow.h"
#include "framework/win/vFont.h"
#include "framework/win/vPixmap.h"
#include "platform/gdi/gdi.h"
#include "platform/user/capture.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using vtest::picture;
using vwin::vPainter;
using vwin::vPixmap;
using vwin::vRect;
using Rows = std::vector<std::string>;

namespace {

// Colours without alpha, for pictures compared under the mask 0xFFFFFF.
const std::map<uint32_t, char> kColors = {
    {0xFFFFFF, '.'}, {0xFF0000, 'r'}, {0x00FF00, 'g'}, {0x0000FF, 'b'}, {0x000000, 'k'},
};

// The letters a to p as opaque pixels of their own values, for copies.
std::map<uint32_t, char> letters()
{
    // The keys hold the top byte too: white has alpha 0, as white() fills it, and the letters have
    // alpha 0xFF, so 'a' is 0xFF000061. A copy that lost the alpha would not match its letter.
    std::map<uint32_t, char> legend{{0x00FFFFFF, '.'}};
    for (char c = 'a'; c <= 'p'; ++c)
        legend[0xFF000000u | static_cast<uint32_t>(c)] = c;
    return legend;
}

vPixmap sheet(const Rows& rows)
{
    vPixmap p;
    vtest::paint(p, rows, letters());
    return p;
}

vPixmap white(int w, int h)
{
    vPixmap p(w, h);
    // Alpha 0, the same as GDI drawing leaves, so drawn and untouched pixels agree in the top
    // byte.
    p.fill(0x00FFFFFF);
    return p;
}

// The bounding box of every pixel that is not white; empty when there is none.
vRect ink(const vPixmap& p)
{
    const int w = p.bitmapInfo().bmiHeader.biWidth;
    // The loop uses the height as a row count, so it has to be positive, which in a bitmap header
    // means rows stored bottom up. getColorFlip() counts y from the top instead.
    const int h = p.bitmapInfo().bmiHeader.biHeight;
    int left = w, top = h, right = 0, bottom = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((p.getColorFlip(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
    // Made from a RECT because these are edges; the constructor with four numbers takes a position
    // and a size.
    return right > left ? vRect(RECT{left, top, right, bottom}) : vRect();
}

// Takes the blending library away for a test and brings it back.
struct WithoutMsimg32 {
    // The library object is shared by the whole program, so the destructor has to open it again or
    // later tests would run without blending.
    WithoutMsimg32() { vwin::msimg32Lib.close(); }
    ~WithoutMsimg32() { vwin::msimg32Lib.open(u"msimg32.dll", false); }
};

} // namespace

TEST(VPainter, WithoutAContextEverythingIsANoOp)
{
    // The cast picks the constructor for a window; a null window gives a painter without a
    // context.
    vPainter p(static_cast<HWND>(nullptr));
    EXPECT_FALSE(p.initialized());
    EXPECT_EQ(static_cast<HDC>(p), nullptr);
    vPixmap source = white(2, 2);
    // The drawing calls have nothing to show for themselves here; it is enough that they return.
    p.fillRect(vRect(0, 0, 5, 5), 0xFF0000);
    p.drawText(vRect(0, 0, 50, 50), DT_VCENTER, u"text");
    p.drawGradient(0, 0, 5, 5, 0x808080, 100, 200, 0x13);
    p.drawTiledPixmap(0, 0, 5, 5, source, 0, 0);
    p.mergePixmap(0, 0, source, 0, 0, 100, true);
    p.mapSize(800, 0);
    // Setting is dropped as well: the colour read back next is 0, not 0x123456.
    p.setColor(0x123456);
    EXPECT_EQ(p.color(), 0u);
    EXPECT_EQ(p.fontHeight(), 0);
    EXPECT_EQ(p.fontName().len(), 0u);
    EXPECT_TRUE(p.textRect(u"text").empty());
    EXPECT_EQ(p.width(), 524287);

    vPainter memory;
    EXPECT_TRUE(memory.initialized());
    // A memory painter with no size mapped reports the same width as the painter without a context
    // above.
    EXPECT_EQ(memory.width(), 524287);
    EXPECT_TRUE(memory.textRect(u"").empty());
}

TEST(VPainter, FillsFramesLinesAndPanels)
{
    vPixmap target = white(8, 6);
    vPainter p(static_cast<HDC>(target));
    p.fillRect(vRect(1, 1, 3, 2), 0xFF0000);
    // Position and size, not edges: columns 4 to 7 and rows 0 to 3, with the frame one pixel thick
    // inside them.
    p.drawRect(4, 0, 4, 4, 0x0000FF);
    // The end point is left out, as in GDI: a line from 0 to 5 colours columns 0 to 4.
    p.drawLine(0, 5, 5, 5, 0x00FF00, 1);
    EXPECT_EQ(picture(target, kColors, 0xFFFFFF), (Rows{
                                                      "....bbbb",
                                                      ".rrrb..b",
                                                      ".rrrb..b",
                                                      "....bbbb",
                                                      "........",
                                                      "ggggg...",
                                                  }));
    EXPECT_EQ(target.getColorFlip(1, 1), 0x00FF0000u) << "drawn colours leave alpha 0";

    vPixmap panel = white(5, 4);
    vPainter q(static_cast<HDC>(panel));
    // The first colour takes the top and left edges, the second the bottom and right ones. The
    // second also wins the two shared corners at the right end of the top edge and at the right
    // end of the bottom one, while the bottom left corner keeps the first.
    q.drawPanel(vRect(0, 0, 4, 3), 0xFF0000, 0x0000FF);
    EXPECT_EQ(picture(panel, kColors, 0xFFFFFF), (Rows{
                                                     "rrrb.",
                                                     "r..b.",
                                                     "rbbb.",
                                                     ".....",
                                                 }));
}

TEST(VPainter, RoundRectIsFilledOnlyWhenTheFillHasATopByte)
{
    // The same green with the top byte 0 and 0xFF: the first leaves the inside white, the second
    // fills it.
    for (const uint32_t fill : {0x0000FF00u, 0xFF00FF00u}) {
        SCOPED_TRACE(fill);
        vPixmap target = white(9, 9);
        vPainter p(static_cast<HDC>(target));
        p.drawRoundRect(0, 0, 9, 9, 4, 0x0000FF, fill, 1);
        EXPECT_EQ(target.getColorFlip(4, 0) & 0xFFFFFF, 0x0000FFu) << "the outline";
        EXPECT_EQ(target.getColorFlip(4, 4) & 0xFFFFFF, (fill >> 24) ? 0x00FF00u : 0xFFFFFFu);
        EXPECT_EQ(target.getColorFlip(0, 0) & 0xFFFFFF, 0xFFFFFFu) << "the corner is round";
    }
    vPixmap ellipses = white(20, 9);
    vPainter p(static_cast<HDC>(ellipses));
    p.fillEllipse(0, 0, 9, 9, 0xFF0000);
    // Shifted by 10, so its centre is (14, 4), its top (14, 0) and the corner of its box (10, 0).
    p.drawEllipse(10, 0, 9, 9, 0x0000FF);
    EXPECT_EQ(ellipses.getColorFlip(4, 4) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(ellipses.getColorFlip(4, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(ellipses.getColorFlip(14, 4) & 0xFFFFFF, 0xFFFFFFu) << "hollow";
    EXPECT_EQ(ellipses.getColorFlip(14, 0) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(ellipses.getColorFlip(10, 0) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(VPainter, GradientRowsFollowTheLevels)
{
    struct Row {
        const char* name;
        float from, to;
        int flags;
        std::vector<int> greys; // one per row, top down
    };
    // The level moves by (to - from) / height a row and the grey is 128 x level / 100, cut to a
    // whole number. From 100 to 160 over six rows that is 10 a row: row 1 has 110 and 140.8, so
    // 140, and the last row has 150 and 192; the end level itself is not reached. With 0x100 the
    // upper half goes the other way: row 1 has 90 and 115.
    const Row table[] = {
        {"downwards", 100, 160, 0, {128, 140, 153, 166, 179, 192}},
        {"upper half mirrored", 100, 160, 0x100, {128, 115, 102, 166, 179, 192}},
        {"darkening", 100, 50, 0, {128, 117, 106, 96, 85, 74}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        vPixmap target = white(3, 6);
        target.drawGradient(0, 0, 3, 6, 0x808080, row.from, row.to, row.flags);
        for (int y = 0; y < 6; ++y) {
            const uint32_t g = static_cast<uint32_t>(row.greys[y]);
            const uint32_t expected = (g << 16) | (g << 8) | g; // straight into the pixels: alpha 0
            EXPECT_EQ(target.getColorFlip(0, y), expected) << "row " << y;
            EXPECT_EQ(target.getColorFlip(2, y), expected);
        }
    }
}

TEST(VPainter, GradientFramesComeFirstAndInset)
{
    vPixmap target = white(6, 8);
    // Levels 100 to 100: dark shade (100 - 10) x 0.8 = 72, light (100 + 10) x 1.2 = 132.
    target.drawGradient(0, 0, 6, 8, 0x808080, 100, 100, 0x11);
    // 128 x 72 / 100 is 92.16, so the outer frame is 0x5C. A black frame lies inside it, and the
    // gradient, flat at 0x80, gets the 2 x 4 pixels left.
    const std::map<uint32_t, char> legend = {{0x5C5C5C, 'd'}, {0x000000, 'k'}, {0x808080, 'm'}};
    EXPECT_EQ(picture(target, legend, 0xFFFFFF), (Rows{
                                                     "dddddd",
                                                     "dkkkkd",
                                                     "dkmmkd",
                                                     "dkmmkd",
                                                     "dkmmkd",
                                                     "dkmmkd",
                                                     "dkkkkd",
                                                     "dddddd",
                                                 }));
    vPixmap light = white(6, 4);
    // Two frames take two rows at the top and two at the bottom, so in a height of 4 no row is
    // left for the gradient.
    light.drawGradient(0, 0, 6, 4, 0x808080, 100, 100, 0x22);
    EXPECT_EQ(light.getColorFlip(0, 0) & 0xFFFFFF, 0xA8A8A8u) << "lightened to 132 percent";
    EXPECT_EQ(light.getColorFlip(1, 1) & 0xFFFFFF, 0xFFFFFFu) << "white beyond 100";
}

TEST(VPainter, TextLandsInItsAlignedBox)
{
    vwin::vFont font(u"Arial", 16, 50, 0, 10, 0);
    // Columns 20 to 79 and rows 20 to 59 of a 100 x 80 target: the margin lets text that misses
    // the box show up as ink outside it.
    const vRect box(20, 20, 60, 40);
    struct Row {
        const char* name;
        uint32_t flags;
        const char16_t* text;
        int horizontal; // 0 left, 1 centre, 2 right
        int vertical;   // 0 top, 1 centre, 2 bottom
    };
    // None of these has DT_SINGLELINE. GDI's DrawText heeds DT_VCENTER and DT_BOTTOM only for a
    // single line, so for blocks like these the painter has to work out the vertical place itself.
    std::vector<Row> table = {
        {"three lines centred", DT_CENTER | DT_VCENTER, u"A\nB\nC", 1, 1},
        {"three lines at the bottom", DT_RIGHT | DT_BOTTOM, u"A\nB\nC", 2, 2},
        {"vertical centre wins over bottom", DT_VCENTER | DT_BOTTOM, u"A\nB", 0, 1},
        {"a word-broken block centred", DT_CENTER | DT_VCENTER | DT_WORDBREAK, u"Hg Hg Hg Hg", 1, 1},
    };
    // One line in every alignment.
    const char* names[3][3] = {{"left top", "left middle", "left bottom"},
                               {"centre top", "centre middle", "centre bottom"},
                               {"right top", "right middle", "right bottom"}};
    const uint32_t horizontal[] = {DT_LEFT, DT_CENTER, DT_RIGHT};
    const uint32_t vertical[] = {DT_TOP, DT_VCENTER, DT_BOTTOM};
    for (int hi = 0; hi < 3; ++hi)
        for (int vi = 0; vi < 3; ++vi)
            table.push_back({names[hi][vi], horizontal[hi] | vertical[vi] | DT_SINGLELINE, u"Hg", hi, vi});
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        vPixmap target = white(100, 80);
        target.setFont(font);
        target.setColor(0x000000);
        target.drawText(box, row.flags, row.text);
        // Measured without the vertical flags, as only the size of the text is wanted; the place
        // is worked out below, independently of the painter.
        const vRect extent = target.textRect(box, row.flags & ~(DT_VCENTER | DT_BOTTOM), row.text);
        ASSERT_GT(extent.width(), 0);
        const int w = extent.width();
        const int h = extent.height();
        // For example, a centred text 20 wide starts at 20 + (60 - 20) / 2 = 40, and one aligned
        // right at 80 - 20 = 60.
        const int x = row.horizontal == 0 ? box.left : row.horizontal == 1 ? box.left + (box.width() - w) / 2 : box.right - w;
        const int y = row.vertical == 0 ? box.top : row.vertical == 1 ? box.top + (box.height() - h) / 2 : box.bottom - h;
        vRect expected(x - 1, y - 1, w + 2, h + 2); // a pixel either way for rounding
        const vRect drawn = ink(target);
        ASSERT_FALSE(drawn.empty());
        // With two opposite corners inside, the whole ink box is inside. The ink may be smaller
        // than the measured text, which includes blank space around the glyphs.
        EXPECT_TRUE(expected.ptIn(drawn.left, drawn.top) && expected.ptIn(drawn.right, drawn.bottom))
            << "ink " << drawn.left << "," << drawn.top << "-" << drawn.right << "," << drawn.bottom << " outside "
            << expected.left << "," << expected.top << "-" << expected.right << "," << expected.bottom;
    }
}

TEST(VPainter, OpaqueTextFillsTheWholeRectangle)
{
    vPixmap target = white(40, 30);
    target.setOpaque(true);
    target.setBkColor(0xFF0000);
    target.setColor(0x0000FF);
    EXPECT_EQ(target.bkColor(), 0xFF0000u);
    EXPECT_EQ(target.color(), 0x0000FFu);
    // A single narrow letter, so nearly all of the box has to be coloured by the background fill.
    target.drawText(vRect(5, 5, 30, 20), DT_CENTER | DT_VCENTER | DT_SINGLELINE, u"i");
    int red = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const uint32_t c = target.getColorFlip(x, y) & 0xFFFFFF;
            // The box is 30 x 20 at (5, 5), so its columns end at 34 and its rows at 24.
            const bool inside = x >= 5 && x < 35 && y >= 5 && y < 25;
            if (!inside)
                EXPECT_EQ(c, 0xFFFFFFu) << x << "," << y;
            else
                EXPECT_NE(c, 0xFFFFFFu) << x << "," << y;
            // Counts pure background only; pixels of the letter, blended ones included, are left
            // out, hence the limit of half the area.
            red += c == 0xFF0000;
        }
    EXPECT_GT(red, 30 * 20 / 2) << "the background, not only the text's cell";
}

TEST(VPainter, FontsAreDescribedByTheirMetrics)
{
    // The weight goes in as 50 and is read back as 500, the scale GDI uses; the flags 5 come back
    // unchanged.
    vwin::vFont font(u"Arial", 16, 50, 5, 100, 0);
    vPainter p;
    p.setFont(font);
    EXPECT_EQ(p.font(), static_cast<HFONT>(font));
    EXPECT_EQ(p.fontName().compare(u"Arial"), 0);
    EXPECT_EQ(p.fontHeight(), 16);
    EXPECT_EQ(p.fontWeight(), 500);
    EXPECT_EQ(p.fontFlags(), 5);
    const vRect one = p.textRect(u"Hg");
    const vRect two = p.textRect(u"Hg\nHg");
    EXPECT_GT(one.width(), 0);
    EXPECT_EQ(two.height(), 2 * one.height());
    // A width of 10 has no room for both words, so the break at the space gives the same two lines
    // as the newline above.
    EXPECT_EQ(p.textRect(0, 0, 10, 100, DT_WORDBREAK, u"Hg Hg").height(), two.height());
}

TEST(VPainter, CopiesClipToBothSurfaces)
{
    const vPixmap source = sheet({"abcd", "efgh", "ijkl", "mnop"});
    struct Row {
        const char* name;
        int x, y, w, h, sx, sy;
        Rows expected;
    };
    // Pixels cut off on one side take their partners on the other side with them. Starting at (-1,
    // -1), the target's first pixel gets source (1, 1), which is 'f'. Starting at source column
    // -1, target column 0 has no source pixel and stays white, and 'a' lands in column 1.
    const Row table[] = {
        {"cut at the target's edge", 2, 2, 4, 4, 0, 0, {"....", "....", "..ab", "..ef"}},
        {"starting left of and above the target", -1, -1, 3, 3, 0, 0, {"fg..", "jk..", "....", "...."}},
        {"from the source's corner outwards", 0, 0, 4, 4, 2, 3, {"op..", "....", "....", "...."}},
        {"from left of the source", 0, 0, 2, 2, -1, 0, {".a..", ".e..", "....", "...."}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // A fresh target for each row, so that no earlier copy can fill in for a missing one.
        vPixmap target = white(4, 4);
        target.blit(row.x, row.y, row.w, row.h, source, row.sx, row.sy);
        EXPECT_EQ(picture(target, letters()), row.expected);
    }
    vPixmap target = white(4, 4);
    // Without a size the whole source is meant; at (1, 1) its last row and column fall outside.
    target.drawPixmap(1, 1, source);
    EXPECT_EQ(picture(target, letters()), (Rows{"....", ".abc", ".efg", ".ijk"}));
    target.drawPixmap(0, 0, 1, 1, source, 3, 3);
    EXPECT_EQ(target.getColorFlip(0, 0), 0xFF000000u | 'p');
}

TEST(VPainter, StretchesMirrorAndRepeat)
{
    const vPixmap source = sheet({"abcd", "efgh"});
    vPixmap mirrored = white(4, 1);
    // A negative width runs leftwards from the start: 'a' goes to column 3 and 'd' to column 0.
    mirrored.stretch(3, 0, -4, 1, source, 0, 0, 4, 1);
    EXPECT_EQ(picture(mirrored, letters()), (Rows{"dcba"}));
    vPixmap grown = white(8, 2);
    // Takes source row 1 alone and doubles each pixel both ways.
    grown.stretch(0, 0, 8, 2, source, 0, 1, 4, 1);
    EXPECT_EQ(picture(grown, letters()), (Rows{"eeffgghh", "eeffgghh"}));
    vPixmap untouched = white(2, 1);
    untouched.stretch(0, 0, 2, 1, source, 0, 0, 0, 1);
    EXPECT_EQ(picture(untouched, letters()), (Rows{".."})) << "no source area, no copy";

    vPixmap turned = white(2, 2);
    // The three points are where the source's upper left, upper right and lower left corners go.
    // The upper left one goes to the target's upper right, so 'a' ends there and 'b' below it.
    turned.paraBlit(2, 0, 2, 2, 0, 0, source, 0, 0, 2, 2); // a quarter turn clockwise
    EXPECT_EQ(picture(turned, letters()), (Rows{"ea", "fb"}));
}

TEST(VPainter, TilesWrapTheirOffsets)
{
    const vPixmap source = sheet({"abc", "def"});
    struct Row {
        const char* name;
        int ox, oy;
        Rows expected;
    };
    // An offset names the source pixel that lands in the first corner, taken modulo the 3 x 2
    // source. (4, 5) becomes (1, 1), 'e', and (-1, -1) becomes (2, 1), 'f'. In C++ -1 % 3 is -1,
    // so the remainder alone would not give column 2.
    const Row table[] = {
        {"from the origin", 0, 0, {"abcabca", "defdefd", "abcabca"}},
        {"minus one starts with the last column and row", -1, -1, {"fdefdef", "cabcabc", "fdefdef"}},
        {"offsets beyond the source wrap", 4, 5, {"efdefde", "bcabcab", "efdefde"}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        vPixmap target = white(7, 3);
        target.drawTiledPixmap(0, 0, 7, 3, source, row.ox, row.oy);
        EXPECT_EQ(picture(target, letters()), row.expected);
    }
    vPixmap part = white(4, 3);
    // Only the 2 x 1 area asked for is painted, though the source is larger.
    part.drawTiledPixmap(1, 1, 2, 1, source, 0, 0);
    EXPECT_EQ(picture(part, letters()), (Rows{"....", ".ab.", "...."}));
}

TEST(VPainter, MergeBlendsPremultipliedPixelsWithConstantAlpha)
{
    vPixmap source(2, 1);
    *source.getPixel(0, 0) = 0xFFFF0000; // opaque red
    *source.getPixel(1, 0) = 0x80800000; // half-transparent red, premultiplied
    struct Row {
        const char* name;
        int percent;
        uint32_t first, second;
    };
    // The result is the source plus the target times what the source's alpha leaves. At 100
    // percent the second pixel has alpha 0x80 and leaves 127 of white's 255, so green and blue are
    // 0x7F and red is 0x80 + 0x7F = 0xFF. At 50 percent the opaque red weighs 127 of 255 and
    // leaves 128, 0x80; the second pixel then has alpha 64 and leaves 191, 0xBF.
    const Row table[] = {
        {"full", 100, 0xFFFF0000, 0xFFFF7F7F},
        {"half", 50, 0xFFFF8080, 0xFFFFBFBF},
        {"none", 0, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        vPixmap target(2, 1);
        target.fill(0xFFFFFFFF);
        target.mergePixmap(0, 0, source, 0, 0, row.percent, false);
        EXPECT_EQ(target.getColor(0, 0), row.first);
        EXPECT_EQ(target.getColor(1, 0), row.second);
    }
    vPixmap tiled(5, 1);
    tiled.fill(0xFFFFFFFF);
    // Offset 1 starts with the half-transparent pixel, so even columns show it and odd ones the
    // opaque red.
    tiled.mergePixmap(0, 0, 5, 1, source, 1, 0, 100, true);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(tiled.getColor(x, 0), x % 2 ? 0xFFFF0000u : 0xFFFF7F7Fu) << x;

    vPixmap cut(4, 1);
    cut.fill(0xFFFFFFFF);
    // The last argument turns tiling off: from source column 1 there is one pixel, so one is
    // merged although four are asked for.
    cut.mergePixmap(0, 0, 4, 1, source, 1, 0, 100, false);
    EXPECT_EQ(cut.getColor(0, 0), 0xFFFF7F7Fu);
    EXPECT_EQ(cut.getColor(1, 0), 0xFFFFFFFFu) << "cut to what the source has";
}

TEST(VPainter, MergeWithoutTheBlendingLibraryCopiesOpaquely)
{
    vPixmap source(2, 1);
    *source.getPixel(0, 0) = 0xFFFF0000;
    *source.getPixel(1, 0) = 0x80800000;
    vPixmap target(2, 1);
    target.fill(0xFFFFFFFF);
    {
        // The block brings the library back before the second half, which needs it to be open.
        WithoutMsimg32 gone;
        // The 50 percent has no effect on this path: both pixels arrive as they are, the second
        // with its alpha of 0x80.
        target.mergePixmap(0, 0, source, 0, 0, 50, false);
    }
    EXPECT_EQ(target.getColor(0, 0), 0xFFFF0000u);
    EXPECT_EQ(target.getColor(1, 0), 0x80800000u);

    vPixmap outside(2, 1);
    outside.fill(0xFFFFFFFF);
    outside.mergePixmap(0, 0, 2, 1, source, 5, 0, 100, false);
    EXPECT_EQ(outside.getColor(0, 0), 0xFFFFFFFFu) << "no blend tried, and the copy finds nothing there";
}

TEST(VPainter, MaskSkipsTheTransparentColour)
{
    vPixmap source(3, 1);
    // The colour to skip fills the source, and the one green pixel in the middle is what has to
    // come through.
    source.fill(0xFFFF0000);
    *source.getPixel(1, 0) = 0xFF00FF00;
    for (const bool withLibrary : {true, false}) {
        SCOPED_TRACE(withLibrary);
        vPixmap target = white(3, 1);
        if (withLibrary) {
            // RGB() puts red in the lowest byte, while a pixmap's pixel has it in bits 16 to 23;
            // both mean the same red here.
            target.maskPixmap(0, 0, 3, 1, source, 0, 0, RGB(255, 0, 0));
            EXPECT_EQ(picture(target, kColors, 0xFFFFFF), (Rows{".g."}));
        } else {
            WithoutMsimg32 gone;
            target.maskPixmap(0, 0, 3, 1, source, 0, 0, RGB(255, 0, 0));
            EXPECT_EQ(picture(target, kColors, 0xFFFFFF), (Rows{"rgr"})) << "a plain copy";
        }
    }
}

TEST(VPainter, MappingSetsTheLogicalSize)
{
    vPixmap target = white(6, 4);
    vPainter p(static_cast<HDC>(target));
    // Read from the context and not written as numbers, since they depend on the display.
    const int horz = GetDeviceCaps(p, HORZRES);
    const int vert = GetDeviceCaps(p, VERTRES);
    // A side given as 0 follows from the other by the screen's proportions: with 1920 x 1080, a
    // width of 800 gives 1080 x 800 / 1920 = 450.
    p.mapSize(800, 0);
    EXPECT_EQ(p.width(), 800);
    EXPECT_EQ(p.height(), vert * 800 / horz);
    EXPECT_EQ(GetMapMode(p), MM_ANISOTROPIC);
    p.mapSize(0, 450);
    EXPECT_EQ(p.width(), horz * 450 / vert);
    p.mapSize(0, 0);
    EXPECT_EQ(p.height(), 450) << "nothing for 0 by 0";
    p.mapLoMetric(true);
    // HORZSIZE is in millimetres and a unit of MM_LOMETRIC is a tenth of one, hence the factor 10.
    EXPECT_EQ(p.width(), GetDeviceCaps(p, HORZSIZE) * 10);
    EXPECT_EQ(GetMapMode(p), MM_LOMETRIC);
    // In MM_LOMETRIC y grows upwards. With false the mapping is anisotropic, and the point below
    // shows that y grows downwards.
    p.mapLoMetric(false);
    EXPECT_EQ(GetMapMode(p), MM_ANISOTROPIC);
    POINT down{0, 10};
    LPtoDP(p, &down, 1);
    EXPECT_GT(down.y, 0) << "y grows downwards";
    p.mapPixel();
    EXPECT_EQ(p.width(), horz);
    EXPECT_EQ(GetMapMode(p), MM_TEXT);

    // Moves the origin, so a rectangle at (0, 0) lands on pixel (2, 1).
    p.move(2, 1);
    p.fillRect(vRect(0, 0, 1, 1), 0xFF0000);
    EXPECT_EQ(target.getColorFlip(2, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(target.getColorFlip(0, 0) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(VPainter, CopiesShareTheContextAndNeverReleaseIt)
{
    HDC dc;
    {
        vPainter original;
        // Only the handle is kept. GetObjectType() gives 0 for a handle that no longer lives,
        // which is how the release is seen after the painter is gone.
        dc = original;
        ASSERT_NE(dc, nullptr);
        {
            vPainter copy(original);
            EXPECT_EQ(static_cast<HDC>(copy), dc);
            vPainter assigned;
            // Saved before the assignment, as the painter no longer knows this handle afterwards.
            HDC own = assigned;
            assigned = original;
            EXPECT_EQ(GetObjectType(own), 0u) << "the assigned painter let its own context go";
            EXPECT_EQ(static_cast<HDC>(assigned), dc);
        }
        EXPECT_EQ(GetObjectType(dc), OBJ_MEMDC) << "copies gone, the context stays";
    }
    EXPECT_EQ(GetObjectType(dc), 0u) << "released by its owner";

    vPainter holder;
    dc = holder;
    // The new painter takes over the context and the duty to release it, and the caller has to
    // delete it.
    vPainter* moved = holder.detachPainter();
    EXPECT_FALSE(holder.initialized());
    EXPECT_EQ(static_cast<HDC>(*moved), dc);
    delete moved;
    EXPECT_EQ(GetObjectType(dc), 0u);

    vPainter lender;
    // Here the bare handle is given away, so the caller has to free it with DeleteDC().
    dc = lender.detach();
    EXPECT_FALSE(lender.initialized());
    EXPECT_EQ(GetObjectType(dc), OBJ_MEMDC);
    DeleteDC(dc);

    vPainter renewed;
    dc = renewed;
    // Creating again lets the old context go and takes a new one.
    ASSERT_TRUE(renewed.create());
    EXPECT_EQ(GetObjectType(dc), 0u);
    EXPECT_NE(static_cast<HDC>(renewed), dc);
    renewed.destroy();
    EXPECT_FALSE(renewed.initialized());
}

TEST(VPainter, WindowPainterPaintsTheInvalidArea)
{
    vtest::RecordingWindow w({10, 10, 50, 40});
    UpdateWindow(w.hwnd()); // its first paint, by the default handling
    vRect area;
    int width = 0;
    w.handler = [&](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_PAINT)
            return std::nullopt;
        // Has to be made while WM_PAINT is handled; its destructor ends the painting when the
        // handler returns.
        vPainter p(w.hwnd());
        area = p.invalidateRect();
        width = p.width();
        {
            vPainter copy(p);
            EXPECT_EQ(copy.widget(), w.hwnd());
        }
        // Still painting: the copy ended nothing.
        p.fillRect(vRect(0, 0, 40, 30), 0x00FF00);
        return 0;
    };
    // Edges, so the area is 20 wide, which is also the width the painter reports.
    RECT part{5, 5, 25, 15};
    InvalidateRect(w.hwnd(), &part, FALSE);
    // Sends WM_PAINT at once, so area and width are set when it returns.
    UpdateWindow(w.hwnd());
    EXPECT_EQ(area.left, 5);
    EXPECT_EQ(area.bottom, 15);
    EXPECT_EQ(width, 20);
    RECT left{};
    EXPECT_FALSE(GetUpdateRect(w.hwnd(), &left, FALSE)) << "painting ended";
    const std::optional<platform::Pixels> shown = platform::captureWindow(w.hwnd());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->at(10, 10), 0x00FF00u);
    EXPECT_NE(shown->at(30, 20), 0x00FF00u) << "only the area being painted";
    // The handler refers to area and width, which are destroyed before the window; a message
    // arriving while the window goes must not reach them.
    w.handler = nullptr;
}

TEST(VPainter, MoveFromAnotherWindowsCoordinates)
{
    vtest::RecordingWindow top({0, 0, 60, 40});
    vtest::RecordingWindow child({20, 10, 30, 20}, top.hwnd());
    int x = -1, y = -1;
    top.handler = [&](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_PAINT)
            return std::nullopt;
        vPainter p(top.hwnd());
        // The point (1, 2) is in the child's coordinates. The child lies at (20, 10) in the top
        // window, so the origin moves to (21, 12).
        p.move(child.hwnd(), 1, 2);
        POINT origin{0, 0};
        LPtoDP(p, &origin, 1);
        x = origin.x;
        y = origin.y;
        return 0;
    };
    InvalidateRect(top.hwnd(), nullptr, FALSE);
    UpdateWindow(top.hwnd());
    EXPECT_EQ(x, 21);
    EXPECT_EQ(y, 12);
    // Removed for the same reason: x and y are gone before the windows are.
    top.handler = nullptr;
}
