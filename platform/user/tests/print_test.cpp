/*
 * Checks that a window can be drawn into a memory bitmap, with its frame, client area and children
 * each where they belong. One kind of window answers WM_PRINTCLIENT by drawing itself, so it can
 * be printed while hidden; another leaves that message to the default handling. The tests print
 * through PrintWindow or a WM_PRINT message into a white picture and then read single pixels,
 * where white means that nothing was drawn.
 */
#include "platform/gdi/gdi.h"
#include "platform/user/tests/testWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

using vtest::TestWindow;

namespace {

// Turns a system colour into the 0xRRGGBB form the picture's pixels have, since a COLORREF holds
// red in its low byte and blue in the third.
uint32_t rgbOf(int sysColor)
{
    const COLORREF c = GetSysColor(sysColor);
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

// A window that draws its client area in one colour wherever it is asked to: on the screen and
// into the context of WM_PRINTCLIENT.
class SelfPrintingWindow : public TestWindow {
public:
    SelfPrintingWindow(RECT rect, DWORD style, COLORREF color, HWND parent = nullptr)
        : TestWindow(rect, style, parent), brush_(CreateSolidBrush(color))
    {
        handler = [this](UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
            if (m == WM_PAINT) {
                PAINTSTRUCT ps;
                fill(BeginPaint(hwnd(), &ps));
                EndPaint(hwnd(), &ps);
                return 0;
            }
            if (m == WM_PRINTCLIENT) {
                // WM_PRINTCLIENT brings its target context in wParam. There is no BeginPaint here,
                // because printing must not use up the window's invalid area.
                fill(reinterpret_cast<HDC>(wp));
                return 0;
            }
            return std::nullopt;
        };
    }
    ~SelfPrintingWindow() { DeleteObject(brush_); }

private:
    void fill(HDC dc)
    {
        RECT client;
        GetClientRect(hwnd(), &client);
        FillRect(dc, &client, brush_);
    }
    HBRUSH brush_;
};

// A memory picture to print into, white at first.
struct Picture {
    // The picture owns its context and bitmap, and bits points into the memory of that bitmap, so
    // it is valid only as long as the bitmap is.
    Picture(int w, int h) : width(w)
    {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO bi{};
        // The negative height puts the top row first, and 32 bits a pixel leave no padding between
        // rows, so pixel (x, y) is simply bits[y * width + x].
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        old = SelectObject(dc, bitmap);
        std::fill(bits, bits + w * h, 0xFFFFFFu);
    }
    ~Picture()
    {
        // The first bitmap goes back into the context before ours is deleted, because a bitmap
        // that is still selected cannot be deleted.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Drops the top byte, which carries no colour in this format and need not be the same after
    // every drawing call.
    uint32_t at(int x, int y) const { return bits[y * width + x] & 0xFFFFFF; }

    int width;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    uint32_t* bits = nullptr;
};

} // namespace

TEST(PrintWindow, HiddenWindowDrawsItselfWithFrameAndChildren)
{
    // Never shown, so nothing of it is on any screen: it draws itself into the picture.
    SelfPrintingWindow top({100, 100, 200, 160}, WS_BORDER, RGB(0, 0, 255));
    SelfPrintingWindow child({10, 20, 30, 40}, WS_VISIBLE, RGB(0, 255, 0), top.hwnd());
    SelfPrintingWindow hidden({50, 20, 70, 40}, 0, RGB(255, 0, 0), top.hwnd());
    // As large as the whole window: 200 - 100 by 160 - 100.
    Picture p(100, 60);
    ASSERT_TRUE(PrintWindow(top.hwnd(), p.dc, 0));
    EXPECT_EQ(p.at(0, 0), rgbOf(COLOR_WINDOWFRAME));
    EXPECT_EQ(p.at(99, 59), rgbOf(COLOR_WINDOWFRAME));
    EXPECT_EQ(p.at(1, 1), 0x0000FFu);
    // The border is one pixel wide, so client point (10, 20) lands at (11, 21) in the picture. The
    // child ends before (30, 40), where the parent's blue begins again.
    EXPECT_EQ(p.at(1 + 10, 1 + 20), 0x00FF00u) << "the child at its place in the client area";
    EXPECT_EQ(p.at(1 + 29, 1 + 39), 0x00FF00u);
    EXPECT_EQ(p.at(1 + 30, 1 + 40), 0x0000FFu);
    EXPECT_EQ(p.at(1 + 55, 1 + 25), 0x0000FFu) << "hidden children are left out";

    Picture client(100, 60);
    ASSERT_TRUE(PrintWindow(top.hwnd(), client.dc, PW_CLIENTONLY));
    EXPECT_EQ(client.at(0, 0), 0x0000FFu) << "the client area at the origin, without the frame";
    EXPECT_EQ(client.at(10, 20), 0x00FF00u);
    // The border takes one pixel on each side, which leaves a client area of 98 by 58, and (98,
    // 58) is the first point past its corner.
    EXPECT_EQ(client.at(98, 58), 0xFFFFFFu) << "nothing beyond the client area";
}

TEST(PrintWindow, PrintMessageFollowsItsFlags)
{
    SelfPrintingWindow w({0, 0, 40, 30}, WS_BORDER, RGB(255, 0, 0));
    Picture p(40, 30);
    SendMessageW(w.hwnd(), WM_PRINT, reinterpret_cast<WPARAM>(p.dc), PRF_NONCLIENT);
    EXPECT_EQ(p.at(0, 0), rgbOf(COLOR_WINDOWFRAME));
    EXPECT_EQ(p.at(5, 5), 0xFFFFFFu) << "the client area was not asked for";
    // The window was created without WS_VISIBLE, so with PRF_CHECKVISIBLE the same request draws
    // nothing, and without that flag it draws.
    SendMessageW(w.hwnd(), WM_PRINT, reinterpret_cast<WPARAM>(p.dc), PRF_CLIENT | PRF_CHECKVISIBLE);
    EXPECT_EQ(p.at(5, 5), 0xFFFFFFu) << "not visible: nothing";
    SendMessageW(w.hwnd(), WM_PRINT, reinterpret_cast<WPARAM>(p.dc), PRF_CLIENT);
    EXPECT_EQ(p.at(5, 5), 0xFF0000u);
    EXPECT_FALSE(PrintWindow(nullptr, p.dc, 0));
}

TEST(PrintWindow, WindowThatCannotPrintGivesWhatItShows)
{
    // Its WM_PRINTCLIENT is left to the default handling, which copies the screen's pixels.
    TestWindow w({100, 100, 140, 130}, WS_VISIBLE);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    w.handler = [&](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_PAINT)
            return std::nullopt;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w.hwnd(), &ps);
        RECT r{0, 0, 40, 30};
        FillRect(dc, &r, green);
        EndPaint(w.hwnd(), &ps);
        return 0;
    };
    // The handler was set after the window was created, so a fresh invalidation makes sure that
    // the green is on the screen before it is copied.
    InvalidateRect(w.hwnd(), nullptr, TRUE);
    vtest::pump();
    Picture p(40, 30);
    ASSERT_TRUE(PrintWindow(w.hwnd(), p.dc, 0));
    EXPECT_EQ(p.at(20, 15), 0x00FF00u);
    DeleteObject(green);
}
