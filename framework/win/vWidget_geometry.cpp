// Where the widget's window lies and how large it is: sizes, positions, full screen and monitors.

#include "framework/win/vWidget.h"

#include "platform/user/input.h"
#include "platform/user/monitors.h"
#include "platform/user/paint.h"

#include <vector>

namespace vwin {

namespace {

// SetWindowPos() gets a null insert-after window, which without SWP_NOZORDER would raise the
// window to the top.
constexpr UINT kKeepPlace = SWP_NOZORDER | SWP_NOACTIVATE;

} // namespace

int vWidget::width() const
{
    return clientRect().width();
}

int vWidget::height() const
{
    return clientRect().height();
}

int vWidget::totalWidth() const
{
    return windowRect().width();
}

int vWidget::totalHeight() const
{
    return windowRect().height();
}

// Left edge of the restored window, so it stays the same while the window is minimised or
// maximised. For a child it is in the parent's client coordinates.
int vWidget::x() const
{
    WINDOWPLACEMENT p{};
    p.length = sizeof p;
    return GetWindowPlacement(winId(), &p) ? p.rcNormalPosition.left : 0;
}

int vWidget::y() const
{
    WINDOWPLACEMENT p{};
    p.length = sizeof p;
    return GetWindowPlacement(winId(), &p) ? p.rcNormalPosition.top : 0;
}

int vWidget::screenX() const
{
    POINT p{0, 0};
    return ClientToScreen(winId(), &p) ? p.x : 0;
}

int vWidget::screenY() const
{
    POINT p{0, 0};
    return ClientToScreen(winId(), &p) ? p.y : 0;
}

vRect vWidget::clientRect() const
{
    RECT r;
    return GetClientRect(winId(), &r) ? vRect(r) : vRect();
}

vRect vWidget::windowRect() const
{
    RECT r;
    return GetWindowRect(winId(), &r) ? vRect(r) : vRect();
}

vRect vWidget::updateRect() const
{
    RECT r{0, 0, 0, 0};
    HWND h = winId();
    if (!h)
        return vRect();
    GetUpdateRect(h, &r, FALSE);
    return vRect(r);
}

// The place is the outer corner of the restored window, the size that of the client area now.
vRect vWidget::geometry() const
{
    if (!winId())
        return vRect();
    return vRect(x(), y(), width(), height());
}

// Turns a wanted client rectangle into the outer one, in place. With 8-pixel borders and a
// 31-pixel top, (100, 100, 200, 150) becomes (92, 69, 216, 189).
void vWidget::adjustSize(int& x, int& y, int& w, int& h)
{
    RECT r{x, y, x + w, y + h};
    AdjustWindowRectEx(&r, _style, FALSE, _exStyle); // no window has a menu here
    x = r.left;
    y = r.top;
    w = r.right - r.left;
    h = r.bottom - r.top;
}

void vWidget::resize(int w, int h)
{
    HWND hw = winId();
    if (!hw)
        return;
    // showFullScreen() saves the window's place here; an explicit new size overwrites its right
    // edge.
    _normalRect.right = -1;
    int x = 0;
    int y = 0;
    adjustSize(x, y, w, h);
    // A see-through window mixes with what lies beneath, so its old pixels must not be copied
    // along.
    SetWindowPos(hw, nullptr, 0, 0, w, h, SWP_NOMOVE | kKeepPlace | (_eraseMode >= 288 ? SWP_NOCOPYBITS : 0));
}

void vWidget::setGeometry(int x, int y, int w, int h)
{
    HWND hw = winId();
    if (!hw)
        return;
    _normalRect.right = -1;
    adjustSize(x, y, w, h);
    SetWindowPos(hw, nullptr, x, y, w, h, kKeepPlace | (_eraseMode >= 288 ? SWP_NOCOPYBITS : 0));
}

void vWidget::setTotalGeometry(int x, int y, int w, int h)
{
    HWND hw = winId();
    if (!hw)
        return;
    _normalRect.right = -1;
    SetWindowPos(hw, nullptr, x, y, w, h, kKeepPlace | (_eraseMode >= 288 ? SWP_NOCOPYBITS : 0));
}

void vWidget::move(int x, int y, bool client)
{
    HWND hw = winId();
    if (!hw)
        return;
    if (client) {
        _normalRect.right = -1;
        // Only x and y are used afterwards: the frame's offset does not depend on the size, and
        // SWP_NOSIZE ignores w and h.
        int w = totalWidth();
        int h = totalHeight();
        adjustSize(x, y, w, h);
    }
    SetWindowPos(hw, nullptr, x, y, 0, 0, SWP_NOSIZE | kKeepPlace | (_eraseMode >= 288 ? SWP_NOCOPYBITS : 0));
}

void vWidget::showFullScreen(bool show)
{
    HWND hw = winId();
    if (!hw || isFullScreen())
        return;
    // Rectangle and style are saved before setStyle() alters the window; the check above keeps a
    // second call from overwriting them with the full-screen ones.
    GetWindowRect(hw, &_normalRect);
    _normalStyle = style();
    setStyle(_normalStyle & (WS_CHILD | WS_VISIBLE));
    RECT screen;
    // The desktop window's rectangle is the primary monitor's, wherever the window was.
    GetWindowRect(GetDesktopWindow(), &screen);
    SetWindowPos(hw, nullptr, screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top,
                 SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void vWidget::showNormal()
{
    HWND hw = winId();
    if (!hw)
        return;
    if (IsIconic(hw) || IsZoomed(hw))
        ShowWindowAsync(hw, SW_RESTORE);
    if (!isFullScreen())
        return;
    invalidate();
    // The style comes back first, as the saved rectangle includes its frame; both are cleared only
    // once used.
    setStyle(_normalStyle);
    SetWindowPos(hw, nullptr, _normalRect.left, _normalRect.top, _normalRect.right - _normalRect.left,
                 _normalRect.bottom - _normalRect.top, SWP_NOZORDER | SWP_SHOWWINDOW);
    _normalRect.right = 0;
    _normalStyle = 0;
}

// A negative n takes the monitor under the cursor, 0 the primary one, and from 1 on the monitors
// in enumeration order: of two, 2 picks all[1], while 3 falls back to the primary.
void vWidget::setToMonitor(int n)
{
    HWND hw = winId();
    if (!hw)
        return;
    _normalRect.right = -1;
    HMONITOR monitor = nullptr;
    if (n < 0) {
        POINT cursor{0, 0};
        GetCursorPos(&cursor);
        monitor = MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY);
    } else if (n > 0) {
        std::vector<HMONITOR> all;
        EnumDisplayMonitors(
            nullptr, nullptr,
            [](HMONITOR m, HDC, LPRECT, LPARAM data) {
                reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(m);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&all));
        if (static_cast<size_t>(n) <= all.size())
            monitor = all[static_cast<size_t>(n) - 1];
    }
    if (!monitor) // the primary monitor holds the screen's origin
        monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info))
        return;
    int x = info.rcMonitor.left;
    int y = info.rcMonitor.top;
    int w = info.rcMonitor.right - info.rcMonitor.left;
    int h = info.rcMonitor.bottom - info.rcMonitor.top;
    // Makes the client area fill the monitor, taskbar included, so a frame ends up outside its
    // edges.
    adjustSize(x, y, w, h);
    SetWindowPos(hw, nullptr, x, y, w, h, kKeepPlace);
}

} // namespace vwin
