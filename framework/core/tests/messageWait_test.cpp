#include "framework/core/event.h"
#include "framework/core/mutex.h"
#include "framework/core/semaphore.h"
#include "platform/sys/kernel.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> dispatched{0};

LRESULT countingProcedure(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_USER) {
        ++dispatched;
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

// A hidden window of the calling thread that counts the WM_USER messages it is given.
class CountingWindow {
public:
    CountingWindow()
    {
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = countingProcedure;
            wc.lpszClassName = u"vcore.counting";
            return RegisterClassExW(&wc) != 0;
        }();
        (void)registered;
        dispatched = 0;
        hwnd = CreateWindowExW(0, u"vcore.counting", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }
    ~CountingWindow() { DestroyWindow(hwnd); }
    HWND hwnd;
};

} // namespace

TEST(MessageWait, MessagesAreHandledWhileWaiting)
{
    CountingWindow window;
    ASSERT_NE(window.hwnd, nullptr);
    vcore::event done;
    // The event is set only once the window has handled the messages, so the wait must handle
    // them to end.
    std::thread helper([&] {
        for (int i = 0; i < 5; ++i)
            PostMessageW(window.hwnd, WM_USER, 0, 0);
        if (vtest::waitFor([] { return dispatched.load() == 5; }))
            done.set();
    });
    EXPECT_TRUE(done.msgwait(INFINITE));
    helper.join();
    EXPECT_EQ(dispatched.load(), 5);
}

TEST(MessageWait, OneDeadlineAcrossBatchesOfMessages)
{
    CountingWindow window;
    vcore::event never;
    std::atomic<bool> stop{false};
    std::atomic<bool> waitEnded{false};
    std::atomic<bool> overran{false};
    // Messages keep coming faster than the wait's time-out: a time-out that started again after
    // each batch would never end. The watchdog ends the flood in that case and records it.
    std::thread poster([&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stop.load() && !waitEnded.load()) {
            if (std::chrono::steady_clock::now() > giveUp) {
                overran = true;
                break;
            }
            PostMessageW(window.hwnd, WM_USER, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_FALSE(never.msgwait(100));
    waitEnded = true;
    stop = true;
    poster.join();
    EXPECT_FALSE(overran.load());
    EXPECT_GT(dispatched.load(), 0);
}

TEST(MessageWait, LocksTakenWhilePumping)
{
    CountingWindow window;
    vcore::semaphore s;
    EXPECT_TRUE(s.msglock(0));
    EXPECT_TRUE(s.isLocked());
    EXPECT_FALSE(s.msglock(10));
    std::thread([&] { s.unlock(); }).join();
    EXPECT_TRUE(s.msglock(INFINITE));

    vcore::mutex m;
    ASSERT_TRUE(m.msglock(0));
    EXPECT_EQ(m.owner(), GetCurrentThreadId());
    bool other = true;
    std::thread([&] { other = m.msglock(10); }).join();
    EXPECT_FALSE(other);
    m.unlock();
    std::thread([&] { m.lock(0); }).join(); // ends holding it
    EXPECT_FALSE(m.msglock(0)) << "abandoned";
    EXPECT_TRUE(m.msglock(0));
    m.unlock();

    vcore::event e;
    EXPECT_FALSE(e.msgwait(0));
    std::thread setter([&] { e.set(); });
    EXPECT_TRUE(e.msgwait(INFINITE));
    setter.join();
}

TEST(MessageWait, QuitMessageStaysForTheThreadsOwnLoop)
{
    CountingWindow window;
    vcore::event e;
    PostMessageW(window.hwnd, WM_USER, 0, 0);
    PostQuitMessage(7);
    // The event comes once the message ahead of the quit was handled, however long the wait
    // took to look at its queue.
    std::atomic<bool> handled{false};
    std::thread afterHandling([&] {
        handled = vtest::waitFor([] { return dispatched.load() == 1; });
        e.set();
    });
    EXPECT_TRUE(e.msgwait(INFINITE));
    afterHandling.join();
    EXPECT_TRUE(handled.load()) << "the message ahead of the quit was not handled";
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);

    PostQuitMessage(3);
    std::thread setter([&] { e.set(); });
    EXPECT_TRUE(e.msgwait(INFINITE)) << "the wait for the handle goes on after the quit";
    setter.join();
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
}
