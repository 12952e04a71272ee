/*
 * Gives a child window a shape and checks that drawing, hit testing and reading the shape back
 * agree on it, then removes the shape and checks that the full rectangle returns. Filled parent
 * and child windows in different colours show which of them a pixel belongs to.
 */
#include "platform/gdi/gdi.h"
#include "platform/user/capture.h"
#include "platform/user/inbound.h"
#include "platform/user/tests/testWindow.h"

#include <gtest/gtest.h>

using vtest::TestWindow;

namespace {

// A window that fills its client area with one colour whenever it paints.
class FilledWindow : public TestWindow {
public:
    FilledWindow(RECT rect, DWORD style, COLORREF color, HWND parent = nullptr)
        : TestWindow(rect, style, parent), brush_(CreateSolidBrush(color))
    {
        handler = [this](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (m != WM_PAINT)
                return std::nullopt;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd(), &ps);
            RECT client;
            GetClientRect(hwnd(), &client);
            FillRect(dc, &client, brush_);
            EndPaint(hwnd(), &ps);
            return 0;
        };
        // A visible window may be asked to paint while the base class creates it, before the
        // handler is set. This asks for another paint, now with the colour.
        InvalidateRect(hwnd(), nullptr, TRUE);
    }
    ~FilledWindow() { DeleteObject(brush_); }

private:
    HBRUSH brush_;
};

} // namespace

TEST(WindowRegion, ShapeCutsWhatTheWindowShowsAndTakes)
{
    // The parent starts at screen (100, 100) and the child at (20, 20) inside it, so the child's
    // origin is (120, 120) on the screen.
    FilledWindow parent({100, 100, 300, 200}, WS_VISIBLE, RGB(0, 0, 255));
    FilledWindow child({20, 20, 120, 80}, WS_VISIBLE, RGB(255, 0, 0), parent.hwnd());
    // The child keeps only its left half and a band along its bottom.
    HRGN shape = CreateRectRgn(0, 0, 50, 60);
    HRGN band = CreateRectRgn(0, 50, 100, 60);
    // The region is relative to the child's own corner. The result is an L: columns 0 to 49, plus
    // rows 50 to 59 at full width.
    CombineRgn(shape, shape, band, RGN_OR);
    DeleteObject(band);
    // Once this succeeds the system owns `shape`, so the test neither uses nor deletes it.
    ASSERT_NE(SetWindowRgn(child.hwnd(), shape, TRUE), 0);
    vtest::pump();

    std::optional<platform::Pixels> p = platform::captureWindow(parent.hwnd());
    ASSERT_TRUE(p);
    // In the child's coordinates the three points are (10, 10) in the left half, (80, 10) in the
    // part cut away and (80, 55) in the band.
    EXPECT_EQ(p->at(30, 30), 0xFF0000u);
    EXPECT_EQ(p->at(100, 30), 0x0000FFu) << "outside the shape the parent shows";
    EXPECT_EQ(p->at(100, 75), 0xFF0000u);
    // On the screen, (130, 130) is (10, 10) in the child and (200, 130) is (80, 10), which falls
    // through to the parent.
    EXPECT_EQ(WindowFromPoint(POINT{130, 130}), child.hwnd());
    EXPECT_EQ(WindowFromPoint(POINT{200, 130}), parent.hwnd());
    EXPECT_EQ(SendMessageW(child.hwnd(), WM_NCHITTEST, 0, MAKELPARAM(200, 130)), HTNOWHERE);

    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(child.hwnd(), copy), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(copy, 99, 55));
    EXPECT_FALSE(PtInRegion(copy, 99, 10));

    // Without a shape the window is its rectangle again.
    ASSERT_NE(SetWindowRgn(child.hwnd(), nullptr, TRUE), 0);
    vtest::pump();
    // RGN_ERROR here means that the window has no region.
    EXPECT_EQ(GetWindowRgn(child.hwnd(), copy), RGN_ERROR);
    DeleteObject(copy);
    EXPECT_EQ(WindowFromPoint(POINT{200, 130}), child.hwnd());
    p = platform::captureWindow(parent.hwnd());
    EXPECT_EQ(p->at(100, 30), 0xFF0000u);
}

TEST(WindowRegion, BadRegionIsRefused)
{
    TestWindow w({0, 0, 50, 50}, 0);
    HRGN r = CreateRectRgn(0, 0, 10, 10);
    // `r` now names a region that no longer exists, which SetWindowRgn has to notice.
    DeleteObject(r);
    EXPECT_EQ(SetWindowRgn(w.hwnd(), r, FALSE), 0);
    EXPECT_EQ(SetWindowRgn(nullptr, nullptr, FALSE), 0);
}
