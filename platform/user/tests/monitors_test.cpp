/*
 * Checks how screens are listed as displays and monitors, how a device context draws on one of
 * them, and how points and windows find theirs. ExtraScreens puts two more screens to the right of
 * the primary one for as long as it lives, so it has to be created before the calls that should
 * see them. The helpers gather what the enumeration callbacks report and read single pixels back
 * from a display.
 */
#include "platform/user/monitors.h"

#include "platform/gdi/gdi.h"
#include "platform/user/tests/testWindow.h"
#include "platform/user/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two screens beside the windowing system's one for the test, removed afterwards.
class ExtraScreens {
public:
    ExtraScreens()
    {
        const int right = GetSystemMetrics(SM_CXSCREEN);
        // With a primary screen 1920 wide, the second spans x 1920 to 2944 at 1024 x 768 and the
        // third 2944 to 3744 at 800 x 600.
        const RECT screens[2] = {{right, 0, right + 1024, 768}, {right + 1024, 0, right + 1824, 600}};
        platform::setExtraScreens(screens, 2);
    }
    // Runs on an early return from a failed ASSERT as well, so the extra screens don't leak into
    // the next test.
    ~ExtraScreens() { platform::setExtraScreens(nullptr, 0); }
};

std::u16string nameOf(int index)
{
    DISPLAY_DEVICEW d{};
    // The size must be filled in before the call, which refuses a structure that is too small. The
    // index counts from 0, so 2 names DISPLAY3, and an index past the last gives an empty string.
    d.cb = sizeof d;
    if (!EnumDisplayDevicesW(nullptr, static_cast<DWORD>(index), &d, 0))
        return u"";
    return d.DeviceName;
}

BOOL collect(HMONITOR monitor, HDC, LPRECT rect, LPARAM data)
{
    // The callback has no other way to reach the caller's vector than the LPARAM. The rectangle is
    // copied, as the pointer is good only during the call, and TRUE asks for the next monitor.
    auto* found = reinterpret_cast<std::vector<std::pair<HMONITOR, RECT>>*>(data);
    found->push_back({monitor, *rect});
    return TRUE;
}

// The pixel at (x, y) of what a context on the display shows.
uint32_t displayPixel(const char16_t* device, int x, int y)
{
    HDC display = CreateDCW(device, nullptr, nullptr, nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    // The pixel is copied into a 1 x 1 bitmap whose memory the program can read directly through
    // `bits`.
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, 1, 1, display, x, y, SRCCOPY);
    // Drops the unused top byte. What remains is 0xRRGGBB, with blue lowest, unlike the order
    // RGB() uses: RGB(0, 0, 255) reads back as 0x0000FF.
    const uint32_t pixel = *static_cast<uint32_t*>(bits) & 0x00FFFFFF;
    // The bitmap has to leave the context before it can be deleted, and the pixel is read before
    // that because the memory goes with the bitmap.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    DeleteDC(display);
    return pixel;
}

std::vector<HMONITOR> allMonitors()
{
    std::vector<HMONITOR> out;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR m, HDC, LPRECT, LPARAM data) {
            reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(m);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

} // namespace

TEST(Monitors, OneDisplayPerScreenThePrimaryFirst)
{
    DISPLAY_DEVICEW d{};
    d.cb = sizeof d;
    ASSERT_TRUE(EnumDisplayDevicesW(nullptr, 0, &d, 0));
    EXPECT_EQ(std::u16string(d.DeviceName), u"\\\\.\\DISPLAY1");
    EXPECT_EQ(d.StateFlags, DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE);
    // Indices start at 0, so the monitor count is the first index with nothing behind it.
    EXPECT_FALSE(EnumDisplayDevicesW(nullptr, static_cast<DWORD>(GetSystemMetrics(SM_CMONITORS)), &d, 0));
    DISPLAY_DEVICEW monitor{};
    monitor.cb = sizeof monitor;
    // Given a display's name instead of null, the call lists the monitors on that display: one, at
    // index 0.
    ASSERT_TRUE(EnumDisplayDevicesW(u"\\\\.\\DISPLAY1", 0, &monitor, 0));
    EXPECT_EQ(std::u16string(monitor.DeviceName), u"\\\\.\\DISPLAY1\\Monitor0");
    EXPECT_FALSE(EnumDisplayDevicesW(u"\\\\.\\DISPLAY1", 1, &monitor, 0));
    DISPLAY_DEVICEW small{};
    // Too small for the structure, so the call must fail even though display 0 exists.
    small.cb = 4;
    EXPECT_FALSE(EnumDisplayDevicesW(nullptr, 0, &small, 0));
}

TEST(Monitors, ExtraScreensCountEverywhere)
{
    const int primaryWidth = GetSystemMetrics(SM_CXSCREEN);
    ExtraScreens extra;
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 3);
    EXPECT_EQ(nameOf(2), u"\\\\.\\DISPLAY3");
    // The two extra screens add 1024 + 800 = 1824.
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), primaryWidth + 1824);

    std::vector<std::pair<HMONITOR, RECT>> found;
    ASSERT_TRUE(EnumDisplayMonitors(nullptr, nullptr, collect, reinterpret_cast<LPARAM>(&found)));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[1].second.left, primaryWidth);
    EXPECT_EQ(found[1].second.right, primaryWidth + 1024);
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoW(found[2].first, &info));
    EXPECT_EQ(std::u16string(info.szDevice), u"\\\\.\\DISPLAY3");
    EXPECT_EQ(info.rcMonitor.bottom, 600);
    EXPECT_EQ(info.dwFlags, 0u);
    MONITORINFO primary{};
    primary.cbSize = sizeof primary;
    ASSERT_TRUE(GetMonitorInfoW(found[0].first, &primary));
    EXPECT_EQ(primary.dwFlags, MONITORINFOF_PRIMARY);

    found.clear();
    // Lies wholly on the third screen, which starts at primaryWidth + 1024.
    const RECT right{primaryWidth + 1100, 0, primaryWidth + 1200, 10};
    EnumDisplayMonitors(nullptr, &right, collect, reinterpret_cast<LPARAM>(&found));
    ASSERT_EQ(found.size(), 1u) << "only the monitor under the clip";
    // The callback gets the part of the monitor inside the clip, so the left edge is the clip's
    // and not the monitor's.
    EXPECT_EQ(found[0].second.left, right.left);
}

TEST(Monitors, DisplayContextsDrawOnTheirOwnScreen)
{
    ExtraScreens extra;
    HDC second = CreateDCW(u"\\\\.\\DISPLAY2", nullptr, nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetDeviceCaps(second, HORZRES), 1024);
    EXPECT_EQ(GetDeviceCaps(second, VERTRES), 768);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    // A display's context counts from its own corner, so (0, 0) here is the second screen's top
    // left and not the desktop's.
    const RECT all{0, 0, 1024, 768};
    FillRect(second, &all, green);
    DeleteObject(green);
    EXPECT_TRUE(DeleteDC(second));

    // Read through a new context after the first was deleted: the picture belongs to the display.
    // (1023, 767) is its last pixel, so the fill reached the far corner.
    EXPECT_EQ(displayPixel(u"\\\\.\\DISPLAY2", 1023, 767), 0x00FF00u) << "the display keeps what was drawn";
    EXPECT_EQ(displayPixel(u"\\\\.\\DISPLAY3", 0, 0), 0u) << "the other display is untouched";

    HDC third = CreateDCA(nullptr, "\\\\.\\DISPLAY3", nullptr, nullptr);
    ASSERT_NE(third, nullptr) << "the name in the device's place, 8-bit";
    EXPECT_EQ(GetDeviceCaps(third, HORZRES), 800);
    DeleteDC(third);
    // An unknown display and a printer driver both yield no context, rather than falling back to
    // the primary screen.
    EXPECT_EQ(CreateDCW(u"\\\\.\\DISPLAY9", nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateDCW(u"WINSPOOL", u"Printer", nullptr, nullptr), nullptr);
}

TEST(Monitors, ThePrimaryDisplayShowsWhatIsDrawnOnIt)
{
    HDC primary = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(GetDeviceCaps(primary, HORZRES), GetSystemMetrics(SM_CXSCREEN));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    const RECT corner{0, 0, 10, 10};
    FillRect(primary, &corner, blue);
    DeleteObject(blue);
    // (5, 5) lies within the filled 10 x 10 corner. DISPLAY and DISPLAY1 have to lead to the same
    // screen for this to match.
    EXPECT_EQ(displayPixel(u"\\\\.\\DISPLAY1", 5, 5), 0x0000FFu);
    EXPECT_TRUE(DeleteDC(primary));
}

TEST(Monitors, EveryScreenIsAMonitorThePrimaryOneFirst)
{
    const std::vector<HMONITOR> monitors = allMonitors();
    ASSERT_EQ(static_cast<int>(monitors.size()), GetSystemMetrics(SM_CMONITORS));
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoW(monitors[0], &info));
    EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
    EXPECT_EQ(info.rcMonitor.right - info.rcMonitor.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_NE(info.szDevice[0], 0);
    RECT work;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    // SPI_GETWORKAREA reports the primary monitor's work area, so it has to agree with that
    // monitor's own rcWork.
    EXPECT_EQ(work.left, info.rcWork.left);
    EXPECT_EQ(work.bottom, info.rcWork.bottom);
    EXPECT_EQ(MonitorFromPoint(POINT{info.rcMonitor.left, info.rcMonitor.top}, MONITOR_DEFAULTTONULL), monitors[0]);
}

TEST(Monitors, PointsAndWindowsFindTheirMonitor)
{
    // Far outside any screen, so the flag alone decides the answer: none, the primary monitor or
    // the nearest one.
    const POINT far{-100000, -100000};
    EXPECT_EQ(MonitorFromPoint(far, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(MonitorFromPoint(far, MONITOR_DEFAULTTOPRIMARY), allMonitors()[0]);
    EXPECT_NE(MonitorFromPoint(far, MONITOR_DEFAULTTONEAREST), nullptr);
    vtest::TestWindow w({10, 10, 110, 60}, 0);
    EXPECT_EQ(MonitorFromWindow(w.hwnd(), MONITOR_DEFAULTTONULL), MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL));
    RECT r{10, 10, 20, 20};
    EXPECT_EQ(MonitorFromRect(&r, MONITOR_DEFAULTTONULL), MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL));
}

TEST(Monitors, BadHandleOrSizeIsRefused)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    EXPECT_FALSE(GetMonitorInfoW(reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(99)), &info));
    EXPECT_FALSE(GetMonitorInfoW(nullptr, &info));
    // The handle is a real one this time, so the refusal can come only from the size.
    info.cbSize = 3;
    EXPECT_FALSE(GetMonitorInfoW(allMonitors()[0], &info));
    EXPECT_FALSE(SystemParametersInfoW(0x1234, 0, nullptr, 0));
}

TEST(Monitors, MaximisedWindowFillsTheWorkAreaOfItsOwnMonitor)
{
    ExtraScreens extra;
    const int right = GetSystemMetrics(SM_CXSCREEN);
    // Horizontally within the third screen's right + 1024 to right + 1824, and vertically within
    // its 600 rows.
    vtest::TestWindow w({right + 1100, 100, right + 1300, 300}, WS_VISIBLE | WS_OVERLAPPEDWINDOW);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(w.hwnd(), MONITOR_DEFAULTTONULL), &info));
    // Without this check a window on the wrong screen could still fill that screen's work area,
    // and the rest would prove nothing.
    ASSERT_EQ(info.rcMonitor.left, right + 1024) << "the window starts on the third screen";
    ShowWindow(w.hwnd(), SW_MAXIMIZE);
    RECT r;
    GetWindowRect(w.hwnd(), &r);
    EXPECT_EQ(r.left, info.rcWork.left);
    EXPECT_EQ(r.top, info.rcWork.top);
    EXPECT_EQ(r.right, info.rcWork.right);
    EXPECT_EQ(r.bottom, info.rcWork.bottom);
}
