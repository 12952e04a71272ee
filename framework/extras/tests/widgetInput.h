#pragma once

// The window side of the widget tests: message pumps, points on the screen, and clicks and keys
// played through the window system's inbound path, as a user's would come.

#include "platform/user/inbound.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "tests/support/waitFor.h"

#include <chrono>
#include <functional>

namespace vtest {

// Runs what is queued for the test's thread.
inline void pump()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

inline bool pumpUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds deadline = kDefaultDeadline)
{
    return waitFor(condition, deadline, [] {
        pump();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        pump();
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
    pump();
}

inline void release(POINT p, platform::inbound::MouseButton b = platform::inbound::MouseButton::Left)
{
    platform::inbound::mouseButton(p.x, p.y, b, platform::inbound::Press::Up);
    pump();
}

inline void click(POINT p, platform::inbound::MouseButton b = platform::inbound::MouseButton::Left)
{
    press(p, b);
    release(p, b);
}

// Both clicks go in before either is handled, so their presses stay within the double-click
// time however long the window takes over the first one on a loaded machine.
inline void doubleClick(POINT p, platform::inbound::MouseButton b = platform::inbound::MouseButton::Left)
{
    for (int i = 0; i < 2; ++i) {
        platform::inbound::mouseButton(p.x, p.y, b, platform::inbound::Press::Down);
        platform::inbound::mouseButton(p.x, p.y, b, platform::inbound::Press::Up);
    }
    pump();
}

inline void keyDown(UINT key)
{
    platform::inbound::key(key, platform::inbound::Press::Down);
    pump();
}

inline void keyUp(UINT key)
{
    platform::inbound::key(key, platform::inbound::Press::Up);
    pump();
}

inline void typeKey(UINT key)
{
    keyDown(key);
    keyUp(key);
}

} // namespace vtest
