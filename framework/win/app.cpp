// The main window and the message loop with its short pumps.

#include "framework/win/app.h"

#include "platform/sys/kernel.h"
#include "platform/user/input.h"

#include <atomic>

namespace vwin {

namespace {

// Written by the main thread, read by worker threads that post to the main window.
std::atomic<HWND> mainWindow{nullptr};

void dispatch(const MSG& m)
{
    TranslateMessage(&m);
    DispatchMessageW(&m);
}

} // namespace

void app_init()
{
}

void setMainWidget(HWND w)
{
    mainWindow.store(w);
    SetForegroundWindow(w);
}

HWND mainWidget()
{
    return mainWindow.load();
}

int exec(HWND w)
{
    setMainWidget(w);
    MSG m{};
    while (processOneEvent(m)) {
    }
    mainWindow.store(nullptr);
    return static_cast<int>(m.wParam);
}

void quit(int code)
{
    PostQuitMessage(code);
}

bool peekEvent(MSG& m)
{
    return PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE) != FALSE;
}

bool processOneEvent(MSG& m)
{
    // Without a window filter the read fails only for WM_QUIT.
    if (GetMessageW(&m, nullptr, 0, 0) <= 0)
        return false;
    dispatch(m);
    return true;
}

void processEvents(int ms)
{
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms > 0 ? ms : 0);
    MSG m{};
    do {
        if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                // The quit was meant for the thread's loop: it goes back, so the program still ends.
                PostQuitMessage(static_cast<int>(m.wParam));
                return;
            }
            dispatch(m);
            continue;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return;
        // Nothing queued: sleep until something arrives or the time is up.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    } while (GetTickCount64() < end);
}

ULONG_PTR gdiplusToken = 0;

} // namespace vwin
