#include "platform/gdi/gdi.h"
#include "platform/gdi/tests/dib.h"
#include "platform/user/capture.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

#include <gtest/gtest.h>

using vtest::Dib;

namespace {

// A plain window of a class without background, destroyed with the guard.
class Window {
public:
    Window(RECT r, HWND parent = nullptr)
    {
        static const ATOM registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.lpszClassName = u"gdi.test";
            return RegisterClassW(&wc);
        }();
        (void)registered;
        hwnd = CreateWindowExW(0, u"gdi.test", u"", WS_VISIBLE | (parent ? WS_CHILD : 0), r.left, r.top,
                               r.right - r.left, r.bottom - r.top, parent, nullptr, nullptr, nullptr);
    }
    ~Window() { DestroyWindow(hwnd); }
    HWND hwnd;
};

} // namespace

TEST(WindowDC, BlitsLandInTheWindowAndReadBack)
{
    Window top({0, 0, 20, 10});
    ASSERT_NE(top.hwnd, nullptr);
    Window child({10, 2, 18, 8}, top.hwnd);
    Dib red(4, 4, 0x00FF0000);

    HDC dc = GetDC(child.hwnd);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(WindowFromDC(dc), child.hwnd);
    // Reaches past the child's right edge: only the child's pixels change.
    ASSERT_TRUE(BitBlt(dc, 6, 0, 4, 4, red.dc(), 0, 0, SRCCOPY));
    ReleaseDC(child.hwnd, dc);

    const std::optional<platform::Pixels> shot = platform::captureWindow(top.hwnd);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->at(16, 2), 0x00FF0000u);
    EXPECT_EQ(shot->at(17, 5), 0x00FF0000u);
    EXPECT_NE(shot->at(18, 2), 0x00FF0000u);
    EXPECT_NE(shot->at(15, 2), 0x00FF0000u);

    // Reading the window back through its context.
    Dib copy(2, 2, 0);
    HDC topDc = GetDC(top.hwnd);
    ASSERT_TRUE(BitBlt(copy.dc(), 0, 0, 2, 2, topDc, 16, 2, SRCCOPY));
    ReleaseDC(top.hwnd, topDc);
    EXPECT_EQ(copy.at(0, 0) & 0x00FFFFFF, 0x00FF0000u);
    EXPECT_EQ(copy.at(1, 1) & 0x00FFFFFF, 0x00FF0000u);
}

TEST(WindowDC, ContextOfAStaleOrReleasedHandleIsRefused)
{
    Window w({0, 0, 4, 4});
    HDC dc = GetDC(w.hwnd);
    ASSERT_EQ(ReleaseDC(w.hwnd, dc), 1);
    const RECT r{0, 0, 1, 1};
    EXPECT_EQ(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
    EXPECT_FALSE(DeleteDC(GetDC(w.hwnd))); // window contexts are released, not deleted
    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_EQ(ReleaseDC(w.hwnd, memory), 0); // and memory contexts deleted, not released
    EXPECT_TRUE(DeleteDC(memory));
}

// A window's context keeps the clip it worked out when it was taken, while the window may shrink
// meanwhile (another thread's video renderer paints into its own child): copies through it stay
// inside the window's pixels, both ways.
TEST(WindowDC, CopiesStayInsideAWindowThatShrankAfterItsContextWasTaken)
{
    Window top({0, 0, 40, 30});
    ASSERT_NE(top.hwnd, nullptr);
    Dib red(40, 30, 0x00FF0000);
    HDC dc = GetDC(top.hwnd);
    ASSERT_NE(dc, nullptr);
    ASSERT_TRUE(SetWindowPos(top.hwnd, nullptr, 0, 0, 10, 8, SWP_NOMOVE | SWP_NOZORDER));

    EXPECT_TRUE(BitBlt(dc, 0, 0, 40, 30, red.dc(), 0, 0, SRCCOPY));
    EXPECT_TRUE(StretchBlt(dc, 0, 0, 40, 30, red.dc(), 0, 0, 20, 15, SRCCOPY));
    EXPECT_TRUE(PatBlt(dc, 0, 0, 40, 30, BLACKNESS));
    Dib copy(40, 30, 0x000000FF);
    EXPECT_TRUE(BitBlt(copy.dc(), 0, 0, 40, 30, dc, 0, 0, SRCCOPY));
    ReleaseDC(top.hwnd, dc);

    // Only the window's own pixels came across.
    EXPECT_EQ(copy.at(5, 5) & 0x00FFFFFF, 0u);
    EXPECT_EQ(copy.at(20, 20) & 0x00FFFFFF, 0x000000FFu);
}
