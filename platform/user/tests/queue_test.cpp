/*
 * Checks the message queue of a thread: the order of posted messages, sends between threads,
 * filters, the quit message, the limit on queued posts and waits that end on input. The tests act
 * as the owner of a window or queue while worker threads post or send to it. A send from another
 * thread is answered only while the owner reads or waits for messages, so tests pump until a
 * worker reports back before they join it. Results cross threads through atomics or are read after
 * a join. Several tests share one thread's queue, so they leave it empty.
 */
#include "platform/sys/errors.h"
#include "platform/sys/kernel.h"
#include "platform/user/tests/testWindow.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

using vtest::TestWindow;

TEST(MessageQueue, PostsFromWorkerThreadsArriveInOrderOnTheOwnerThread)
{
    // The window belongs to this thread, so messages for it are handled here whichever thread
    // posts them.
    TestWindow w({0, 0, 10, 10}, 0);
    constexpr int kWorkers = 4;
    constexpr int kPosts = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < kWorkers; ++t)
        workers.emplace_back([&, t] {
            // wParam names the worker and lParam counts its posts. The total of 4 * 500 = 2000
            // stays well below the queue's limit of 10000.
            for (int i = 0; i < kPosts; ++i)
                PostMessageW(w.hwnd(), WM_USER + 2, static_cast<WPARAM>(t), i);
        });
    // Nothing is pumped before the workers end, so all the posts are waiting in the queue by the
    // time the handler is set.
    for (auto& t : workers)
        t.join();

    // The number expected next from each worker, starting at 0 by default. Only the order within
    // one worker is checked, since posts of different workers may mix freely.
    std::map<WPARAM, LPARAM> next;
    DWORD handledOn = 0;
    w.handler = [&](UINT m, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
        if (m == WM_USER + 2) {
            EXPECT_EQ(lp, next[wp]) << "worker " << wp;
            next[wp] = lp + 1;
            handledOn = GetCurrentThreadId();
            return 0;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(vtest::pumpUntil([&] { return w.count(WM_USER + 2) == kWorkers * kPosts; }));
    EXPECT_EQ(handledOn, GetCurrentThreadId());
}

TEST(MessageQueue, SendFromAnotherThreadIsAnsweredByTheOwnerThread)
{
    TestWindow w({0, 0, 10, 10}, 0);
    DWORD handledOn = 0;
    w.handler = [&](UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_USER + 5)
            return std::nullopt;
        handledOn = GetCurrentThreadId();
        // Doubling the argument, 21 to 42, shows that wParam reached the handler and that its
        // result travelled back to the sender.
        return static_cast<LRESULT>(wp * 2);
    };
    std::atomic<LRESULT> answer{-1};
    std::atomic<bool> done{false};
    std::thread sender([&] {
        answer = SendMessageW(w.hwnd(), WM_USER + 5, 21, 0);
        done = true;
    });
    // This thread must keep pumping until the sender is done. Joining first would block both: the
    // sender waits for an answer that only this thread can give.
    ASSERT_TRUE(vtest::pumpUntil([&] { return done.load(); }));
    sender.join();
    EXPECT_EQ(answer.load(), 42);
    EXPECT_EQ(handledOn, GetCurrentThreadId());
}

TEST(MessageQueue, ThreadsSendingToEachOtherBothGetAnswers)
{
    TestWindow mine({0, 0, 10, 10}, 0);
    std::atomic<HWND> theirs{nullptr};
    std::atomic<LRESULT> theirAnswer{-1};
    // Manual reset, so that once set it stays set until the worker has seen it.
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread worker([&] {
        // Created inside the worker so that the worker's thread owns it and its messages are
        // handled there.
        TestWindow w({0, 0, 10, 10}, 0);
        // While handling our send, the worker sends back to us; we answer while we wait.
        w.handler = [&](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (m != WM_USER + 1)
                return std::nullopt;
            theirAnswer = SendMessageW(mine.hwnd(), WM_USER + 2, 0, 0);
            return 100;
        };
        // Published only after the handler is in place, so the first send cannot reach a window
        // that does not answer yet.
        theirs = w.hwnd();
        // With one handle, WAIT_OBJECT_0 + 1 means that messages came and WAIT_OBJECT_0 that the
        // stop event was set, which ends the loop.
        while (MsgWaitForMultipleObjects(1, &stop, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
            vtest::pump();
    });
    mine.handler = [](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        return m == WM_USER + 2 ? std::optional<LRESULT>(200) : std::nullopt;
    };
    ASSERT_TRUE(vtest::waitFor([&] { return theirs.load() != nullptr; }));
    // This thread is blocked in its own send when the worker's send arrives. It has to handle that
    // one, answering 200, before the worker can return 100; otherwise both would wait for ever.
    EXPECT_EQ(SendMessageW(theirs, WM_USER + 1, 0, 0), 100);
    EXPECT_EQ(theirAnswer.load(), 200);
    SetEvent(stop);
    // The event is closed only after the join, because the worker may still be waiting on it.
    worker.join();
    CloseHandle(stop);
}

TEST(MessageQueue, SendToAWindowWhoseThreadEndedAnswersAtOnce)
{
    // The window is created directly by class name here and not through TestWindow, so the classes
    // have to be registered first.
    vtest::registerClasses();
    HWND orphan = nullptr;
    // The thread ends without destroying its window, which leaves a handle whose owner is gone.
    std::thread([&] {
        orphan = CreateWindowExW(0, u"vtest.single", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }).join();
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(SendMessageW(orphan, WM_USER, 0, 0), 0);
    EXPECT_FALSE(IsWindow(orphan)); // its windows went with the thread
    EXPECT_FALSE(PostMessageW(orphan, WM_USER, 0, 0));
}

TEST(MessageQueue, PendingSendIsAnsweredWhenTheReceiverThreadEnds)
{
    vtest::registerClasses();
    std::atomic<HWND> window{nullptr};
    std::atomic<bool> sendArrived{false};
    std::thread receiver([&] {
        window = CreateWindowExW(0, u"vtest.single", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        // Notices the send and ends without ever handling it.
        sendArrived = MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_SENDMESSAGE) == WAIT_OBJECT_0;
    });
    ASSERT_TRUE(vtest::waitFor([&] { return window.load() != nullptr; }));
    std::atomic<bool> answered{false};
    std::atomic<LRESULT> answer{-1};
    std::thread sender([&] {
        answer = SendMessageW(window, WM_USER, 0, 0);
        answered = true;
    });
    // The receiver's end is what must release the sender, so it is joined first and the sender is
    // then given time to report.
    receiver.join();
    EXPECT_TRUE(sendArrived.load());
    ASSERT_TRUE(vtest::waitFor([&] { return answered.load(); }));
    sender.join();
    EXPECT_EQ(answer.load(), 0);
}

TEST(MessageQueue, PeekWithoutRemovingLeavesTheMessage)
{
    // A message posted to a thread has no window, which is why hwnd is expected to be null below.
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 7, 1, 2);
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 7u);
    EXPECT_EQ(msg.hwnd, nullptr);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(msg.lParam, 2);
    // The second peek removed the only message, so a third finds nothing.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, FiltersTakeMatchingMessagesFirst)
{
    TestWindow a({0, 0, 10, 10}, 0);
    TestWindow b({0, 0, 10, 10}, 0);
    PostMessageW(a.hwnd(), WM_USER + 1, 0, 0);
    PostMessageW(b.hwnd(), WM_USER + 2, 0, 0);
    PostMessageW(a.hwnd(), WM_USER + 3, 0, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 4, 0, 0);
    MSG msg;
    // The window filter passes over the message for the other window, although that one was posted
    // earlier.
    ASSERT_TRUE(PeekMessageW(&msg, b.hwnd(), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2u);
    // Both WM_USER + 3 and WM_USER + 4 fit the range, and the one posted first is taken.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 3, WM_USER + 4, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 3u);
    // The window value -1 selects messages that belong to no window, so the thread message comes
    // out before the older one still waiting for a window.
    ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(static_cast<intptr_t>(-1)), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 4u);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, QuitComesAfterThePostedMessagesAndEndsGetMessage)
{
    TestWindow w({0, 0, 10, 10}, 0);
    // Quitting is asked for before the post, yet GetMessage must deliver WM_USER first and report
    // the quit only when no posted message is left.
    PostQuitMessage(3);
    PostMessageW(w.hwnd(), WM_USER, 0, 0);
    MSG msg;
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    // The quit was used up by the GetMessage that returned FALSE and must not show up again.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, GetMessageWaitsForAPostFromAnotherThread)
{
    const DWORD me = GetCurrentThreadId();
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the queue exists before the worker posts
    std::thread poster([me] { PostThreadMessageW(me, WM_USER + 9, 0, 0); });
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER + 9u);
    poster.join();
}

// A post wakes its reader after the poster has let the window system's lock go, holding the
// reader's waiter meanwhile: two threads that answer each other's posts thousands of times never
// miss a wake-up, and readers that end as soon as their message came leave nothing behind.
TEST(MessageQueue, PostsWakeTheirReaderEveryTimeAlsoWhenItEndsAtOnce)
{
    constexpr int kRounds = 3000;
    MSG msg;
    // Peeking gives this thread its queue before its id is passed on. Posts to a thread without a
    // queue are refused, so the partner does the same before it publishes its id.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    const DWORD me = GetCurrentThreadId();
    std::atomic<DWORD> partner{0};
    std::thread answerer([&] {
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
        partner = GetCurrentThreadId();
        // Answers each WM_USER with its number plus one. Another message ends the loop, as WM_USER
        // + 3 does below.
        while (GetMessageW(&m, nullptr, 0, 0) > 0 && m.message == WM_USER)
            PostThreadMessageW(me, WM_USER + 1, m.wParam + 1, 0);
    });
    ASSERT_TRUE(vtest::waitFor([&] { return partner.load() != 0; }));
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_TRUE(PostThreadMessageW(partner, WM_USER, static_cast<WPARAM>(i), 0));
        // The range of one message takes only the answer. Checking for i + 1 makes sure that it
        // belongs to this round and not to an earlier one.
        ASSERT_EQ(GetMessageW(&msg, nullptr, WM_USER + 1, WM_USER + 1), TRUE);
        ASSERT_EQ(msg.wParam, static_cast<WPARAM>(i + 1));
    }
    PostThreadMessageW(partner, WM_USER + 3, 0, 0); // the end of the answers
    answerer.join();

    // Here the reader ends right after its single message, possibly while the post that woke it is
    // still returning. Many short rounds give that overlap a chance to happen.
    for (int i = 0; i < 200; ++i) {
        std::atomic<DWORD> reader{0};
        std::atomic<bool> got{false};
        std::thread once([&] {
            MSG m;
            PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
            reader = GetCurrentThreadId();
            got = GetMessageW(&m, nullptr, 0, 0) == TRUE && m.message == WM_USER + 2;
        });
        // The id is published only after the reader has its queue, so the post cannot come too
        // early.
        ASSERT_TRUE(vtest::waitFor([&] { return reader.load() != 0; }));
        EXPECT_TRUE(PostThreadMessageW(reader, WM_USER + 2, 0, 0));
        once.join();
        EXPECT_TRUE(got.load()) << "round " << i;
    }
}

TEST(MessageQueue, BadWindowFilterFailsGetMessage)
{
    // Keeps the handle past the inner block, whose end destroys the window.
    HWND gone;
    {
        TestWindow w({0, 0, 10, 10}, 0);
        gone = w.hwnd();
    }
    MSG msg;
    // The failure is -1, which is neither 0 nor TRUE. A loop that only tests for non-zero would
    // take it for a message.
    EXPECT_EQ(GetMessageW(&msg, gone, 0, 0), -1);
}

TEST(MessageQueue, ThreadWithoutQueueCannotBePosted)
{
    DWORD id = 0;
    // This thread makes no window and reads no messages, and it has already ended when its id is
    // used.
    std::thread([&] { id = GetCurrentThreadId(); }).join();
    EXPECT_FALSE(PostThreadMessageW(id, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST(MessageQueue, FullQueueRefusesPosts)
{
    TestWindow w({0, 0, 10, 10}, 0);
    int posted = 0;
    // The bound of 20000 ends the loop even if posts were not refused, so a missing limit shows up
    // as a wrong count and not as a hang.
    while (posted < 20000 && PostMessageW(w.hwnd(), WM_USER, 0, 0))
        ++posted;
    EXPECT_EQ(posted, 10000);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    vtest::pump();
    EXPECT_TRUE(PostMessageW(w.hwnd(), WM_USER, 0, 0));
    // The thread's queue is left empty for the tests that run after this one in the same process.
    vtest::pump();
}

namespace {

// Fills the window's queue to its limit with WM_USER messages numbered in lParam.
void fillQueue(HWND window)
{
    for (int i = 0; i < 10000; ++i)
        ASSERT_TRUE(PostMessageW(window, WM_USER, 0, i));
}

} // namespace

// Another thread's post into a full queue waits, asking before each wait whether to give up, and
// goes in once the owner has read a message: last, after everything that was there. The window's
// own thread never waits.
TEST(MessageQueue, AWaitingPostGoesInOnceTheQueueHasRoom)
{
    TestWindow w({0, 0, 10, 10}, 0);
    fillQueue(w.hwnd());
    std::atomic<int> asked{0};
    // The callback would agree to give up at its first call. Its counter staying at 0 therefore
    // proves that the full queue was refused at once, without asking.
    EXPECT_FALSE(platform::postWaitingForRoom(w.hwnd(), WM_USER + 1, 0, 0, [&] { return ++asked > 0; }));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    EXPECT_EQ(asked.load(), 0) << "the window's own thread waited";

    std::atomic<BOOL> answer{FALSE};
    std::thread poster([&] {
        // The counter only grows from 0, so this is always false and the poster goes on waiting
        // until there is room.
        answer = platform::postWaitingForRoom(w.hwnd(), WM_USER + 1, 0, 0, [&] { return ++asked < 0; });
    });
    // Once the callback has run, the poster has found the queue full. Only then does this thread
    // begin to read, so the post cannot go in without a wait.
    ASSERT_TRUE(vtest::waitFor([&] { return asked.load() > 0; })) << "the post did not wait for room";
    LPARAM expected = 0;
    bool last = false;
    w.handler = [&](UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
        if (m == WM_USER) {
            // The messages were numbered from 0 by fillQueue, so each must match the running
            // count.
            EXPECT_EQ(lp, expected++);
        }
        // True only if all 10000 messages that were there before have been handled first.
        if (m == WM_USER + 1)
            last = expected == 10000;
        return std::nullopt;
    };
    ASSERT_TRUE(vtest::pumpUntil([&] { return w.count(WM_USER + 1) == 1; })) << "the waiting post never arrived";
    poster.join();
    EXPECT_TRUE(answer.load());
    EXPECT_TRUE(last) << "the waiting post overtook what was queued";
}

// A wait for room ends without posting when the poster gives up or the window goes.
TEST(MessageQueue, AWaitForRoomEndsWhenGivenUpOrWhenTheWindowGoes)
{
    struct Row {
        const char* name;
        bool destroy; // the window goes, instead of the poster giving up
    };
    for (const Row& row : {Row{"given up", false}, Row{"the window gone", true}}) {
        SCOPED_TRACE(row.name);
        TestWindow w({0, 0, 10, 10}, 0);
        fillQueue(w.hwnd());
        std::atomic<int> asked{0};
        std::atomic<bool> stop{false};
        std::atomic<bool> ended{false};
        // A plain variable is enough, as it is read only after the poster has been joined.
        BOOL answer = TRUE;
        std::thread poster([&] {
            answer = platform::postWaitingForRoom(w.hwnd(), WM_USER + 1, 0, 0, [&] {
                ++asked;
                // In the row with the destroyed window this stays false, so only the loss of the
                // window can end that wait.
                return stop.load();
            });
            ended = true;
        });
        // Makes sure that the poster really is waiting before the wait is ended in either way.
        ASSERT_TRUE(vtest::waitFor([&] { return asked.load() > 0; })) << "the post did not wait for room";
        if (row.destroy)
            DestroyWindow(w.hwnd());
        else
            stop = true;
        EXPECT_TRUE(vtest::waitFor([&] { return ended.load(); })) << "the wait for room did not end";
        poster.join();
        EXPECT_FALSE(answer);
        // Reads what is still queued, so that a message posted in spite of the failed answer would
        // be counted, and the next row starts with an empty queue.
        vtest::pump();
        EXPECT_EQ(w.count(WM_USER + 1), 0);
    }
}

TEST(MessageWait, PostToTheThreadWakesIt)
{
    // Stays unset throughout, so only the posted message can end the wait before its 10 seconds
    // are over.
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    const DWORD me = GetCurrentThreadId();
    std::thread poster([me] { PostThreadMessageW(me, WM_USER, 0, 0); });
    // The value after the last handle stands for input: with one handle that is WAIT_OBJECT_0 + 1.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, FALSE, 10000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    poster.join();
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    CloseHandle(never);
}

TEST(MessageWait, ObjectsStillEndTheWait)
{
    // Resets itself when a wait is satisfied, so the first wait uses up the signal and the second,
    // with no time to wait, runs out.
    HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::thread setter([ready] { SetEvent(ready); });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &ready, FALSE, 10000, QS_ALLINPUT), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &ready, FALSE, 0, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(ready);
}

TEST(MessageWait, OnlyInputArrivedSinceTheLastLookCountsUnlessAskedOtherwise)
{
    PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
    MSG msg;
    // The filter does not match the queued WM_USER, so it stays there, but from now on it counts
    // as already seen.
    PeekMessageW(&msg, nullptr, WM_USER + 1, WM_USER + 1, PM_NOREMOVE); // looks, takes nothing
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
    // MWMO_INPUTAVAILABLE counts input that is still queued even if it was seen before, so the
    // same message now ends the wait.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0);
    // The high word tells what is in the queue now, the low word what has arrived since the last
    // look.
    EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE) >> 16, QS_POSTMESSAGE);
    vtest::pump();
}

TEST(MessageWait, MaskLimitsWhatWakes)
{
    PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
    // A posted message is no key input, so this wait times out. It must not mark the message as
    // seen either, since the next wait has to find it.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_KEY), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_POSTMESSAGE), WAIT_OBJECT_0);
    vtest::pump();
}

TEST(MessageQueue, ShowWindowAsyncHappensWhenTheOwnerReadsItsQueue)
{
    TestWindow w({0, 0, 10, 10}, 0);
    // The call comes from a thread that does not own the window and has returned by the join, yet
    // the window must stay hidden until its owner pumps.
    std::thread([&] { ShowWindowAsync(w.hwnd(), SW_SHOWNA); }).join();
    EXPECT_FALSE(IsWindowVisible(w.hwnd()));
    vtest::pump();
    EXPECT_TRUE(IsWindowVisible(w.hwnd()));
    EXPECT_EQ(w.count(WM_SHOWWINDOW), 1);
}

TEST(MessageQueue, DispatchCallsOnlyProceduresOfLiveTimers)
{
    // Static because a lambda has to be without captures to turn into the plain function pointer
    // that a timer message carries in lParam.
    static int calls = 0;
    // Names timer 1 and a procedure that no SetTimer call here has registered. The address in the
    // message alone must not be enough to get it called.
    MSG forged{nullptr, WM_TIMER, 1, reinterpret_cast<LPARAM>(+[](HWND, UINT, UINT_PTR, DWORD) { ++calls; }), 0, {}};
    DispatchMessageW(&forged);
    EXPECT_EQ(calls, 0);
}
