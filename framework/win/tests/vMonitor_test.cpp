/*
 * Checks the painter that takes over a display other than the primary one, and the list of
 * displays, on a desktop widened by two simulated screens. The painter chooses its display while
 * it is constructed, so the extra screens and the file that names a display have to be in place
 * before that. The choice is read from its index, its size, the lines it prints and pixels fetched
 * through a separate context.
 */
#include "framework/win/vMonitor.h"
#include "framework/win/vMonitors.h"

#include "framework/win/vPixmap.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/modules.h"
#include "platform/user/monitors.h"
#include "platform/user/window.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

using vwin::vMonitor;

namespace {

// Two screens beside the windowing system's one, removed afterwards.
class ExtraScreens {
public:
    ExtraScreens()
    {
        // The extra screens start where the primary one ends and stand side by side, 1024 x 768
        // and 800 x 600, so no two overlap.
        const int right = GetSystemMetrics(SM_CXSCREEN);
        bounds[0] = RECT{right, 0, right + 1024, 768};
        bounds[1] = RECT{right + 1024, 0, right + 1824, 600};
        platform::setExtraScreens(bounds, 2);
    }
    ~ExtraScreens() { platform::setExtraScreens(nullptr, 0); }

    RECT bounds[2];
};

// "forcemonitor.txt" beside the test program while the object lives.
class ForcedMonitor {
public:
    explicit ForcedMonitor(const std::string& text)
    {
        char16_t program[512] = {};
        const DWORD n = GetModuleFileNameW(nullptr, program, 512);
        std::string dir;
        // Keeps the low byte of each UTF-16 unit, which is right for a path in plain ASCII.
        for (DWORD i = 0; i < n; ++i)
            dir += static_cast<char>(program[i]);
        // The + 1 keeps the slash: "/a/b" gives "/a/forcemonitor.txt". Without a slash, npos + 1
        // is 0 and the bare file name is left.
        path_ = dir.substr(0, dir.find_last_of('/') + 1) + "forcemonitor.txt";
        vtest::writeFile(path_, text);
    }
    ~ForcedMonitor() { std::remove(path_.c_str()); }

private:
    std::string path_;
};

// The colour a context on the display shows at (x, y).
uint32_t displayPixel(const char16_t* device, int x, int y)
{
    // A context of its own, so the pixel comes from the display and not from the painter under
    // test.
    HDC display = CreateDCW(device, nullptr, nullptr, nullptr);
    vwin::vPixmap p(1, 1);
    BitBlt(p, 0, 0, 1, 1, display, x, y, SRCCOPY);
    DeleteDC(display);
    return p.getColor(0, 0) & 0x00FFFFFF;
}

// A monitor painter made as a program makes it, with what it wrote to standard output.
std::unique_ptr<vMonitor> takeMonitor(std::string& printed)
{
    // The constructor itself prints, so capturing has to begin before it runs.
    testing::internal::CaptureStdout();
    auto m = std::make_unique<vMonitor>();
    printed = testing::internal::GetCapturedStdout();
    return m;
}

} // namespace

// One test, as the file beside the program is seen by every test of it.
TEST(VMonitor, PainterLandsOnTheChosenScreen)
{
    std::string printed;
    {
        ForcedMonitor file("\\\\.\\DISPLAY2");
        const auto alone = takeMonitor(printed);
        EXPECT_EQ(alone->index(), -1) << "one monitor: nothing is taken, whatever the file says";
        EXPECT_FALSE(alone->initialized());
        EXPECT_EQ(printed, "Force Monitor: \\\\.\\DISPLAY2\n");
        alone->clear(0xFFFFFF);
    }

    // Made only now, since the block above needs a single monitor, and kept to the end of the
    // test.
    ExtraScreens extra;
    ASSERT_EQ(vMonitor::count(), 3);
    {
        const auto taken = takeMonitor(printed);
        vMonitor& first = *taken;
        EXPECT_EQ(printed, "Take Monitor: \\\\.\\DISPLAY2\n") << "the first display after the primary one";
        ASSERT_TRUE(first.initialized());
        EXPECT_EQ(first.index(), 1);
        EXPECT_EQ(first.width(), 1024);
        EXPECT_EQ(first.height(), 768);
        first.clear(0x00FF00);
        // The last pixel of 1024 x 768 shows that the clear reached the far corner.
        EXPECT_EQ(displayPixel(u"\\\\.\\DISPLAY2", 1023, 767), 0x00FF00u);
        EXPECT_NE(displayPixel(u"\\\\.\\DISPLAY3", 0, 0), 0x00FF00u);
        EXPECT_NE(displayPixel(u"\\\\.\\DISPLAY1", 0, 0), 0x00FF00u);
    }
    {
        ForcedMonitor file("\\\\.\\DISPLAY3");
        const auto taken = takeMonitor(printed);
        vMonitor& forced = *taken;
        EXPECT_EQ(printed, "Force Monitor: \\\\.\\DISPLAY3\nTake Monitor: \\\\.\\DISPLAY3\n");
        EXPECT_EQ(forced.index(), 2);
        EXPECT_EQ(forced.width(), 800);
        forced.clear(0xFF0000);
        EXPECT_EQ(displayPixel(u"\\\\.\\DISPLAY3", 799, 599), 0xFF0000u);
        EXPECT_EQ(displayPixel(u"\\\\.\\DISPLAY2", 0, 0), 0x00FF00u) << "the other display keeps its picture";

        vMonitor copy(forced);
        EXPECT_EQ(copy.index(), 2);
        EXPECT_EQ(static_cast<HDC>(copy), static_cast<HDC>(forced)) << "a copy shares the context";
    }
    {
        ForcedMonitor file("\\\\.\\DISPLAY1");
        const auto primary = takeMonitor(printed);
        EXPECT_EQ(primary->index(), -1) << "the primary display is never taken";
        EXPECT_EQ(printed, "Force Monitor: \\\\.\\DISPLAY1\n");
    }
}

TEST(VMonitors, OneEntryPerScreen)
{
    ExtraScreens extra;
    vwin::vMonitors list;
    ASSERT_EQ(list.count(), 3u);
    EXPECT_EQ(list[0]->rect.left, 0);
    EXPECT_EQ(list[1]->rect.left, extra.bounds[0].left);
    EXPECT_EQ(list[1]->rect.right, extra.bounds[0].right);
    EXPECT_EQ(list[2]->rect.bottom, extra.bounds[1].bottom);
    EXPECT_EQ(list[2]->dc, nullptr);
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the size is set first.
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoW(list[1]->monitor, &info));
    EXPECT_EQ(info.rcMonitor.left, extra.bounds[0].left);
}
