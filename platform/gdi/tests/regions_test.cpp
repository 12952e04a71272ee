/*
 * Checks GDI regions first as plain sets of pixels, then as clips that limit drawing, then as
 * shapes to be painted. The region tests ask for the box, the complexity or single points, and
 * compare whole shapes as rows of text. The clipping and painting tests draw into a small white
 * Dib in memory and read its pixels back. Clips are held in device pixels, while the drawing calls
 * take logical coordinates.
 */
#include "platform/gdi/gdi.h"
#include "platform/gdi/tests/dib.h"

#include <gtest/gtest.h>

#include <vector>

using vtest::Dib;

namespace {

// Pixels in the Dib are 0x00RRGGBB. RGB() puts red in the low byte instead, so these constants
// can't stand in for a COLORREF.
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kRed = 0x00FF0000;

// An owned region handle.
struct Rgn {
    // Takes over the handle and deletes it at the end of the scope. Copying is ruled out because
    // two owners would delete the same region twice.
    explicit Rgn(HRGN h) : handle(h) {}
    ~Rgn() { DeleteObject(handle); }
    Rgn(const Rgn&) = delete;
    Rgn& operator=(const Rgn&) = delete;
    operator HRGN() const { return handle; }
    HRGN handle;
};

// RECT has no comparison of its own.
bool sameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The pixels of a region within a box, as text ('#' inside).
std::vector<std::string> pixelsOf(HRGN region, int width, int height)
{
    // One string per row, top row first, so that an expected shape can be written the way it
    // looks.
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x)
            row += PtInRegion(region, x, y) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

} // namespace

TEST(Regions, CombineGivesTheSetAndItsComplexity)
{
    struct Row {
        const char* name;
        int mode;
        int complexity;
        RECT box;
    };
    // (0,0)-(4,4) against (2,2)-(6,6).
    const Row rows[] = {
        {"and", RGN_AND, SIMPLEREGION, {2, 2, 4, 4}},
        {"or", RGN_OR, COMPLEXREGION, {0, 0, 6, 6}},
        {"xor", RGN_XOR, COMPLEXREGION, {0, 0, 6, 6}},
        {"diff", RGN_DIFF, COMPLEXREGION, {0, 0, 4, 4}},
        {"copy", RGN_COPY, SIMPLEREGION, {0, 0, 4, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rgn a(CreateRectRgn(0, 0, 4, 4));
        Rgn b(CreateRectRgn(2, 2, 6, 6));
        // CombineRgn writes into a region that already exists, so an empty one is made to receive
        // the result.
        Rgn out(CreateRectRgn(0, 0, 0, 0));
        EXPECT_EQ(CombineRgn(out, a, b, row.mode), row.complexity);
        RECT box;
        EXPECT_EQ(GetRgnBox(out, &box), row.complexity);
        EXPECT_TRUE(sameRect(box, row.box));
        // RGN_COPY takes the first region and ignores the second, so b counts as absent there.
        const bool inA = true, inB = row.mode != RGN_COPY;
        // (3,3) lies in both, (1,1) only in a, (5,5) only in b.
        EXPECT_EQ(PtInRegion(out, 3, 3) != 0, row.mode == RGN_AND || row.mode == RGN_OR || row.mode == RGN_COPY);
        EXPECT_EQ(PtInRegion(out, 1, 1) != 0, inA && row.mode != RGN_AND);
        EXPECT_EQ(PtInRegion(out, 5, 5) != 0, inB && (row.mode == RGN_OR || row.mode == RGN_XOR));
    }
}

TEST(Regions, TouchingRectanglesJoinIntoOne)
{
    Rgn a(CreateRectRgn(0, 0, 10, 5));
    // Bottom edges are exclusive: a ends before row 5 and b starts on it, so they touch without a
    // gap or an overlap.
    Rgn b(CreateRectRgn(0, 5, 10, 10));
    Rgn out(CreateRectRgn(0, 0, 0, 0));
    EXPECT_EQ(CombineRgn(out, a, b, RGN_OR), SIMPLEREGION);
    Rgn whole(CreateRectRgn(0, 0, 10, 10));
    EXPECT_TRUE(EqualRgn(out, whole));
    // A region minus itself is empty, which is reported as NULLREGION and not as an error.
    EXPECT_EQ(CombineRgn(out, whole, whole, RGN_DIFF), NULLREGION);
}

TEST(Regions, RectangleExcludesRightAndBottomAndIsNormalised)
{
    // The corners are given in the wrong order on purpose; they are sorted to (1,1)-(4,3), which
    // holds columns 1 to 3 and rows 1 and 2.
    Rgn r(CreateRectRgn(4, 3, 1, 1));
    RECT box;
    EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
    EXPECT_TRUE(sameRect(box, RECT{1, 1, 4, 3}));
    EXPECT_TRUE(PtInRegion(r, 1, 1));
    EXPECT_TRUE(PtInRegion(r, 3, 2));
    EXPECT_FALSE(PtInRegion(r, 4, 2));
    EXPECT_FALSE(PtInRegion(r, 3, 3));
    // The box moves to (0,11)-(3,13), so (0,11) is now inside and (1,1) is not.
    EXPECT_EQ(OffsetRgn(r, -1, 10), SIMPLEREGION);
    EXPECT_TRUE(PtInRegion(r, 0, 11));
    EXPECT_FALSE(PtInRegion(r, 1, 1));
}

TEST(Regions, EllipseFitsItsBoxAndIsSymmetric)
{
    Rgn r(CreateEllipticRgn(0, 0, 9, 7));
    RECT box;
    EXPECT_EQ(GetRgnBox(r, &box), COMPLEXREGION);
    EXPECT_TRUE(sameRect(box, RECT{0, 0, 9, 7}));
    const std::vector<std::string> expected = {
        "..#####..",
        ".#######.",
        "#########",
        "#########",
        "#########",
        ".#######.",
        "..#####..",
    };
    EXPECT_EQ(pixelsOf(r, 9, 7), expected);
}

TEST(Regions, RoundedRectangleAndPolygon)
{
    // A corner ellipse of 4 x 4 takes just one pixel off each corner.
    Rgn round(CreateRoundRectRgn(0, 0, 8, 6, 4, 4));
    const std::vector<std::string> rounded = {
        ".######.",
        "########",
        "########",
        "########",
        "########",
        ".######.",
    };
    EXPECT_EQ(pixelsOf(round, 8, 6), rounded);

    const POINT triangle[] = {{0, 0}, {6, 0}, {0, 6}};
    // The slanted edge is x + y = 6. In row 0 it crosses the centre line at 5.5, so the pixel
    // centred on 4.5 counts and the one centred exactly on 5.5 does not. In row 5 the crossing is
    // at 0.5, which leaves the row empty.
    Rgn poly(CreatePolygonRgn(triangle, 3, ALTERNATE));
    // Pixels count when their centres lie inside: the slanted edge passes through (5.5, 0.5).
    const std::vector<std::string> expected = {
        "#####.",
        "####..",
        "###...",
        "##....",
        "#.....",
        "......",
    };
    EXPECT_EQ(pixelsOf(poly, 6, 6), expected);
}

TEST(Regions, WindingModeFillsWhatAlternateLeavesOut)
{
    // Two overlapping squares drawn in one path, both the same way round.
    const POINT path[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {2, 2}, {6, 2}, {6, 6}, {2, 6}, {2, 2}};
    // The point (3,3) lies in both squares. ALTERNATE counts two crossings, which is even and so
    // outside; WINDING adds two turns the same way, which is not zero and so inside. The line
    // joining the squares is walked once each way and cancels out.
    Rgn alternate(CreatePolygonRgn(path, 10, ALTERNATE));
    Rgn winding(CreatePolygonRgn(path, 10, WINDING));
    EXPECT_FALSE(PtInRegion(alternate, 3, 3));
    EXPECT_TRUE(PtInRegion(winding, 3, 3));
    EXPECT_TRUE(PtInRegion(alternate, 1, 1));
    EXPECT_TRUE(PtInRegion(winding, 5, 5));
}

TEST(Regions, StaleAndForeignHandlesAreRefused)
{
    // A bare handle, because the test deletes it itself and then goes on using the stale value.
    HRGN r = CreateRectRgn(0, 0, 1, 1);
    ASSERT_TRUE(DeleteObject(r));
    RECT box;
    EXPECT_EQ(GetRgnBox(r, &box), RGN_ERROR);
    EXPECT_FALSE(PtInRegion(r, 0, 0));
    HBRUSH brush = CreateSolidBrush(0);
    Rgn out(CreateRectRgn(0, 0, 0, 0));
    // A live handle of another kind must be refused too, not read as a region.
    EXPECT_EQ(CombineRgn(out, reinterpret_cast<HRGN>(brush), out, RGN_OR), RGN_ERROR);
    DeleteObject(brush);
}

TEST(Regions, HugeShapesCostOnlyWhatTheyShow)
{
    // The box is 4000000000 wide, more than a signed 32-bit number holds. The point (70000, 0)
    // lies well within such an ellipse but is expected outside, so the region is cut to a limited
    // range of coordinates.
    Rgn r(CreateEllipticRgn(-2000000000, -2000000000, 2000000000, 2000000000));
    EXPECT_TRUE(PtInRegion(r, 0, 0));
    EXPECT_FALSE(PtInRegion(r, 70000, 0));
}

TEST(Clipping, SelectedRegionLimitsDrawingAndIsACopy)
{
    Dib dib(6, 4, kWhite);
    HRGN clip = CreateRectRgn(1, 1, 3, 3);
    EXPECT_EQ(SelectClipRgn(dib.dc(), clip), SIMPLEREGION);
    // The context holds its own copy: changing or deleting the region changes nothing.
    OffsetRgn(clip, 2, 0);
    DeleteObject(clip);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT all{0, 0, 6, 4};
    FillRect(dib.dc(), &all, red);
    const std::vector<std::string> expected = {"......", ".##...", ".##...", "......"};
    EXPECT_EQ(dib.picture({{kWhite, '.'}, {kRed, '#'}}), expected);

    RECT box;
    EXPECT_EQ(GetClipBox(dib.dc(), &box), SIMPLEREGION);
    EXPECT_TRUE(sameRect(box, RECT{1, 1, 3, 3}));

    // A null region removes the clip, so the next fill reaches the far corner (5,3).
    EXPECT_EQ(SelectClipRgn(dib.dc(), nullptr), SIMPLEREGION);
    FillRect(dib.dc(), &all, red);
    EXPECT_EQ(dib.at(5, 3), kRed);
    DeleteObject(red);
}

TEST(Clipping, IntersectAndExcludeRectanglesWorkInLogicalCoordinates)
{
    Dib dib(8, 3, kWhite);
    SetViewportOrgEx(dib.dc(), 2, 0, nullptr);
    IntersectClipRect(dib.dc(), 0, 0, 5, 3); // device columns 2 to 6
    ExcludeClipRect(dib.dc(), 1, 1, 2, 2);   // device pixel (3, 1)
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // With the origin at column 2, this covers device columns 0 to 7, the full width; what stays
    // white is due to the clip alone.
    const RECT all{-2, 0, 6, 3};
    FillRect(dib.dc(), &all, red);
    const std::vector<std::string> expected = {"..#####.", "..#.###.", "..#####."};
    EXPECT_EQ(dib.picture({{kWhite, '.'}, {kRed, '#'}}), expected);

    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    // The result 1 means that a clip is set. The copy is in device coordinates: the hole is at
    // (3,1), not at the logical (1,1).
    EXPECT_EQ(GetClipRgn(dib.dc(), copy), 1);
    EXPECT_TRUE(PtInRegion(copy, 2, 1));
    EXPECT_FALSE(PtInRegion(copy, 3, 1));
    DeleteObject(copy);
    DeleteObject(red);
}

TEST(Clipping, SaveAndRestoreBringTheClipBack)
{
    Dib dib(4, 1, kWhite);
    const int depth = SaveDC(dib.dc());
    EXPECT_EQ(depth, 1);
    IntersectClipRect(dib.dc(), 0, 0, 1, 1);
    // -1 names the most recently saved state, here the one from before the clip was narrowed.
    ASSERT_TRUE(RestoreDC(dib.dc(), -1));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT all{0, 0, 4, 1};
    FillRect(dib.dc(), &all, red);
    EXPECT_EQ(dib.at(3, 0), kRed);
    EXPECT_FALSE(RestoreDC(dib.dc(), -1)); // nothing saved any more
    DeleteObject(red);
}

TEST(RegionPainting, FillFrameAndInvert)
{
    Dib dib(7, 5, kWhite);
    HRGN r = CreateRectRgn(1, 0, 6, 5);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // The frame is 2 wide at the sides and 1 high at top and bottom. Of columns 1 to 5 that leaves
    // column 3 open in rows 1 to 3.
    ASSERT_TRUE(FrameRgn(dib.dc(), r, red, 2, 1));
    std::vector<std::string> expected = {".#####.", ".##.##.", ".##.##.", ".##.##.", ".#####."};
    EXPECT_EQ(dib.picture({{kWhite, '.'}, {kRed, '#'}}), expected);

    ASSERT_TRUE(InvertRgn(dib.dc(), r));
    expected = {".#####.", ".##R##.", ".##R##.", ".##R##.", ".#####."};
    // White becomes black, red becomes cyan.
    EXPECT_EQ(dib.picture({{kWhite, '.'}, {0x0000FFFF, '#'}, {0, 'R'}}), expected);

    ASSERT_TRUE(FillRgn(dib.dc(), r, red));
    EXPECT_EQ(dib.at(3, 2), kRed);
    // A region handle passed as the brush makes the call fail.
    EXPECT_FALSE(FillRgn(dib.dc(), r, reinterpret_cast<HBRUSH>(r)));
    DeleteObject(red);
    DeleteObject(r);
}
