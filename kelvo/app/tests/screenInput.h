#pragma once

// The window side of the layout object tests: the widget tests' points on the screen, clicks and
// keys played through the window system's inbound path, and a pump that leaves a quit message for
// the test, since a layout's main window ends the loop when it goes.

#include "framework/extras/tests/widgetInput.h"
#include "framework/win/app.h"
#include "platform/user/inbound.h"
#include "platform/user/messages.h"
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

inline void moveTo(POINT p)
{
    platform::inbound::mouseMove(p.x, p.y);
    pumpScreen();
}

} // namespace vtest
