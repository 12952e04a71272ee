#pragma once

#include "framework/core/export.h"
#include "platform/types.h"

namespace vwin {

// A mouse message as a widget's mouseEvent sees it. Buttons and key-state words use the
// platform's mouse-key bits (1 left, 2 right, 4 Shift, 8 Ctrl, 16 middle, 32 and 64 the extra
// buttons); 0x80 marks the Alt key.
class V_EXPORT vMouseEvent {
public:
    // Actions.
    static constexpr int actionPress = 2;
    static constexpr int actionRelease = 3;
    static constexpr int actionDoubleClick = 4;
    static constexpr int actionMove = 5;
    static constexpr int actionWheel = 8;

    // The point in lParam is the window's client point, or for the wheel (action 8) a screen
    // point; both forms are kept. `state` is the key state before the event, `stateAfter` after:
    // a press sets the button's bit afterwards, a release clears it.
    vMouseEvent(HWND window, WPARAM wParam, LPARAM lParam, int action, int button);
    virtual ~vMouseEvent() = default;

    int x() const { return _x; }
    int y() const { return _y; }
    int button() const { return _button; }
    int action() const { return _action; }
    int state() const { return _state; }
    int stateAfter() const { return _stateAfter; }
    int globalX() const { return _global.x; }
    int globalY() const { return _global.y; }
    const POINT& global() const { return _global; }
    WPARAM wParam() const { return _wParam; }
    bool accepted() const { return _accepted; }

    // Passes the event on: the widget did not take it; or takes it after all.
    void ignore() { _accepted = false; }
    void accept() { _accepted = true; }
    // The client point.
    void set(int x, int y)
    {
        _x = x;
        _y = y;
    }
    // Shifts the client and the screen point alike.
    void move(int dx, int dy);
    // The client point becomes the screen point in `w`'s client coordinates.
    void map(HWND w);

protected:
    int _x = 0;
    int _y = 0;
    int _button = 0;
    int _action = 0;
    int _state = 0;
    int _stateAfter = 0;
    POINT _global{0, 0};
    WPARAM _wParam = 0;
    bool _accepted = true;
};

// A turn of the mouse wheel: 120 a notch, positive away from the user.
class V_EXPORT vWheelEvent : public vMouseEvent {
public:
    vWheelEvent(HWND window, WPARAM wParam, LPARAM lParam);

    int delta() const { return _delta; }
    LPARAM lParam() const { return _lParam; }

private:
    int _delta = 0;
    LPARAM _lParam = 0;
};

} // namespace vwin
