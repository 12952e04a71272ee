/*
 * Finds a secondary display and opens a device context on it for the inherited drawing calls. The
 * constructor walks the display devices, passes over those that are primary, mirroring or not the
 * one named in the optional file, and keeps the first whose context can be created. It marks that
 * context as owned, so the base class deletes it. When nothing fits, _dc stays null and _index
 * stays -1.
 */
#include "framework/win/vMonitor.h"

#include "framework/core/file.h"
#include "framework/core/str.h"
#include "platform/gdi/dc.h"
#include "platform/sys/files.h"
#include "platform/sys/modules.h"
#include "platform/user/monitors.h"
#include "platform/user/window.h"

#include <cstdio>

namespace vwin {

namespace {

// Display devices are numbered 0 to 15.
constexpr DWORD kMaxDisplays = 16;

// The display device the text file beside the program names; empty when there is none.
vcore::str forcedName()
{
    char16_t program[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH + 1);
    // A path that does not fit is cut short and reported with the buffer's size, MAX_PATH + 1, so
    // such a result is refused.
    if (n == 0 || n > MAX_PATH)
        return vcore::str();
    vcore::str path(program);
    const int separator = path.findRChar(u"\\/");
    // The separator stays: in "C:\app\x.exe" the last one is at 6, and the left 7 characters are
    // "C:\app\".
    path = vcore::str(path.left(static_cast<uint32_t>(separator + 1)));
    path += u"forcemonitor.txt";
    if (!vcore::file::exist(path))
        return vcore::str();
    vcore::file f(path, vcore::file::openExisting);
    f.access() = GENERIC_READ;
    vcore::str name;
    if (f.open(path)) {
        f.readStr(name, 0);
        f.close();
    }
    std::printf("Force Monitor: %s\n", name.getStr());
    std::fflush(stdout);
    return name;
}

} // namespace

vMonitor::vMonitor(int) : vPainter(NoContext{})
{
    const int monitors = count();
    // Read before the count is tested, so the file's name is printed even with a single monitor.
    const vcore::str forced = forcedName();
    if (monitors < 2)
        return;
    DISPLAY_DEVICEW device{};
    // The platform requires the structure's size to be filled in before the call.
    device.cb = sizeof device;
    for (DWORD i = 0; i < kMaxDisplays && EnumDisplayDevicesW(nullptr, i, &device, 0); ++i) {
        if (device.StateFlags & (DISPLAY_DEVICE_PRIMARY_DEVICE | DISPLAY_DEVICE_MIRRORING_DRIVER))
            continue;
        if (forced.len() && !forced.equal(device.DeviceName, true))
            continue;
        vcore::str name(device.DeviceName);
        std::printf("Take Monitor: %s\n", name.getStr());
        std::fflush(stdout);
        HDC dc = CreateDCW(device.DeviceName, nullptr, nullptr, nullptr);
        // A device that refuses a context does not end the search; the next one is tried.
        if (!dc)
            continue;
        _dc = dc;
        _ownsDC = true;
        _index = static_cast<int>(i);
        _width = GetDeviceCaps(dc, HORZRES);
        _height = GetDeviceCaps(dc, VERTRES);
        return;
    }
}

vMonitor::vMonitor(const vMonitor& other) : vPainter(other), _index(other._index) {}

vMonitor& vMonitor::operator=(const vMonitor& other)
{
    vPainter::operator=(other);
    _index = other._index;
    return *this;
}

vMonitor::~vMonitor() = default;

int vMonitor::count()
{
    return GetSystemMetrics(SM_CMONITORS);
}

void vMonitor::clear(uint32_t color)
{
    if (_dc)
        fillRect(vRect(0, 0, _width, _height), color);
}

} // namespace vwin
