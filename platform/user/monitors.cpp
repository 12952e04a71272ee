// Display devices and monitors from the screens, the display contexts' pixels, and the extra
// screens of the tests.

#include "platform/user/monitors.h"

#include "platform/internal/displays.h"
#include "platform/internal/rectList.h"
#include "platform/sys/errors.h"
#include "platform/user/window.h"
#include "platform/user/internal/windowSystem.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace {

using platform::backend::Screen;
using platform::internal::Surface;

// The most displays a caller walks: numbers 0 to 15.
constexpr size_t kMaxDisplays = 16;

// Maps the screen list to monitor handles, device names and display pixels. The list holds the
// backend's screens first and the extra ones after them, and a screen's position is its identity:
// index 0 is handle 1 and DISPLAY1. The monitor functions look that position up in a newly fetched
// list, while openDisplay and closeDisplay share one pixel record per device name and count its
// users. The backend shows a surface on the first open of one of its screens and hides it on the
// last close.
struct DisplayPixels {
    std::shared_ptr<Surface> surface;
    // Opens not yet matched by a close. At 0 the record and its surface stay in the map for the
    // next open.
    int opens = 0;
    // Kept from the latest open, so that closing can name the screen to hide without searching a
    // list that may have changed.
    std::u16string screenName;
    bool shown = false; // by the backend, over its screen
};

// The lock guards both containers. Each surface has a lock of its own, which openDisplay takes
// while holding this one; taking them in the opposite order elsewhere could deadlock.
struct Monitors {
    std::mutex lock;
    std::vector<Screen> extra;
    std::map<std::u16string, DisplayPixels> pixels; // by device name
};

Monitors& monitors()
{
    // Never deleted, so it can still be used while other static objects are being destroyed at
    // exit.
    static auto* m = new Monitors;
    return *m;
}

std::u16string deviceName(size_t index)
{
    std::u16string name = u"\\\\.\\DISPLAY";
    for (char c : std::to_string(index + 1))
        name += static_cast<char16_t>(c);
    return name;
}

// Cuts the text to fit and always terminates it: a room of 32 keeps at most 31 units. The room
// must be at least 1, since 0 would wrap around in the subtraction.
void copyText(WCHAR* to, size_t room, const std::u16string& text)
{
    const size_t n = std::min(text.size(), room - 1);
    std::copy_n(text.begin(), n, to);
    to[n] = 0;
}

// Handles start at 1 so that no screen gets the null handle. GetMonitorInfoW takes the 1 off
// again.
HMONITOR monitorHandle(size_t index)
{
    return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(index + 1));
}

LONG overlap(const RECT& a, const RECT& b)
{
    const RECT r = platform::internal::rectIntersection(a, b);
    return platform::internal::rectEmpty(r) ? 0 : (r.right - r.left) * (r.bottom - r.top);
}

// How far the rectangle lies from the screen, for the nearest one.
long long distance(const RECT& a, const RECT& b)
{
    // At most one of the two gaps is positive, and 0 stands for overlap on that axis. A rectangle
    // ending at 200 beside a screen starting at 500 has dx 300; with dy 0 the result is 90000. It
    // stays squared, as it is only compared.
    const long long dx =
        std::max<long long>({0, static_cast<long long>(b.left) - a.right, static_cast<long long>(a.left) - b.right});
    const long long dy =
        std::max<long long>({0, static_cast<long long>(b.top) - a.bottom, static_cast<long long>(a.top) - b.bottom});
    return dx * dx + dy * dy;
}

std::vector<Screen> screensInUse();

HMONITOR fromRect(const RECT& r, DWORD flags)
{
    const std::vector<Screen> screens = screensInUse();
    std::optional<size_t> best;
    LONG bestArea = 0;
    for (size_t i = 0; i < screens.size(); ++i) {
        const LONG a = overlap(r, screens[i].bounds);
        // The strict comparison gives ties to the earlier screen and leaves the choice empty when
        // nothing overlaps, so that the flags decide.
        if (a > bestArea) {
            best = i;
            bestArea = a;
        }
    }
    if (best)
        return monitorHandle(*best);
    switch (flags) {
    case MONITOR_DEFAULTTOPRIMARY:
        return monitorHandle(0);
    case MONITOR_DEFAULTTONEAREST: {
        size_t nearest = 0;
        for (size_t i = 1; i < screens.size(); ++i)
            if (distance(r, screens[i].bounds) < distance(r, screens[nearest].bounds))
                nearest = i;
        return monitorHandle(nearest);
    }
    default:
        return nullptr;
    }
}

} // namespace

namespace platform::user {

// Extra screens go at the end, so they never shift the numbers of the backend's screens, and the
// backend's first screen stays the primary one.
std::vector<backend::Screen> screenList()
{
    std::vector<backend::Screen> list = backend::screens();
    Monitors& m = monitors();
    std::lock_guard<std::mutex> guard(m.lock);
    list.insert(list.end(), m.extra.begin(), m.extra.end());
    return list;
}

} // namespace platform::user

namespace platform {

// Replaces the whole previous set; null bounds or a count of 0 just clears it.
void setExtraScreens(const RECT* bounds, int count)
{
    Monitors& m = monitors();
    std::lock_guard<std::mutex> guard(m.lock);
    m.extra.clear();
    for (int i = 0; bounds && i < count; ++i) {
        std::u16string name = u"EXTRA";
        // The digit runs from 1 to 9 and then repeats, so the tenth screen is EXTRA1 again.
        name += static_cast<char16_t>(u'1' + i % 9);
        m.extra.push_back(Screen{bounds[i], bounds[i], name});
    }
}

} // namespace platform

namespace platform::internal {

std::optional<OpenedDisplay> openDisplay(const std::u16string& device)
{
    const std::vector<Screen> real = backend::screens();
    const std::vector<Screen> all = user::screenList();
    // The list size stands for "not found".
    size_t index = all.size();
    for (size_t i = 0; i < all.size() && i < kMaxDisplays; ++i) {
        const std::u16string name = deviceName(i);
        if (device == name || (device == u"DISPLAY" && i == 0))
            index = i;
    }
    if (index == all.size())
        return std::nullopt;
    const Screen& screen = all[index];
    // Works because screenList puts the backend's screens first; an extra screen gets pixels but
    // is never shown.
    const bool ofTheWindowingSystem = index < real.size();
    std::shared_ptr<Surface> surface;
    bool show = false;
    {
        Monitors& m = monitors();
        std::lock_guard<std::mutex> guard(m.lock);
        DisplayPixels& d = m.pixels[deviceName(index)];
        if (!d.surface)
            d.surface = std::make_shared<Surface>();
        {
            // Other holders of the same surface may be using its pixels, so the size changes only
            // under the surface's own lock.
            std::lock_guard<std::mutex> pixels(d.surface->lock);
            d.surface->resize(screen.bounds.right - screen.bounds.left, screen.bounds.bottom - screen.bounds.top);
        }
        d.screenName = screen.name;
        ++d.opens;
        // Decided and recorded under the lock, so two threads opening the same display do not both
        // show it. The backend call itself waits until the lock is released.
        show = ofTheWindowingSystem && !d.shown;
        d.shown = d.shown || show;
        surface = d.surface;
    }
    if (show)
        backend::showDisplay(screen.name, surface);
    return OpenedDisplay{surface};
}

void closeDisplay(const std::shared_ptr<Surface>& surface)
{
    std::u16string hide;
    {
        Monitors& m = monitors();
        std::lock_guard<std::mutex> guard(m.lock);
        // The order of the tests matters: the count drops only for the matching surface and never
        // below 0, and only a shown display is hidden when it reaches 0.
        for (auto& [name, d] : m.pixels)
            if (d.surface == surface && d.opens > 0 && --d.opens == 0 && d.shown) {
                d.shown = false;
                hide = d.screenName;
            }
    }
    if (!hide.empty())
        backend::hideDisplay(hide);
}

} // namespace platform::internal

using platform::user::screenList;

namespace {

// Cut to the same limit GetMonitorInfoW applies, so fromRect does not hand out handles numbered
// above 16.
std::vector<Screen> screensInUse()
{
    std::vector<Screen> screens = screenList();
    if (screens.size() > kMaxDisplays)
        screens.resize(kMaxDisplays);
    return screens;
}

} // namespace

HMONITOR MonitorFromPoint(POINT point, DWORD flags)
{
    // A point becomes a one-pixel square, because an empty rectangle would overlap no screen.
    return fromRect(RECT{point.x, point.y, point.x + 1, point.y + 1}, flags);
}

HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags)
{
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return fromRect(*rect, flags);
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags)
{
    RECT r;
    // Without a window rectangle there is nothing to measure from, so even the nearest-monitor
    // flag gets the primary monitor.
    if (!GetWindowRect(window, &r))
        return flags == MONITOR_DEFAULTTONULL ? nullptr : monitorHandle(0);
    // A window without area counts where its corner is.
    if (r.right <= r.left || r.bottom <= r.top)
        r = RECT{r.left, r.top, r.left + 1, r.top + 1};
    return fromRect(r, flags);
}

BOOL SystemParametersInfoW(UINT action, UINT, PVOID param, UINT)
{
    if (action != SPI_GETWORKAREA || !param) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *static_cast<RECT*>(param) = platform::user::primaryWorkArea();
    return TRUE;
}

// With no device name this walks the displays by index; with one it describes that display's
// single monitor, at index 0 only. Running past the end returns FALSE without setting an error,
// unlike a bad structure.
BOOL EnumDisplayDevicesW(LPCWSTR device, DWORD index, DISPLAY_DEVICEW* out, DWORD)
{
    if (!out || out->cb < sizeof(DISPLAY_DEVICEW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::vector<Screen> screens = screenList();
    const size_t count = std::min(screens.size(), kMaxDisplays);
    // Saved because clearing the structure below would wipe the size the caller filled in.
    const DWORD cb = out->cb;
    if (!device) {
        if (index >= count)
            return FALSE;
        *out = DISPLAY_DEVICEW{};
        out->cb = cb;
        copyText(out->DeviceName, 32, deviceName(index));
        copyText(out->DeviceString, 128, screens[index].name);
        out->StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | (index == 0 ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0);
        return TRUE;
    }
    // The one monitor of a display device.
    for (size_t i = 0; i < count; ++i) {
        if (deviceName(i) != device)
            continue;
        if (index != 0)
            return FALSE;
        *out = DISPLAY_DEVICEW{};
        out->cb = cb;
        copyText(out->DeviceName, 32, deviceName(i) + u"\\Monitor0");
        copyText(out->DeviceString, 128, screens[i].name);
        out->StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
        return TRUE;
    }
    return FALSE;
}

BOOL EnumDisplayMonitors(HDC dc, LPCRECT clip, MONITORENUMPROC proc, LPARAM data)
{
    if (!proc || dc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::vector<Screen> screens = screenList();
    for (size_t i = 0; i < screens.size() && i < kMaxDisplays; ++i) {
        RECT r = screens[i].bounds;
        if (clip) {
            // The callback gets only the part inside the clip: a screen from 0 to 1920 with a clip
            // from 1000 to 3000 is reported as 1000 to 1920. Screens outside the clip are skipped.
            r = RECT{std::max(r.left, clip->left), std::max(r.top, clip->top), std::min(r.right, clip->right),
                     std::min(r.bottom, clip->bottom)};
            if (r.left >= r.right || r.top >= r.bottom)
                continue;
        }
        // A callback that answers 0 stops the walk, yet the result is still TRUE.
        if (!proc(monitorHandle(i), nullptr, &r, data))
            break;
    }
    return TRUE;
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info)
{
    if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::vector<Screen> screens = screenList();
    const uintptr_t value = reinterpret_cast<uintptr_t>(monitor);
    // Handles are checked against the current list, so one kept from a time with more screens can
    // become invalid.
    if (value == 0 || value > screens.size() || value > kMaxDisplays) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const size_t index = value - 1;
    info->rcMonitor = screens[index].bounds;
    info->rcWork = screens[index].workArea;
    info->dwFlags = index == 0 ? MONITORINFOF_PRIMARY : 0;
    // Only the larger size promises room for the device name, so the cast depends on this check.
    if (info->cbSize == sizeof(MONITORINFOEXW))
        copyText(static_cast<MONITORINFOEXW*>(info)->szDevice, 32, deviceName(index));
    return TRUE;
}
