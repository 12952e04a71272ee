#pragma once

// The window side of the layout object tests: message pumps, points on the screen, and clicks and
// keys played through the window system's inbound path, as a user's would come.

#include "framework/win/app.h"
#include "platform/user/inbound.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "tests/support/waitFor.h"

#include <functional>

namespace vtest {

// Runs what is queued for the test's thread. A quit message stays for the test to find.
inline void pumpScreen()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(m.wParam));
            return;
        }
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

inline bool pumpScreenUntil(const std::function<bool()>& condition)
{
    return waitFor(condition, kDefaultDeadline, [] {
        pumpScreen();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        pumpScreen();
    });
}

// A client point of the window on the screen.
inline POINT onScreen(HWND window, int x, int y)
{
    POINT p{x, y};
    ClientToScreen(window, &p);
    return p;
}

inline void press(POINT p, platform::inbound::MouseButton b = platform::inbound::MouseButton::Left)
{
    platform::inbound::mouseButton(p.x, p.y, b, platform::inbound::Press::Down);
    pumpScreen();
}

inline void release(POINT p, platform::inbound::MouseButton b = platform::inbound::MouseButton::Left)
{
    platform::inbound::mouseButton(p.x, p.y, b, platform::inbound::Press::Up);
    pumpScreen();
}

inline void moveTo(POINT p)
{
    platform::inbound::mouseMove(p.x, p.y);
    pumpScreen();
}

inline void click(POINT p)
{
    press(p);
    release(p);
}

inline void typeKey(UINT key)
{
    platform::inbound::key(key, platform::inbound::Press::Down);
    platform::inbound::key(key, platform::inbound::Press::Up);
    pumpScreen();
}

} // namespace vtest
