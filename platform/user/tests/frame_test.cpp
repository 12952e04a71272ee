/*
 * Checks the window frame in fixed pixels: how thick each style makes it, what each point of it
 * hits, how it is painted, and how scroll bars and caption boxes answer the mouse. Most tests make
 * a TestWindow at a known place, inject input in screen coordinates, pump, and then read the
 * recorded messages or a captured image. The expected numbers come from the metrics in use here,
 * such as a caption of 18, a dialog frame of 3, a sizing frame of 4 and scroll bars of 16, so a
 * change to these moves many of the points below.
 */
#include "platform/gdi/gdi.h"
#include "platform/user/capture.h"
#include "platform/user/inbound.h"
#include "platform/user/monitors.h"
#include "platform/user/scrollBars.h"
#include "platform/user/tests/testWindow.h"

#include <gtest/gtest.h>

using platform::inbound::MouseButton;
using platform::inbound::Press;
using vtest::Received;
using vtest::TestWindow;

namespace {

// Turns a COLORREF, which has red in its low byte, into the 0xRRGGBB of captured pixels: 0x408020
// becomes 0x208040.
uint32_t rgbOf(int sysColor)
{
    const COLORREF c = GetSysColor(sysColor);
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

RECT clientOnScreen(HWND w)
{
    // A client rectangle starts at (0, 0), so its right and bottom are the width and height, and
    // mapping the origin is enough to place it.
    RECT r;
    GetClientRect(w, &r);
    POINT o{0, 0};
    ClientToScreen(w, &o);
    return RECT{o.x, o.y, o.x + r.right, o.y + r.bottom};
}

RECT windowRect(HWND w)
{
    RECT r;
    GetWindowRect(w, &r);
    return r;
}

// Does not pump: the caller has to before it looks at the outcome.
void click(int x, int y)
{
    platform::inbound::mouseButton(x, y, MouseButton::Left, Press::Down);
    platform::inbound::mouseButton(x, y, MouseButton::Left, Press::Up);
}

LRESULT hitAt(HWND w, int x, int y)
{
    // Sent straight to the window, so the answer needs neither mouse input nor a pump. The point
    // is in screen coordinates.
    return SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

std::vector<Received> only(const TestWindow& w, UINT message)
{
    std::vector<Received> out;
    for (const Received& r : w.received())
        if (r.message == message)
            out.push_back(r);
    return out;
}

// A window whose client area is filled by its class's background: white.
struct WhiteClass {
    WhiteClass()
    {
        // A static local registers the class once per process, however many WhiteClass objects are
        // made; registering the same name again would fail.
        static const bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = TestWindow::procedure;
            wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
            wc.lpszClassName = u"vtest.white";
            return RegisterClassW(&wc) != 0;
        }();
        (void)registered;
    }
};

} // namespace

TEST(Frame, StylesGiveTheirFrameAroundTheClientArea)
{
    struct Row {
        const char* name;
        DWORD style;
        DWORD exStyle;
        RECT thickness; // left, top, right, bottom
    };
    // Thicknesses add up. WS_CAPTION brings a dialog frame of 3, so its top is 3 + 18 = 21; with a
    // sizing frame it is 4 + 18 = 22, and the smaller tool caption gives 3 + 14 = 17. In the last
    // row a border of 1, a client edge of 2 and a static edge of 1 make 4.
    const Row rows[] = {
        {"none", 0, 0, {0, 0, 0, 0}},
        {"border", WS_BORDER, 0, {1, 1, 1, 1}},
        {"caption", WS_CAPTION, 0, {3, 21, 3, 3}},
        {"sizing caption", WS_CAPTION | WS_THICKFRAME, 0, {4, 22, 4, 4}},
        {"tool caption", WS_CAPTION, WS_EX_TOOLWINDOW, {3, 17, 3, 3}},
        {"client edge", 0, WS_EX_CLIENTEDGE, {2, 2, 2, 2}},
        {"border and both edges", WS_BORDER, WS_EX_CLIENTEDGE | WS_EX_STATICEDGE, {4, 4, 4, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RECT r{100, 100, 300, 200};
        // Grows the wanted client rectangle outwards: with "caption", {100, 100, 300, 200} becomes
        // {97, 79, 303, 203}.
        ASSERT_TRUE(AdjustWindowRectEx(&r, row.style, FALSE, row.exStyle));
        EXPECT_EQ(r.left, 100 - row.thickness.left);
        EXPECT_EQ(r.top, 100 - row.thickness.top);
        EXPECT_EQ(r.right, 300 + row.thickness.right);
        EXPECT_EQ(r.bottom, 200 + row.thickness.bottom);
        // A window of the adjusted size has the client area that was asked for, where it was asked.
        TestWindow w(r, row.style, nullptr, row.exStyle);
        const RECT c = clientOnScreen(w.hwnd());
        EXPECT_EQ(c.left, 100);
        EXPECT_EQ(c.top, 100);
        EXPECT_EQ(c.right, 300);
        EXPECT_EQ(c.bottom, 200);
    }
}

TEST(Frame, ScrollBarsTakeTheirRoomFromTheClientArea)
{
    TestWindow w({10, 10, 210, 110}, WS_VISIBLE | WS_VSCROLL | WS_HSCROLL);
    RECT c;
    GetClientRect(w.hwnd(), &c);
    EXPECT_EQ(c.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(c.bottom, 100 - GetSystemMetrics(SM_CYHSCROLL));
    // Forgets the messages of creation, so the single WM_SIZE below comes from hiding the bar.
    w.clear();
    ASSERT_TRUE(ShowScrollBar(w.hwnd(), SB_VERT, FALSE));
    EXPECT_FALSE(GetWindowLongW(w.hwnd(), GWL_STYLE) & WS_VSCROLL);
    GetClientRect(w.hwnd(), &c);
    EXPECT_EQ(c.right, 200);
    // The window hears of its larger client area, though its rectangle stayed.
    std::vector<Received> sizes = only(w, WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(200, 100 - GetSystemMetrics(SM_CYHSCROLL)));
    EXPECT_TRUE(only(w, WM_MOVE).empty());
}

TEST(Frame, HitTestNamesEachPart)
{
    // 200 x 150 at (100, 100): sizing frame 4, caption 18, boxes at the right, vertical bar.
    TestWindow w({100, 100, 300, 250},
                 WS_VISIBLE | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VSCROLL);
    struct Row {
        const char* name;
        int x;
        int y;
        LRESULT hit;
    };
    // Points are on the screen. Inside the sizing frame the right limit is 296, so the vertical
    // bar covers columns 280 to 295 and x = 290 falls in it. The corner reaches further along the
    // side than the frame is thick: (298, 240) is ten rows above the bottom edge and still sizes
    // both ways.
    const Row rows[] = {
        {"client", 150, 180, HTCLIENT},
        {"caption", 150, 110, HTCAPTION},
        {"close box", 288, 112, HTCLOSE},
        {"maximise box", 272, 112, HTMAXBUTTON},
        {"minimise box", 256, 112, HTMINBUTTON},
        {"left edge", 101, 180, HTLEFT},
        {"right edge", 298, 180, HTRIGHT},
        {"top edge", 200, 101, HTTOP},
        {"bottom edge", 200, 248, HTBOTTOM},
        {"top-left corner", 101, 101, HTTOPLEFT},
        {"bottom-right corner", 299, 249, HTBOTTOMRIGHT},
        {"bottom-right corner along the side", 298, 240, HTBOTTOMRIGHT},
        {"vertical scroll bar", 290, 180, HTVSCROLL},
        {"outside", 320, 180, HTNOWHERE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hitAt(w.hwnd(), row.x, row.y), row.hit);
    }
}

TEST(Frame, PressOnTheFrameArrivesAsItsNonClientMessage)
{
    TestWindow w({100, 100, 300, 250}, WS_VISIBLE | WS_CAPTION | WS_BORDER);
    vtest::pump();
    w.clear();
    platform::inbound::mouseButton(150, 110, MouseButton::Left, Press::Down);
    vtest::pump();
    // A press on the frame must not show up as a client press as well.
    EXPECT_EQ(w.count(WM_LBUTTONDOWN), 0);
    std::vector<Received> nc = only(w, WM_NCLBUTTONDOWN);
    ASSERT_EQ(nc.size(), 1u);
    EXPECT_EQ(nc[0].wParam, static_cast<WPARAM>(HTCAPTION));
    EXPECT_EQ(GET_X_LPARAM(nc[0].lParam), 150); // screen coordinates
    EXPECT_EQ(GET_Y_LPARAM(nc[0].lParam), 110);
    // Ends the first press before the next one begins. The record is not cleared, so the one
    // WM_LBUTTONDOWN counted below covers both presses.
    platform::inbound::mouseButton(150, 110, MouseButton::Left, Press::Up);
    // In the client area the point counts from the client area's corner.
    platform::inbound::mouseButton(150, 180, MouseButton::Left, Press::Down);
    platform::inbound::mouseButton(150, 180, MouseButton::Left, Press::Up);
    vtest::pump();
    std::vector<Received> down = only(w, WM_LBUTTONDOWN);
    ASSERT_EQ(down.size(), 1u);
    // The client area starts 3 in from the left and 3 + 18 = 21 down, at (103, 121), so the point
    // arrives as (47, 59).
    EXPECT_EQ(GET_X_LPARAM(down[0].lParam), 150 - 103);
    EXPECT_EQ(GET_Y_LPARAM(down[0].lParam), 180 - 121);
}

TEST(Frame, ChildrenLieInTheClientAreaAndAreCutToIt)
{
    TestWindow parent({100, 100, 300, 250}, WS_VISIBLE | WS_CAPTION);
    TestWindow child({0, 0, 50, 40}, WS_VISIBLE, parent.hwnd());
    const RECT c = windowRect(child.hwnd());
    EXPECT_EQ(c.left, 103);
    EXPECT_EQ(c.top, 121);
    EXPECT_EQ(WindowFromPoint(POINT{110, 125}), child.hwnd());
    // A child that reaches past the client area shows and takes input only inside it.
    MoveWindow(child.hwnd(), -20, -20, 50, 40, TRUE);
    // Moved to (-20, -20) in the client area, the child spans columns 83 to 132 and rows 101 to
    // 140 on the screen. (101, 115) is inside that span but on the parent's frame, so the parent
    // gets it; (105, 125) is inside the client area too.
    EXPECT_EQ(WindowFromPoint(POINT{101, 115}), parent.hwnd());
    EXPECT_EQ(WindowFromPoint(POINT{105, 125}), child.hwnd());
}

TEST(Frame, FrameIsPaintedInTheClassicColours)
{
    WhiteClass white;
    // The three windows stand side by side without overlapping, so none hides part of another.
    HWND plain = CreateWindowExW(0, u"vtest.white", u"", WS_VISIBLE | WS_BORDER, 100, 100, 60, 40, nullptr, nullptr,
                                 nullptr, nullptr);
    HWND edged = CreateWindowExW(WS_EX_CLIENTEDGE, u"vtest.white", u"", WS_VISIBLE, 200, 100, 60, 40, nullptr,
                                 nullptr, nullptr, nullptr);
    HWND captioned = CreateWindowExW(0, u"vtest.white", u"Title", WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 300, 100, 120,
                                     60, nullptr, nullptr, nullptr, nullptr);
    // Creation order alone should not decide which caption is active; this one has to be for the
    // colour checked below.
    SetActiveWindow(captioned);
    vtest::pump();

    std::optional<platform::Pixels> p = platform::captureWindow(plain);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->at(0, 0), rgbOf(COLOR_WINDOWFRAME));
    EXPECT_EQ(p->at(59, 39), rgbOf(COLOR_WINDOWFRAME));
    EXPECT_EQ(p->at(1, 1), 0xFFFFFFu);

    p = platform::captureWindow(edged);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->at(0, 0), rgbOf(COLOR_3DSHADOW)); // sunken: dark above and left
    EXPECT_EQ(p->at(1, 1), rgbOf(COLOR_3DDKSHADOW));
    EXPECT_EQ(p->at(59, 39), rgbOf(COLOR_3DHIGHLIGHT)); // light below and right
    EXPECT_EQ(p->at(2, 2), 0xFFFFFFu);

    p = platform::captureWindow(captioned);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->at(0, 0), rgbOf(COLOR_3DLIGHT)); // raised dialog frame
    EXPECT_EQ(p->at(119, 59), rgbOf(COLOR_3DDKSHADOW));
    // Row 4 is just under the 3-pixel frame, and column 60 is clear of both the title and the
    // close box.
    EXPECT_EQ(p->at(60, 4), rgbOf(COLOR_ACTIVECAPTION));
    EXPECT_EQ(p->at(10, 40), 0xFFFFFFu);
    // The title shows at the caption's left, not beside the boxes.
    auto marked = [&](int from, int to) {
        // Looks through the 18 caption rows for a pixel that differs from the plain caption
        // colour. The second range stops at column 94, short of the close box, so a find there
        // would be part of the title.
        bool found = false;
        for (int y = 3; y < 21; ++y)
            for (int x = from; x < to; ++x)
                found = found || p->at(x, y) != rgbOf(COLOR_ACTIVECAPTION);
        return found;
    };
    EXPECT_TRUE(marked(4, 50));
    EXPECT_FALSE(marked(60, 95));
    // An inactive caption repaints in its own colour.
    SetActiveWindow(plain);
    vtest::pump();
    p = platform::captureWindow(captioned);
    EXPECT_EQ(p->at(60, 4), rgbOf(COLOR_INACTIVECAPTION));
    // These were created directly and not through TestWindow, so the test destroys them itself.
    for (HWND h : {plain, edged, captioned})
        DestroyWindow(h);
}

TEST(Frame, FrameChangeRepaintsTheFrameAlone)
{
    TestWindow w({10, 10, 210, 110}, WS_VISIBLE | WS_VSCROLL);
    // The range and page are set before the clear, so that the repaint counted below comes from
    // the position alone.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 99, 10, 0, 0};
    SetScrollInfo(w.hwnd(), SB_VERT, &si, TRUE);
    vtest::pump();
    w.clear();
    SetScrollPos(w.hwnd(), SB_VERT, 50, TRUE);
    vtest::pump();
    EXPECT_EQ(w.count(WM_NCPAINT), 1);
    EXPECT_EQ(w.count(WM_PAINT), 0);
    SetScrollPos(w.hwnd(), SB_VERT, 60, FALSE);
    vtest::pump();
    // The count has not been cleared, so it still holds the one repaint from the first
    // SetScrollPos.
    EXPECT_EQ(w.count(WM_NCPAINT), 1) << "without redraw nothing repaints";
}

TEST(ScrollBar, ValuesAreHeldWithinTheRange)
{
    TestWindow w({10, 10, 210, 110}, WS_VSCROLL);
    // Nothing has been set yet, so this reads the range a new bar starts with, 0 to 100.
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(w.hwnd(), SB_VERT, &si));
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, 100);
    struct Row {
        const char* name;
        SCROLLINFO set;
        int min, max, page, pos;
    };
    // Rows build on one another: a value whose flag is absent stays from the row before, so their
    // order matters. The largest position is max - page + 1, which for 0 to 99 with a page of 10
    // is 90. A page of 500 is held to the 100 values of the range, leaving 0 as the one position.
    // In the last row 30 - 5 + 1 = 26 replaces the 28 asked for.
    const Row rows[] = {
        {"plain", {sizeof si, SIF_ALL, 0, 99, 10, 40, 0}, 0, 99, 10, 40},
        {"position past the last page", {sizeof si, SIF_POS, 0, 0, 0, 200, 0}, 0, 99, 10, 90},
        {"position below the minimum", {sizeof si, SIF_POS, 0, 0, 0, -5, 0}, 0, 99, 10, 0},
        {"page larger than the range", {sizeof si, SIF_PAGE | SIF_POS, 0, 0, 500, 30, 0}, 0, 99, 100, 0},
        {"range only", {sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 10, 30, 5, 28, 0}, 10, 30, 5, 26},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The answer is the position after it has been held to the range, not the one passed in.
        EXPECT_EQ(SetScrollInfo(w.hwnd(), SB_VERT, &row.set, FALSE), row.pos);
        si = SCROLLINFO{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
        ASSERT_TRUE(GetScrollInfo(w.hwnd(), SB_VERT, &si));
        EXPECT_EQ(si.nMin, row.min);
        EXPECT_EQ(si.nMax, row.max);
        EXPECT_EQ(static_cast<int>(si.nPage), row.page);
        EXPECT_EQ(si.nPos, row.pos);
    }
    EXPECT_EQ(SetScrollPos(w.hwnd(), SB_VERT, 12, FALSE), 26) << "answers the previous position";
    EXPECT_EQ(GetScrollPos(w.hwnd(), SB_VERT), 12);
    // SB_CTL addresses a scroll bar control, which this window is not, so nothing is set and the
    // answer is 0.
    EXPECT_EQ(SetScrollInfo(w.hwnd(), SB_CTL, &rows[0].set, FALSE), 0);
}

namespace {

// A 200 x 100 window whose vertical bar (16 wide: arrows of 16, a track of 68) scrolls 0 to 99
// with a page of 10, and which records the scroll codes it gets.
struct ScrolledWindow {
    ScrolledWindow() : w({100, 100, 300, 200}, WS_VISIBLE | WS_VSCROLL)
    {
        SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 10, 0, 0};
        SetScrollInfo(w.hwnd(), SB_VERT, &si, TRUE);
        // Captures `this`, so the object must stay where it was built. It records the code and
        // leaves the position alone, which keeps the thumb in place until a test calls
        // SetScrollPos.
        w.handler = [this](UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
            if (m != WM_VSCROLL)
                return std::nullopt;
            codes.push_back(LOWORD(wp));
            positions.push_back(HIWORD(wp));
            return 0;
        };
        vtest::pump();
    }
    // The bar's column on the screen.
    int barX() const { return 300 - 8; }
    TestWindow w;
    std::vector<WORD> codes;
    // Runs parallel to `codes`, one entry per message. The value has a meaning for the thumb
    // codes; with the others the high word says nothing.
    std::vector<WORD> positions;
};

} // namespace

TEST(ScrollBar, ArrowsAndTrackSendTheirCodesThenTheEnd)
{
    ScrolledWindow s;
    struct Row {
        const char* name;
        int y;
        WORD code;
    };
    // The bar covers rows 100 to 199, with arrows in 100 to 115 and 184 to 199. At position 0 the
    // thumb is at the top of the track, in 116 to 123, so row 160 lies below it.
    const Row rows[] = {
        {"up arrow", 105, SB_LINEUP},
        {"down arrow", 190, SB_LINEDOWN},
        {"track below the thumb", 160, SB_PAGEDOWN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        s.codes.clear();
        click(s.barX(), row.y);
        vtest::pump();
        EXPECT_EQ(s.codes, (std::vector<WORD>{row.code, SB_ENDSCROLL}));
        EXPECT_EQ(GetCapture(), nullptr);
    }
    // At 90, the last position, the thumb has moved down 60 pixels to rows 176 to 183, so row 120
    // is now track above it.
    SetScrollPos(s.w.hwnd(), SB_VERT, 90, TRUE);
    s.codes.clear();
    click(s.barX(), 120);
    vtest::pump();
    EXPECT_EQ(s.codes, (std::vector<WORD>{SB_PAGEUP, SB_ENDSCROLL}));
}

TEST(ScrollBar, DraggingTheThumbTracksAndEndsAtItsPosition)
{
    ScrolledWindow s;
    // The thumb is 8 high (at least that), at the track's top: screen rows 116 to 123, with 60
    // pixels to move in for the positions 0 to 90.
    struct Row {
        const char* name;
        int to;
        WORD position;
    };
    // The thumb is gripped at row 118. Moving to 148 is 30 of the 60 pixels, so 30 * 90 / 60 = 45;
    // moving to 199 is 81 pixels, held to 60, which gives 90.
    const Row rows[] = {
        {"half way", 148, 45},
        {"past the track's end", 199, 90},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        s.codes.clear();
        s.positions.clear();
        platform::inbound::mouseButton(s.barX(), 118, MouseButton::Left, Press::Down);
        platform::inbound::mouseMove(s.barX(), row.to);
        platform::inbound::mouseButton(s.barX(), row.to, MouseButton::Left, Press::Up);
        vtest::pump();
        // Has to be an ASSERT: it also guarantees the two entries of `positions` read next.
        ASSERT_EQ(s.codes, (std::vector<WORD>{SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));
        EXPECT_EQ(s.positions[0], row.position);
        EXPECT_EQ(s.positions[1], row.position);
        EXPECT_EQ(GetScrollPos(s.w.hwnd(), SB_VERT), 0) << "the window sets the position itself";
    }
}

TEST(CaptionBox, CloseBoxClosesWhenReleasedOverIt)
{
    TestWindow w({100, 100, 300, 250}, WS_VISIBLE | WS_CAPTION | WS_SYSMENU);
    vtest::pump();
    // Pressed on the box but released beside it: nothing.
    platform::inbound::mouseButton(288, 112, MouseButton::Left, Press::Down);
    // Row 112 at column 200 is still caption but left of the box, so letting go there calls the
    // close off.
    platform::inbound::mouseButton(200, 112, MouseButton::Left, Press::Up);
    vtest::pump();
    EXPECT_EQ(w.count(WM_CLOSE), 0);
    click(288, 112);
    vtest::pump();
    std::vector<Received> commands = only(w, WM_SYSCOMMAND);
    // The record was not cleared after the first try, so one command in total also shows that the
    // abandoned press sent none.
    ASSERT_EQ(commands.size(), 1u);
    // The system uses the low four bits of wParam itself, so they are masked off before the
    // comparison.
    EXPECT_EQ(commands[0].wParam & 0xFFF0, SC_CLOSE);
    EXPECT_EQ(w.count(WM_CLOSE), 1);
    EXPECT_FALSE(IsWindow(w.hwnd()));
}

TEST(CaptionBox, MaximiseBoxMaximisesAndRestores)
{
    TestWindow w({100, 100, 300, 250}, WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_THICKFRAME);
    vtest::pump();
    click(272, 112);
    vtest::pump();
    ASSERT_TRUE(IsZoomed(w.hwnd()));
    // No sizing frame while maximised: the window is the work area, its caption at the top.
    RECT work;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    const RECT r = windowRect(w.hwnd());
    EXPECT_EQ(r.left, work.left);
    EXPECT_EQ(r.top, work.top);
    EXPECT_EQ(r.right, work.right);
    EXPECT_EQ(r.bottom, work.bottom);
    // Aims at the middle of the maximise box from the right edge: a margin of 2, the close box of
    // 16, a gap of 2 and half of the box, 8. It is worked out from the window because the box
    // moved with the maximised edge.
    click(r.right - 2 - 16 - 2 - 8, r.top + 9);
    vtest::pump();
    EXPECT_FALSE(IsZoomed(w.hwnd()));
    EXPECT_EQ(windowRect(w.hwnd()).left, 100);
}
