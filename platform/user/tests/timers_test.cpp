/*
 * Checks that timers fire, repeat, are replaced and stop, by counting WM_TIMER at a test window or
 * calls of a timer procedure. Waiting for a timer goes through pumpUntil, and its absence is
 * checked with quietFor, which reads the queue itself.
 */
#include "platform/sys/kernel.h"
#include "platform/user/tests/testWindow.h"

#include <gtest/gtest.h>

#include <thread>

using vtest::TestWindow;

namespace {

// True when no WM_TIMER comes within a few periods.
bool quietFor(DWORD ms)
{
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return true;
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_TIMER) ==
            WAIT_OBJECT_0) {
            MSG msg;
            // A wake-up need not bring a WM_TIMER, so the loop goes on with the time that is left.
            if (PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE))
                return false;
        }
    }
}

} // namespace

TEST(Timer, WindowTimerFiresRepeatedlyAndStopsWhenKilled)
{
    TestWindow w({0, 0, 10, 10}, 0);
    EXPECT_EQ(SetTimer(w.hwnd(), 7, 10, nullptr), 7u);
    ASSERT_TRUE(vtest::pumpUntil([&] { return w.count(WM_TIMER) >= 3; }));
    for (const vtest::Received& r : w.received())
        if (r.message == WM_TIMER) {
            EXPECT_EQ(r.wParam, 7u);
            EXPECT_EQ(r.lParam, 0);
        }
    EXPECT_TRUE(KillTimer(w.hwnd(), 7));
    EXPECT_FALSE(KillTimer(w.hwnd(), 7));
    // Takes out a WM_TIMER that was already waiting when the timer was killed; quietFor would
    // count it as a new one.
    vtest::pump();
    EXPECT_TRUE(quietFor(100));
}

TEST(Timer, ThreadTimerCallsItsProcedureThroughDispatch)
{
    static int calls = 0;
    static UINT_PTR seenId = 0;
    // The procedure can't capture, so it reports through statics, which are reset in case the test
    // is repeated in one process.
    calls = 0;
    const UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND h, UINT m, UINT_PTR i, DWORD) {
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(m, WM_TIMER);
        seenId = i;
        ++calls;
    });
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(vtest::pumpUntil([] { return calls >= 2; }));
    EXPECT_EQ(seenId, id);
    EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST(Timer, SettingAnIdAgainReplacesTheTimer)
{
    TestWindow w({0, 0, 10, 10}, 0);
    // A first period of a minute means that an early WM_TIMER has to come from the second call.
    SetTimer(w.hwnd(), 1, 60000, nullptr);
    SetTimer(w.hwnd(), 1, 10, nullptr); // now due soon
    ASSERT_TRUE(vtest::pumpUntil([&] { return w.count(WM_TIMER) >= 1; }));
    KillTimer(w.hwnd(), 1);
}

TEST(Timer, LateReaderGetsOneMessageNotABacklog)
{
    TestWindow w({0, 0, 10, 10}, 0);
    SetTimer(w.hwnd(), 2, 10, nullptr);
    Sleep(60); // several periods pass unread
    MSG msg;
    int timers = 0;
    // About six periods have passed, yet one message is expected, because a due timer is not
    // queued again while it waits.
    while (PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE))
        ++timers;
    EXPECT_EQ(timers, 1);
    KillTimer(w.hwnd(), 2);
}

TEST(Timer, DestroyingTheWindowKillsItsTimers)
{
    HWND gone;
    {
        TestWindow w({0, 0, 10, 10}, 0);
        SetTimer(w.hwnd(), 3, 10, nullptr);
        gone = w.hwnd();
    }
    EXPECT_FALSE(KillTimer(gone, 3));
    EXPECT_TRUE(quietFor(60));
}

TEST(Timer, OnlyTheOwnerThreadMaySetAWindowTimer)
{
    TestWindow w({0, 0, 10, 10}, 0);
    // Starts at 1 so that the 0 can only come from SetTimer.
    UINT_PTR result = 1;
    std::thread([&] { result = SetTimer(w.hwnd(), 4, 10, nullptr); }).join();
    EXPECT_EQ(result, 0u);
}
