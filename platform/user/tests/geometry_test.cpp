/*
 * Checks where windows lie and what they are told when that changes. Windows are created from
 * rectangles relative to their parent, or to the screen when they have none, then moved, resized,
 * maximised, minimised or hidden through the ordinary window calls. The results are compared with
 * rectangles worked out by hand or with the messages a TestWindow recorded. The tests that count
 * messages call clear() first, so that those from creating and showing the window stay out of the
 * comparison.
 */
#include "platform/user/monitors.h"
#include "platform/user/tests/testWindow.h"

#include <gtest/gtest.h>

using vtest::Received;
using vtest::TestWindow;

namespace {

bool sameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

TEST(Geometry, PointsMapBetweenWindowsAndTheScreen)
{
    // Client origins add up through the parents: top (100, 50), child (120, 80), grandchild (125,
    // 86). None of these styles has a frame, so a window's client area starts at its own corner.
    // Changing one rectangle changes the expected points of every window below it.
    TestWindow top({100, 50, 400, 350}, WS_VISIBLE);
    TestWindow child({20, 30, 120, 130}, WS_VISIBLE, top.hwnd());
    TestWindow grandchild({5, 6, 25, 26}, WS_VISIBLE, child.hwnd());
    TestWindow other({500, 50, 600, 150}, WS_VISIBLE);
    struct Row {
        const char* name;
        HWND from;
        HWND to;
        POINT in;
        POINT out;
    };
    const Row rows[] = {
        {"ChildToScreen", child.hwnd(), nullptr, {1, 2}, {121, 82}},
        {"ScreenToGrandchild", nullptr, grandchild.hwnd(), {125, 86}, {0, 0}},
        {"GrandchildToTop", grandchild.hwnd(), top.hwnd(), {0, 0}, {25, 36}},
        {"TopToOther", top.hwnd(), other.hwnd(), {0, 0}, {-400, 0}},
        {"DesktopIsTheScreen", GetDesktopWindow(), child.hwnd(), {120, 80}, {0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        POINT p = r.in;
        const int packed = MapWindowPoints(r.from, r.to, &p, 1);
        EXPECT_EQ(p.x, r.out.x);
        EXPECT_EQ(p.y, r.out.y);
        // The return value packs the shift applied, x in the low word and y in the high word. The
        // cast to SHORT matters for shifts to the left or up: TopToOther gives 100 - 500 = -400,
        // which would read as 65136 unsigned.
        EXPECT_EQ(static_cast<SHORT>(LOWORD(static_cast<DWORD>(packed))), r.out.x - r.in.x);
        EXPECT_EQ(static_cast<SHORT>(HIWORD(static_cast<DWORD>(packed))), r.out.y - r.in.y);
    }
    POINT p{1, 2};
    ASSERT_TRUE(ClientToScreen(grandchild.hwnd(), &p));
    EXPECT_EQ(p.x, 126);
    ASSERT_TRUE(ScreenToClient(grandchild.hwnd(), &p));
    EXPECT_EQ(p.x, 1);
    RECT r;
    GetWindowRect(grandchild.hwnd(), &r);
    EXPECT_TRUE(sameRect(r, RECT{125, 86, 145, 106}));
    GetClientRect(grandchild.hwnd(), &r);
    EXPECT_TRUE(sameRect(r, RECT{0, 0, 20, 20}));
    // (130, 90) lies inside all three nested windows and the innermost wins; (110, 60) is inside
    // top but left of and above the child at (120, 80).
    EXPECT_EQ(WindowFromPoint(POINT{130, 90}), grandchild.hwnd());
    EXPECT_EQ(WindowFromPoint(POINT{110, 60}), top.hwnd());
}

TEST(Geometry, MovingSendsChangeMessagesForWhatChanged)
{
    TestWindow w({10, 10, 60, 60}, WS_VISIBLE);
    w.clear();
    // The size stays 50 x 50 and x alone goes from 10 to 20, so neither WM_NCCALCSIZE nor WM_SIZE
    // may appear. SWP_NOZORDER makes the null second argument count for nothing.
    SetWindowPos(w.hwnd(), nullptr, 20, 10, 50, 50, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(w.messages(), (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}));
    EXPECT_EQ(w.received().back().lParam, MAKELPARAM(20, 10));
    w.clear();
    // The position is the one the window already has, so this time WM_MOVE must be missing.
    MoveWindow(w.hwnd(), 20, 10, 70, 40, TRUE);
    // A new size asks the window for its client area first.
    EXPECT_EQ(w.messages(), (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE}));
    EXPECT_EQ(w.received().back().wParam, SIZE_RESTORED);
    EXPECT_EQ(w.received().back().lParam, MAKELPARAM(70, 40));
}

TEST(Geometry, ChangingHandlerMayAlterTheRequest)
{
    TestWindow w({0, 0, 50, 50}, 0);
    w.handler = [](UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_WINDOWPOSCHANGING) {
            auto* pos = reinterpret_cast<WINDOWPOS*>(l);
            // The structure is edited in place through lParam, so the sender sees the new value.
            // Of the 500 x 80 asked for below, the width is cut to 100 and the height passes
            // unchanged.
            pos->cx = std::min(pos->cx, 100);
        }
        return std::nullopt;
    };
    MoveWindow(w.hwnd(), 0, 0, 500, 80, TRUE);
    RECT r;
    GetWindowRect(w.hwnd(), &r);
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(r.bottom - r.top, 80);
}

TEST(Geometry, MaximiseFillsTheWorkAreaAndRestoreGoesBack)
{
    TestWindow w({30, 40, 130, 140}, WS_VISIBLE | WS_OVERLAPPEDWINDOW);
    w.clear();
    ShowWindow(w.hwnd(), SW_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(w.hwnd()));
    // Exactly the work area, no frame beyond it: the caption at its top, the client area below.
    RECT work;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    RECT r;
    GetWindowRect(w.hwnd(), &r);
    EXPECT_TRUE(sameRect(r, work));
    RECT client;
    GetClientRect(w.hwnd(), &client);
    POINT origin{0, 0};
    ClientToScreen(w.hwnd(), &origin);
    EXPECT_EQ(origin.x, work.left);
    EXPECT_EQ(client.right, work.right - work.left);
    // The client area starts below the caption, so its height alone is less than the work area's;
    // origin.y plus that height must still reach the bottom edge.
    EXPECT_EQ(origin.y + client.bottom, work.bottom);
    // A rectangle's bottom is exclusive, so bottom - 1 is the last row. A sizing frame there would
    // answer with a border code.
    EXPECT_EQ(SendMessageW(w.hwnd(), WM_NCHITTEST, 0, MAKELPARAM(work.left, work.bottom - 1)), HTCLIENT)
        << "no sizing frame at the edge";
    bool sawMaximized = false;
    for (const Received& m : w.received())
        sawMaximized = sawMaximized || (m.message == WM_SIZE && m.wParam == SIZE_MAXIMIZED);
    EXPECT_TRUE(sawMaximized);
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    ASSERT_TRUE(GetWindowPlacement(w.hwnd(), &placement));
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    // The placement keeps the normal rectangle while the window is maximised, and SW_RESTORE goes
    // back to it.
    EXPECT_EQ(placement.rcNormalPosition.left, 30);
    ShowWindow(w.hwnd(), SW_RESTORE);
    EXPECT_FALSE(IsZoomed(w.hwnd()));
    GetWindowRect(w.hwnd(), &r);
    EXPECT_TRUE(sameRect(r, RECT{30, 40, 130, 140}));
}

TEST(Geometry, MinimisedWindowIsNotPaintedNorUnderTheCursor)
{
    TestWindow w({30, 40, 130, 140}, WS_VISIBLE);
    // Deals with the first showing beforehand, so that a paint left over from it can't be taken
    // for one of the minimised window.
    vtest::pump();
    ShowWindow(w.hwnd(), SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(w.hwnd()));
    EXPECT_NE(GetActiveWindow(), w.hwnd());
    InvalidateRect(w.hwnd(), nullptr, TRUE);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    EXPECT_NE(WindowFromPoint(POINT{50, 50}), w.hwnd());
    ShowWindow(w.hwnd(), SW_RESTORE);
    EXPECT_FALSE(IsIconic(w.hwnd()));
    // PM_NOREMOVE only looks, and the paint is owed again once the window is back.
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST(Geometry, VisibilityFollowsTheAncestors)
{
    TestWindow top({0, 0, 50, 50}, 0);
    TestWindow child({0, 0, 10, 10}, WS_VISIBLE, top.hwnd());
    EXPECT_FALSE(IsWindowVisible(child.hwnd()));
    // The child's own style bit is set all along; IsWindowVisible also wants it on every ancestor,
    // and top starts hidden.
    EXPECT_TRUE(GetWindowLongW(child.hwnd(), GWL_STYLE) & WS_VISIBLE);
    ShowWindow(top.hwnd(), SW_SHOWNA);
    EXPECT_TRUE(IsWindowVisible(child.hwnd()));
    // ShowWindow returns whether the window was visible before the call: nonzero for this first
    // hide, zero for the second one below.
    EXPECT_FALSE(ShowWindow(child.hwnd(), SW_HIDE) == FALSE);
    EXPECT_FALSE(IsWindowVisible(child.hwnd()));
    EXPECT_FALSE(ShowWindow(child.hwnd(), SW_HIDE));
}
