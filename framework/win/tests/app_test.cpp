/*
 * Tests the message loop: exec and quit, the main window, timers, and the pumping calls
 * processEvents, peekEvent and processOneEvent. A test usually installs a handler on the fixture's
 * window, posts a message that waits in the queue, and then enters the loop, where the handler
 * acts and calls quit. The queue and the main window outlast a single test, so the fixture drains
 * the queue before and after. Waits on timers and other threads have a bound wherever a plain
 * count of rounds can give one.
 */
#include "framework/win/app.h"

#include "framework/win/tests/recordingWindow.h"
#include "platform/sys/kernel.h"
#include "platform/user/input.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <time.h>

using vtest::RecordingWindow;

namespace {

// Private message numbers from WM_USER up, apart from the system messages the windows also
// receive.
constexpr UINT kWork = WM_USER + 2;
constexpr UINT kStart = WM_USER + 7;

// Drops what earlier code left queued (creation, activation), so each test sees only its own.
void drainQueue()
{
    // A quit found here is taken and dropped, since one left behind would end the next test's loop
    // at once.
    vwin::processEvents(0);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        if (m.message != WM_QUIT)
            DispatchMessageW(&m);
}

// A top-level window whose handler a test sets; the main window of the loop under test.
struct LoopFixture : testing::Test {
    LoopFixture() : window({10, 10, 110, 110}) { drainQueue(); }
    ~LoopFixture() override
    {
        window.handler = nullptr; // it refers to the test's own variables, gone by now
        drainQueue();
    }
    RecordingWindow window;
};

double threadCpuMilliseconds()
{
    // This clock counts the processor time of the calling thread, so time spent asleep adds
    // nothing. 2 s and 500000000 ns give 2500.0.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

} // namespace

using MessageLoop = LoopFixture;

TEST_F(MessageLoop, ExecReturnsTheQuitCodeAndForgetsTheMainWindow)
{
    const HWND w = window.hwnd();
    HWND mainDuringLoop = nullptr;
    HWND foregroundDuringLoop = nullptr;
    window.handler = [&](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != kStart)
            return std::nullopt;
        mainDuringLoop = vwin::mainWidget();
        foregroundDuringLoop = GetForegroundWindow();
        vwin::quit(3);
        return 0;
    };
    // Posted before the loop starts because exec does not return until the quit; the message waits
    // in the queue and is the handler's signal that the loop is running.
    PostMessageW(w, kStart, 0, 0);
    EXPECT_EQ(vwin::exec(w), 3);
    EXPECT_EQ(mainDuringLoop, w);
    EXPECT_EQ(foregroundDuringLoop, w);
    EXPECT_EQ(vwin::mainWidget(), nullptr);
}

TEST_F(MessageLoop, NegativeQuitCodeComesBackWhole)
{
    // The quit code travels in the unsigned wParam of WM_QUIT, so a negative one shows whether it
    // is turned back into a signed int.
    window.handler = [](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == kStart)
            vwin::quit(-2);
        return std::nullopt;
    };
    PostMessageW(window.hwnd(), kStart, 0, 0);
    EXPECT_EQ(vwin::exec(window.hwnd()), -2);
}

TEST_F(MessageLoop, QuitTakenByANestedPumpStillEndsTheLoop)
{
    // The guard's 10000 ms exceed the nested pump's 5000 ms, so it cannot fire while that pump is
    // still within its time; it comes into play if the outer loop never sees the quit.
    constexpr UINT_PTR kGuard = 99;
    bool pumpReturned = false;
    window.handler = [&](UINT m, WPARAM id, LPARAM) -> std::optional<LRESULT> {
        if (m == kStart) {
            vwin::quit(5);
            // Code that waits on the main thread pumps; the quit ends its pump, not the program.
            vwin::processEvents(5000);
            pumpReturned = true;
            return 0;
        }
        if (m == WM_TIMER && id == kGuard)
            vwin::quit(-1); // the quit was lost: fail instead of hanging
        return std::nullopt;
    };
    SetTimer(window.hwnd(), kGuard, 10000, nullptr);
    PostMessageW(window.hwnd(), kStart, 0, 0);
    EXPECT_EQ(vwin::exec(window.hwnd()), 5);
    KillTimer(window.hwnd(), kGuard);
    EXPECT_TRUE(pumpReturned);
}

TEST_F(MessageLoop, PostsFromWorkerThreadsArriveInOrderOnTheOwnerThread)
{
    struct Item {
        int worker;
        int sequence;
    };
    constexpr int kWorkers = 4;
    constexpr int kEach = 250;
    const DWORD owner = GetCurrentThreadId();
    // Entry w is the sequence number expected next from worker w. The order is checked per worker,
    // as posts of different workers may interleave freely.
    std::vector<int> next(kWorkers, 0);
    int received = 0;
    bool inOrder = true;
    bool onOwner = true;
    window.handler = [&](UINT m, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (m != kWork)
            return std::nullopt;
        // The receiver owns the record that travels in the message.
        std::unique_ptr<Item> item(reinterpret_cast<Item*>(lParam));
        // Both flags stay false once a message has failed. The counters need no lock because the
        // handler runs on the window's own thread, which onOwner confirms.
        inOrder = inOrder && item->sequence == next[item->worker] && wParam == static_cast<WPARAM>(item->worker);
        onOwner = onOwner && GetCurrentThreadId() == owner;
        next[item->worker] = item->sequence + 1;
        // The 1000th record (4 x 250) ends the loop, so by then each worker has made its last post
        // and its last call of mainWidget().
        if (++received == kWorkers * kEach)
            vwin::quit(0);
        return 0;
    };

    // Set before the workers start: they address their posts through mainWidget(), and the first
    // may run before exec has been entered.
    vwin::setMainWidget(window.hwnd());
    // Handles stay 32-bit values; the record's address needs the whole parameter.
    EXPECT_LE(reinterpret_cast<uintptr_t>(vwin::mainWidget()), 0xFFFFFFFFu);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([w] {
            for (int i = 0; i < kEach; ++i)
                PostMessageW(vwin::mainWidget(), kWork, static_cast<WPARAM>(w),
                             reinterpret_cast<LPARAM>(new Item{w, i}));
        });
    // The loop has to run on this thread, which owns the window; the joins afterwards merely
    // collect threads that have nothing left to post.
    EXPECT_EQ(vwin::exec(window.hwnd()), 0);
    for (std::thread& t : workers)
        t.join();
    EXPECT_EQ(received, kWorkers * kEach);
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(onOwner);
}

TEST_F(MessageLoop, TimerFiresThroughTheLoopAndStopsWhenKilled)
{
    constexpr UINT_PTR kTick = 1;
    constexpr UINT_PTR kLater = 2;
    int ticks = 0;
    int ticksAtKill = -1;
    window.handler = [&](UINT m, WPARAM id, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_TIMER)
            return std::nullopt;
        // The count rises for kTick alone, because the id is tested first. Ticks 1 and 2 match
        // neither branch; tick 3 kills the timer and starts the later one, whose 200 ms cover 20
        // periods of 10 ms. A tick after the kill would raise the count above the 3 checked at the
        // end.
        if (id == kTick && ++ticks == 3) {
            KillTimer(window.hwnd(), kTick);
            ticksAtKill = ticks;
            // Many periods of the killed timer pass before this one is due.
            SetTimer(window.hwnd(), kLater, 200, nullptr);
        } else if (id == kLater) {
            KillTimer(window.hwnd(), kLater);
            vwin::quit(0);
        }
        return 0;
    };
    SetTimer(window.hwnd(), kTick, 10, nullptr);
    EXPECT_EQ(vwin::exec(window.hwnd()), 0);
    EXPECT_EQ(ticksAtKill, 3);
    EXPECT_EQ(ticks, 3);
}

TEST_F(MessageLoop, ProcessEventsRunsTimersForItsTime)
{
    int ticks = 0;
    window.handler = [&](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_TIMER)
            ++ticks;
        return std::nullopt;
    };
    SetTimer(window.hwnd(), 1, 10, nullptr);
    // A slow machine may deliver few ticks in one 50 ms span, so the span is repeated until two
    // have come, at most 1000 times.
    for (int i = 0; i < 1000 && ticks < 2; ++i)
        vwin::processEvents(50);
    KillTimer(window.hwnd(), 1);
    EXPECT_GE(ticks, 2);
}

TEST_F(MessageLoop, ProcessEventsWithNoTimeMakesOnePass)
{
    vwin::processEvents(0); // an empty queue: returns at once

    // Two messages are posted and one pass must deliver just the first; the second is then found
    // still waiting by peekEvent.
    PostMessageW(window.hwnd(), kWork, 1, 0);
    PostMessageW(window.hwnd(), kWork, 2, 0);
    window.clear();
    vwin::processEvents(0);
    const std::vector<vtest::Message> got = window.received(kWork, kWork);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, 1u);
    MSG m;
    ASSERT_TRUE(vwin::peekEvent(m));
    EXPECT_EQ(m.message, kWork);
    EXPECT_EQ(m.wParam, 2u);
}

TEST_F(MessageLoop, ProcessEventsSleepsOnTheQueueInsteadOfSpinning)
{
    // Waiting idle costs the thread next to no processor time; a spinning pump would burn its
    // whole span. (A loaded machine can only make a spinning pump look better, never this one worse.)
    const double before = threadCpuMilliseconds();
    vwin::processEvents(400);
    // Half of the 400 ms span is the limit: far above what sleeping costs and well below what
    // spinning on a free processor would use.
    EXPECT_LT(threadCpuMilliseconds() - before, 200.0);
}

TEST_F(MessageLoop, ProcessEventsAnswersSendsFromOtherThreads)
{
    window.handler = [](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // The answer must differ from 0, since 0 is what the loop below takes for no answer yet.
        if (m == kWork)
            return 42;
        return std::nullopt;
    };
    std::atomic<LRESULT> answer{0};
    // SendMessageW blocks the sender until the window's thread handles the message, so this thread
    // has to pump before it joins; joining first would leave both waiting for each other.
    std::thread sender([&] { answer = SendMessageW(window.hwnd(), kWork, 0, 0); });
    for (int i = 0; i < 1000 && answer == 0; ++i)
        vwin::processEvents(20);
    sender.join();
    EXPECT_EQ(answer, 42);
}

TEST_F(MessageLoop, PeekLeavesTheMessageAndProcessOneEventTakesIt)
{
    MSG m{};
    EXPECT_FALSE(vwin::peekEvent(m));
    PostMessageW(window.hwnd(), kWork, 9, 0);
    // A peek leaves the message queued, so processOneEvent still finds it, delivers it to the
    // window and leaves the queue empty.
    ASSERT_TRUE(vwin::peekEvent(m));
    EXPECT_EQ(m.message, kWork);
    window.clear();
    ASSERT_TRUE(vwin::processOneEvent(m));
    EXPECT_EQ(window.received(kWork, kWork).size(), 1u);
    EXPECT_FALSE(vwin::peekEvent(m));
}

TEST_F(MessageLoop, ProcessOneEventHandsBackTheQuitUndispatched)
{
    vwin::quit(11);
    MSG m{};
    // False marks the quit, and the caller gets the message itself, so the exit code can be read
    // from wParam.
    EXPECT_FALSE(vwin::processOneEvent(m));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(static_cast<int>(m.wParam), 11);
    EXPECT_FALSE(vwin::peekEvent(m)); // taken, not posted again
}

TEST_F(MessageLoop, SetMainWidgetBringsTheWindowForward)
{
    RecordingWindow other({200, 10, 300, 110});
    vwin::setMainWidget(other.hwnd());
    EXPECT_EQ(vwin::mainWidget(), other.hwnd());
    EXPECT_EQ(vwin::foregroundWidget(), other.hwnd());
    vwin::setMainWidget(window.hwnd());
    EXPECT_EQ(vwin::foregroundWidget(), window.hwnd());
    // Leaves no main window behind; `other` is destroyed when this test ends, and later tests
    // expect a clean start.
    vwin::setMainWidget(nullptr);
    EXPECT_EQ(vwin::mainWidget(), nullptr);
}
