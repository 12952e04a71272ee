// The mouse and wheel pipelines: entering and leaving, unhandled clicks climbing to the parent,
// see-through parts passing input to what lies below, and the wheel reaching the innermost
// widget under the cursor first.

#include "framework/win/vWidget.h"

#include "framework/win/vMouseEvent.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"

#include <memory>

namespace vwin {

namespace {

LPARAM packPoint(int x, int y)
{
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

// The mouse message an event stands for; 0 for none.
UINT messageOf(const vMouseEvent& e)
{
    if (e.action() == vMouseEvent::actionMove)
        return WM_MOUSEMOVE;
    if (e.action() == vMouseEvent::actionWheel)
        return WM_MOUSEWHEEL;
    UINT down;
    switch (e.button()) {
    case 1:
        down = WM_LBUTTONDOWN;
        break;
    case 2:
        down = WM_RBUTTONDOWN;
        break;
    case 16:
        down = WM_MBUTTONDOWN;
        break;
    default:
        return 0;
    }
    switch (e.action()) {
    case vMouseEvent::actionPress:
        return down;
    case vMouseEvent::actionRelease:
        return down + 1;
    case vMouseEvent::actionDoubleClick:
        return down + 2;
    default:
        return 0;
    }
}

void trackLeave(HWND window)
{
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, 0};
    TrackMouseEvent(&track);
}

} // namespace

int vWidget::_internalMouseEvent(vMouseEvent* e, bool owned)
{
    if (!e)
        return -1;
    std::unique_ptr<vMouseEvent> holder(owned ? e : nullptr);
    HWND own = winId();
    int hit = 1;
    bool forward = false;
    if (_eraseMode >= 288) {
        hit = hitTest(e->globalX(), e->globalY());
        if (hit < 1) {
            // Over a see-through spot: the input belongs to what lies below.
            e->ignore();
            if (_hovering) {
                _hovering = false;
                leaveEvent();
            }
            forward = true;
        }
    }
    if (!forward) {
        if (!_hovering) {
            if (_leaveTracking && own)
                trackLeave(own);
            _hovering = true;
            enterEvent();
        }
        mouseEvent(*e);
        forward = !e->accepted();
    }
    if (!forward)
        return 0;

    // Unhandled: on as a real mouse message, to the first window below that takes the point,
    // or to the parent window.
    const UINT message = messageOf(*e);
    if (message == 0)
        return 0;
    HWND target = nullptr;
    if (hit != 1 && own) {
        const LPARAM screen = packPoint(e->globalX(), e->globalY());
        for (HWND s = GetWindow(own, GW_HWNDNEXT); s && !target; s = GetWindow(s, GW_HWNDNEXT))
            if (SendMessageW(s, WM_NCHITTEST, 0, screen) > 0)
                target = s;
    }
    if (!target)
        target = _parentWindow;
    if (!target || target == own)
        return 0;
    POINT p = e->global();
    // A wheel message carries a screen point; the others the receiver's client point.
    if (message != WM_MOUSEWHEEL)
        ScreenToClient(target, &p);
    SendMessageW(target, message, e->wParam(), packPoint(p.x, p.y));
    return 0;
}

int vWidget::_internalMouseLeave()
{
    if (!_hovering)
        return -1;
    HWND own = winId();
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    if (own && WindowFromPoint(cursor) == own && hitTest(cursor.x, cursor.y) > 0) {
        trackLeave(own); // still inside
        return -1;
    }
    _hovering = false;
    leaveEvent();
    return 0;
}

int vWidget::_internalWheelEvent(vWheelEvent* e, bool owned)
{
    if (!e)
        return -1;
    std::unique_ptr<vWheelEvent> holder(owned ? e : nullptr);
    e->ignore();
    const int hit = hitTest(e->globalX(), e->globalY());
    if (hit == 1) {
        for (HWND c = GetWindow(winId(), GW_CHILD); c && !e->accepted(); c = GetWindow(c, GW_HWNDNEXT)) {
            vWidget* child = widgetOf(c);
            if (child && child->isValid() && child->hitTest(e->globalX(), e->globalY()) >= 1)
                child->_internalWheelEvent(e, false);
        }
    }
    if (hit >= 1 && !e->accepted())
        wheelEvent(*e);
    return 0;
}

bool vWidget::sendMouse(vMouseEvent& e, HWND target)
{
    HWND own = winId();
    if (!own)
        return false;
    if (!target)
        target = _parentWindow;
    const UINT message = messageOf(e);
    if (!target || message == 0)
        return false;
    POINT p = e.global();
    if (message != WM_MOUSEWHEEL)
        ScreenToClient(target, &p);
    return SendMessageW(target, message, e.wParam(), packPoint(p.x, p.y)) == 0;
}

} // namespace vwin
