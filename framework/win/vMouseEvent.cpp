/*
 * Builds mouse events that keep one point in client and screen coordinates, and the key state
 * before and after the event. The constructor derives the missing half of each pair. Later move()
 * shifts both points, while map() recomputes the client point from the screen point, which it
 * leaves alone.
 */
#include "framework/win/vMouseEvent.h"

#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace vwin {

namespace {

// The modifier bits mouse messages do not carry themselves.
int modifiers()
{
    int bits = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        bits |= 4;
    if (GetKeyState(VK_MENU) < 0)
        bits |= 0x80;
    return bits;
}

} // namespace

vMouseEvent::vMouseEvent(HWND window, WPARAM wParam, LPARAM lParam, int action, int button)
    : _x(GET_X_LPARAM(lParam)), _y(GET_Y_LPARAM(lParam)), _button(button), _action(action), _wParam(wParam)
{
    _state = _stateAfter = LOWORD(wParam) | modifiers();
    if (action == actionWheel) {
        _global = POINT{_x, _y};
        POINT client = _global;
        ScreenToClient(window, &client);
        _x = client.x;
        _y = client.y;
    } else {
        _global = POINT{_x, _y};
        ClientToScreen(window, &_global);
    }
    if (action == actionPress) {
        // Pressing left (1) with Shift (4) held gives _state 4 and _stateAfter 5, whether or not
        // wParam already carries the button's bit.
        _stateAfter |= button;
        _state &= ~button;
    } else if (action == actionRelease) {
        _stateAfter &= ~button;
        _state |= button;
    }
}

void vMouseEvent::move(int dx, int dy)
{
    _x += dx;
    _y += dy;
    _global.x += dx;
    _global.y += dy;
}

void vMouseEvent::map(HWND w)
{
    POINT p = _global;
    ScreenToClient(w, &p);
    _x = p.x;
    _y = p.y;
}

vWheelEvent::vWheelEvent(HWND window, WPARAM wParam, LPARAM lParam)
    : vMouseEvent(window, wParam, lParam, actionWheel, 0), _delta(GET_WHEEL_DELTA_WPARAM(wParam)), _lParam(lParam)
{
}

} // namespace vwin
