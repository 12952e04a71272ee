/*
 * Checks how invalid areas build up, when they turn into paints, and which pixels a paint can
 * reach. The typical test makes a window that fills itself with one colour and records what each
 * paint covered, then pumps the queue so that the first paint is over. It clears the records,
 * invalidates, moves or shows something, and compares what was recorded with the exact rectangle
 * or count expected. Tests about clipping read the pixels back through captureWindow or GetPixel
 * instead. All windows live on the test's thread, so a paint left pending by the setup would be
 * counted by the checks after it.
 */
#include "platform/gdi/gdi.h"
#include "platform/user/capture.h"
#include "platform/user/tests/testWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using vtest::TestWindow;

namespace {

// These are 0xRRGGBB, the form the captured pixels are compared in. A COLORREF keeps red in its
// low byte, so handing kRed to GDI unchanged would draw blue.
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;

// A window that fills whatever it is asked to paint with one colour and keeps the areas.
class PaintedWindow : public TestWindow {
public:
    // Takes the colour apart for RGB, which wants red first: 0xFF0000 gives 255, 0, 0. The brush
    // belongs to this object and is deleted with it.
    PaintedWindow(RECT rect, DWORD style, uint32_t color, HWND parent = nullptr)
        : TestWindow(rect, style, parent), brush_(CreateSolidBrush(RGB(color >> 16, (color >> 8) & 0xFF, color & 0xFF)))
    {
        // The window already exists when the handler is set, so the constructor ends by
        // invalidating it to get a paint that this handler sees. Messages other than WM_PAINT are
        // passed on by returning nullopt.
        handler = [this](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (m != WM_PAINT)
                return std::nullopt;
            PAINTSTRUCT ps;
            // BeginPaint takes the invalid area away. Without it the area would stay invalid and
            // WM_PAINT would come again on every read of the queue.
            HDC dc = BeginPaint(hwnd(), &ps);
            RECT client;
            GetClientRect(hwnd(), &client);
            // The fill covers the whole client area on purpose: the context's clipping decides
            // which pixels change, and that is what the clipping tests look at.
            FillRect(dc, &client, brush_);
            EndPaint(hwnd(), &ps);
            // The structure is a local copy, so its rectangle and erase flag can still be read
            // after EndPaint.
            areas.push_back(ps.rcPaint);
            erase.push_back(ps.fErase);
            return 0;
        };
        // TRUE asks for the background to be erased too, so the first recorded erase flag can be
        // checked by the test about the missing class brush.
        InvalidateRect(hwnd(), nullptr, TRUE);
    }
    ~PaintedWindow() { DeleteObject(brush_); }

    // Both lists grow by one entry per WM_PAINT, so the same index in each belongs to the same
    // paint.
    std::vector<RECT> areas;
    std::vector<BOOL> erase;

private:
    HBRUSH brush_;
};

bool sameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Looks for a paint due to any window of this thread, without taking it. The filter lets only
// WM_PAINT through, so other queued messages do not affect the answer.
bool nothingToPaint()
{
    MSG msg;
    return !PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE);
}

} // namespace

TEST(Paint, InvalidationsCoalesceIntoOnePaint)
{
    PaintedWindow w({0, 0, 200, 100}, WS_VISIBLE, kRed);
    vtest::pump();
    w.clear();
    w.areas.clear();
    const RECT first{10, 10, 20, 20};
    InvalidateRect(w.hwnd(), &first, FALSE);
    const RECT second{50, 5, 60, 30};
    InvalidateRect(w.hwnd(), &second, FALSE);
    const RECT third{15, 40, 30, 50};
    InvalidateRect(w.hwnd(), &third, FALSE);
    vtest::pump();
    EXPECT_EQ(w.count(WM_PAINT), 1);
    ASSERT_EQ(w.areas.size(), 1u);
    // The bounding box of the three: left is the least of 10, 50 and 15, top the least of 10, 5
    // and 40, right the greatest of 20, 60 and 30, bottom the greatest of 20, 30 and 50.
    EXPECT_TRUE(sameRect(w.areas[0], RECT{10, 5, 60, 50}));
    EXPECT_TRUE(nothingToPaint());
}

TEST(Paint, PaintWaitsUntilNothingElseIsQueued)
{
    PaintedWindow w({0, 0, 50, 50}, WS_VISIBLE, kRed);
    vtest::pump();
    w.clear();
    InvalidateRect(w.hwnd(), nullptr, FALSE);
    // Posted after the invalidation and still expected first, because WM_PAINT is only produced
    // when no posted message is left.
    PostMessageW(w.hwnd(), WM_USER, 0, 0);
    vtest::pump();
    const std::vector<UINT> m = w.messages();
    ASSERT_EQ(m.size(), 2u) << ::testing::PrintToString(m);
    EXPECT_EQ(m[0], WM_USER);
    EXPECT_EQ(m[1], WM_PAINT);
}

TEST(Paint, ValidatedAreaIsNotPainted)
{
    PaintedWindow w({0, 0, 50, 50}, WS_VISIBLE, kRed);
    vtest::pump();
    w.clear();
    InvalidateRect(w.hwnd(), nullptr, FALSE);
    // Validating the upper half of a 50 by 50 window leaves rows 25 to 49, which is still a single
    // rectangle and so can be compared exactly.
    const RECT part{0, 0, 50, 25};
    ValidateRect(w.hwnd(), &part);
    RECT update;
    EXPECT_TRUE(GetUpdateRect(w.hwnd(), &update, FALSE));
    EXPECT_TRUE(sameRect(update, RECT{0, 25, 50, 50}));
    // A null rectangle validates the whole client area, which also cancels the paint that was due.
    ValidateRect(w.hwnd(), nullptr);
    EXPECT_FALSE(GetUpdateRect(w.hwnd(), &update, FALSE));
    vtest::pump();
    EXPECT_EQ(w.count(WM_PAINT), 0);
}

TEST(Paint, UpdateWindowPaintsBeforeItReturns)
{
    PaintedWindow w({0, 0, 50, 50}, WS_VISIBLE, kRed);
    vtest::pump();
    w.clear();
    InvalidateRect(w.hwnd(), nullptr, FALSE);
    // Sends WM_PAINT straight to the window procedure, so the count is checked without pumping.
    UpdateWindow(w.hwnd());
    EXPECT_EQ(w.count(WM_PAINT), 1);
    EXPECT_TRUE(nothingToPaint());
}

TEST(Paint, HiddenWindowIsNotPaintedUntilShown)
{
    // Without WS_VISIBLE the invalidation made by the constructor must not lead to a paint.
    PaintedWindow w({0, 0, 50, 50}, 0, kRed);
    vtest::pump();
    EXPECT_EQ(w.count(WM_PAINT), 0);
    ShowWindow(w.hwnd(), SW_SHOWNA);
    vtest::pump();
    EXPECT_EQ(w.count(WM_PAINT), 1);
}

TEST(Paint, TopLevelWindowShownForTheFirstTimePaintsBeforeShowWindowReturns)
{
    // The desktop is never shown a window that has not painted yet; shown again, it paints
    // when its thread reads its queue, as every window does.
    PaintedWindow w({0, 0, 50, 50}, WS_POPUP, kRed);
    // No pump comes between showing and counting, so the one paint must have happened inside
    // ShowWindow.
    ShowWindow(w.hwnd(), SW_SHOWNA);
    EXPECT_EQ(w.count(WM_PAINT), 1);
    EXPECT_TRUE(nothingToPaint());
    ShowWindow(w.hwnd(), SW_HIDE);
    vtest::pump();
    w.clear();
    // Makes sure there is something to paint, so that a count of 0 after the second ShowWindow
    // means the paint was put off and not that none was due.
    InvalidateRect(w.hwnd(), nullptr, FALSE);
    ShowWindow(w.hwnd(), SW_SHOWNA);
    EXPECT_EQ(w.count(WM_PAINT), 0);
    vtest::pump();
    EXPECT_EQ(w.count(WM_PAINT), 1);
}

TEST(Paint, UpdateFromAnotherThreadOnlyInvalidates)
{
    PaintedWindow w({0, 0, 50, 50}, WS_VISIBLE, kRed);
    vtest::pump();
    w.clear();
    // The thread is joined before the count is read, so a paint made during the call would already
    // show. RDW_UPDATENOW is not given, which leaves the paint to the owner's queue.
    std::thread([&] { RedrawWindow(w.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN); }).join();
    EXPECT_EQ(w.count(WM_PAINT), 0);
    vtest::pump();
    EXPECT_EQ(w.count(WM_PAINT), 1);
}

TEST(Paint, ChildrenAreClippedOutOfAClippingParent)
{
    PaintedWindow parent({0, 0, 100, 60}, WS_VISIBLE | WS_CLIPCHILDREN, kRed);
    PaintedWindow child({20, 10, 40, 30}, WS_VISIBLE, kBlue, parent.hwnd());
    vtest::pump();
    // The parent paints again after the child: the child's pixels survive.
    InvalidateRect(parent.hwnd(), nullptr, TRUE);
    vtest::pump();
    std::optional<platform::Pixels> p = platform::captureWindow(parent.hwnd());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->at(5, 5), kRed);
    EXPECT_EQ(p->at(25, 15), kBlue);
    // Right and bottom edges are exclusive: the child at {20, 10, 40, 30} ends with pixel (39,
    // 29), and (40, 30) is the parent's again.
    EXPECT_EQ(p->at(39, 29), kBlue);
    EXPECT_EQ(p->at(40, 30), kRed);
    std::optional<platform::Pixels> c = platform::captureWindow(child.hwnd());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->width, 20);
    EXPECT_EQ(c->at(0, 0), kBlue);
}

TEST(Paint, ClippedSiblingsDoNotPaintOverThoseAbove)
{
    PaintedWindow parent({0, 0, 100, 100}, WS_VISIBLE | WS_CLIPCHILDREN, kGreen);
    // The siblings share the square {40, 40, 60, 60}. The point (50, 50) lies in it and must stay
    // blue although the red window paints last.
    PaintedWindow below({10, 10, 60, 60}, WS_VISIBLE | WS_CLIPSIBLINGS, kRed, parent.hwnd());
    PaintedWindow above({40, 40, 90, 90}, WS_VISIBLE | WS_CLIPSIBLINGS, kBlue, parent.hwnd());
    vtest::pump();
    InvalidateRect(below.hwnd(), nullptr, TRUE); // repaints under the window above
    vtest::pump();
    std::optional<platform::Pixels> p = platform::captureWindow(parent.hwnd());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->at(20, 20), kRed);
    EXPECT_EQ(p->at(50, 50), kBlue);
    EXPECT_EQ(p->at(95, 95), kGreen);
}

TEST(Paint, MovingAChildRepaintsWhatItUncovers)
{
    PaintedWindow parent({0, 0, 100, 100}, WS_VISIBLE | WS_CLIPCHILDREN, kRed);
    PaintedWindow child({10, 10, 30, 30}, WS_VISIBLE, kBlue, parent.hwnd());
    vtest::pump();
    // MoveWindow takes a width and a height, so the child goes from {10, 10, 30, 30} to {60, 60,
    // 80, 80}. The point (15, 15) was under it before and (65, 65) is under it now.
    MoveWindow(child.hwnd(), 60, 60, 20, 20, TRUE);
    vtest::pump();
    std::optional<platform::Pixels> p = platform::captureWindow(parent.hwnd());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->at(15, 15), kRed);
    EXPECT_EQ(p->at(65, 65), kBlue);
}

TEST(Paint, ClassBrushErasesTheBackground)
{
    // The class stays registered after the test and keeps this handle, so the brush is not deleted
    // here.
    static HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // The default procedure is used directly, so the only source of green is its erasing with the
    // class brush.
    wc.lpfnWndProc = DefWindowProcW;
    wc.hbrBackground = green;
    wc.lpszClassName = u"vtest.green";
    RegisterClassExW(&wc);
    HWND w = CreateWindowExW(0, u"vtest.green", u"", WS_VISIBLE, 0, 0, 30, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    vtest::pump();
    std::optional<platform::Pixels> p = platform::captureWindow(w);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->at(0, 0), kGreen);
    EXPECT_EQ(p->at(29, 19), kGreen);
    DestroyWindow(w);
}

TEST(Paint, WithoutAClassBrushTheBackgroundIsLeftToThePainter)
{
    PaintedWindow w({0, 0, 30, 30}, WS_VISIBLE, kRed);
    vtest::pump();
    ASSERT_FALSE(w.erase.empty());
    // The flag tells the painter that the background still needs erasing. The later invalidation
    // passes FALSE, so the next paint must report it as cleared.
    EXPECT_TRUE(w.erase.back());
    InvalidateRect(w.hwnd(), nullptr, FALSE);
    vtest::pump();
    EXPECT_FALSE(w.erase.back());
}

TEST(Paint, DeviceContextDrawsOnlyWhereTheWindowShows)
{
    TestWindow parent({0, 0, 50, 50}, WS_VISIBLE | WS_CLIPCHILDREN);
    TestWindow child({10, 10, 20, 20}, WS_VISIBLE, parent.hwnd());
    HDC dc = GetDC(parent.hwnd());
    ASSERT_NE(dc, nullptr);
    // SetPixel returns the colour it set, or CLR_INVALID when the point is clipped away, so its
    // result shows whether the window owns that pixel.
    EXPECT_EQ(SetPixel(dc, 5, 5, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(1, 2, 3));
    EXPECT_EQ(SetPixel(dc, 15, 15, RGB(1, 2, 3)), CLR_INVALID); // the child's area
    EXPECT_EQ(SetPixel(dc, 50, 5, RGB(1, 2, 3)), CLR_INVALID);  // outside the window
    EXPECT_EQ(ReleaseDC(parent.hwnd(), dc), 1);
    // A context can be given back once. The second release reports 0, and the handle no longer
    // reads pixels.
    EXPECT_EQ(ReleaseDC(parent.hwnd(), dc), 0);
    EXPECT_EQ(GetPixel(dc, 5, 5), CLR_INVALID);
}

TEST(Paint, HugeWindowGetsBoundedPixels)
{
    // A layout may ask for any size; the pixels stop at 8192 a side.
    TestWindow w({0, 0, 100000, 10}, WS_VISIBLE);
    HDC dc = GetDC(w.hwnd());
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT all{0, 0, 100000, 10};
    // The fill is far wider than the pixels kept and must still succeed, cut off after column
    // 8191.
    EXPECT_TRUE(FillRect(dc, &all, red));
    EXPECT_EQ(GetPixel(dc, 8191, 5), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 8192, 5), CLR_INVALID);
    ReleaseDC(w.hwnd(), dc);
    DeleteObject(red);
    std::optional<platform::Pixels> p = platform::captureWindow(w.hwnd());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 8192);
    EXPECT_EQ(p->at(8191, 9), kRed);
}

TEST(Paint, RegionInvalidatesOnlyItsPixels)
{
    PaintedWindow w({0, 0, 200, 100}, WS_VISIBLE, kRed);
    vtest::pump();
    w.areas.clear();
    HRGN area = CreateRectRgn(10, 10, 20, 20);
    HRGN second = CreateRectRgn(50, 5, 60, 30);
    // The destination may also be a source, so area becomes the union of both rectangles while
    // second stays as it was for the later ValidateRgn.
    CombineRgn(area, area, second, RGN_OR);
    ASSERT_TRUE(InvalidateRgn(w.hwnd(), area, FALSE));

    // GetUpdateRgn writes into a region that must already exist, so an empty one is made first.
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetUpdateRgn(w.hwnd(), update, FALSE), COMPLEXREGION);
    EXPECT_TRUE(EqualRgn(update, area));
    // The point (30, 15) is inside the bounding box {10, 5, 60, 30} but in neither rectangle,
    // which tells a real region from its box.
    EXPECT_FALSE(PtInRegion(update, 30, 15));

    vtest::pump();
    ASSERT_EQ(w.areas.size(), 1u);
    // The paint structure can only carry a rectangle, so here the box of the region is expected.
    EXPECT_TRUE(sameRect(w.areas[0], RECT{10, 5, 60, 30}));
    EXPECT_EQ(GetUpdateRgn(w.hwnd(), update, FALSE), NULLREGION);

    ASSERT_TRUE(InvalidateRgn(w.hwnd(), area, FALSE));
    ASSERT_TRUE(ValidateRgn(w.hwnd(), second));
    // Taking the second rectangle out of the union leaves {10, 10, 20, 20} alone, and one
    // rectangle is a simple region.
    EXPECT_EQ(GetUpdateRgn(w.hwnd(), update, FALSE), SIMPLEREGION);

    DeleteObject(second);
    EXPECT_FALSE(RedrawWindow(w.hwnd(), nullptr, second, RDW_INVALIDATE)); // a stale region
    DeleteObject(update);
    DeleteObject(area);
}
