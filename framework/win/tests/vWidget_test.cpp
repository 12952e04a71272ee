/*
 * Checks the life of a widget and its window: creation from flags, attaching to foreign windows,
 * user messages, closing, modal runs and what happens when either side goes first. Windows belong
 * to the thread that made them, so tests with a second thread depend on whether a call waits for
 * the owner to pump: a post may be joined at once, while a send needs this thread pumping first.
 * Several tests begin by emptying the message queue, because messages left behind, above all a
 * quit message, would disturb the loops they run. Recording widgets log their events, and handlers
 * set on them steer each case from within the message loop.
 */
#include "framework/win/vWidget.h"

#include "framework/win/app.h"
#include "framework/win/tests/recordingWidget.h"
#include "framework/win/vMouseEvent.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/kernel.h"
#include "platform/user/inbound.h"
#include "platform/user/input.h"
#include "platform/user/paint.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <regex>
#include <string>
#include <thread>

using vtest::RecordingWidget;
using vwin::vWidget;
namespace flag = vwin::widgetFlag;

namespace {

// Keeps the low byte of each character; fit only for the ASCII captions compared here.
std::string narrow(const vcore::str& s)
{
    std::string out;
    for (uint32_t i = 0; i < s.len(); ++i)
        out.push_back(static_cast<char>(s.getWCStr()[i]));
    return out;
}

// A class name has at most 256 characters, so the buffer with its terminator cannot cut it. If the
// call fails, the result is empty.
std::string classOf(HWND w)
{
    char16_t name[257] = {};
    const int n = GetClassNameW(w, name, 257);
    return std::string(name, name + n);
}

// The class is looked up under the instance the framework registers with. An unknown class gives
// 0, which makes a check for a style bit fail instead of passing unnoticed.
UINT classStyleOf(HWND w)
{
    char16_t name[257] = {};
    GetClassNameW(w, name, 257);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    return GetClassInfoExW(vwin::hInst(), name, &wc) ? wc.style : 0;
}

// Drops what earlier tests left queued for this thread.
void drain()
{
    // Other messages are still dispatched, so pending work gets done; a quit message is taken out
    // and dropped, or it would end the next message loop at once.
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        if (m.message != WM_QUIT)
            DispatchMessageW(&m);
}

} // namespace

TEST(Widget, EachWidgetRegistersAClassOfItsOwn)
{
    vWidget a(nullptr, nullptr, flag::visible);
    vWidget b(nullptr, nullptr, flag::visible);
    ASSERT_TRUE(a.isValid());
    // Eight hex digits for the process, then a prefixed hex number of 8 to 16 digits, which leaves
    // room for 32-bit and 64-bit values.
    const std::regex form("vWidget[0-9a-f]{8}:0x[0-9a-f]{8,16}");
    EXPECT_TRUE(std::regex_match(classOf(a.winId()), form)) << classOf(a.winId());
    EXPECT_NE(classOf(a.winId()), classOf(b.winId()));
    // "vWidget" has seven letters, so the process id starts at index 7.
    EXPECT_EQ(classOf(a.winId()).substr(7, 8), [] {
        char pid[9];
        std::snprintf(pid, sizeof pid, "%08x", static_cast<unsigned>(GetCurrentProcessId()));
        return std::string(pid);
    }());
    EXPECT_EQ(vWidget::widgetOf(a.winId()), &a);
}

TEST(Widget, FlagWordGivesTheStyles)
{
    vWidget parent(nullptr, nullptr, flag::visible);
    // Each row names only the bits that matter for it. Bits found in neither column may have any
    // value without failing the row.
    struct Row {
        const char* name;
        bool child;
        uint32_t flags;
        DWORD style;   // bits that must be set
        DWORD absent;  // bits that must be clear
        DWORD exStyle; // extended bits that must be set
    };
    const Row rows[] = {
        {"child styles whatever the visible bit", true, 1, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
         0},
        {"top-level with the same word is hidden", false, 1, 0, WS_VISIBLE | WS_CHILD, WS_EX_CONTROLPARENT},
        {"top-level defaults", false, flag::topLevelDefaults,
         WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_POPUP, WS_EX_CONTROLPARENT},
        {"child defaults: a tab stop", true, flag::childDefaults, WS_TABSTOP | WS_CHILD, 0, 0},
        {"system menu and boxes only at the top", true, flag::systemMenu | flag::boxes | flag::popup, WS_CHILD,
         WS_SYSMENU | WS_POPUP, 0},
        {"tool window child gets them", true, flag::toolWindow | flag::systemMenu, WS_SYSMENU,
         0, WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE},
        {"top-level although a parent is given", true, flag::topLevel | flag::popup, WS_POPUP, WS_CHILD,
         WS_EX_CONTROLPARENT},
        {"sunken and transparent", true, flag::sunken | flag::transparent, 0, 0,
         WS_EX_CLIENTEDGE | WS_EX_TRANSPARENT},
        {"border and caption", false, flag::border | flag::caption | flag::disabled, WS_BORDER | WS_CAPTION | WS_DISABLED,
         0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // This constructor takes the flags before the parent, and the parent as a plain window
        // handle.
        vWidget w(nullptr, row.flags, row.child ? parent.winId() : nullptr);
        ASSERT_TRUE(w.isValid());
        // Comparing with the mask itself asks for all its bits; a plain test for non-zero would
        // accept any one of them.
        EXPECT_EQ(w.style() & row.style, row.style);
        EXPECT_EQ(w.style() & row.absent, 0u);
        EXPECT_EQ(w.exStyle() & row.exStyle, row.exStyle);
        // Without this class style the system would send a second press in place of a double
        // click.
        EXPECT_EQ(classStyleOf(w.winId()) & CS_DBLCLKS, CS_DBLCLKS);
    }
    // The object exists but has no window, and the getters must cope with that.
    vWidget unmade(nullptr, nullptr, flag::doNotCreate);
    EXPECT_FALSE(unmade.isValid());
    EXPECT_EQ(unmade.winId(), nullptr);
}

TEST(Widget, WindowGoesWithItsWidgetAndMessagesStopReachingIt)
{
    std::vector<std::string> journal;
    // Kept outside the block to ask the system about the window after its widget has gone.
    HWND h;
    {
        RecordingWidget w("w", journal, nullptr, {10, 10, 60, 60});
        h = w.winId();
        ASSERT_TRUE(IsWindow(h));
    }
    EXPECT_FALSE(IsWindow(h));
    // A widget whose window the system destroyed lets go of it and stays usable.
    RecordingWidget w("w", journal, nullptr, {10, 10, 60, 60});
    h = w.winId();
    // Goes past the widget on purpose: it has to notice the destruction by itself and forget the
    // handle.
    DestroyWindow(h);
    EXPECT_EQ(w.winId(), nullptr);
    EXPECT_FALSE(w.isValid());
    // With no window there is nothing to post to. PostMessageW with a null handle would put the
    // message in the thread's own queue, so the false answer matters.
    EXPECT_FALSE(w.postUserEvent(1, 0, 0));
    EXPECT_EQ(vWidget::widgetOf(h), nullptr);
}

namespace {

// A foreign window whose procedure keeps nothing in the window: it records the user messages it
// gets, the way a system control would handle what reaches it.
std::vector<UINT> foreignMessages;

// Records only messages from WM_USER up, so the system's own traffic stays out of the list, and
// leaves the result to the default procedure.
LRESULT foreignProcedure(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m >= WM_USER)
        foreignMessages.push_back(m);
    return DefWindowProcW(h, m, w, l);
}

HWND foreignWindow()
{
    // A static initialiser runs once per process. Registering the same class name a second time
    // would fail.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = foreignProcedure;
        wc.lpszClassName = u"vtest.foreign";
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExW(0, u"vtest.foreign", u"", WS_VISIBLE, 10, 10, 50, 50, nullptr, nullptr, nullptr, nullptr);
}

} // namespace

TEST(Widget, AttachedWindowGetsItsProcedureBackAndWrappersTouchNothing)
{
    HWND foreign = foreignWindow();
    // Stands for data the window's real owner keeps there; a view that wrote its own pointer would
    // destroy it.
    SetWindowLongPtrW(foreign, GWLP_USERDATA, 1234);
    const LONG_PTR proc = GetWindowLongPtrW(foreign, GWLP_WNDPROC);
    {
        // A temporary view, as parent() makes them.
        vWidget view(foreign);
        EXPECT_TRUE(view.isValid());
    }
    EXPECT_EQ(GetWindowLongPtrW(foreign, GWLP_WNDPROC), proc);
    EXPECT_EQ(GetWindowLongPtrW(foreign, GWLP_USERDATA), 1234);
    EXPECT_TRUE(IsWindow(foreign));
    {
        std::vector<std::string> journal;
        RecordingWidget w("w", journal, nullptr, {10, 10, 20, 20});
        // The number is the offset from WM_USER; true means the message is handled and goes no
        // further.
        w.onUser = [](int n, WPARAM, LPARAM) { return n == 5; };
        // Unlike the view above, this puts the widget in front of the window's procedure until the
        // widget goes.
        w.attach(foreign, true);
        foreignMessages.clear();
        // Handled only when userEvent says so: otherwise the window's own procedure gets it.
        SendMessageW(foreign, WM_USER + 5, 0, 0);
        SendMessageW(foreign, WM_USER + 6, 0, 0);
        // Number 5 was handled by the widget and stopped there; number 6 was declined and passed
        // on.
        EXPECT_EQ(foreignMessages, std::vector<UINT>{WM_USER + 6});
    }
    EXPECT_EQ(GetWindowLongPtrW(foreign, GWLP_WNDPROC), proc);
    // Attaching takes over the user data slot, so the 1234 is not restored: the slot is left at 0,
    // with no pointer to the dead widget.
    EXPECT_EQ(GetWindowLongPtrW(foreign, GWLP_USERDATA), 0);
    EXPECT_TRUE(IsWindow(foreign)) << "an attached window is never destroyed";
    // As no widget destroys an attached window, the test that made it has to.
    DestroyWindow(foreign);
}

TEST(Widget, CopyRefersToTheWindowButNeverDestroysIt)
{
    vWidget original(nullptr, nullptr, flag::visible);
    {
        // The block ends the copy first, which shows that its destructor leaves the shared window
        // alone.
        vWidget copy(original);
        EXPECT_EQ(copy.winId(), original.winId());
    }
    EXPECT_TRUE(original.isValid());
    // The window still leads to the original, so the copy did not bind itself to it either.
    EXPECT_EQ(vWidget::widgetOf(original.winId()), &original);
}

TEST(Widget, UserEventsFromOtherThreadsCarryPointers)
{
    drain();
    std::vector<std::string> journal;
    RecordingWidget w("w", journal, nullptr, {10, 10, 60, 60});
    // A bare pointer, because it travels in a message parameter. Ownership passes to the handler
    // with the message; were it never delivered, nothing would free the string.
    auto* payload = new std::string("score 5.25");
    std::string received;
    WPARAM second = 0;
    w.onUser = [&](int n, WPARAM wp, LPARAM lp) {
        if (n != 2)
            return false;
        std::unique_ptr<std::string> owned(reinterpret_cast<std::string*>(lp)); // the handler frees it
        received = *owned;
        second = wp;
        return true;
    };
    // Has bits set in both halves of a 64-bit parameter, so cutting it to 32 bits anywhere on the
    // way would show.
    const WPARAM wide = static_cast<WPARAM>(0x1234567890ABCDEFull);
    std::thread worker([&] { EXPECT_TRUE(w.postUserEvent(2, wide, reinterpret_cast<LPARAM>(payload))); });
    // Joining before the pump is possible because a post returns without waiting for the receiver.
    worker.join();
    ASSERT_TRUE(vtest::pumpWidgetsUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, "score 5.25");
    EXPECT_EQ(second, wide);

    // A send waits for the answer; true when the handler handled it.
    std::atomic<int> answers{0};
    std::thread sender([&] {
        answers += w.sendUserEvent(3, 0, 0) ? 10 : 1;
    });
    // In time although the sender is already running: its message is delivered only when this
    // thread pumps, which comes next.
    w.onUser = [](int n, WPARAM, LPARAM) { return n == 3; };
    // Must come before the join. The sender is blocked until this thread handles its message, so
    // joining first would hang both.
    ASSERT_TRUE(vtest::pumpWidgetsUntil([&] { return answers.load() != 0; }));
    sender.join();
    EXPECT_EQ(answers.load(), 10);
}

TEST(Widget, SendToAWindowThatIsGoneAnswersFalse)
{
    // A window whose thread has ended.
    std::unique_ptr<vWidget> orphan;
    // A window belongs to the thread that creates it and is destroyed by the system when that
    // thread ends. The widget itself is on the heap and survives.
    std::thread owner([&] { orphan = std::make_unique<vWidget>(nullptr, nullptr, flag::visible); });
    owner.join();
    EXPECT_FALSE(orphan->sendUserEvent(1, 0, 0));
    // The widget must report the loss although its owner thread is no longer there to handle any
    // message.
    EXPECT_FALSE(orphan->isValid());
    orphan.reset();

    // A window destroyed under its widget.
    std::vector<std::string> journal;
    RecordingWidget w("w", journal, nullptr, {10, 10, 60, 60});
    w.onUser = [](int, WPARAM, LPARAM) { return true; };
    // Shows that the handler accepts the event, so the false below can only come from the missing
    // window.
    EXPECT_TRUE(w.sendUserEvent(1, 0, 0));
    DestroyWindow(w.winId());
    EXPECT_FALSE(w.sendUserEvent(1, 0, 0));
}

TEST(Widget, CaptionIsReadableFromAnotherThreadWithoutWaiting)
{
    vWidget w(nullptr, u"Judges", flag::visible);
    EXPECT_EQ(narrow(w.caption()), "Judges");
    w.setCaption(u"Panel 2");
    std::string seen;
    // This thread does not pump meanwhile: a send would never be answered.
    std::thread reader([&] { seen = narrow(w.caption()); });
    reader.join();
    EXPECT_EQ(seen, "Panel 2");
    w.setCaption("K\xFCr");
    // The byte 0xFC of the narrow string becomes the one character U+00FC, at index 1 after the K.
    EXPECT_EQ(w.caption().getWCStr()[1], u'\u00FC');
}

TEST(Widget, KillTimersLeavesTimer255Running)
{
    drain();
    struct Ticking : vWidget {
        Ticking() : vWidget(nullptr, nullptr, flag::visible) {}
        // Where char is signed, timer 255 arrives as -1; the cast brings back 255.
        void timerEvent(char id) override { fired.push_back(static_cast<unsigned char>(id)); }
        std::vector<int> fired;
    } w;
    // Timer 0 is refused, as 0 is also the result that means failure.
    EXPECT_EQ(w.startTimer(0, 10), 0);
    EXPECT_NE(w.startTimer(7, 10), 0);
    EXPECT_NE(w.startTimer(static_cast<char>(255), 10), 0);
    w.killTimers();
    // Forgets ticks that came in before killTimers, so the list shows only what runs on
    // afterwards.
    w.fired.clear();
    ASSERT_TRUE(vtest::pumpWidgetsUntil([&] { return !w.fired.empty(); }));
    for (int id : w.fired)
        EXPECT_EQ(id, 255);
    // The one timer killTimers spares has to be stopped by its own number.
    EXPECT_TRUE(w.killTimer(static_cast<char>(255)));
}

TEST(Widget, ResizeWhileResizingCallsNothing)
{
    std::vector<std::string> journal;
    struct Nested : RecordingWidget {
        using RecordingWidget::RecordingWidget;
        // Only width 100 triggers the inner resize. The 150 it asks for does not, so even a nested
        // call would not go on without end.
        void resizeEvent(int w, int h) override
        {
            RecordingWidget::resizeEvent(w, h);
            if (w == 100)
                resize(150, h); // a resize message arrives while this one runs
        }
    } w("w", journal, nullptr, {10, 10, 60, 60});
    w.sizes.clear();
    w.resize(100, 50);
    // The inner change took effect on the window, but the handler was not entered again for it.
    EXPECT_EQ(w.sizes, std::vector<int>{100});
    EXPECT_EQ(w.width(), 150);
}

TEST(Widget, CloseRefusedByCloseEventLeavesTheWindow)
{
    std::vector<std::string> journal;
    RecordingWidget w("w", journal, nullptr, {10, 10, 60, 60});
    w.allowClose = false;
    // True even though the widget refuses: the result does not tell whether the window closed,
    // isValid() does.
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(w.isValid());
    w.allowClose = true;
    w.close();
    EXPECT_FALSE(w.isValid());
}

TEST(Widget, ClosingTheMainWidgetEndsTheLoopOnce)
{
    for (bool allow : {true, false}) {
        SCOPED_TRACE(allow ? "closes" : "refuses");
        // A quit message left from the round before would end exec at once and spoil the check.
        drain();
        std::vector<std::string> journal;
        RecordingWidget w("main", journal, nullptr, {10, 10, 60, 60});
        w.allowClose = allow;
        // Closing from a posted event makes it happen inside the loop, after exec has started.
        w.onUser = [&](int n, WPARAM, LPARAM) {
            if (n == 1)
                w.close();
            return true;
        };
        w.postUserEvent(1, 0, 0);
        // Returns in both rounds: a main widget that refuses to close ends the loop as well, yet
        // keeps its window.
        EXPECT_EQ(vwin::exec(w.winId()), 0);
        EXPECT_EQ(w.isValid(), !allow);
        MSG m;
        EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "one quit message only";
    }
}

TEST(Widget, ShowModalReturnsItsResultAndDropsInputForOtherWindows)
{
    drain();
    std::vector<std::string> journal;
    RecordingWidget other("other", journal, nullptr, {100, 100, 200, 200});
    struct Modal : RecordingWidget {
        using RecordingWidget::RecordingWidget;
        void mouseEvent(vwin::vMouseEvent& e) override
        {
            RecordingWidget::mouseEvent(e);
            // Reacts to the press alone; setting the result is what ends the modal run.
            if (e.action() == vwin::vMouseEvent::actionPress)
                setModalResult(3);
        }
    } modal("modal", journal, nullptr, {300, 100, 400, 200});
    other.setFocus();
    vtest::pumpWidgets();
    journal.clear();
    other.paints = 0;
    // Asks for a repaint that is still pending when the modal run begins, to show that only input
    // is dropped.
    other.invalidate();
    // All input is queued before the run starts: a press on the other window, a key for it as the
    // focus holder, and last the press on the modal window that ends the run.
    platform::inbound::mouseButton(150, 150, platform::inbound::MouseButton::Left, platform::inbound::Press::Down);
    platform::inbound::key(VK_SPACE, platform::inbound::Press::Down);
    platform::inbound::mouseButton(350, 150, platform::inbound::MouseButton::Left, platform::inbound::Press::Down);
    // The second argument makes the run exclusive, so input for other windows is thrown away.
    EXPECT_EQ(modal.showModal(false, true), 3);
    EXPECT_TRUE(other.mice.empty());
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "other:key"), 0);
    // Just the press; its release is not sent until the run is over.
    EXPECT_EQ(modal.mice.size(), 1u);
    EXPECT_GE(other.paints, 1) << "other windows still repaint";
    // Releases what was pressed above, so that no button or key counts as held in what follows.
    platform::inbound::mouseButton(150, 150, platform::inbound::MouseButton::Left, platform::inbound::Press::Up);
    platform::inbound::mouseButton(350, 150, platform::inbound::MouseButton::Left, platform::inbound::Press::Up);
    platform::inbound::key(VK_SPACE, platform::inbound::Press::Up);
    vtest::pumpWidgets();

    // Not exclusive: other windows take their input meanwhile; destroying the window ends the run.
    other.mice.clear();
    other.onMouse = [&](vwin::vMouseEvent& e) {
        if (e.action() == vwin::vMouseEvent::actionPress)
            DestroyWindow(modal.winId());
    };
    platform::inbound::mouseButton(150, 150, platform::inbound::MouseButton::Left, platform::inbound::Press::Down);
    // -1 stands for a run that ended without a result, here because the handler destroyed the
    // window.
    EXPECT_EQ(modal.showModal(false, false), -1);
    EXPECT_EQ(other.mice.size(), 1u);
    EXPECT_FALSE(modal.isValid());
    other.onMouse = nullptr;
    platform::inbound::mouseButton(150, 150, platform::inbound::MouseButton::Left, platform::inbound::Press::Up);
    vtest::pumpWidgets();
}

// The window system activates the window a press lands on; during an exclusive run the modal
// window takes the top and the keyboard back at once, so the key typed next reaches it.
TEST(Widget, APressOnAnotherWindowGivesTheExclusiveModalWindowTheKeyboardBack)
{
    drain();
    std::vector<std::string> journal;
    RecordingWidget other("other", journal, nullptr, {100, 100, 200, 200});
    struct Modal : RecordingWidget {
        using RecordingWidget::RecordingWidget;
        // The window also gets the focus when the run starts. Only a focus event after the press
        // on the other window counts as the return under test.
        bool pressed = false;
        void focusInEvent(HWND lost) override
        {
            RecordingWidget::focusInEvent(lost);
            // Back after the press on the other window: the user types.
            if (pressed) {
                platform::inbound::key(VK_SPACE, platform::inbound::Press::Down);
                platform::inbound::key(VK_SPACE, platform::inbound::Press::Up);
            }
        }
        void keyEvent(vwin::vKeyEvent& e) override
        {
            RecordingWidget::keyEvent(e);
            setModalResult(4);
        }
        // Should the keyboard never come back, the run still ends.
        void timerEvent(char) override { setModalResult(99); }
    } modal("modal", journal, nullptr, {300, 100, 400, 200});
    // A timer is needed because the run blocks this thread: nothing outside its loop could stop it
    // at the deadline.
    modal.startTimer(1, static_cast<int>(vtest::kDefaultDeadline.count()));
    modal.onUser = [&modal](int, WPARAM, LPARAM) {
        modal.pressed = true;
        platform::inbound::mouseButton(150, 150, platform::inbound::MouseButton::Left, platform::inbound::Press::Down);
        platform::inbound::mouseButton(150, 150, platform::inbound::MouseButton::Left, platform::inbound::Press::Up);
        return true;
    };
    // Posted ahead, so it is handled inside the modal run and the press falls while the run is
    // exclusive.
    modal.postUserEvent(1, 0, 0);
    // 4 comes from the key handler; 99 would mean the deadline passed first.
    EXPECT_EQ(modal.showModal(true, true), 4);
    EXPECT_TRUE(other.mice.empty());
    EXPECT_EQ(GetActiveWindow(), modal.winId());
    // The desktop's first child is the top-level window highest in the z-order.
    EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), modal.winId());
    modal.killTimers();
    vtest::pumpWidgets();
}

// While a question is open, a burst of work posted to another window passes without the question
// being brought to the top again and again; once that work raised another window, the question
// comes back to the top.
TEST(Widget, AnExclusiveModalRunRaisesItsWindowOnlyWhenTheStackingChanged)
{
    drain();
    std::vector<std::string> journal;
    RecordingWidget other("other", journal, nullptr, {100, 100, 200, 200});
    struct Modal : RecordingWidget {
        using RecordingWidget::RecordingWidget;
        int raises = 0; // changes of place asked for that may move it in the z-order
        bool winEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
        {
            // The system sends this message before it applies a change of place. Requests with
            // SWP_NOZORDER cannot alter the stacking and are not counted.
            if (message == WM_WINDOWPOSCHANGING && !(reinterpret_cast<WINDOWPOS*>(lParam)->flags & SWP_NOZORDER))
                ++raises;
            return RecordingWidget::winEvent(window, message, wParam, lParam, result);
        }
    } modal("modal", journal, nullptr, {300, 100, 400, 200});
    vtest::pumpWidgets();

    constexpr int kBurst = 200;
    int handled = 0;
    // -1 marks a point never reached, which the check for at least 0 would reveal.
    int raisesAtSecond = -1;
    int raisesAtLast = -1;
    other.onUser = [&](int n, WPARAM, LPARAM) {
        if (n == 2) {
            modal.setModalResult(5);
            return true;
        }
        ++handled;
        // Measured at the second event, not the first, so that raises belonging to the start of
        // the run are already counted. From here to the last event the number must stand still.
        if (handled == 2)
            raisesAtSecond = modal.raises;
        if (handled == kBurst) {
            raisesAtLast = modal.raises;
            // The last piece of work raises its window over the question.
            SetWindowPos(other.winId(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            // Ends the run with a message of its own, handled only after the loop has had a turn
            // in which to raise the question again.
            other.postUserEvent(2, 0, 0);
        }
        return true;
    };
    for (int i = 0; i < kBurst; ++i)
        other.postUserEvent(1, 0, 0);
    EXPECT_EQ(modal.showModal(false, true), 5);
    EXPECT_EQ(handled, kBurst);
    EXPECT_GE(raisesAtSecond, 0);
    EXPECT_EQ(raisesAtLast, raisesAtSecond) << "no raise while the stacking stood";
    EXPECT_GT(modal.raises, raisesAtLast) << "raised again once another window came over it";
    EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), modal.winId());
    EXPECT_EQ(GetActiveWindow(), modal.winId());
    vtest::pumpWidgets();
}

TEST(Widget, DrainedWindowReachesItsDrainUntilEitherGoes)
{
    drain();
    std::vector<std::string> journal;
    RecordingWidget source("S", journal, nullptr, {10, 10, 60, 60});
    // On the heap, so that the test can end the drain before the window it serves.
    auto sink = std::make_unique<RecordingWidget>("D", journal, nullptr, RECT{100, 10, 160, 60});
    int drained = 0;
    sink->onUser = [&](int n, WPARAM, LPARAM) {
        drained += n;
        return true;
    };
    source.setMessageDrain(sink.get());
    // Sent to the source window but answered by the drain: the offset 3 arrives as its event
    // number, and 1 reports it as handled.
    EXPECT_EQ(SendMessageW(source.winId(), WM_USER + 3, 0, 0), 1);
    EXPECT_EQ(drained, 3);
    // The drain goes: the source window lets go of it.
    HWND h = source.winId();
    sink.reset();
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 0);
    // No widget stands behind the window any more, so the default procedure answers 0.
    EXPECT_EQ(SendMessageW(h, WM_USER + 3, 0, 0), 0);

    // A drained window that goes leaves its drain its own window.
    RecordingWidget other("O", journal, nullptr, {200, 10, 260, 60});
    RecordingWidget keeper("K", journal, nullptr, {300, 10, 360, 60});
    other.setMessageDrain(&keeper);
    // The drain served two windows, its own and this one. The end of the other must not be taken
    // for the end of its own.
    DestroyWindow(other.winId());
    EXPECT_TRUE(keeper.isValid());
    EXPECT_TRUE(IsWindow(keeper.winId()));
}

TEST(Widget, WidgetDeletedOnAnotherThreadLeavesNoWindowBoundToIt)
{
    std::vector<std::string> journal;
    auto w = std::make_unique<RecordingWidget>("W", journal, nullptr, RECT{10, 10, 60, 60});
    HWND h = w->winId();
    // The thread is joined in the same statement, so the widget is gone before the checks begin.
    std::thread([&] { w.reset(); }).join();
    // Only this thread may destroy the window: it stays, handled by the default procedure.
    ASSERT_TRUE(IsWindow(h));
    // A pointer left here would lead the next message to a deleted object.
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 0);
    EXPECT_EQ(SendMessageW(h, WM_USER + 1, 0, 0), 0);
    DestroyWindow(h);
}

TEST(Widget, UpdateFromAnotherThreadOnlyInvalidates)
{
    std::vector<std::string> journal;
    RecordingWidget w("W", journal, nullptr, {10, 10, 60, 60});
    // Gets the first paint out of the way, so that the count below starts from a window with
    // nothing to repaint.
    vtest::pumpWidgets();
    w.paints = 0;
    std::thread([&] { w.update(); }).join();
    RECT r;
    // True while a repaint is pending: the call from the other thread marked the area, but nobody
    // has painted it yet.
    EXPECT_TRUE(GetUpdateRect(w.winId(), &r, FALSE));
    EXPECT_EQ(w.paints, 0);
    w.update(); // on its own thread: painted at once
    EXPECT_EQ(w.paints, 1);
}

TEST(Widget, FlagsStylesParentsAndStacking)
{
    std::vector<std::string> journal;
    RecordingWidget p1("P1", journal, nullptr, {10, 10, 210, 110});
    RecordingWidget p2("P2", journal, nullptr, {300, 10, 500, 110});
    RecordingWidget a("A", journal, &p1, {10, 10, 60, 60});
    RecordingWidget b("B", journal, &p1, {20, 20, 70, 70});
    // The sibling created later lies on top.
    EXPECT_TRUE(a.isBehind(b.winId()));
    EXPECT_FALSE(b.isBehind(a.winId()));
    b.stackUnder(a.winId());
    EXPECT_TRUE(b.isBehind(a.winId()));

    ASSERT_TRUE(a.setFlags(flag::border | flag::sunken | flag::tabStop | flag::systemMenu));
    EXPECT_EQ(a.style() & (WS_CHILD | WS_BORDER | WS_TABSTOP), WS_CHILD | WS_BORDER | WS_TABSTOP);
    EXPECT_FALSE(a.style() & WS_SYSMENU) << "a child's system menu needs a tool window";
    EXPECT_EQ(a.exStyle() & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), WS_EX_CLIENTEDGE | WS_EX_STATICEDGE);
    // Each side loses 1 for the border, 2 for the sunken client edge and 1 for the static edge, so
    // 50 - 8 = 42 is left.
    EXPECT_EQ(a.width(), 50 - 2 * (1 + 2 + 1)) << "the new frame is in place";

    EXPECT_FALSE(a.enable(false)) << "answers whether it was disabled";
    EXPECT_FALSE(a.isEnabled());
    // The same convention from the other side: disable(false) enables, and true says it was
    // disabled until now.
    EXPECT_TRUE(a.disable(false));
    EXPECT_TRUE(a.isEnabled());

    EXPECT_TRUE(a.reparent(p2.winId(), true));
    EXPECT_EQ(GetParent(a.winId()), p2.winId());
    EXPECT_TRUE(p2.isChild(a.winId()));
    EXPECT_FALSE(p1.isChild(a.winId()));
    // The new parent is passed as a plain handle. Treating it as a foreign window must not cut it
    // off from its widget.
    EXPECT_EQ(vWidget::widgetOf(p2.winId()), &p2) << "a widget parent keeps its user data";
}

TEST(Widget, PrintedWidgetDrawsItsBackgroundAndChildrenInPlace)
{
    std::vector<std::string> journal;
    RecordingWidget parent("P", journal, nullptr, {10, 10, 110, 70}, 0); // never shown
    parent.setEraseColor(0xFF0000);
    RecordingWidget child("C", journal, &parent, {10, 20, 40, 40});
    child.setEraseColor(0x00FF00);
    RecordingWidget hidden("H", journal, &parent, {50, 20, 80, 40});
    hidden.setEraseColor(0x0000FF);
    ShowWindow(hidden.winId(), SW_HIDE);

    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    // The negative height makes the rows run from top to bottom, so pixel (x, y) is found at index
    // y * 100 + x.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 100, -60, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    uint32_t* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    ASSERT_TRUE(PrintWindow(parent.winId(), dc, 0));
    // Masks off the top byte, which carries no colour in a 32-bit BI_RGB bitmap.
    auto at = [&](int x, int y) { return bits[y * 100 + x] & 0xFFFFFF; };
    EXPECT_EQ(at(5, 5), 0xFF0000u);
    // The child covers (10, 20) to (40, 40) of the parent, so this point must show its green.
    EXPECT_EQ(at(15, 25), 0x00FF00u) << "the child where it lies";
    // Drawn at the corner by mistake, the child would cover (0, 0) to (30, 20), and (15, 5) would
    // be green.
    EXPECT_EQ(at(5 + 10, 5), 0xFF0000u) << "not at the parent's corner";
    // Inside the rectangle of the hidden child, where the parent's own colour must show.
    EXPECT_EQ(at(55, 25), 0xFF0000u) << "hidden children are left out";
    EXPECT_GE(parent.paints, 1);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}
