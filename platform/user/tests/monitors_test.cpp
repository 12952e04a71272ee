#include "platform/user/monitors.h"
#include "platform/user/tests/testWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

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
    EXPECT_EQ(work.left, info.rcWork.left);
    EXPECT_EQ(work.bottom, info.rcWork.bottom);
    EXPECT_EQ(MonitorFromPoint(POINT{info.rcMonitor.left, info.rcMonitor.top}, MONITOR_DEFAULTTONULL), monitors[0]);
}

TEST(Monitors, PointsAndWindowsFindTheirMonitor)
{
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
    info.cbSize = 3;
    EXPECT_FALSE(GetMonitorInfoW(allMonitors()[0], &info));
    EXPECT_FALSE(SystemParametersInfoW(0x1234, 0, nullptr, 0));
}
