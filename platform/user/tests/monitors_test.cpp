#include "platform/user/monitors.h"

#include "platform/gdi/gdi.h"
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
        const RECT screens[2] = {{right, 0, right + 1024, 768}, {right + 1024, 0, right + 1824, 600}};
        platform::setExtraScreens(screens, 2);
    }
    ~ExtraScreens() { platform::setExtraScreens(nullptr, 0); }
};

std::u16string nameOf(int index)
{
    DISPLAY_DEVICEW d{};
    d.cb = sizeof d;
    if (!EnumDisplayDevicesW(nullptr, static_cast<DWORD>(index), &d, 0))
        return u"";
    return d.DeviceName;
}

BOOL collect(HMONITOR monitor, HDC, LPRECT rect, LPARAM data)
{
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
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, 1, 1, display, x, y, SRCCOPY);
    const uint32_t pixel = *static_cast<uint32_t*>(bits) & 0x00FFFFFF;
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    DeleteDC(display);
    return pixel;
}

} // namespace

TEST(Monitors, OneDisplayPerScreenThePrimaryFirst)
{
    DISPLAY_DEVICEW d{};
    d.cb = sizeof d;
    ASSERT_TRUE(EnumDisplayDevicesW(nullptr, 0, &d, 0));
    EXPECT_EQ(std::u16string(d.DeviceName), u"\\\\.\\DISPLAY1");
    EXPECT_EQ(d.StateFlags, DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE);
    EXPECT_FALSE(EnumDisplayDevicesW(nullptr, static_cast<DWORD>(GetSystemMetrics(SM_CMONITORS)), &d, 0));
    DISPLAY_DEVICEW monitor{};
    monitor.cb = sizeof monitor;
    ASSERT_TRUE(EnumDisplayDevicesW(u"\\\\.\\DISPLAY1", 0, &monitor, 0));
    EXPECT_EQ(std::u16string(monitor.DeviceName), u"\\\\.\\DISPLAY1\\Monitor0");
    EXPECT_FALSE(EnumDisplayDevicesW(u"\\\\.\\DISPLAY1", 1, &monitor, 0));
    DISPLAY_DEVICEW small{};
    small.cb = 4;
    EXPECT_FALSE(EnumDisplayDevicesW(nullptr, 0, &small, 0));
}

TEST(Monitors, ExtraScreensCountEverywhere)
{
    const int primaryWidth = GetSystemMetrics(SM_CXSCREEN);
    ExtraScreens extra;
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 3);
    EXPECT_EQ(nameOf(2), u"\\\\.\\DISPLAY3");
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
    const RECT right{primaryWidth + 1100, 0, primaryWidth + 1200, 10};
    EnumDisplayMonitors(nullptr, &right, collect, reinterpret_cast<LPARAM>(&found));
    ASSERT_EQ(found.size(), 1u) << "only the monitor under the clip";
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
    const RECT all{0, 0, 1024, 768};
    FillRect(second, &all, green);
    DeleteObject(green);
    EXPECT_TRUE(DeleteDC(second));

    EXPECT_EQ(displayPixel(u"\\\\.\\DISPLAY2", 1023, 767), 0x00FF00u) << "the display keeps what was drawn";
    EXPECT_EQ(displayPixel(u"\\\\.\\DISPLAY3", 0, 0), 0u) << "the other display is untouched";

    HDC third = CreateDCA(nullptr, "\\\\.\\DISPLAY3", nullptr, nullptr);
    ASSERT_NE(third, nullptr) << "the name in the device's place, 8-bit";
    EXPECT_EQ(GetDeviceCaps(third, HORZRES), 800);
    DeleteDC(third);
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
    EXPECT_EQ(displayPixel(u"\\\\.\\DISPLAY1", 5, 5), 0x0000FFu);
    EXPECT_TRUE(DeleteDC(primary));
}
