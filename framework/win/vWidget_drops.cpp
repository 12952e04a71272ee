// Drops onto a widget: its drop-target registration and the default drag operations, which hand
// a drag on to the child widgets under the cursor.

#include "framework/win/vWidget.h"

#include "framework/win/vDropEvent.h"
#include "framework/win/vDropTarget.h"

#include <new>
#include <vector>

namespace vwin {

namespace {

// The child widgets of the window in z-order from the first child.
std::vector<vWidget*> childWidgets(HWND window)
{
    std::vector<vWidget*> out;
    if (!window)
        return out;
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (vWidget* w = vWidget::widgetOf(c))
            out.push_back(w);
    return out;
}

} // namespace

void vWidget::setAcceptDrops(bool accept)
{
    HWND h = winId();
    if (h)
        RevokeDragDrop(h);
    if (accept) {
        auto* target = new (std::nothrow) vDropTarget(this);
        if (target && !target->registered())
            delete target;
    }
    _acceptingDrops = accept;
}

void vWidget::dragEnterEvent(vDropEvent& e)
{
    for (vWidget* w : childWidgets(winId()))
        if (w->hitTest(e.x(), e.y()) > 0)
            w->dragEnterEvent(e);
}

void vWidget::dragOverEvent(vDropEvent& e)
{
    for (vWidget* w : childWidgets(winId()))
        if (w->hitTest(e.x(), e.y()) > 0)
            w->dragOverEvent(e);
}

void vWidget::dragLeaveEvent(vDropEvent& e)
{
    for (vWidget* w : childWidgets(winId()))
        w->dragLeaveEvent(e);
}

void vWidget::dropEvent(vDropEvent& e)
{
    for (vWidget* w : childWidgets(winId()))
        if (w->hitTest(e.x(), e.y()) > 0)
            w->dropEvent(e);
}

} // namespace vwin
