#pragma once

// A window of the station's main thread that counts the touches it answers: presses that come
// through the window system's inbound path, as a user's would, and that the thread's message loop
// has handled. For the tests that check a station stays responsive (header only: every program
// that includes it links the window system).

#include "platform/user/inbound.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace vtest {

class TouchPad {
public:
    // A shown top-level window at (x, y), on top of the others, on the calling thread.
    explicit TouchPad(int x = 40, int y = 40)
    {
        static const ATOM registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = procedure;
            wc.lpszClassName = u"vtest.touchPad";
            return RegisterClassExW(&wc);
        }();
        if (!registered)
            return;
        _window = CreateWindowExW(WS_EX_TOPMOST, u"vtest.touchPad", u"touch", WS_POPUP | WS_VISIBLE, x, y, kSize,
                                  kSize, nullptr, nullptr, nullptr, nullptr);
        if (_window)
            SetWindowLongPtrW(_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        _x = x;
        _y = y;
    }
    ~TouchPad()
    {
        if (_window)
            DestroyWindow(_window);
    }
    TouchPad(const TouchPad&) = delete;
    TouchPad& operator=(const TouchPad&) = delete;

    bool valid() const { return _window != nullptr; }
    // A press and a release at the pad's centre; the loop answers them when it runs next.
    void touch() const
    {
        using namespace platform::inbound;
        mouseButton(_x + kSize / 2, _y + kSize / 2, MouseButton::Left, Press::Down);
        mouseButton(_x + kSize / 2, _y + kSize / 2, MouseButton::Left, Press::Up);
    }
    // The presses the loop has handled.
    int touches() const { return _touches; }

private:
    static constexpr int kSize = 60;

    static LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_LBUTTONDOWN) {
            if (auto* pad = reinterpret_cast<TouchPad*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
                ++pad->_touches;
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND _window = nullptr;
    int _x = 0;
    int _y = 0;
    int _touches = 0;
};

} // namespace vtest
