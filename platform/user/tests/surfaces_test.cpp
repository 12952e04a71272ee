/*
 * Shows real windows and reads their pixels back two ways: captureWindow gives what was drawn, and
 * grabShownWindow gives what the display shows. Drawing happens while messages are pumped, so a
 * test shows a window, pumps and then captures. The display may lag behind the drawing, so tests
 * that expect certain pixels on it repeat the grab inside pumpUntil. Further tests count how often
 * a window is given pixels, compare the environment before and after the start, and copy a window
 * through PrintWindow.
 */
#include "platform/gdi/gdi.h"
#include "platform/sys/modules.h"
#include "platform/user/capture.h"
#include "platform/user/tests/testWindow.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

using vtest::TestWindow;

namespace {

// A top-level window painted half red (left) and half blue (right), with a green child.
struct TwoColourWindow {
    // `top` has to stay declared before `child`, because the child is created with the handle of
    // `top`. A RECT holds edges, not sizes: {40, 30, 140, 90} makes a window of 100 by 60, and the
    // child is 10 by 10 at (10, 10) inside it.
    TwoColourWindow()
        : top({40, 30, 140, 90}, WS_POPUP | WS_CLIPCHILDREN), child({10, 10, 20, 20}, WS_VISIBLE, top.hwnd())
    {
        // The handler outlives this constructor, so it keeps its own copy of `fills`. It holds the
        // window by reference, which works because the window owns the handler and cannot be
        // copied.
        auto painter = [](TestWindow& w, std::vector<std::pair<RECT, COLORREF>> fills) {
            w.handler = [&w, fills](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
                if (m != WM_PAINT)
                    return std::nullopt;
                PAINTSTRUCT ps;
                // BeginPaint also marks the window as painted. Without it WM_PAINT would keep
                // coming and pump() would not return.
                HDC dc = BeginPaint(w.hwnd(), &ps);
                for (const auto& [rect, color] : fills) {
                    HBRUSH b = CreateSolidBrush(color);
                    FillRect(dc, &rect, b);
                    DeleteObject(b);
                }
                EndPaint(w.hwnd(), &ps);
                return 0;
            };
        };
        // Right and bottom edges are exclusive, so red covers columns 0 to 49 and blue 50 to 99.
        // WS_CLIPCHILDREN on `top` keeps these fills off the child.
        painter(top, {{RECT{0, 0, 50, 60}, RGB(255, 0, 0)}, {RECT{50, 0, 100, 60}, RGB(0, 0, 255)}});
        painter(child, {{RECT{0, 0, 10, 10}, RGB(0, 255, 0)}});
    }
    TestWindow top;
    TestWindow child;
};

// Pixels read as 0xRRGGBB, while a COLORREF holds red in its low byte. (5, 5) lies in the red half
// outside the child, (95, 55) near the far corner of the blue half, and (15, 15) in the child,
// which covers 10 to 19 both ways.
bool showsExpectedPixels(const platform::Pixels& p)
{
    return p.width == 100 && p.height == 60 && p.at(5, 5) == 0xFF0000 && p.at(95, 55) == 0x0000FF &&
           p.at(15, 15) == 0x00FF00;
}

} // namespace

TEST(Surface, ShownWindowReachesTheDisplayAndCanBeGrabbed)
{
    TwoColourWindow w;
    EXPECT_FALSE(platform::grabShownWindow(w.top.hwnd())) << "not shown yet";
    ShowWindow(w.top.hwnd(), SW_SHOW);
    vtest::pump();
    std::optional<platform::Pixels> drawn = platform::captureWindow(w.top.hwnd());
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(showsExpectedPixels(*drawn));
    // Kept outside the lambda so that the grab that passed is still there for the comparison
    // below.
    std::optional<platform::Pixels> shown;
    ASSERT_TRUE(vtest::pumpUntil([&] {
        shown = platform::grabShownWindow(w.top.hwnd());
        return shown && showsExpectedPixels(*shown);
    }));
    // The three sample points could match by luck, so the whole pictures are compared as well.
    EXPECT_EQ(shown->data, drawn->data);
}

TEST(Surface, LaterPaintsReachTheDisplayToo)
{
    TwoColourWindow w;
    ShowWindow(w.top.hwnd(), SW_SHOW);
    vtest::pump();
    // The child goes from (10, 10) to (60, 20), so it now covers (65, 25). The place it left, (15,
    // 15), turns red only if the parent repaints what was uncovered.
    MoveWindow(w.child.hwnd(), 60, 20, 10, 10, TRUE);
    vtest::pump();
    ASSERT_TRUE(vtest::pumpUntil([&] {
        std::optional<platform::Pixels> shown = platform::grabShownWindow(w.top.hwnd());
        return shown && shown->at(65, 25) == 0x00FF00 && shown->at(15, 15) == 0xFF0000;
    }));
}

TEST(Surface, ResizedWindowShowsItsNewSize)
{
    TwoColourWindow w;
    ShowWindow(w.top.hwnd(), SW_SHOW);
    vtest::pump();
    // MoveWindow takes a width and a height, not edges: the window becomes 150 by 80. The fills
    // still cover just 100 by 60, so the test checks the size and no colours.
    MoveWindow(w.top.hwnd(), 40, 30, 150, 80, TRUE);
    vtest::pump();
    ASSERT_TRUE(vtest::pumpUntil([&] {
        std::optional<platform::Pixels> shown = platform::grabShownWindow(w.top.hwnd());
        return shown && shown->width == 150 && shown->height == 80;
    }));
}

// The window's thread resizes the pixels while the display shows them: each new size reaches
// the display as a geometry change, which exposes the window there while the next resize runs.
// The window ends showing its last size and painting whole.
TEST(Surface, WindowResizedOverAndOverWhileShownEndsShowingItsLastSize)
{
    TestWindow w({40, 30, 140, 90}, WS_POPUP);
    w.handler = [&w](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_PAINT)
            return std::nullopt;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w.hwnd(), &ps);
        // The size is asked for at every paint, because the test changes it between paints.
        RECT client;
        GetClientRect(w.hwnd(), &client);
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, &client, blue);
        DeleteObject(blue);
        // A red corner shows that the painting reached the far edges of this size.
        const RECT corner{client.right - 10, client.bottom - 10, client.right, client.bottom};
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &corner, red);
        DeleteObject(red);
        EndPaint(w.hwnd(), &ps);
        return 0;
    };
    ShowWindow(w.hwnd(), SW_SHOWNA);
    vtest::pump();
    for (int i = 0; i < 300; ++i) {
        // Widths run from 60 to 299 and heights from 40 to 199, growing and shrinking in turn:
        // step 6 gives 282 by 178 and step 7 gives 79 by 41.
        const int width = 60 + (i * 37) % 240;
        const int height = 40 + (i * 23) % 160;
        SetWindowPos(w.hwnd(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The corner moves with the size, so the whole client area has to be painted again, also
        // after shrinking, when no new area appears.
        InvalidateRect(w.hwnd(), nullptr, FALSE);
        vtest::pump();
    }
    SetWindowPos(w.hwnd(), nullptr, 0, 0, 170, 110, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(w.hwnd(), nullptr, FALSE);
    std::optional<platform::Pixels> shown;
    // At 170 by 110 the red corner covers 160 to 169 across and 100 to 109 down, so (165, 105) is
    // red only if the last size was painted to its edges. The message uses the last grab to tell a
    // wrong picture from none.
    EXPECT_TRUE(vtest::pumpUntil([&] {
        shown = platform::grabShownWindow(w.hwnd());
        return shown && shown->width == 170 && shown->height == 110 && shown->at(5, 5) == 0x0000FF &&
               shown->at(165, 105) == 0xFF0000;
    })) << (shown ? "shown at another size or painting" : "not shown");
}

TEST(Surface, HiddenOrDestroyedWindowIsNotShown)
{
    TwoColourWindow w;
    ShowWindow(w.top.hwnd(), SW_SHOW);
    vtest::pump();
    ShowWindow(w.top.hwnd(), SW_HIDE);
    // Checked without pumping or waiting: the grab has to fail as soon as ShowWindow has returned.
    EXPECT_FALSE(platform::grabShownWindow(w.top.hwnd()));
    EXPECT_FALSE(platform::grabShownWindow(w.child.hwnd())) << "children are not surfaces";
}

// However a top-level window comes to show, it is given its pixels once, at the size it shows
// with: a window made at the default size, placed and painted before it shows, holds no pixels of
// the size it was made with meanwhile.
TEST(Surface, AWindowIsGivenItsPixelsOnceAtTheSizeItShowsWith)
{
    // The windows below are made without a TestWindow, whose constructor would otherwise register
    // the classes. Their creation parameter is null, so the shared procedure gives them the
    // default handling.
    vtest::registerClasses();
    auto make = [](DWORD style, int x, int y, int w, int h, HWND parent = nullptr) {
        return CreateWindowExW(0, u"vtest.single", u"surface", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    };
    // Draws through GetDC, outside WM_PAINT, so that drawing to a window that is still hidden is
    // covered too.
    auto paint = [](HWND window) {
        HDC dc = GetDC(window);
        RECT r{0, 0, 20, 20};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ReleaseDC(window, dc);
    };
    // `show` makes a window, brings it to show at 300 by 200 and returns it; the loop below
    // destroys it.
    struct Row {
        const char* name;
        std::function<HWND()> show;
    };
    HWND host = make(WS_POPUP, 10, 10, 50, 50);
    ASSERT_NE(host, nullptr);
    const Row rows[] = {
        {"made at the default size, placed, painted, then shown",
         [&] {
             // With CW_USEDEFAULT the system picks the place and size, so the 300 by 200 set later
             // is a real change.
             HWND w = make(WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
             paint(w);
             SetWindowPos(w, nullptr, 40, 30, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
             paint(w);
             EXPECT_EQ(platform::surfaceAllocations(w), 0u) << "no pixels before it shows";
             ShowWindow(w, SW_SHOWNA);
             return w;
         }},
        {"made shown at its size",
         [&] { return make(WS_POPUP | WS_VISIBLE, 40, 30, 300, 200); }},
        {"a hidden child made a top-level window, placed, then shown",
         [&] {
             // Without WS_VISIBLE the child starts hidden, at 20 by 20. SetParent with null then
             // puts it directly under the desktop.
             HWND w = make(WS_CHILD, 0, 0, 20, 20, host);
             SetParent(w, nullptr);
             SetWindowPos(w, nullptr, 40, 30, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
             EXPECT_EQ(platform::surfaceAllocations(w), 0u) << "no pixels before it shows";
             ShowWindow(w, SW_SHOWNA);
             return w;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HWND w = row.show();
        ASSERT_NE(w, nullptr);
        vtest::pump();
        EXPECT_EQ(platform::surfaceAllocations(w), 1u);
        const std::optional<platform::Pixels> drawn = platform::captureWindow(w);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->width, 300);
        EXPECT_EQ(drawn->height, 200);

        // Shown, it takes new pixels for each new size, and only then.
        SetWindowPos(w, nullptr, 60, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(w, SW_HIDE);
        ShowWindow(w, SW_SHOWNA);
        vtest::pump();
        EXPECT_EQ(platform::surfaceAllocations(w), 1u) << "moved, hidden and shown again";
        // Only the width changes, from 300 to 320; one changed side is enough for a second
        // allocation.
        SetWindowPos(w, nullptr, 0, 0, 320, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        vtest::pump();
        EXPECT_EQ(platform::surfaceAllocations(w), 2u);
        DestroyWindow(w);
        EXPECT_FALSE(platform::surfaceAllocations(w)) << "a stale handle";
    }
    // The third row captures `host` by reference and uses it as a parent, so it lives until the
    // rows are done.
    DestroyWindow(host);
}

TEST(Surface, ScreensAreKnown)
{
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    EXPECT_GT(GetSystemMetrics(SM_CYSCREEN), 0);
    EXPECT_GE(GetSystemMetrics(SM_CMONITORS), 1);
    RECT desktop;
    ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desktop));
    EXPECT_EQ(desktop.right - desktop.left, GetSystemMetrics(SM_CXSCREEN));
}

// The windowing system starts with its own compose handling and takes the setting for it back:
// programs started later get the environment the program was given.
TEST(Surface, TheStartLeavesTheEnvironmentAsItWasGiven)
{
    // This file holds the environment the process was started with, as entries ending in a zero
    // byte. Later setenv calls don't show in it, so it still tells what was given even when an
    // earlier test has started the windowing system.
    std::ifstream given("/proc/self/environ", std::ios::binary);
    const std::string environment((std::istreambuf_iterator<char>(given)), std::istreambuf_iterator<char>());
    // The first entry has no zero byte before it, hence the separate test at position 0. For the
    // others the zero byte keeps a longer name with the same ending from matching. The length 14
    // is needed because a string built from the bare literal would stop at its leading zero and be
    // found everywhere.
    const bool givenCompose = environment.rfind("QT_IM_MODULE=", 0) == 0 ||
                              environment.find(std::string("\0QT_IM_MODULE=", 14)) != std::string::npos;
    TwoColourWindow w;
    ShowWindow(w.top.hwnd(), SW_SHOW);
    vtest::pump();
    EXPECT_EQ(std::getenv("QT_IM_MODULE") != nullptr, givenCompose);
}

TEST(Surface, PrintWindowCopiesWhatTheWindowShows)
{
    TwoColourWindow w;
    ShowWindow(w.top.hwnd(), SW_SHOW);
    vtest::pump();
    HMODULE user32 = LoadLibraryW(u"user32.dll");
    ASSERT_NE(user32, nullptr);
    auto print = reinterpret_cast<BOOL (*)(HWND, HDC, UINT)>(GetProcAddress(user32, "PrintWindow"));
    ASSERT_NE(print, nullptr) << "found by name, as programs look it up";

    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    // The negative height puts the top row first. A row is 100 pixels of 4 bytes without padding,
    // so pixel (x, y) is at y * 100 + x.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 100, -60, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, target);
    const auto* px = static_cast<const uint32_t*>(bits);
    // The top byte of a 32-bit BI_RGB pixel carries no colour, so it is masked off before
    // comparing.
    auto at = [&](int x, int y) { return px[y * 100 + x] & 0xFFFFFF; };

    ASSERT_TRUE(print(w.top.hwnd(), dc, 0));
    EXPECT_EQ(at(5, 5), 0xFF0000u);
    EXPECT_EQ(at(95, 55), 0x0000FFu);
    EXPECT_EQ(at(15, 15), 0x00FF00u) << "children as they show";
    // Clears all 100 * 60 = 6000 pixels, so that the parent's picture can't pass for the child's
    // and untouched pixels read as 0.
    std::fill(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + 6000, 0);
    // The child lands at the origin of the target, not at its place in the parent. It is 10 by 10,
    // so (9, 9) is its last pixel, and (10, 0) and (0, 10) are the first ones outside.
    ASSERT_TRUE(print(w.child.hwnd(), dc, PW_CLIENTONLY));
    EXPECT_EQ(at(0, 0), 0x00FF00u);
    EXPECT_EQ(at(9, 9), 0x00FF00u);
    EXPECT_EQ(at(10, 0), 0u) << "only the child's own rectangle";
    EXPECT_EQ(at(0, 10), 0u);
    EXPECT_FALSE(print(nullptr, dc, 0));

    // A bitmap can't be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    FreeLibrary(user32);
}
