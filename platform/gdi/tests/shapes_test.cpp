/*
 * Draws fills, shapes and lines into small pictures in memory and compares them pixel by pixel,
 * mostly as rows of letters. Canvas supplies a white picture with a black pen and a red brush
 * selected, so that a letter tells which of the two painted a pixel. Tests that need no pen use a
 * bare Dib. The mapping tests at the end check how logical coordinates become device pixels, both
 * through drawing and through direct conversion.
 */
#include "platform/gdi/gdi.h"
#include "platform/gdi/tests/dib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vtest::Dib;
using vtest::Selected;

namespace {

// As stored in the picture: 0x00RRGGBB, with red and blue the other way round from the COLORREF
// that RGB() makes.
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kBlack = 0x00000000;
constexpr uint32_t kRed = 0x00FF0000;
constexpr uint32_t kBlue = 0x000000FF;

using Picture = std::vector<std::string>;

// '.' white, 'P' the pen (black), 'B' the brush (red), 'g' blue.
const std::map<uint32_t, char> kLegend = {{kWhite, '.'}, {kBlack, 'P'}, {kRed, 'B'}, {kBlue, 'g'}};

// A white picture with a black pen of the given style and width and a red brush selected.
struct Canvas {
    // The members are built in the order they are declared. The picture has to come first because
    // pen and brush are selected into its context, and it is destroyed after them.
    Canvas(int w, int h, int penStyle = PS_SOLID, int penWidth = 1)
        : dib(w, h, kWhite), pen(dib.dc(), penStyle == PS_NULL ? GetStockObject(NULL_PEN) : CreatePen(penStyle, penWidth, RGB(0, 0, 0))),
          brush(dib.dc(), CreateSolidBrush(RGB(255, 0, 0)))
    {
    }
    Picture picture() const { return dib.picture(kLegend); }
    HDC dc() const { return dib.dc(); }

    Dib dib;
    Selected pen;
    Selected brush;
};

} // namespace

TEST(Fills, WriteTheColourWithAlphaZero)
{
    // Drawing from a colour leaves the alpha byte 0, whatever the pixel held.
    Dib dib(3, 1, 0xFF00FF00);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT r{0, 0, 2, 1};
    ASSERT_TRUE(FillRect(dib.dc(), &r, red));
    EXPECT_EQ(dib.at(0, 0), 0x00FF0000u);
    EXPECT_EQ(dib.at(1, 0), 0x00FF0000u);
    // The right edge is exclusive: the fill covers columns 0 and 1 and leaves column 2 with its
    // old alpha.
    EXPECT_EQ(dib.at(2, 0), 0xFF00FF00u);
    EXPECT_EQ(SetPixel(dib.dc(), 2, 0, RGB(0, 0, 255)), RGB(0, 0, 255));
    EXPECT_EQ(dib.at(2, 0), 0x000000FFu);
    EXPECT_EQ(GetPixel(dib.dc(), 0, 0), RGB(255, 0, 0));
    // Column 3 is outside the picture, which gives CLR_INVALID and not a colour.
    EXPECT_EQ(GetPixel(dib.dc(), 3, 0), CLR_INVALID);
    DeleteObject(red);
}

TEST(Fills, FrameRectAndInvertRect)
{
    Canvas c(5, 4);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    const RECT r{0, 0, 5, 4};
    // The frame is one pixel thick and painted with the brush passed in; the selected pen and
    // brush play no part.
    ASSERT_TRUE(FrameRect(c.dc(), &r, blue));
    EXPECT_EQ(c.picture(), (Picture{"ggggg", "g...g", "g...g", "ggggg"}));
    const RECT inner{1, 1, 4, 3};
    ASSERT_TRUE(InvertRect(c.dc(), &inner));
    // The P here is white inverted to black, not the pen.
    EXPECT_EQ(c.picture(), (Picture{"ggggg", "gPPPg", "gPPPg", "ggggg"}));
    DeleteObject(blue);
}

TEST(Fills, SystemColourIndexStandsForItsBrush)
{
    Dib dib(1, 1, kWhite);
    const RECT r{0, 0, 1, 1};
    // A small number in place of a handle means a system colour. One is added so that colour 0
    // doesn't look like a null brush.
    ASSERT_TRUE(FillRect(dib.dc(), &r, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNSHADOW + 1))));
    EXPECT_EQ(GetPixel(dib.dc(), 0, 0), GetSysColor(COLOR_BTNSHADOW));
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    ASSERT_TRUE(FillRect(dib.dc(), &r, face));
    EXPECT_EQ(GetPixel(dib.dc(), 0, 0), GetSysColor(COLOR_BTNFACE));
    EXPECT_TRUE(DeleteObject(face)); // the system's: still usable afterwards
    EXPECT_TRUE(FillRect(dib.dc(), &r, face));
}

TEST(Fills, HatchRepeatsFromTheBrushOrigin)
{
    Dib dib(9, 3, kWhite);
    SetBkColor(dib.dc(), RGB(0, 0, 255));
    HBRUSH hatch = CreateHatchBrush(HS_VERTICAL, RGB(255, 0, 0));
    const RECT r{0, 0, 9, 3};
    SetBrushOrgEx(dib.dc(), 2, 0, nullptr);
    ASSERT_TRUE(FillRect(dib.dc(), &r, hatch));
    // The pattern repeats every 8 pixels from the origin at column 2, so the next line would fall
    // on column 10, outside the picture. In the opaque mode the gaps get the background colour,
    // here blue.
    EXPECT_EQ(dib.picture(kLegend), (Picture{"ggBgggggg", "ggBgggggg", "ggBgggggg"}));
    dib.fill(kWhite);
    // Now the gaps are left as they were.
    SetBkMode(dib.dc(), TRANSPARENT);
    ASSERT_TRUE(FillRect(dib.dc(), &r, hatch));
    EXPECT_EQ(dib.picture(kLegend), (Picture{"..B......", "..B......", "..B......"}));
    DeleteObject(hatch);
}

TEST(Shapes, RectangleOutlinesWithThePenAndFillsWithTheBrush)
{
    struct Row {
        const char* name;
        int style;
        int width;
        Picture expected;
    };
    // The box (1,1)-(6,5) covers columns 1 to 5 and rows 1 to 4. With the 3-wide pen the path runs
    // along rows 1 and 4, and the strokes cover rows 0 to 2 and 3 to 5, which leaves nothing for
    // the brush. The 2-wide inside frame fills rows 1 and 2, then 3 and 4, with the same effect
    // but within the box.
    const Row rows[] = {
        {"thin pen", PS_SOLID, 1, {".......", ".PPPPP.", ".PBBBP.", ".PBBBP.", ".PPPPP.", "......."}},
        // The null pen leaves the interior one column and one row short.
        {"null pen", PS_NULL, 1, {".......", ".BBBB..", ".BBBB..", ".BBBB..", ".......", "......."}},
        // A wide pen is centred on the edge; inside the frame it stays within the box.
        {"wide pen", PS_SOLID, 3, {"PPPPPPP", "PPPPPPP", "PPPPPPP", "PPPPPPP", "PPPPPPP", "PPPPPPP"}},
        {"inside frame", PS_INSIDEFRAME, 2, {".......", ".PPPPP.", ".PPPPP.", ".PPPPP.", ".PPPPP.", "......."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Canvas c(7, 6, row.style, row.width);
        ASSERT_TRUE(Rectangle(c.dc(), 1, 1, 6, 5));
        EXPECT_EQ(c.picture(), row.expected);
    }
}

TEST(Shapes, WidePenLeavesTheRestOfALargerRectangleToTheBrush)
{
    Canvas c(9, 8, PS_SOLID, 2);
    // The strokes take columns 1, 2, 7 and 8 and rows 1, 2, 6 and 7, so the brush keeps columns 3
    // to 6 in rows 3 to 5.
    ASSERT_TRUE(Rectangle(c.dc(), 1, 1, 8, 7));
    // The path runs through columns 1 and 7, rows 1 and 6; each stroke covers its path and the
    // pixel after it.
    EXPECT_EQ(c.picture(), (Picture{".........", ".PPPPPPPP", ".PPPPPPPP", ".PPBBBBPP", ".PPBBBBPP",
                                    ".PPBBBBPP", ".PPPPPPPP", ".PPPPPPPP"}));
}

TEST(Shapes, EllipseAndRoundedRectangle)
{
    Canvas c(9, 7);
    // The right and bottom of the box are exclusive, so a box of 9 x 7 just fills the canvas and
    // touches all four sides.
    ASSERT_TRUE(Ellipse(c.dc(), 0, 0, 9, 7));
    EXPECT_EQ(c.picture(), (Picture{"..PPPPP..", ".PBBBBBP.", "PBBBBBBBP", "PBBBBBBBP", "PBBBBBBBP",
                                    ".PBBBBBP.", "..PPPPP.."}));
    Canvas r(8, 6);
    ASSERT_TRUE(RoundRect(r.dc(), 0, 0, 8, 6, 4, 4));
    EXPECT_EQ(r.picture(), (Picture{".PPPPPP.", "PBBBBBBP", "PBBBBBBP", "PBBBBBBP", "PBBBBBBP", ".PPPPPP."}));
}

TEST(Shapes, HollowEllipseLeavesTheInside)
{
    Canvas c(5, 5);
    // Replaces the red brush of the canvas; the outline is still drawn.
    SelectObject(c.dc(), GetStockObject(NULL_BRUSH));
    ASSERT_TRUE(Ellipse(c.dc(), 0, 0, 5, 5));
    EXPECT_EQ(c.picture(), (Picture{".PPP.", "P...P", "P...P", "P...P", ".PPP."}));
}

TEST(Shapes, PolygonOutlineIncludesEveryEdge)
{
    Canvas c(6, 6);
    // Unlike the box of Rectangle, these corners are themselves painted, so columns and rows 1 to
    // 4 are covered. The side from the last point back to the first is added by the call.
    const POINT square[] = {{1, 1}, {4, 1}, {4, 4}, {1, 4}};
    ASSERT_TRUE(Polygon(c.dc(), square, 4));
    EXPECT_EQ(c.picture(), (Picture{"......", ".PPPP.", ".PBBP.", ".PBBP.", ".PPPP.", "......"}));
}

TEST(Lines, LastPointIsNotPainted)
{
    struct Row {
        const char* name;
        POINT from;
        POINT to;
        Picture expected;
    };
    // The start is painted and the end is not, whichever way the line runs. The shallow line
    // passes through heights 0, 0.5, 1 and 1.5 at columns 0 to 3, and the halves stay in the upper
    // row. A line to its own start paints nothing.
    const Row rows[] = {
        {"across", {0, 1}, {4, 1}, {".....", "PPPP.", ".....", "....."}},
        {"backwards", {4, 2}, {0, 2}, {".....", ".....", ".PPPP", "....."}},
        {"down", {2, 0}, {2, 4}, {"..P..", "..P..", "..P..", "..P.."}},
        {"diagonal", {0, 0}, {4, 4}, {"P....", ".P...", "..P..", "...P."}},
        {"shallow", {0, 0}, {4, 2}, {"PP...", "..PP.", ".....", "....."}},
        {"one point", {1, 1}, {1, 1}, {".....", ".....", ".....", "....."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Canvas c(5, 4);
        MoveToEx(c.dc(), row.from.x, row.from.y, nullptr);
        ASSERT_TRUE(LineTo(c.dc(), row.to.x, row.to.y));
        EXPECT_EQ(c.picture(), row.expected);
        POINT at;
        // The position moves to the end point although that pixel is not painted, so a following
        // line begins there and fills it in.
        GetCurrentPositionEx(c.dc(), &at);
        EXPECT_EQ(at.x, row.to.x);
        EXPECT_EQ(at.y, row.to.y);
    }
}

TEST(Lines, PolylineJoinsItsSegments)
{
    Canvas c(5, 4);
    const POINT path[] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
    ASSERT_TRUE(Polyline(c.dc(), path, 4));
    // Each corner is painted as the start of the next segment. The path is not closed, and its
    // last point (0,3) stays white.
    EXPECT_EQ(c.picture(), (Picture{"PPPP.", "...P.", "...P.", ".PPP."}));
}

TEST(Lines, DotsLeaveGapsInTheBackgroundWhenOpaque)
{
    Canvas c(12, 2, PS_DOT);
    SetBkColor(c.dc(), RGB(0, 0, 255));
    MoveToEx(c.dc(), 0, 0, nullptr);
    LineTo(c.dc(), 12, 0);
    SetBkMode(c.dc(), TRANSPARENT);
    MoveToEx(c.dc(), 0, 1, nullptr);
    LineTo(c.dc(), 12, 1);
    // Three pixels on and three off, so 12 pixels hold two full periods. The gaps are blue in the
    // opaque mode and untouched in the transparent one.
    EXPECT_EQ(c.picture(), (Picture{"PPPgggPPPggg", "PPP...PPP..."}));
}

TEST(Lines, WideLinesHaveRoundEnds)
{
    Canvas c(9, 5, PS_SOLID, 3);
    MoveToEx(c.dc(), 2, 2, nullptr);
    LineTo(c.dc(), 6, 2);
    // The pen reaches one pixel beyond the path on each side: columns 1 to 7 and rows 1 to 3. Here
    // the end point is covered too, and at this width a round end fills its whole 3 x 3 square.
    EXPECT_EQ(c.picture(), (Picture{".........", ".PPPPPPP.", ".PPPPPPP.", ".PPPPPPP.", "........."}));
}

TEST(Lines, FarAwayCoordinatesDrawOnlyWhatShows)
{
    Canvas c(4, 3);
    // The line is 200 million pixels long and four of them show. Walking along all of it would
    // make the test crawl, so the drawing has to be cut to the picture first.
    MoveToEx(c.dc(), -100000000, 1, nullptr);
    ASSERT_TRUE(LineTo(c.dc(), 100000000, 1));
    EXPECT_EQ(c.picture(), (Picture{"....", "PPPP", "...."}));
    ASSERT_TRUE(Ellipse(c.dc(), -100000000, -100000000, 100000000, 100000000));
}

TEST(Mapping, OriginsMoveAndExtentsScale)
{
    Dib dib(6, 4, kWhite);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SetViewportOrgEx(dib.dc(), 1, 1, nullptr);
    const RECT one{0, 0, 1, 1};
    FillRect(dib.dc(), &one, red);
    EXPECT_EQ(dib.at(1, 1), kRed);

    // The extents set below take effect because of this mode; in MM_TEXT one unit is one pixel.
    // The origin (1,1) carries over.
    ASSERT_EQ(SetMapMode(dib.dc(), MM_ANISOTROPIC), MM_TEXT);
    SetWindowExtEx(dib.dc(), 1, 1, nullptr);
    SetViewportExtEx(dib.dc(), 2, -1, nullptr);
    dib.fill(kWhite);
    // Device x is 1 + 2x and device y is 1 - y. The top -2 becomes 3 and the bottom 0 becomes 1,
    // so the rectangle arrives upside down and has to be put in order before it is filled.
    const RECT two{0, -2, 2, 0};
    FillRect(dib.dc(), &two, red); // x doubled, y flipped: device (1,1) to (5,3)
    EXPECT_EQ(dib.picture(kLegend), (Picture{"......", ".BBBB.", ".BBBB.", "......"}));

    POINT p{2, -2};
    LPtoDP(dib.dc(), &p, 1);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 3);
    DPtoLP(dib.dc(), &p, 1);
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(p.y, -2);
    DeleteObject(red);
}

TEST(Mapping, IsotropicKeepsBothAxesAlike)
{
    Dib dib(1, 1);
    SetMapMode(dib.dc(), MM_ISOTROPIC);
    // The window extent goes first, because the viewport extent is fitted to it when it is set.
    SetWindowExtEx(dib.dc(), 100, 100, nullptr);
    SetViewportExtEx(dib.dc(), 400, 200, nullptr);
    SIZE viewport;
    GetViewportExtEx(dib.dc(), &viewport);
    // The wider axis is cut back: 400 per 100 units across and 200 per 100 down become 200 for
    // both.
    EXPECT_EQ(viewport.cx, 200);
    EXPECT_EQ(viewport.cy, 200);
}

TEST(Mapping, WorldTransformTranslatesInAdvancedModeOnly)
{
    Dib dib(4, 1, kWhite);
    const XFORM move{1, 0, 0, 1, 2, 0};
    // Refused, because a context starts in the compatible mode.
    EXPECT_FALSE(SetWorldTransform(dib.dc(), &move));
    ASSERT_EQ(SetGraphicsMode(dib.dc(), GM_ADVANCED), GM_COMPATIBLE);
    ASSERT_TRUE(SetWorldTransform(dib.dc(), &move));
    const XFORM turn{0, 1, -1, 0, 0, 0};
    // A quarter turn is refused and leaves the earlier shift in force, so the pixel set at 0 lands
    // on column 2.
    EXPECT_FALSE(SetWorldTransform(dib.dc(), &turn));
    SetPixel(dib.dc(), 0, 0, RGB(255, 0, 0));
    EXPECT_EQ(dib.at(2, 0), kRed);
    // Leaving the advanced mode leaves the transform out.
    SetGraphicsMode(dib.dc(), GM_COMPATIBLE);
    SetPixel(dib.dc(), 0, 0, RGB(0, 0, 255));
    EXPECT_EQ(dib.at(0, 0), kBlue);
}

TEST(Mapping, MetricModeMeasuresTenthsOfMillimetresUpwards)
{
    Dib dib(1, 1);
    ASSERT_EQ(SetMapMode(dib.dc(), MM_LOMETRIC), MM_TEXT);
    // A unit is 0.1 mm and y grows upwards, so 254 units are 25.4 mm, or 96 pixels at 96 per inch,
    // and -254 is downwards. One pixel is allowed for rounding.
    POINT p{254, -254}; // one inch right, one inch down
    LPtoDP(dib.dc(), &p, 1);
    EXPECT_NEAR(p.x, 96, 1);
    EXPECT_NEAR(p.y, 96, 1);
    EXPECT_GT(GetDeviceCaps(dib.dc(), HORZRES), 0);
    EXPECT_EQ(GetDeviceCaps(dib.dc(), LOGPIXELSX), 96);
}
