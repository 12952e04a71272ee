// Monitors from the backend's screens.

#include "platform/user/monitors.h"

#include "platform/sys/errors.h"
#include "platform/user/internal/windowSystem.h"

#include <algorithm>
#include <string>

using namespace platform::user;

namespace {

HMONITOR handleOf(size_t index)
{
    return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(index + 1));
}

std::optional<size_t> indexOf(HMONITOR monitor, size_t count)
{
    const auto v = reinterpret_cast<uintptr_t>(monitor);
    if (v == 0 || v > count)
        return std::nullopt;
    return static_cast<size_t>(v - 1);
}

LONG overlap(const RECT& a, const RECT& b)
{
    const RECT r = platform::internal::rectIntersection(a, b);
    return platform::internal::rectEmpty(r) ? 0 : (r.right - r.left) * (r.bottom - r.top);
}

// How far the rectangle lies from the screen, for the nearest one.
long long distance(const RECT& a, const RECT& b)
{
    const long long dx = std::max<long long>({0, static_cast<long long>(b.left) - a.right, static_cast<long long>(a.left) - b.right});
    const long long dy = std::max<long long>({0, static_cast<long long>(b.top) - a.bottom, static_cast<long long>(a.top) - b.bottom});
    return dx * dx + dy * dy;
}

HMONITOR fromRect(const RECT& r, DWORD flags)
{
    const std::vector<platform::backend::Screen> screens = screenList();
    std::optional<size_t> best;
    LONG bestArea = 0;
    for (size_t i = 0; i < screens.size(); ++i) {
        const LONG a = overlap(r, screens[i].bounds);
        if (a > bestArea) {
            best = i;
            bestArea = a;
        }
    }
    if (best)
        return handleOf(*best);
    switch (flags) {
    case MONITOR_DEFAULTTOPRIMARY:
        return handleOf(0);
    case MONITOR_DEFAULTTONEAREST: {
        size_t nearest = 0;
        for (size_t i = 1; i < screens.size(); ++i)
            if (distance(r, screens[i].bounds) < distance(r, screens[nearest].bounds))
                nearest = i;
        return handleOf(nearest);
    }
    default:
        return nullptr;
    }
}

} // namespace

HMONITOR MonitorFromPoint(POINT point, DWORD flags)
{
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
    if (!GetWindowRect(window, &r))
        return flags == MONITOR_DEFAULTTONULL ? nullptr : handleOf(0);
    // A window without area counts where its corner is.
    if (r.right <= r.left || r.bottom <= r.top)
        r = RECT{r.left, r.top, r.left + 1, r.top + 1};
    return fromRect(r, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info)
{
    if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::vector<platform::backend::Screen> screens = screenList();
    std::optional<size_t> i = indexOf(monitor, screens.size());
    if (!i) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const platform::backend::Screen& s = screens[*i];
    info->rcMonitor = s.bounds;
    info->rcWork = s.workArea;
    info->dwFlags = *i == 0 ? MONITORINFOF_PRIMARY : 0;
    if (info->cbSize == sizeof(MONITORINFOEXW)) {
        auto* ex = static_cast<MONITORINFOEXW*>(info);
        // A screen the windowing system leaves unnamed is named by its place.
        std::u16string name = s.name;
        if (name.empty())
            for (char c : "DISPLAY" + std::to_string(*i + 1))
                name.push_back(static_cast<char16_t>(c));
        const size_t n = std::min<size_t>(name.size(), CCHDEVICENAME - 1);
        std::copy_n(name.begin(), n, ex->szDevice);
        ex->szDevice[n] = 0;
    }
    return TRUE;
}

BOOL EnumDisplayMonitors(HDC dc, LPCRECT clip, MONITORENUMPROC callback, LPARAM data)
{
    if (dc || clip || !callback) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::vector<platform::backend::Screen> screens = screenList();
    for (size_t i = 0; i < screens.size(); ++i) {
        RECT r = screens[i].bounds;
        if (!callback(handleOf(i), nullptr, &r, data))
            break;
    }
    return TRUE;
}

BOOL SystemParametersInfoW(UINT action, UINT, PVOID param, UINT)
{
    if (action != SPI_GETWORKAREA || !param) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *static_cast<RECT*>(param) = primaryWorkArea();
    return TRUE;
}
