#include "framework/core/internal/messageWait.h"

#include "framework/core/internal/threadStop.h"
#include "platform/sys/kernel.h"
#include "platform/user/messages.h"

namespace vcore::internal {

namespace {

// Dispatches what is queued, untranslated, while `timeLeft` says so. False when WM_QUIT came:
// it is kept aside for the thread's own loop.
template <typename TimeLeft>
bool dispatchQueued(bool& quit, int& exitCode, TimeLeft timeLeft)
{
    MSG msg{};
    while (timeLeft() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quit = true;
            exitCode = static_cast<int>(msg.wParam);
            return false;
        }
        DispatchMessageW(&msg);
    }
    return true;
}

} // namespace

DWORD waitPumpingMessages(HANDLE handle, DWORD ms)
{
    const bool forever = ms == INFINITE;
    const ULONGLONG deadline = GetTickCount64() + (forever ? 0 : ms);
    auto left = [&]() -> DWORD {
        if (forever)
            return INFINITE;
        const ULONGLONG now = GetTickCount64();
        return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    };
    bool quit = false;
    int exitCode = 0;
    DWORD result = WAIT_TIMEOUT;
    // A framework thread's stop request ends the wait as a time-out would.
    HANDLE handles[2] = {handle, currentStopEvent()};
    const DWORD count = handles[1] && handles[1] != handle ? 2 : 1;
    for (;;) {
        const DWORD r = MsgWaitForMultipleObjects(count, handles, FALSE, left(), QS_ALLINPUT);
        if (count == 2 && r == WAIT_OBJECT_0 + 1) {
            result = WAIT_TIMEOUT;
            break;
        }
        if (r != WAIT_OBJECT_0 + count) {
            result = r;
            break;
        }
        // The queue is only handled while time is left; messages that keep coming must not
        // hold the caller beyond its deadline.
        auto timeLeft = [&] { return forever || left() > 0; };
        if (!dispatchQueued(quit, exitCode, timeLeft) || !timeLeft()) {
            result = waitOrStop(handle, quit ? left() : 0);
            break;
        }
    }
    // WM_QUIT ends the thread's own message loop, so it goes back into the queue.
    if (quit)
        PostQuitMessage(exitCode);
    return result;
}

} // namespace vcore::internal
