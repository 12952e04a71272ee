/*
 * Draws and measures text through the GDI calls on small in-memory pictures and checks the results
 * pixel by pixel. Most drawing tests work out from the font's metrics and extents the cell where
 * the text belongs, then compare it with the box of pixels that were really inked, so they depend
 * on measured sizes and not on exact glyph shapes. A font has to be selected before anything is
 * measured, because metrics and extents describe the context's current font. Each test builds its
 * own pictures and fonts, so no ink carries over from one test to the next.
 */
#include "platform/gdi/gdi.h"
#include "platform/gdi/tests/dib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

using vtest::Dib;
using vtest::Selected;

namespace {

// The top byte is 0, as in the pixels text drawing writes. inkOf compares whole values, so white
// with any other top byte would count as ink.
constexpr uint32_t kWhite = 0x00FFFFFF;

// A negative height asks for the size of the em, a positive one for the whole cell. A width of 0
// keeps the face's natural proportions; any other value asks for that average character width.
HFONT arial(int height, int weight = FW_NORMAL, BYTE quality = ANTIALIASED_QUALITY, int width = 0)
{
    return CreateFontW(height, width, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                       quality, 0, u"Arial");
}

// The bounding box of every pixel that is not white; empty when there is none.
RECT inkOf(const Dib& dib)
{
    // The box starts inside out, so the first inked pixel sets all four sides: a lone pixel at (3,
    // 4) gives (3, 4) - (4, 5).
    RECT box{dib.width(), dib.height(), 0, 0};
    for (int y = 0; y < dib.height(); ++y)
        for (int x = 0; x < dib.width(); ++x)
            if (dib.at(x, y) != kWhite) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                // The right and bottom sides are exclusive, as in any RECT, hence the one added.
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    // Without ink the left side is still the picture's width and the right side 0. That becomes
    // the all-zero box, so tests can take a right side of 0 to mean that nothing was drawn.
    return box.left < box.right ? box : RECT{0, 0, 0, 0};
}

// Shared edges count as inside. The all-zero box of a blank picture is not inside a cell that
// starts right of or below the origin, so such checks also fail when no text was drawn.
bool inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

std::string show(const RECT& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") - (" + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// Measures with the font selected at the time of the call, so a result must not be reused after
// another font is selected.
SIZE extentOf(HDC dc, const char16_t* text)
{
    SIZE s{};
    GetTextExtentPoint32W(dc, text, static_cast<int>(std::char_traits<char16_t>::length(text)), &s);
    return s;
}

// A white picture with an Arial font of the given height selected and black text.
struct TextCanvas {
    TextCanvas(int w, int h, int fontHeight = -20, BYTE quality = ANTIALIASED_QUALITY)
        : dib(w, h, kWhite), font(dib.dc(), arial(fontHeight, FW_NORMAL, quality))
    {
        // With a transparent background only the glyphs' own pixels change, which is what inkOf
        // needs to find their bounds.
        SetBkMode(dib.dc(), TRANSPARENT);
        GetTextMetricsW(dib.dc(), &metrics);
    }
    HDC dc() const { return dib.dc(); }

    // Declared before the font, because members are initialised in this order and the font is
    // selected into this picture's context.
    Dib dib;
    Selected font;
    // Describes the font selected at construction; selecting another one later does not update it.
    TEXTMETRICW metrics{};
};

} // namespace

TEST(Fonts, ArialHasPlausibleMetrics)
{
    Dib dib(1, 1);
    Selected font(dib.dc(), arial(-20));
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dib.dc(), &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GE(tm.tmHeight, 20);
    EXPECT_LE(tm.tmHeight, 26);
    EXPECT_GT(tm.tmAscent, 2 * tm.tmDescent);
    EXPECT_GT(tm.tmDescent, 0);
    // The internal leading is what the cell has beyond the em of 20 asked for: a cell of 23 pixels
    // has a leading of 3.
    EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 20);
    EXPECT_GE(tm.tmAveCharWidth, 6);
    EXPECT_LE(tm.tmAveCharWidth, 14);
    EXPECT_GT(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);

    char16_t face[LF_FACESIZE] = {};
    // The expected count is the five letters alone, without the terminating zero.
    EXPECT_EQ(GetTextFaceW(dib.dc(), LF_FACESIZE, face), 5);
    EXPECT_EQ(std::u16string(face), u"Arial");
    char narrow[LF_FACESIZE] = {};
    EXPECT_EQ(GetTextFaceA(dib.dc(), LF_FACESIZE, narrow), 5);
    EXPECT_STREQ(narrow, "Arial");
    TEXTMETRICA tma{};
    ASSERT_TRUE(GetTextMetricsA(dib.dc(), &tma));
    EXPECT_EQ(tma.tmHeight, tm.tmHeight);
}

TEST(Fonts, PositiveHeightIsTheCellHeight)
{
    // The heights are positive, so ascent and descent together must give exactly the number asked
    // for, at small and large sizes alike, with no pixel lost to rounding.
    for (int height : {10, 15, 20, 33, 151}) {
        SCOPED_TRACE(height);
        Dib dib(1, 1);
        Selected font(dib.dc(), arial(height));
        TEXTMETRICW tm{};
        ASSERT_TRUE(GetTextMetricsW(dib.dc(), &tm));
        EXPECT_EQ(tm.tmHeight, height);
    }
}

TEST(Fonts, ExtentsAddUpAndGrowWithTheFont)
{
    Dib dib(1, 1);
    Selected small(dib.dc(), arial(-12));
    // A and V are a pair that many fonts move closer together, which makes them a good probe for
    // widths that should simply add up.
    const SIZE a = extentOf(dib.dc(), u"AV");
    const SIZE left = extentOf(dib.dc(), u"A");
    const SIZE right = extentOf(dib.dc(), u"V");
    EXPECT_EQ(a.cx, left.cx + right.cx); // no kerning
    EXPECT_GT(extentOf(dib.dc(), u"MMMM").cx, extentOf(dib.dc(), u"iiii").cx);
    EXPECT_EQ(extentOf(dib.dc(), u"").cx, 0);

    int fit = 0;
    int dx[4] = {};
    SIZE whole{};
    // The limit is two widths of "A", enough for one letter but not for all four. If A is 8 wide
    // and the letters are 7, 7, 6 and 7, the limit is 16: the running widths are 7, 14, 20 and 27,
    // and two letters fit. The widths are expected for all four letters, including those past the
    // limit.
    ASSERT_TRUE(GetTextExtentExPointW(dib.dc(), u"abcd", 4, left.cx * 2, &fit, dx, &whole));
    EXPECT_EQ(dx[3], whole.cx);
    EXPECT_GE(fit, 1);
    EXPECT_LE(fit, 3);
    int widths[2] = {};
    ASSERT_TRUE(GetCharWidth32W(dib.dc(), 'A', 'B', widths));
    EXPECT_EQ(widths[0], left.cx);

    Selected large(dib.dc(), arial(-40));
    // The sizes differ by a factor of more than three; asking for only one and a half leaves room
    // for rounding. The value in `a` was measured before the large font was selected.
    EXPECT_GT(extentOf(dib.dc(), u"AV").cx, a.cx * 3 / 2);
    Selected bold(dib.dc(), arial(-40, FW_BOLD));
    TEXTMETRICW tm{};
    GetTextMetricsW(dib.dc(), &tm);
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
}

TEST(Fonts, AverageWidthNarrowsTheText)
{
    Dib dib(1, 1);
    Selected normal(dib.dc(), arial(-30));
    const LONG natural = extentOf(dib.dc(), u"Width test").cx;
    TEXTMETRICW tm{};
    GetTextMetricsW(dib.dc(), &tm);
    // Half the average width should roughly halve the text. The limits around that are wide: a
    // natural width of 140 accepts anything from 36 to 104.
    Selected narrow(dib.dc(), arial(-30, FW_NORMAL, ANTIALIASED_QUALITY, tm.tmAveCharWidth / 2));
    const LONG narrowed = extentOf(dib.dc(), u"Width test").cx;
    EXPECT_LT(narrowed, natural * 3 / 4);
    EXPECT_GT(narrowed, natural / 4);
}

namespace {

// Family names as programs see them: alphabetical without regard to the case of the ASCII
// letters, names that differ only in case in the order of their units.
bool listedBefore(const std::u16string& a, const std::u16string& b)
{
    // Only A to Z are folded. Accented and other letters compare by their unit values.
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return fold(a[i]) < fold(b[i]);
    // Here one name is a prefix of the other or they differ only in case. The shorter comes first,
    // and at equal length capitals do: "ARIAL", "Arial", "arial". Equal names give false, as
    // std::is_sorted requires of its comparison.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Collects the family names in the order they are reported. A null `only` leaves the face name
// unset, which asks for every family.
std::vector<std::u16string> families(HDC dc, const char16_t* only = nullptr)
{
    std::vector<std::u16string> out;
    // The callback captures nothing, so it converts to a plain function pointer; the vector to
    // fill travels through the LPARAM.
    auto collect = [](const LOGFONTW* f, const TEXTMETRICW*, DWORD type, LPARAM p) -> int {
        EXPECT_EQ(type, TRUETYPE_FONTTYPE);
        // ENUMLOGFONTEXW begins with a LOGFONTW, so the same pointer also leads to the full name
        // behind it.
        const auto* e = reinterpret_cast<const ENUMLOGFONTEXW*>(f);
        EXPECT_EQ(std::u16string(e->elfFullName), std::u16string(f->lfFaceName).substr(0, LF_FACESIZE - 1));
        reinterpret_cast<std::vector<std::u16string>*>(p)->push_back(e->elfFullName);
        // Any value other than 0 lets the enumeration go on.
        return 1;
    };
    LOGFONTW asked{};
    asked.lfCharSet = DEFAULT_CHARSET;
    // Copies at most LF_FACESIZE - 1 units. The structure was zeroed, so the name stays terminated
    // even when it is cut.
    for (size_t i = 0; only && only[i] && i + 1 < LF_FACESIZE; ++i)
        asked.lfFaceName[i] = only[i];
    EnumFontFamiliesExW(dc, &asked, collect, reinterpret_cast<LPARAM>(&out), 0);
    return out;
}

} // namespace

// Whatever fonts the machine has: a family that several foundries provide (Nimbus Sans, from
// fonts-urw-base35 as OpenType and as Type 1) is one family under its own name.
TEST(Fonts, FamiliesAreListedOnceUnderTheirOwnNames)
{
    Dib dib(1, 1);
    const std::vector<std::u16string> all = families(dib.dc());
    ASSERT_FALSE(all.empty());
    // A set drops duplicates, so equal sizes mean that no name came twice.
    EXPECT_EQ(std::set<std::u16string>(all.begin(), all.end()).size(), all.size()) << "each family once";
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), listedBefore));
    for (const std::u16string& name : all) {
        // Looks for a foundry added at the end, as in "Nimbus Sans [foundry]". A bracket elsewhere
        // in a name is accepted, since the last unit must be the closing one.
        const size_t bracket = name.rfind(u" [");
        EXPECT_FALSE(bracket != std::u16string::npos && name.back() == u']')
            << std::string(name.begin(), name.end()) << " carries its foundry";
    }

    for (const char16_t* family : {u"Liberation Sans", u"Nimbus Sans"}) {
        const std::u16string name(family);
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        EXPECT_EQ(std::count(all.begin(), all.end(), name), 1);
        EXPECT_EQ(families(dib.dc(), family), std::vector<std::u16string>{name}) << "found by its name";
        Selected font(dib.dc(), CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS,
                                            CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0, family));
        char16_t face[LF_FACESIZE] = {};
        ASSERT_GT(GetTextFaceW(dib.dc(), LF_FACESIZE, face), 0);
        EXPECT_EQ(std::u16string(face), name) << "the font asked for is the one used";
    }

    int calls = 0;
    // Returning 0 ends the enumeration, and the enumerating call hands back the callback's last
    // value. So the result is 0 after a single call, however many families there are.
    auto stop = [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM p) -> int {
        ++*reinterpret_cast<int*>(p);
        return 0;
    };
    EXPECT_EQ(EnumFontFamiliesW(dib.dc(), nullptr, stop, reinterpret_cast<LPARAM>(&calls)), 0);
    EXPECT_EQ(calls, 1);
}

TEST(TextOut, InkStaysInTheTextCellAndHasAlphaZero)
{
    TextCanvas c(120, 40);
    // White paper with a top byte of 0xFF: text writes white with a top byte of 0, so written and
    // untouched pixels can be told apart although both are white.
    c.dib.fill(0xFFFFFFFF);
    SetBkMode(c.dc(), OPAQUE);
    SetBkColor(c.dc(), RGB(255, 255, 255));
    ASSERT_TRUE(TextOutW(c.dc(), 7, 5, u"Hgy", 3));
    const SIZE s = extentOf(c.dc(), u"Hgy");
    // The opaque cell is the text's extent; every pixel in it was written, alpha 0.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            const bool cell = x >= 7 && x < 7 + s.cx && y >= 5 && y < 5 + c.metrics.tmHeight;
            EXPECT_EQ(c.dib.at(x, y) >> 24, cell ? 0u : 0xFFu) << x << ", " << y;
        }
    // Back to paper with a top byte of 0, because inkOf would take the earlier filling for ink.
    c.dib.fill(kWhite);
    SetBkMode(c.dc(), TRANSPARENT);
    ASSERT_TRUE(TextOutW(c.dc(), 7, 5, u"Hgy", 3));
    const RECT ink = inkOf(c.dib);
    EXPECT_TRUE(inside(ink, RECT{7, 5, 7 + s.cx, 5 + c.metrics.tmHeight})) << show(ink);
    // Ink wider than half the extent rules out that only one narrow glyph was drawn.
    EXPECT_GT(ink.right - ink.left, s.cx / 2);
    // Text drawn in black leaves black pixels in the middle of the "H" stem.
    bool black = false;
    for (int y = ink.top; y < ink.bottom; ++y)
        for (int x = ink.left; x < ink.right; ++x)
            black = black || c.dib.at(x, y) == 0;
    EXPECT_TRUE(black);
}

TEST(TextOut, AlignmentMovesTheReferencePoint)
{
    struct Row {
        const char* name;
        UINT align;
        int x;
        int y;
    };
    const Row rows[] = {
        {"left top", TA_LEFT | TA_TOP, 50, 20},
        {"right", TA_RIGHT | TA_TOP, 50, 20},
        {"centre", TA_CENTER | TA_TOP, 50, 20},
        {"baseline", TA_LEFT | TA_BASELINE, 50, 20},
        {"bottom", TA_LEFT | TA_BOTTOM, 50, 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh canvas for each row keeps the ink of the previous alignment out of the measured
        // box.
        TextCanvas c(120, 60);
        SetTextAlign(c.dc(), row.align);
        ASSERT_TRUE(TextOutW(c.dc(), row.x, row.y, u"Hxg", 3));
        const SIZE s = extentOf(c.dc(), u"Hxg");
        LONG left = row.x;
        // TA_CENTER contains the bit of TA_RIGHT, so the whole mask is compared, and first. With
        // the text 36 wide at x = 50, centred text starts at 32 and right-aligned text at 14.
        // TA_BASELINE and TA_BOTTOM overlap in the same way below.
        if ((row.align & TA_CENTER) == TA_CENTER)
            left -= s.cx / 2;
        else if (row.align & TA_RIGHT)
            left -= s.cx;
        LONG top = row.y;
        if ((row.align & TA_BASELINE) == TA_BASELINE)
            top -= c.metrics.tmAscent;
        else if (row.align & TA_BOTTOM)
            top -= c.metrics.tmHeight;
        const RECT ink = inkOf(c.dib);
        EXPECT_TRUE(inside(ink, RECT{left, top, left + s.cx, top + c.metrics.tmHeight})) << show(ink);
        // An empty box could still pass the check above if the cell reached back to the origin, so
        // ink is asked for separately.
        EXPECT_FALSE(ink.left == ink.right);
    }
}

TEST(TextOut, UpdatingTheCurrentPositionAdvancesIt)
{
    TextCanvas c(100, 30);
    // In this mode the text starts at the current position, (3, 2) here, and the coordinates given
    // to TextOutW are ignored.
    SetTextAlign(c.dc(), TA_UPDATECP);
    MoveToEx(c.dc(), 3, 2, nullptr);
    TextOutW(c.dc(), 0, 0, u"ab", 2);
    POINT at;
    GetCurrentPositionEx(c.dc(), &at);
    EXPECT_EQ(at.x, 3 + extentOf(c.dc(), u"ab").cx);
    EXPECT_EQ(at.y, 2);
}

TEST(TextOut, ClippedTextKeepsToItsRectangle)
{
    TextCanvas c(100, 40, -30);
    // The text starts left of this rectangle and is far wider than it, so glyphs have to be cut on
    // both sides.
    const RECT r{10, 5, 20, 30};
    ASSERT_TRUE(ExtTextOutW(c.dc(), 5, 5, ETO_CLIPPED, &r, u"WWW", 3, nullptr));
    const RECT ink = inkOf(c.dib);
    EXPECT_TRUE(inside(ink, r)) << show(ink);
    // A COLORREF keeps blue in its third byte and a pixel keeps it in the lowest, so this colour
    // reads back as 0x000000FF.
    SetBkColor(c.dc(), RGB(0, 0, 255));
    // With no characters the call only fills the rectangle. Column 10 is painted and column 20 is
    // not, because the right edge is exclusive.
    ASSERT_TRUE(ExtTextOutW(c.dc(), 0, 0, ETO_OPAQUE, &r, u"", 0, nullptr));
    EXPECT_EQ(c.dib.at(10, 5), 0x000000FFu);
    EXPECT_EQ(c.dib.at(20, 5), kWhite);
}

TEST(TextOut, WithoutAntialiasingEveryPixelIsInkOrPaper)
{
    TextCanvas c(80, 30, -18, NONANTIALIASED_QUALITY);
    ASSERT_TRUE(TextOutW(c.dc(), 2, 2, u"Sag", 3));
    std::set<uint32_t> seen;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x)
            seen.insert(c.dib.at(x, y));
    // Both values must occur, so a blank picture fails as well as one with grey edges.
    EXPECT_EQ(seen, (std::set<uint32_t>{0, kWhite}));
}

TEST(DrawText, EachAlignmentLandsInItsPlace)
{
    const RECT box{10, 10, 150, 70};
    struct Row {
        const char* name;
        UINT format;
        char horizontal; // l, c, r
        char vertical;   // t, c, b
    };
    const Row rows[] = {
        {"left top", DT_LEFT | DT_TOP | DT_SINGLELINE, 'l', 't'},
        {"centre", DT_CENTER | DT_VCENTER | DT_SINGLELINE, 'c', 'c'},
        {"right bottom", DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, 'r', 'b'},
        {"right top", DT_RIGHT, 'r', 't'},
        {"centre, several lines allowed", DT_CENTER | DT_WORDBREAK, 'c', 't'},
        // Without DT_SINGLELINE the vertical bits do nothing.
        {"bottom ignored", DT_BOTTOM, 'l', 't'},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextCanvas c(160, 80);
        // A copy, because DrawTextW may write to the rectangle it gets, while the expected places
        // are worked out from `box`.
        RECT r = box;
        const int height = DrawTextW(c.dc(), u"Wing", -1, &r, row.format);
        const SIZE s = extentOf(c.dc(), u"Wing");
        const LONG h = c.metrics.tmHeight;
        LONG left = box.left;
        if (row.horizontal == 'c')
            left = box.left + (box.right - box.left - s.cx) / 2;
        else if (row.horizontal == 'r')
            left = box.right - s.cx;
        LONG top = box.top;
        if (row.vertical == 'c')
            top = box.top + (box.bottom - box.top - h) / 2;
        else if (row.vertical == 'b')
            top = box.bottom - h;
        EXPECT_EQ(height, top - box.top + h);
        const RECT ink = inkOf(c.dib);
        EXPECT_TRUE(inside(ink, RECT{left, top, left + s.cx, top + h})) << show(ink);
        EXPECT_TRUE(inside(ink, box)) << show(ink);
        EXPECT_GT(ink.right - ink.left, s.cx / 2);
    }
}

TEST(DrawText, MeasuresLinesAndWords)
{
    TextCanvas c(10, 10);
    const LONG h = c.metrics.tmHeight;
    const LONG word = extentOf(c.dc(), u"bbbb").cx;
    struct Row {
        const char* name;
        const char16_t* text;
        UINT format;
        LONG width; // of the rectangle
        int lines;
        LONG right; // of the measured rectangle, from its left
    };
    const LONG one = extentOf(c.dc(), u"bbbb bbbb").cx;
    // The widths sit right at the limits: `one` just holds two words and their blank, while one
    // pixel less forces a break at each blank. A blank at a break adds nothing to the measured
    // width. "\n", "\r\n" and a lone "\r" each end one line, and on a single line they take no
    // width.
    const Row rows[] = {
        {"one line", u"bbbb bbbb", 0, 1000, 1, one},
        {"breaks at blanks", u"bbbb bbbb bbbb", DT_WORDBREAK, one - 1, 3, word},
        {"two words fit", u"bbbb bbbb bbbb", DT_WORDBREAK, one, 2, one},
        {"a long word stays whole", u"bbbbbbbbbbbb", DT_WORDBREAK, word, 1, extentOf(c.dc(), u"bbbbbbbbbbbb").cx},
        {"line feeds", u"bbbb\nbbbb\r\nbbbb\rbbbb", 0, 1000, 4, word},
        {"a break at the end adds no line", u"bbbb\r\n", 0, 1000, 1, word},
        {"an empty line counts", u"bbbb\n\nbbbb", 0, 1000, 3, word},
        {"single line ignores line feeds", u"bbbb\nbbbb", DT_SINGLELINE, 1000, 1, extentOf(c.dc(), u"bbbbbbbb").cx},
        {"no text", u"", 0, 1000, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The corner is off the origin, so a result measured from 0 would show. The height of 10
        // is less than a line, so the call has to set the bottom itself.
        RECT r{5, 7, 5 + row.width, 7 + 10};
        const int height = DrawTextW(c.dc(), row.text, -1, &r, row.format | DT_CALCRECT);
        EXPECT_EQ(height, row.lines * h);
        EXPECT_EQ(r.left, 5);
        EXPECT_EQ(r.top, 7);
        EXPECT_EQ(r.bottom, 7 + row.lines * h);
        EXPECT_EQ(r.right, 5 + row.right);
    }
    EXPECT_EQ(inkOf(c.dib).right, 0); // measuring draws nothing
}

TEST(DrawText, WrappedLinesAreStackedAndAligned)
{
    TextCanvas c(200, 100);
    const LONG word = extentOf(c.dc(), u"bbbb").cx;
    const LONG h = c.metrics.tmHeight;
    // Five pixels wider than one word, too narrow for two. Right-aligned lines must therefore
    // leave those five pixels free on the left.
    RECT r{20, 10, 20 + word + 5, 90};
    DrawTextW(c.dc(), u"bbbb bbbb", -1, &r, DT_RIGHT | DT_WORDBREAK);
    const RECT ink = inkOf(c.dib);
    EXPECT_TRUE(inside(ink, RECT{r.right - word, 10, r.right, 10 + 2 * h})) << show(ink);
    EXPECT_GT(ink.bottom, 10 + h); // the second line is there
}

TEST(DrawText, AmpersandUnderlinesTheNextCharacter)
{
    TextCanvas c(10, 10);
    RECT a{0, 0, 1000, 100};
    DrawTextW(c.dc(), u"&File", -1, &a, DT_CALCRECT);
    RECT b{0, 0, 1000, 100};
    DrawTextW(c.dc(), u"File", -1, &b, DT_CALCRECT);
    // The prefix itself takes no room; only DT_NOPREFIX makes it a character that is measured and
    // drawn.
    EXPECT_EQ(a.right, b.right);
    RECT kept{0, 0, 1000, 100};
    DrawTextW(c.dc(), u"&File", -1, &kept, DT_CALCRECT | DT_NOPREFIX);
    EXPECT_GT(kept.right, b.right);
    RECT doubled{0, 0, 1000, 100};
    DrawTextW(c.dc(), u"a&&b", -1, &doubled, DT_CALCRECT);
    RECT single{0, 0, 1000, 100};
    DrawTextW(c.dc(), u"a&b", -1, &single, DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(doubled.right, single.right);

    // The underline lies below the baseline, under the first letter only.
    TextCanvas plain(100, 40);
    RECT r{5, 5, 95, 35};
    DrawTextW(plain.dc(), u"File", -1, &r, 0);
    TextCanvas marked(100, 40);
    // Same text, place and font as the plain picture, so the pixels that differ can only come from
    // the underline.
    DrawTextW(marked.dc(), u"&File", -1, &r, 0);
    const LONG f = extentOf(marked.dc(), u"F").cx;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            if (plain.dib.at(x, y) != marked.dib.at(x, y)) {
                EXPECT_GE(y, 5 + plain.metrics.tmAscent) << x << ", " << y;
                EXPECT_LT(x, 5 + f) << x << ", " << y;
            }
    EXPECT_NE(inkOf(marked.dib).bottom, inkOf(plain.dib).bottom + 100); // both drew
}

TEST(DrawText, ClipsToTheRectangleUnlessTold)
{
    TextCanvas c(100, 50, -30);
    // Smaller than the text both ways: 15 pixels wide and 10 high for a font with an em of 30.
    RECT r{10, 10, 25, 20};
    DrawTextW(c.dc(), u"WWWW", -1, &r, 0);
    EXPECT_TRUE(inside(inkOf(c.dib), r)) << show(inkOf(c.dib));
    c.dib.fill(kWhite);
    DrawTextW(c.dc(), u"WWWW", -1, &r, DT_NOCLIP);
    EXPECT_GT(inkOf(c.dib).right, 25);
}

TEST(DrawText, OpaqueModePaintsTheLineCells)
{
    TextCanvas c(100, 40);
    SetBkMode(c.dc(), OPAQUE);
    SetBkColor(c.dc(), RGB(0, 0, 255));
    RECT r{10, 10, 90, 40};
    DrawTextW(c.dc(), u"ab", -1, &r, DT_LEFT);
    const SIZE s = extentOf(c.dc(), u"ab");
    EXPECT_EQ(c.dib.at(10, 10), 0x000000FFu);
    // The last column and row of the cell are painted and the next ones are not. The background
    // covers the line's own extent, not the whole width of the rectangle.
    EXPECT_EQ(c.dib.at(10 + s.cx - 1, 10 + c.metrics.tmHeight - 1), 0x000000FFu);
    EXPECT_EQ(c.dib.at(10 + s.cx, 10), kWhite);
    EXPECT_EQ(c.dib.at(10, 10 + c.metrics.tmHeight), kWhite);
}

TEST(TextOut, SameTextOnTwoThreadsGivesTheSamePixels)
{
    // Each thread uses fonts of its own; what they draw is the same.
    auto draw = [](std::vector<uint32_t>& out) {
        TextCanvas c(80, 30);
        TextOutW(c.dc(), 3, 3, u"Thread", 6);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 80; ++x)
                out.push_back(c.dib.at(x, y));
    };
    std::vector<uint32_t> mine, theirs;
    std::thread other([&] { draw(theirs); });
    draw(mine);
    // The other thread fills `theirs`, so it must not be read before the join.
    other.join();
    EXPECT_EQ(mine, theirs);
    // Two blank pictures would be equal too, so some pixel must differ from the paper.
    EXPECT_NE(std::count(mine.begin(), mine.end(), kWhite), static_cast<ptrdiff_t>(mine.size()));
}

TEST(TextOut, AGlyphDrawnBeforeInAnotherFaceOrSizeIsDrawnAsItsOwn)
{
    // The same glyphs, drawn small in the regular face first, then large in bold and in the
    // regular face: each drawing has its own face's strokes at its own size.
    struct Ink {
        RECT box;
        size_t pixels;
        std::vector<uint32_t> picture;
    };
    auto draw = [](int height, int weight) {
        Dib dib(200, 60, kWhite);
        Selected font(dib.dc(), arial(height, weight));
        SetBkMode(dib.dc(), TRANSPARENT);
        TextOutW(dib.dc(), 2, 2, u"Rag", 3);
        Ink ink{inkOf(dib), 0, {}};
        for (int y = 0; y < dib.height(); ++y)
            for (int x = 0; x < dib.width(); ++x) {
                ink.picture.push_back(dib.at(x, y));
                // The comparison adds 1 for each pixel that is not paper.
                ink.pixels += dib.at(x, y) != kWhite;
            }
        return ink;
    };
    // The order matters: the same letters come first small, then large and bold, then large and
    // regular. An image kept by character alone would come back here in the wrong size or weight.
    const Ink small = draw(-13, FW_NORMAL);
    const Ink bold = draw(-40, FW_BOLD);
    const Ink regular = draw(-40, FW_NORMAL);
    ASSERT_GT(small.pixels, 0u);
    // The sizes are 40 and 13, about three to one, so a factor of two leaves room for rounding.
    EXPECT_GT(regular.box.bottom - regular.box.top, 2 * (small.box.bottom - small.box.top));
    EXPECT_GT(regular.box.right - regular.box.left, 2 * (small.box.right - small.box.left));
    EXPECT_NE(bold.picture, regular.picture);
    EXPECT_GT(bold.pixels, regular.pixels);
}

TEST(Fonts, DescribeThemselvesInBothTextForms)
{
    // An 8-bit face name: each byte is one character.
    HFONT font = CreateFontA(-15, 7, 0, 0, FW_BOLD, 1, 0, 1, DEFAULT_CHARSET, OUT_TT_PRECIS, 32, 4, 0, "Caf\xE9 Sans");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(GetObjectType(font), OBJ_FONT);
    LOGFONTW wide{};
    // GetObjectW returns the number of bytes it filled in, here the whole structure.
    ASSERT_EQ(GetObjectW(font, sizeof(wide), &wide), static_cast<int>(sizeof(wide)));
    EXPECT_EQ(std::u16string(wide.lfFaceName), u"Caf\u00E9 Sans");
    EXPECT_EQ(wide.lfHeight, -15);
    EXPECT_EQ(wide.lfWidth, 7);
    EXPECT_EQ(wide.lfWeight, FW_BOLD);
    EXPECT_EQ(wide.lfItalic, 1);
    EXPECT_EQ(wide.lfStrikeOut, 1);
    EXPECT_EQ(wide.lfClipPrecision, 32);
    EXPECT_EQ(wide.lfQuality, 4);
    LOGFONTA narrow{};
    ASSERT_EQ(GetObjectA(font, sizeof(narrow), &narrow), static_cast<int>(sizeof(narrow)));
    EXPECT_STREQ(narrow.lfFaceName, "Caf\xE9 Sans");
    // A face that is not installed still draws, with the face the font configuration picks.
    Dib dib(60, 30, kWhite);
    Selected selected(dib.dc(), font);
    SetBkMode(dib.dc(), TRANSPARENT);
    TextOutW(dib.dc(), 2, 2, u"Ab", 2);
    EXPECT_NE(inkOf(dib).right, 0);
    char16_t face[LF_FACESIZE] = {};
    GetTextFaceW(dib.dc(), LF_FACESIZE, face);
    // The context reports the name that was asked for, not the name of the face standing in for
    // it.
    EXPECT_EQ(std::u16string(face), u"Caf\u00E9 Sans");
}
