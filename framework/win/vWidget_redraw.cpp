// Asking the widget's window to repaint: at once on its own thread, later from others. A
// see-through window repaints through the first ancestor that is not.

#include "framework/win/vWidget.h"

#include "platform/user/paint.h"

namespace vwin {

namespace {

constexpr int kUpdateNow = RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_ERASENOW; // 0x381
constexpr int kInvalidate = RDW_INVALIDATE | RDW_ALLCHILDREN;                                // 0x81
constexpr int kPaintNow = RDW_ALLCHILDREN | RDW_UPDATENOW;                                   // 0x180

} // namespace

void vWidget::update(int x, int y, int w, int h)
{
    vRect area(x, y, w, h);
    redraw(&area, isGuiThread() ? kUpdateNow : kInvalidate, nullptr);
}

void vWidget::update()
{
    redraw(nullptr, isGuiThread() ? kUpdateNow : kInvalidate, nullptr);
}

void vWidget::repaint(int x, int y, int w, int h)
{
    vRect area(x, y, w, h);
    redraw(&area, kPaintNow, nullptr);
}

void vWidget::repaint()
{
    redraw(nullptr, kPaintNow, nullptr);
}

void vWidget::invalidate(int x, int y, int w, int h)
{
    vRect area(x, y, w, h);
    redraw(&area, kInvalidate, nullptr);
}

void vWidget::invalidate()
{
    redraw(nullptr, kInvalidate, nullptr);
}

void vWidget::redraw(vRect* rect, int flags, HWND)
{
    HWND target = winId();
    if (!target)
        return;
    vRect area = rect ? *rect : clientRect();
    while (target && (GetWindowLongW(target, GWL_EXSTYLE) & WS_EX_TRANSPARENT)) {
        HWND parent = GetAncestor(target, GA_PARENT);
        if (parent == GetDesktopWindow())
            parent = nullptr; // a see-through top-level window: the screen itself
        area.map(target, parent);
        target = parent;
    }
    RedrawWindow(target, &area, nullptr, static_cast<UINT>(flags));
}

void vWidget::setUpdatesEnabled(bool on)
{
    _updatesDisabled = !on;
    if (on)
        invalidate();
}

} // namespace vwin
