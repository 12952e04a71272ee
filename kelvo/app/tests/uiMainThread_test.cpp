/*
 * Checks that commands given on other threads are run by the thread that owns the main window, in
 * order and with their parsed message. A worker's command() or uiPostToMain() ends up as a window
 * message; mainProcedure passes it to uiRunPosted(), which runs it on handOffRoot once the test
 * pumps its queue. The fixture ties these together through handOffRoot and uiSetMainWindow(),
 * which have to be set before anything is posted and are cleared again afterwards. The two tests
 * at the end use no window and cover commands that have nowhere to be posted.
 */
#include "kelvo/app/uiMainThread.h"

#include "kelvo/app/ZAVMessage.h"
#include "kelvo/app/tests/probe.h"
#include "platform/sys/kernel.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using vtest::Probe;

namespace {

// The tree the test window's hand-off runs commands on.
uiObject* handOffRoot = nullptr;

// The hand-off kinds are offsets from WM_USER; subtracting it gives uiRunPosted() the same number
// that was passed to uiPostToMain(). The remaining messages, those of window creation included,
// need the default procedure.
LRESULT mainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + uiPostedCommand || message == WM_USER + uiPostedLoggedCommand) {
        uiRunPosted(handOffRoot, message - WM_USER, wParam, lParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Runs what is queued now and returns without waiting. A queue belongs to a thread, so this has an
// effect on posted commands only when called on the thread that created the window.
void pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

// What reached an object: the command's first argument and the thread it ran on.
struct Seen {
    std::u16string arg;
    DWORD thread;
    // The tests only compare this with null and do not follow it later; the message code is copied
    // into codes while the command is still running.
    const ZAVMessage* message;
};

// A hidden main window on the test's thread, known from its creation on, and a root object that
// records what reaches it.
class MainWindowHandOff : public testing::Test {
protected:
    void SetUp() override
    {
        // Registering the same class name a second time would fail and return 0, so the first atom
        // is kept for all tests of the process.
        static const ATOM registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = mainProcedure;
            wc.lpszClassName = u"kelvo.test.main";
            return RegisterClassExW(&wc);
        }();
        ASSERT_NE(registered, 0);
        window = CreateWindowExW(0, u"kelvo.test.main", u"Kelvo", 0, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        root = std::make_unique<Probe>(nullptr, uR"(name="root")");
        // The root answers true to these two commands, which also keeps them from being offered to
        // its children.
        root->consumes = {u"seq", u"zav_message_raw"};
        root->onCommand = [this](uiCmd& cmd) {
            // The handler is expected on the test's thread, but if a command did run on a worker,
            // the lock turns that into a wrong thread id in the record rather than a data race.
            std::lock_guard<std::mutex> guard(lock);
            seen.push_back({std::u16string(cmd.arg(0).getWCStr()), GetCurrentThreadId(), cmd.message()});
            if (cmd.message())
                codes.push_back(cmd.message()->code);
        };
        handOffRoot = root.get();
        uiSetMainWindow(window);
    }

    void TearDown() override
    {
        // Whatever is still queued is run, so no posted command is left behind.
        pump();
        // The window is withdrawn from the hand-off before it is destroyed, so nothing can be
        // posted to a dead handle in between.
        uiSetMainWindow(nullptr);
        // One test destroys the window itself, hence the check.
        if (IsWindow(window))
            DestroyWindow(window);
        // The root is destroyed with the fixture, after this method, so the global must not keep
        // pointing to it.
        handOffRoot = nullptr;
    }

    size_t seenCount()
    {
        std::lock_guard<std::mutex> guard(lock);
        return seen.size();
    }

    // The wait has to pump, since posted commands run only while this thread reads its queue. It
    // ends at n or more, so a test that needs an exact count checks it separately.
    bool pumpUntil(size_t n)
    {
        return vtest::waitFor([&] { return seenCount() >= n; }, vtest::kDefaultDeadline, pump);
    }

    HWND window = nullptr;
    std::unique_ptr<Probe> root;
    std::mutex lock;
    std::vector<Seen> seen;
    std::vector<char> codes;
};

} // namespace

TEST_F(MainWindowHandOff, CommandsFromOtherThreadsRunOnTheMainThreadInOrder)
{
    constexpr int workers = 3;
    constexpr int perWorker = 200;
    std::atomic<int> answeredTrue{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < perWorker; ++i) {
                uiCmd cmd(vcore::str(u"seq"));
                // Worker and sequence number share one value: command 5 of worker 2 carries 2005.
                // This holds as long as perWorker stays below 1000.
                cmd.addArg(w * 1000 + i);
                if (root->command(&cmd))
                    ++answeredTrue;
            }
        });
    // The threads are joined without pumping, so a hand-off that waited for the main thread to
    // answer would hang here.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(answeredTrue.load(), workers * perWorker) << "the offering answers true at once";
    EXPECT_EQ(seenCount(), 0u) << "nothing ran before the main thread read its queue";

    ASSERT_TRUE(pumpUntil(workers * perWorker));
    // Commands of different workers may interleave freely; only the order within one worker is
    // fixed. For 2005 the entry for worker 2 must be 5 and then becomes 6. Continuing from the
    // value actually seen reports a gap once instead of for every later command.
    std::map<int, int> next;
    for (const Seen& s : seen) {
        EXPECT_EQ(s.thread, GetCurrentThreadId());
        const int value = std::stoi(std::string(s.arg.begin(), s.arg.end()));
        EXPECT_EQ(value % 1000, next[value / 1000]) << "worker " << value / 1000;
        next[value / 1000] = value % 1000 + 1;
    }
}

TEST_F(MainWindowHandOff, PostedCommandsWaitForTheLoop)
{
    uiCmd cmd(u"seq", u"posted");
    EXPECT_TRUE(root->post(&cmd));
    // The queued command has to be a separate copy, or it would arrive with this text.
    cmd.arg(0) = u"changed after posting";
    EXPECT_EQ(seenCount(), 0u) << "posted before the loop runs: queued, not lost";
    // A direct command does not wait behind queued ones, so it is recorded first although it was
    // given second.
    uiCmd direct(u"seq", u"direct");
    EXPECT_TRUE(root->command(&direct)) << "on the main thread a command runs at once";
    ASSERT_EQ(seenCount(), 1u);
    ASSERT_TRUE(pumpUntil(2));
    EXPECT_EQ(seen[0].arg, u"direct");
    EXPECT_EQ(seen[1].arg, u"posted") << "the poster keeps its own command";
}

TEST_F(MainWindowHandOff, NullTargetMeansTheRoot)
{
    auto* child = new Probe(root.get(), uR"(name="child")");
    std::vector<std::u16string> childSaw;
    child->onCommand = [&](uiCmd& cmd) { childSaw.push_back(cmd.arg(0).getWCStr()); };
    ASSERT_TRUE(uiPostToMain(uiPostedCommand, nullptr, new uiCmd(u"seq", u"to the root")));
    // The offering starts at the given target and does not pass through the root, whose record
    // therefore stays at one entry.
    ASSERT_TRUE(uiPostToMain(uiPostedCommand, child, new uiCmd(u"seq", u"to the child")));
    ASSERT_TRUE(pumpUntil(1));
    ASSERT_TRUE(vtest::waitFor([&] { return !childSaw.empty(); }, vtest::kDefaultDeadline, pump));
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].arg, u"to the root");
    EXPECT_EQ(childSaw.back(), u"to the child");
}

TEST_F(MainWindowHandOff, RawLinesTravelWithTheirParsedMessage)
{
    // The capture covers both the posting and the running of the commands, so a line printed at
    // either point is caught.
    testing::internal::CaptureStdout();
    std::thread link([] {
        uiPostToMain(uiPostedLoggedCommand, nullptr, new uiCmd(vcore::str(u"zav_message_raw cutter 1 XR")));
        uiPostToMain(uiPostedLoggedCommand, nullptr, new uiCmd(vcore::str(u"zav_message_raw calc 0 ?junk")));
        uiPostToMain(uiPostedCommand, nullptr, new uiCmd(vcore::str(u"zav_message_raw expert 0x2 M0102x")));
        // This marker is posted last. Since order is kept, its arrival proves that the three lines
        // before it have been dealt with, including the one that yields no command.
        uiPostToMain(uiPostedCommand, nullptr, new uiCmd(u"seq", u"end"));
    });
    link.join();
    ASSERT_TRUE(pumpUntil(3));
    const std::string out = testing::internal::GetCapturedStdout();

    ASSERT_EQ(seen.size(), 3u) << "the line that does not parse reaches no object";
    EXPECT_EQ(seen[0].arg, u"cutter");
    EXPECT_EQ(seen[1].arg, u"expert");
    // Three commands arrive but only two codes are recorded, because the marker carries no
    // message.
    EXPECT_EQ(codes, (std::vector<char>{'X', 'M'}));
    EXPECT_EQ(seen[2].message, nullptr);
    // Searching backwards from position 0 tests for a prefix. The search from position 1 on the
    // next line then finds any second log line, whether from the junk line or from the unlogged
    // one.
    EXPECT_EQ(out.rfind(">in [cutter  1] XR (", 0), 0u) << out;
    EXPECT_EQ(out.find(">in", 1), std::string::npos) << "only the logged hand-off prints";
}

TEST_F(MainWindowHandOff, AttachedMessageIsTheParsedLine)
{
    const ZAVMessage* kept = nullptr;
    // This replaces the fixture's handler, so seen and codes stay empty here and the wait below
    // watches kept instead. A failed assertion inside leaves only the lambda, not the test.
    root->onCommand = [&](uiCmd& cmd) {
        kept = cmd.message();
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(std::u16string(kept->senderType.getWCStr()), u"expert");
        EXPECT_EQ(kept->index, 2);
        EXPECT_EQ(kept->code, 'M');
        EXPECT_EQ(kept->arguments.count(), 2u) << "from the expert: 01 and 02x";
        // The three arguments are the words after the command: expert, 0x2 and M0102x.
        EXPECT_EQ(cmd.argCount(), 3u) << "no address is written into the arguments";
        uiCmd copy(cmd);
        EXPECT_EQ(copy.message(), kept) << "a copy carries the same message";
    };
    ASSERT_TRUE(uiPostToMain(uiPostedCommand, nullptr, new uiCmd(vcore::str(u"zav_message_raw expert 0x2 M0102x"))));
    ASSERT_TRUE(vtest::waitFor([&] { return kept != nullptr; }, vtest::kDefaultDeadline, pump));
}

TEST_F(MainWindowHandOff, GoneMainWindowDropsCommandsFromOtherThreads)
{
    // The hand-off is not told, so it still holds the handle of a window that no longer exists and
    // posting to it fails.
    DestroyWindow(window);
    std::atomic<bool> answer{false};
    std::thread worker([&] {
        uiCmd cmd(u"seq", u"late");
        answer = root->command(&cmd);
    });
    worker.join();
    pump();
    EXPECT_TRUE(answer.load());
    EXPECT_EQ(seenCount(), 0u) << "never run on the worker's thread";
}

TEST(UiMainThread, WithoutAMainWindowCommandsRunWhereTheyAreGiven)
{
    uiSetMainWindow(nullptr);
    Probe root(nullptr);
    root.consumes = {u"x"};
    DWORD ranOn = 0;
    root.onCommand = [&](uiCmd&) { ranOn = GetCurrentThreadId(); };
    DWORD worker = 0;
    std::thread t([&] {
        worker = GetCurrentThreadId();
        uiCmd cmd(vcore::str(u"x"));
        EXPECT_TRUE(root.command(&cmd));
    });
    // Joining orders the worker's writes before the reads below, so ranOn and worker need no lock.
    t.join();
    EXPECT_EQ(ranOn, worker);
    EXPECT_TRUE(uiOnMainThread());

    uiCmd cmd(vcore::str(u"x"));
    EXPECT_TRUE(root.post(&cmd)) << "a post without a main window answers true and is lost";
    // The two calls report the same loss differently: post() answers true, uiPostToMain() false.
    // The test does not delete the new command in either case, as ownership went with the call.
    EXPECT_FALSE(uiPostToMain(uiPostedCommand, &root, new uiCmd(cmd)));
}

TEST(UiMainThread, RunPostedDiscardsWhatHasNoTarget)
{
    // Each of these frees the command or leaves a foreign lParam alone; the leak checker watches.
    EXPECT_TRUE(uiRunPosted(nullptr, uiPostedCommand, 0, reinterpret_cast<LPARAM>(new uiCmd(vcore::str(u"x")))));
    EXPECT_TRUE(uiRunPosted(nullptr, uiPostedLoggedCommand, 0, 0));
    Probe root(nullptr);
    root.consumes = {u"x"};
    int ran = 0;
    root.onCommand = [&](uiCmd&) { ++ran; };
    // The number 5 is not a hand-off kind, so 12345 must not be taken for a command pointer.
    EXPECT_TRUE(uiRunPosted(&root, 5, 0, 12345));
    EXPECT_TRUE(uiRunPosted(&root, uiPostedCommand, 0, reinterpret_cast<LPARAM>(new uiCmd(vcore::str(u"x")))));
    EXPECT_EQ(ran, 1);
}
