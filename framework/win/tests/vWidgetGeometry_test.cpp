/*
 * Checks how a widget's sizes and positions relate to its real window, and how its scroll bars,
 * clipboard text, font and icon behave. Most tests make a change through the widget and then read
 * it back both from the widget and from the system, so that the two cannot drift apart. Geometry
 * comes in two kinds, the client area and the whole window with its frame, and expectations are
 * computed from system metrics rather than fixed numbers. Only the scroll bar press needs the
 * message queue pumped for its result.
 */
#include "framework/win/vWidget.h"

#include "framework/win/tests/recordingWidget.h"
#include "platform/gdi/objects.h"
#include "platform/sys/globalMemory.h"
#include "platform/user/clipboard.h"
#include "platform/user/messages.h"
#include "platform/user/inbound.h"
#include "platform/user/monitors.h"
#include "platform/user/scrollBars.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

using vtest::RecordingWidget;
using vwin::vWidget;
using Journal = std::vector<std::string>;
namespace flag = vwin::widgetFlag;

namespace {

// The outer rectangle in screen coordinates, frame included, as opposed to the client values most
// widget getters give.
RECT rectOf(HWND w)
{
    RECT r;
    GetWindowRect(w, &r);
    return r;
}

// RECT has no equality operator of its own.
bool same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The primary monitor's area without the taskbar; its left edge is what x() of a top-level window
// is measured from.
RECT workArea()
{
    RECT r;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return r;
}

} // namespace

TEST(WidgetGeometry, ClientSizesAndPositionsAllowForTheFrame)
{
    // The default top-level window: caption and sizing frame.
    vWidget w;
    // Position and size mean the client area; the frame is added outside of them.
    w.setGeometry(100, 100, 300, 200);
    EXPECT_EQ(w.width(), 300);
    EXPECT_EQ(w.height(), 200);
    EXPECT_EQ(w.totalWidth(), 300 + 2 * GetSystemMetrics(SM_CXFRAME));
    // The sizing frame counts at top and bottom, the caption once.
    EXPECT_EQ(w.totalHeight(), 200 + 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION));
    EXPECT_EQ(w.screenX(), 100);
    EXPECT_EQ(w.screenY(), 100);
    // screenX() is the client's edge, while x() is that of the whole window, one frame width
    // further left and relative to the work area.
    EXPECT_EQ(w.x(), 100 - GetSystemMetrics(SM_CXFRAME) - workArea().left);
    EXPECT_EQ(w.geometry().width(), 300);
    EXPECT_EQ(w.windowRect().left, 100 - GetSystemMetrics(SM_CXFRAME));

    w.resize(120, 80);
    EXPECT_EQ(w.width(), 120);
    EXPECT_EQ(w.height(), 80);
    EXPECT_EQ(w.screenX(), 100) << "resizing does not move";
    // The last argument chooses what lands on the point: with true the client area, with false the
    // outer corner of the frame.
    w.move(200, 150, true);
    EXPECT_EQ(w.screenX(), 200);
    EXPECT_EQ(w.screenY(), 150);
    w.move(200, 150, false);
    EXPECT_EQ(w.windowRect().left, 200);
    EXPECT_EQ(w.windowRect().top, 150);
    w.setTotalGeometry(10, 20, 100, 100);
    // The whole window is 100 x 100 from (10, 20), so right and bottom are 110 and 120.
    EXPECT_TRUE(same(rectOf(w.winId()), RECT{10, 20, 110, 120}));

    vWidget child(&w, nullptr);
    // A child's position is relative to the parent's client area, not to the screen.
    child.setGeometry(5, 6, 30, 20);
    EXPECT_EQ(child.x(), 5);
    EXPECT_EQ(child.y(), 6);
    EXPECT_EQ(child.width(), 30);
}

TEST(WidgetGeometry, FullScreenCoversTheScreenAndComesBack)
{
    vWidget w;
    w.setGeometry(100, 100, 300, 200);
    const RECT normal = rectOf(w.winId());
    const DWORD style = w.style();
    EXPECT_FALSE(w.isFullScreen());
    // A call without a preceding showFullScreen has no saved state to return to and must leave
    // rectangle and style alone.
    w.showNormal();
    EXPECT_TRUE(same(rectOf(w.winId()), normal)) << "not full screen: nothing changes";
    EXPECT_EQ(w.style(), style);

    w.showFullScreen(true);
    EXPECT_TRUE(w.isFullScreen());
    EXPECT_TRUE(same(rectOf(w.winId()), rectOf(GetDesktopWindow())));
    EXPECT_EQ(w.style() & WS_CAPTION, 0u);
    EXPECT_EQ(w.width(), GetSystemMetrics(SM_CXSCREEN)) << "no frame left";
    EXPECT_TRUE(w.isVisible());
    w.showNormal();
    EXPECT_FALSE(w.isFullScreen());
    EXPECT_TRUE(same(rectOf(w.winId()), normal));
    // Going full screen also shows the window, so the visible bit may differ from the start and is
    // left out.
    EXPECT_EQ(w.style() & ~WS_VISIBLE, style & ~WS_VISIBLE);

    // A new size ends full screen without going back.
    w.showFullScreen(true);
    w.resize(50, 40);
    EXPECT_FALSE(w.isFullScreen());
    EXPECT_EQ(w.width(), 50);
    // The window stays at the desktop's edge: resizing gives up the saved position instead of
    // returning to 100.
    EXPECT_EQ(rectOf(w.winId()).left, rectOf(GetDesktopWindow()).left);
}

TEST(WidgetGeometry, MonitorBeyondTheListMeansThePrimaryOne)
{
    vWidget w;
    for (int n : {5, 0, 1, -1}) {
        SCOPED_TRACE(n);
        // Moves the window away before each round, so that a call that does nothing cannot pass on
        // the last round's result.
        w.setGeometry(10, 10, 50, 50);
        w.setToMonitor(n);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info));
        EXPECT_EQ(w.screenX(), info.rcMonitor.left);
        EXPECT_EQ(w.screenY(), info.rcMonitor.top);
        // The client area covers the whole monitor, taskbar included, which puts any frame outside
        // of it.
        EXPECT_EQ(w.width(), info.rcMonitor.right - info.rcMonitor.left);
        EXPECT_EQ(w.height(), info.rcMonitor.bottom - info.rcMonitor.top);
    }
}

TEST(WidgetScroll, LargeRangesAreScaledToThirtyTwoThousandSteps)
{
    vWidget w(nullptr, nullptr, flag::visible);
    w.setTotalGeometry(100, 100, 200, 100);
    // The range of 64000 is halved to 32000, and page and position with it: 6400 gives 3200 and
    // 32000 gives 16000. The result is the position as the system's bar holds it.
    EXPECT_EQ(w.setScrollBar(1, true, 64000, 6400, 32000, true), 16000);
    EXPECT_TRUE(w.style() & WS_VSCROLL);
    // This window has no frame, so the bar alone reduces the client width.
    EXPECT_EQ(w.width(), 200 - GetSystemMetrics(SM_CXVSCROLL));
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(w.winId(), SB_VERT, &si));
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, 32000);
    EXPECT_EQ(si.nPage, 3200u);
    EXPECT_EQ(si.nPos, 16000);
    int range = 0;
    int page = 0;
    // Reading back undoes the scaling, so callers only deal in their own units.
    EXPECT_EQ(w.scrollPos(1, &range, &page), 32000);
    EXPECT_EQ(range, 64000);
    EXPECT_EQ(page, 6400);
    w.scroll(1, 20000);
    // The factor of the last setScrollBar still holds: 20000 / 2 = 10000.
    EXPECT_EQ(GetScrollPos(w.winId(), SB_VERT), 10000);

    // Small ranges are not scaled; hiding takes the bar and its style away.
    EXPECT_EQ(w.setScrollBar(0, true, 500, 100, 50, false), 50);
    EXPECT_EQ(w.scrollPos(0), 50);
    EXPECT_TRUE(w.setScrollBar(1, false, 0, 0, 0, false));
    EXPECT_FALSE(w.style() & WS_VSCROLL);
    EXPECT_EQ(w.width(), 200);
}

TEST(WidgetScroll, ScrollCodesMoveThePositionWithinTheRange)
{
    vWidget w(nullptr, nullptr, flag::visible);
    w.setTotalGeometry(100, 100, 200, 100);
    w.setScrollBar(1, true, 100, 10, 50, false);
    struct Row {
        const char* name;
        int code;
        int position;
    };
    // With a range of 100 and a page of 10 the last position is 100 - 10 = 90. A line moves by 1,
    // a page by 10, each from 50. Thumb codes carry the position in the high word, so 95 is cut to
    // 90.
    const Row rows[] = {
        {"line up", SB_LINEUP, 49},
        {"line down", SB_LINEDOWN, 51},
        {"page up", SB_PAGEUP, 40},
        {"page down", SB_PAGEDOWN, 60},
        {"thumb tracking", static_cast<int>(MAKELONG(SB_THUMBTRACK, 77)), 77},
        {"thumb released past the end", static_cast<int>(MAKELONG(SB_THUMBPOSITION, 95)), 90},
        {"top", SB_TOP, 0},
        {"bottom: the range less a page", SB_BOTTOM, 90},
        {"end of scrolling keeps it", SB_ENDSCROLL, 50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from 50, whatever the row before left behind.
        w.scroll(1, 50);
        EXPECT_EQ(w.scrollCommand(1, row.code), row.position);
        EXPECT_EQ(GetScrollPos(w.winId(), SB_VERT), row.position);
    }
    // Nothing to scroll: nothing changes.
    w.setScrollBar(0, true, 10, 20, 0, false);
    EXPECT_EQ(w.scrollCommand(0, SB_LINEDOWN), 0);
}

TEST(WidgetScroll, PressOnTheBarReachesScrollEvent)
{
    struct Scrolled : vWidget {
        Scrolled() : vWidget(nullptr, nullptr, flag::visible) {}
        // Packs both arguments into one number: bar 1 at position 51 is recorded as 1051.
        void scrollEvent(int bar, int position) override { events.push_back(bar * 1000 + position); }
        std::vector<int> events;
    } w;
    w.setTotalGeometry(100, 100, 200, 100);
    w.setScrollBar(1, true, 100, 10, 50, true);
    vtest::pumpWidgets();
    // The down arrow at the bar's foot.
    platform::inbound::mouseButton(292, 192, platform::inbound::MouseButton::Left, platform::inbound::Press::Down);
    platform::inbound::mouseButton(292, 192, platform::inbound::MouseButton::Left, platform::inbound::Press::Up);
    vtest::pumpWidgets();
    // The press moves one line, from 50 to 51; the end of scrolling then reports the same position
    // once more.
    EXPECT_EQ(w.events, (std::vector<int>{1051, 1051}));
    EXPECT_EQ(w.scrollPos(1), 51);
}

TEST(WidgetText, CopyToClipboardPlacesUnicodeText)
{
    vWidget w(nullptr, nullptr, flag::visible);
    ASSERT_TRUE(w.copyToClipboard(u"Score 6.25 \u00FC"));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    // The handle belongs to the clipboard: it is locked for reading and unlocked, but not freed.
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(data))), u"Score 6.25 \u00FC");
    GlobalUnlock(data);
    EXPECT_EQ(GetClipboardOwner(), w.winId());
    CloseClipboard();
    // Another thread holds the clipboard open meanwhile: refused.
    std::promise<void> opened;
    std::promise<void> done;
    std::thread holder([&] {
        OpenClipboard(nullptr);
        opened.set_value();
        done.get_future().wait();
        CloseClipboard();
    });
    opened.get_future().wait();
    EXPECT_FALSE(w.copyToClipboard(u"x"));
    done.set_value();
    holder.join();
    EXPECT_TRUE(w.copyToClipboard(u"x"));
}

TEST(WidgetText, ChildrenTakeTheParentsFontAndIcon)
{
    vwin::vFont font(u"Arial", 15, 50, 0, 100, 0);
    // Kept apart from the vFont object, to ask after the font once the widgets are gone.
    const HFONT handle = font.get();
    {
        vWidget w(nullptr, nullptr, flag::visible);
        w.attachFont(font);
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(w.winId(), WM_GETFONT, 0, 0)), handle);
        EXPECT_EQ(w.font().get(), handle);
        const vwin::vIcon icon(101);
        ASSERT_NE(static_cast<HICON>(icon), nullptr);
        // The result says whether an icon was replaced, not whether the call worked, so the second
        // call answers true.
        EXPECT_FALSE(w.setIcon(icon)) << "it had no small icon before";
        EXPECT_TRUE(w.setIcon(icon));
        // Created after font and icon were set; it is given neither and answers with the parent's.
        vWidget child(&w, nullptr);
        EXPECT_EQ(child.font().get(), handle);
        EXPECT_EQ(static_cast<HICON>(child.icon()), static_cast<HICON>(icon));
    }
    // The widgets never owned the font: it is still there to delete.
    EXPECT_TRUE(DeleteObject(handle));
}
