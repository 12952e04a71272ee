/*
 * Checks the rectangle, region and drawing-object wrappers by comparing their state with what the
 * platform reports. Geometry is traced with small numbers through successive changes to one
 * object, so the order of the steps matters. For pens, brushes, regions and fonts, raw handles are
 * kept beyond the wrappers' scopes and passed to GetObjectType, which answers 0 once an object is
 * deleted; this reveals which wrapper owned it. Fonts are also read back with GetObjectW to check
 * how framework values become GDI values.
 */
#include "framework/win/vBrush.h"
#include "framework/win/vFont.h"
#include "framework/win/vIcon.h"
#include "framework/win/vPainter.h"
#include "framework/win/vPen.h"
#include "framework/win/vPoint.h"
#include "framework/win/vRect.h"
#include "framework/win/vRegion.h"

#include "framework/win/tests/recordingWindow.h"
#include "platform/gdi/gdi.h"
#include "platform/user/window.h"

#include <gtest/gtest.h>

#include <utility>

using vwin::vRect;
using vwin::vRegion;

TEST(VRect, SizesEmptinessAndEdges)
{
    // The arguments are corner and size, while the fields are edges: 10 + 30 gives right 40 and 20
    // + 40 gives bottom 60.
    const vRect r(10, 20, 30, 40);
    EXPECT_EQ(r.right, 40);
    EXPECT_EQ(r.bottom, 60);
    EXPECT_EQ(r.width(), 30);
    EXPECT_EQ(r.height(), 40);
    // A rectangle counts as empty when both sides are zero, which is looser than the platform's
    // IsRectEmpty.
    EXPECT_FALSE(vRect(10, 10, 0, 5).empty()) << "only one side missing";
    EXPECT_TRUE(vRect(10, 10, 0, 0).empty());
    // The right and bottom edges count as inside, unlike in the platform's PtInRect.
    EXPECT_TRUE(vRect(0, 0, 10, 10).ptIn(10, 10)) << "all four edges belong";
    EXPECT_FALSE(vRect(0, 0, 10, 10).ptIn(11, 5));

    vRect m(5, 5, 10, 10);
    // Each edge moves in by 2, so 5..15 becomes 7..13 and both sides are now 6 long.
    m.shrink(2);
    EXPECT_EQ(m.left, 7);
    EXPECT_EQ(m.right, 13);
    // The arguments are lower bounds for the size: width 6 is raised to 20, height 6 already
    // exceeds 3.
    m.maximum(20, 3);
    EXPECT_EQ(m.width(), 20);
    EXPECT_EQ(m.height(), 6) << "high enough already";
    // move sets the corner rather than adding an offset: left becomes 1, and bottom is 2 plus the
    // kept height 6.
    m.move(1, 2);
    EXPECT_EQ(m.left, 1);
    EXPECT_EQ(m.bottom, 8);
    m.resize(4, 4);
    EXPECT_EQ(m.right, 5);
    m.clear();
    EXPECT_EQ(m.right, 0);

    vRect a(0, 0, 10, 10);
    EXPECT_TRUE(a.intersect(vRect(5, 5, 10, 10)));
    EXPECT_EQ(a.left, 5);
    EXPECT_EQ(a.right, 10);
    // The failed intersection still writes its result: left goes from 5 to 10, as the platform
    // pointer shows below.
    EXPECT_FALSE(a.intersect(vRect(10, 0, 5, 5))) << "touching edges share nothing";
    const RECT* platform = a;
    EXPECT_EQ(platform->left, 10);
}

TEST(VRect, PointsAndRectanglesMapBetweenWindows)
{
    vtest::RecordingWindow top({100, 50, 300, 250});
    vtest::RecordingWindow child({20, 30, 80, 90}, top.hwnd());
    vwin::vPoint p(1, 2);
    // A null window means the screen. The child's offset and the parent's position add up: 1 + 20
    // + 100 = 121 and 2 + 30 + 50 = 82.
    p.map(child.hwnd(), nullptr);
    EXPECT_EQ(p.x, 121);
    EXPECT_EQ(p.y, 82);
    // Going back into the parent takes off its position, 121 - 100 = 21.
    p.map(nullptr, top.hwnd());
    EXPECT_EQ(p.x, 21);
    p.map(top.hwnd(), top.hwnd());
    EXPECT_EQ(p.x, 21) << "nothing between a window and itself";
    vRect r(0, 0, 5, 5);
    r.map(child.hwnd(), top.hwnd());
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.bottom, 35);
}

TEST(VRegion, RectanglesCombine)
{
    // A default region has no handle, and get reports that as -1 instead of leaving the outputs
    // unset.
    vRegion none;
    EXPECT_EQ(static_cast<HRGN>(none), nullptr);
    EXPECT_FALSE(none.ptIn(0, 0));
    int x, y, w, h;
    none.get(x, y, w, h);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(h, -1);
    none.sub(0, 0, 5, 5);
    none.cut(0, 0, 5, 5);
    EXPECT_EQ(static_cast<HRGN>(none), nullptr) << "only add and set make a region";

    vRegion r;
    // The first add creates the region and the second unites with it, so the bounding box spans
    // the gap and is 30 wide.
    r.add(0, 0, 10, 10);
    r.add(20, 0, 10, 10);
    EXPECT_TRUE(r.ptIn(25, 5));
    EXPECT_FALSE(r.ptIn(15, 5));
    r.get(x, y, w, h);
    EXPECT_EQ(w, 30);
    r.sub(5, 0, 20, 10); // exclusive or: 5..10 and 20..25 go, 10..20 comes in
    EXPECT_FALSE(r.ptIn(7, 5));
    EXPECT_TRUE(r.ptIn(15, 5));
    EXPECT_FALSE(r.ptIn(22, 5));
    EXPECT_TRUE(r.ptIn(27, 5));
    // cut intersects. Of the pieces 0..5, 10..20 and 25..30 it keeps the first two, so the box is
    // 0..20 before the move and 100..120 after it.
    r.cut(0, 0, 20, 10);
    EXPECT_FALSE(r.ptIn(27, 5));
    r.move(100, 100);
    vRect box;
    r.get(box);
    EXPECT_EQ(box.left, 100);
    EXPECT_EQ(box.right, 120);
    // set discards the former shape and leaves just the new rectangle.
    r.set(1, 1, 2, 2);
    EXPECT_TRUE(r.ptIn(2, 2));
    EXPECT_FALSE(r.ptIn(15, 5));

    vRegion sized(4, 3);
    sized.get(x, y, w, h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    // Construction from a raw handle duplicates the region, whereas copying a vRegion object
    // shares the handle.
    vRegion copied(static_cast<HRGN>(sized));
    EXPECT_NE(static_cast<HRGN>(copied), static_cast<HRGN>(sized)) << "a region of its own";
    // The temporary region lasts until the end of this statement; its area has been merged by
    // then, so its handle is not needed later.
    copied.add(static_cast<HRGN>(vRegion(10, 10, 1, 1)));
    EXPECT_TRUE(copied.ptIn(10, 10));
    EXPECT_FALSE(sized.ptIn(10, 10));

    // detach passes ownership to the caller, who must delete the region.
    HRGN given = copied.detach();
    EXPECT_EQ(static_cast<HRGN>(copied), nullptr);
    EXPECT_EQ(GetObjectType(given), OBJ_REGION);
    DeleteObject(given);
}

TEST(DrawingObjects, CopiesReferToTheOriginalWhichAloneDeletesIt)
{
    HPEN pen;
    HBRUSH brush;
    HRGN region;
    {
        // Colours are written 0xRRGGBB, while a COLORREF keeps red in the low byte, so 0x102030
        // has to come back as RGB(0x10, 0x20, 0x30).
        vwin::vPen p(0x102030, 3, PS_DASH);
        vwin::vBrush b(0x102030, HS_CROSS);
        vRegion r(5, 5);
        pen = p;
        brush = b;
        region = r;
        LOGPEN lp{};
        ASSERT_EQ(GetObjectW(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
        EXPECT_EQ(lp.lopnColor, RGB(0x10, 0x20, 0x30));
        EXPECT_EQ(lp.lopnWidth.x, 3);
        EXPECT_EQ(lp.lopnStyle, PS_DASH);
        LOGBRUSH lb{};
        ASSERT_EQ(GetObjectW(brush, sizeof lb, &lb), static_cast<int>(sizeof lb));
        EXPECT_EQ(lb.lbStyle, BS_HATCHED);
        {
            const vwin::vPen penCopy(p);
            const vwin::vBrush brushCopy(b);
            vRegion regionCopy(r);
            EXPECT_EQ(static_cast<HPEN>(penCopy), pen);
            EXPECT_EQ(static_cast<HBRUSH>(brushCopy), brush);
            EXPECT_EQ(static_cast<HRGN>(regionCopy), region);
        }
        EXPECT_EQ(GetObjectType(pen), OBJ_PEN) << "the copies deleted nothing";
        EXPECT_EQ(GetObjectType(brush), OBJ_BRUSH);
        EXPECT_EQ(GetObjectType(region), OBJ_REGION);

        // Given a colour alone, setColor builds a new pen with width 1 and solid style; the
        // earlier 3 and PS_DASH are not carried over.
        p.setColor(0xFF0000);
        EXPECT_EQ(GetObjectType(pen), 0u) << "replaced and deleted";
        GetObjectW(p, sizeof lp, &lp);
        EXPECT_EQ(lp.lopnColor, RGB(0xFF, 0, 0));
        EXPECT_EQ(lp.lopnWidth.x, 1);
        EXPECT_EQ(lp.lopnStyle, PS_SOLID);
        // The old handle is dead, so the new one is taken for the check after the scope.
        pen = p;

        // Moving transfers ownership and empties the source, so the two destructors delete the
        // region once between them.
        vRegion moved(std::move(r));
        EXPECT_EQ(static_cast<HRGN>(r), nullptr);
        EXPECT_EQ(static_cast<HRGN>(moved), region);
    }
    EXPECT_EQ(GetObjectType(pen), 0u);
    EXPECT_EQ(GetObjectType(brush), 0u);
    EXPECT_EQ(GetObjectType(region), 0u) << "deleted once, by the object that held it last";
}

TEST(VFont, CreateTranslatesTheFrameworkScale)
{
    // After the face come height, weight, style, quality and width. Weight 50 becomes 500, and
    // width 100 at height 20 becomes 10.
    vwin::vFont f(u"Arial", 20, 50, 1, 60, 100);
    ASSERT_TRUE(f.initialized());
    LOGFONTW lf{};
    ASSERT_EQ(GetObjectW(f, sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfHeight, 20);
    EXPECT_EQ(lf.lfWidth, 10);
    EXPECT_EQ(lf.lfWeight, 500);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfUnderline, 0);
    EXPECT_EQ(lf.lfQuality, ANTIALIASED_QUALITY);
    EXPECT_EQ(lf.lfOutPrecision, OUT_TT_PRECIS);
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"Arial");
    EXPECT_EQ(f.weight, 50);
    EXPECT_EQ(f.height, 20.0);

    struct Row {
        int weight, style, quality;
        LONG lfWeight;
        BYTE underline, strikeOut, lfQuality;
    };
    // Weights end up in whole hundreds from 100 to 900: 75 gives 700, 0 gives 100 and 100 gives
    // 900. Style is a set of bits, 1 italic, 2 underline and 4 strike-out, so 6 sets the last two.
    // Quality 10 turns smoothing off, 99 still means plain antialiasing and 100 selects ClearType.
    const Row table[] = {
        {0, 2, 10, 100, 1, 0, NONANTIALIASED_QUALITY},
        {100, 4, 100, 900, 0, 1, CLEARTYPE_QUALITY},
        {75, 6, 99, 700, 1, 1, ANTIALIASED_QUALITY},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.weight);
        // The same object is created anew for each row, so nothing of the previous row may
        // survive. The negative height must keep its sign, since GDI reads it as character height,
        // not cell height.
        ASSERT_TRUE(f.create(u"Arial", -12, row.weight, row.style, row.quality, 0));
        GetObjectW(f, sizeof lf, &lf);
        EXPECT_EQ(lf.lfHeight, -12);
        EXPECT_EQ(lf.lfWidth, 0);
        EXPECT_EQ(lf.lfWeight, row.lfWeight);
        EXPECT_EQ(lf.lfUnderline, row.underline);
        EXPECT_EQ(lf.lfStrikeOut, row.strikeOut);
        EXPECT_EQ(lf.lfQuality, row.lfQuality);
    }
}

TEST(VFont, OwnershipFollowsAttachSetAndCopies)
{
    HFONT first;
    {
        vwin::vFont owner(u"Arial", 16, 50, 0, 100, 0);
        first = owner;
        // Layout and colour are not part of a GDI font, so copies have to carry them separately
        // from the handle.
        owner.layout = 9;
        owner.color = 0x123456;
        {
            vwin::vFont copy(owner);
            EXPECT_EQ(copy.get(), first);
            EXPECT_EQ(copy.layout, 9);
            vwin::vFont assigned;
            assigned = owner;
            EXPECT_EQ(assigned.get(), first);
        }
        EXPECT_EQ(GetObjectType(first), OBJ_FONT) << "copies never delete";

        vwin::vFont scaled;
        // Scaled copying makes a font of its own, 16 * 1.5 = 24 high, unlike the copy constructor
        // and assignment, which share the handle.
        ASSERT_TRUE(scaled.copy(owner, 1.5));
        LOGFONTW lf{};
        GetObjectW(scaled, sizeof lf, &lf);
        EXPECT_EQ(lf.lfHeight, 24);
        EXPECT_EQ(scaled.layout, 9);
        EXPECT_EQ(scaled.color, 0x123456u);
        EXPECT_NE(scaled.get(), first);

        HFONT other = CreateFontW(10, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"Arial");
        vwin::vFont holder;
        holder.set(other);
        holder.done();
        EXPECT_EQ(GetObjectType(other), OBJ_FONT) << "set does not own";
        // attach takes ownership and detach gives it up again while the handle stays readable, so
        // the done that follows must not delete the font.
        holder.attach(other);
        EXPECT_EQ(holder.detach(), other);
        EXPECT_EQ(holder.get(), other) << "detach keeps referring";
        holder.done();
        EXPECT_EQ(GetObjectType(other), OBJ_FONT);
        EXPECT_FALSE(holder.initialized());
        holder.attach(other);
        holder.attach(nullptr);
        EXPECT_EQ(GetObjectType(other), 0u) << "an owned font goes when replaced";

        // The new object takes over the duty to delete, and the handle has to be dead once the
        // scope ends.
        vwin::vFont moved(std::move(owner));
        EXPECT_EQ(moved.get(), first);
    }
    EXPECT_EQ(GetObjectType(first), 0u);
}

TEST(VFont, CopyOfAPainterFontKeepsItsLook)
{
    vwin::vFont bold(u"Arial", 20, 75, 3, 100, 0);
    vwin::vPainter p;
    p.setFont(bold);
    p.setColor(0x00FF80);
    vwin::vFont copy;
    // The font is rebuilt from the painter's state: colour from setColor, style 3 as italic plus
    // underline, height 20 * 2 = 40.
    ASSERT_TRUE(copy.copy(p, 2.0));
    EXPECT_EQ(copy.color, 0x00FF80u);
    EXPECT_EQ(copy.style, 3);
    EXPECT_EQ(copy.face.compare(u"Arial"), 0);
    EXPECT_EQ(copy.height, 40.0);
    LOGFONTW lf{};
    GetObjectW(copy, sizeof lf, &lf);
    EXPECT_EQ(lf.lfWeight, 700) << "the painter's weight read back into the framework's scale";
}

TEST(VFont, TranslateFindsTheInstalledFamily)
{
    // Matching ignores case, punctuation and spacing and returns the family's installed spelling.
    // The Liberation fonts must be present for this test.
    EXPECT_EQ(vwin::vFont::translate(u"liberation-sans").compare(u"Liberation Sans"), 0);
    EXPECT_EQ(vwin::vFont::translate(u"(LIBERATION  SERIF)").compare(u"Liberation Serif"), 0);
    EXPECT_EQ(vwin::vFont::translate(u"###").compare(u"###"), 0) << "nothing to match: the name itself";
}

TEST(VIcon, ProgramIconsAndBitmapsAreShared)
{
    const vwin::vIcon icon(101);
    ASSERT_NE(static_cast<HICON>(icon), nullptr);
    // The temporary icon is gone after this line, yet the shared handle must stay valid for the
    // queries below.
    EXPECT_EQ(static_cast<HICON>(vwin::vIcon(101)), static_cast<HICON>(icon));
    ICONINFO info{};
    // GetIconInfo creates two bitmaps for the caller, so both are deleted after every query.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, kIconSide);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    vwin::vIcon small;
    EXPECT_TRUE(small.load(101, 4, 4, 0));
    ASSERT_TRUE(GetIconInfo(small, &info));
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 4);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    vwin::vIcon bitmap;
    // Zero sizes take the bitmap's own dimensions, here 3 wide.
    EXPECT_TRUE(bitmap.loadBitmap(102, 0, 0, LR_CREATEDIBSECTION));
    GetObjectW(static_cast<HBITMAP>(bitmap), sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 3);
    // A failed load also clears the handle held before.
    EXPECT_FALSE(bitmap.loadBitmap(999, 0, 0, 0));
    EXPECT_EQ(bitmap.handle(), nullptr);
    EXPECT_EQ(static_cast<HICON>(vwin::vIcon()), nullptr);
}
