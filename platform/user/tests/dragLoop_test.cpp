/*
 * Tests the drag loop from a mouse press to its outcome. A Desk sets up the windows, presses the
 * button and queues moves, releases or keys; DoDragDrop then runs on the test's thread and reads
 * that input until the source says drop or cancel. The targets write their calls into one journal,
 * whose order is what most tests compare. Input has to be queued before DoDragDrop, or made from
 * the source's first question, because the call returns only when the drag is over.
 */
#include "platform/com/dragDrop.h"
#include "platform/sys/kernel.h"
#include "platform/user/inbound.h"
#include "platform/user/tests/testWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using platform::inbound::MouseButton;
using platform::inbound::Press;
using vtest::TestWindow;

namespace {

// A data object that offers nothing: the loop only hands it on.
class EmptyData : public IDataObject {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // Each interface handed out carries a reference, as COM requires, so the caller's Release
        // balances it.
        if (iid == IID_IUnknown || iid == IID_IDataObject) {
            *out = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Counts without deleting: the object is a member of the Desk. The count lets a test check
    // that the loop gave back what it took.
    ULONG Release() override { return --refs; }
    HRESULT GetData(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC*) override { return S_FALSE; }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

    // Starts at 1 for the test's own reference, so 1 after a drag means nothing is still held.
    std::atomic<ULONG> refs{1};
};

// Drops when the buttons are up, cancels on Escape.
class Source : public IDropSource {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override
    {
        // The hook runs once, on the first question, before the answer is worked out.
        if (++questions == 1 && onFirstQuestion)
            onFirstQuestion();
        if (escape)
            return DRAGDROP_S_CANCEL;
        // Any of the three buttons keeps the drag going; with all of them up the answer is drop.
        // Escape is tested first and so wins over a release.
        return (keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT GiveFeedback(DWORD effect) override
    {
        // Kept in order, so the last entry is the effect shown just before the drag ended.
        feedback.push_back(effect);
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }

    int questions = 0;
    std::vector<DWORD> feedback;
    // Runs while the drag holds the mouse: input made then goes to the drag.
    std::function<void()> onFirstQuestion;
};

// Writes each call into a journal shared by the targets of a test.
class Target : public IDropTarget {
public:
    Target(std::string name, std::vector<std::string>& journal) : name(std::move(name)), journal(journal) {}

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL p, DWORD* effect) override
    {
        note("enter", keys, p);
        entered = data;
        // The effect comes in as what the source allows and goes out as the target's answer, so it
        // is read before it is overwritten.
        offered = *effect;
        *effect = answer;
        // Runs inside DragEnter, while the drag is in progress; the nesting test starts its second
        // drag from here.
        if (onEnter)
            onEnter();
        return S_OK;
    }
    HRESULT DragOver(DWORD keys, POINTL p, DWORD* effect) override
    {
        note("over", keys, p);
        *effect = answer;
        return S_OK;
    }
    HRESULT DragLeave() override
    {
        // A leave brings no keys or position; the zeros only fill the parameters, and note doesn't
        // store them.
        note("leave", 0, POINTL{0, 0});
        return S_OK;
    }
    HRESULT Drop(IDataObject* data, DWORD keys, POINTL p, DWORD* effect) override
    {
        note("drop", keys, p);
        dropped = data;
        *effect = answer;
        return S_OK;
    }

    std::string name;
    std::vector<std::string>& journal;
    std::atomic<ULONG> refs{1};
    DWORD answer = DROPEFFECT_MOVE;
    DWORD offered = 0;
    IDataObject* entered = nullptr;
    IDataObject* dropped = nullptr;
    POINTL last{0, 0};
    DWORD lastKeys = 0;
    std::vector<DWORD> threads;
    std::function<void()> onEnter;

private:
    void note(const char* what, DWORD keys, POINTL p)
    {
        // One mutex for all targets, because they share a journal and may be called on different
        // threads.
        static std::mutex lock;
        std::lock_guard<std::mutex> guard(lock);
        journal.push_back(name + ":" + what);
        threads.push_back(GetCurrentThreadId());
        // Skipped for a leave, so last and lastKeys keep the values of the latest call that had a
        // position.
        if (std::string(what) != "leave") {
            last = p;
            lastKeys = keys;
        }
    }
};

struct OleThread {
    // OLE is set up per thread, so each thread that registers a target needs this or its own
    // OleInitialize.
    OleThread() { OleInitialize(nullptr); }
};

// A top-level window A at (100, 100), 200 x 100, with a child C at (120, 10), 60 x 40 in it, and
// a window B at (400, 100), 100 x 100; the mouse is pressed at (110, 110) in A.
struct Desk {
    // C's rectangle is relative to A: on the screen it covers (220, 110) to (280, 150), which is
    // why the tests use (240, 120) to be over it.
    Desk()
        : a({100, 100, 300, 200}, WS_VISIBLE | WS_CLIPCHILDREN), c({120, 10, 180, 50}, WS_VISIBLE, a.hwnd()),
          b({400, 100, 500, 200}, WS_VISIBLE)
    {
        vtest::pump();
        // Pumped at once, so the button counts as down before the drag starts; otherwise the
        // source's first question could already answer drop.
        press(110, 110);
    }
    ~Desk()
    {
        // The registrations end before their targets go.
        RevokeDragDrop(a.hwnd());
        RevokeDragDrop(b.hwnd());
        // Any button left down goes up, so the next test starts with a free mouse.
        platform::inbound::mouseButton(0, 0, MouseButton::Left, Press::Up);
        vtest::pump();
    }
    static void press(int x, int y)
    {
        platform::inbound::mouseButton(x, y, MouseButton::Left, Press::Down);
        vtest::pump();
    }
    // Queued now, read by the drag loop.
    static void move(int x, int y) { platform::inbound::mouseMove(x, y); }
    static void release(int x, int y) { platform::inbound::mouseButton(x, y, MouseButton::Left, Press::Up); }

    // A target that outlives the registrations of the desk's windows.
    Target& target(const char* name)
    {
        // A list never moves its elements, so references and registered pointers to earlier
        // targets stay valid when another is added.
        targets.emplace_back(name, journal);
        return targets.back();
    }

    // Members are destroyed in reverse order: the windows go before the targets, and the targets
    // before the journal they refer to.
    std::vector<std::string> journal;
    std::list<Target> targets;
    OleThread ole;
    TestWindow a;
    TestWindow c;
    TestWindow b;
    EmptyData data;
    Source source;
};

} // namespace

TEST(DragLoop, DropOnATargetReportsTheEffectItPerformed)
{
    Desk d;
    Target& t = d.target("B");
    ASSERT_EQ(RegisterDragDrop(d.b.hwnd(), &t), S_OK);
    EXPECT_EQ(t.refs, 2u) << "the registration holds a reference";
    // The first move is over A, which has no target and so leaves no entry. Three moves and a
    // release give one enter, one over and the drop, just as a single move does in the threading
    // test below; the journal doesn't count moves.
    d.move(150, 120);
    d.move(420, 130);
    d.move(430, 140);
    d.release(430, 140);
    // A value the drag can't produce here, so the check below shows that the effect was really
    // written.
    DWORD effect = 99;
    EXPECT_EQ(DoDragDrop(&d.data, &d.source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), DRAGDROP_S_DROP);
    EXPECT_EQ(effect, DROPEFFECT_MOVE);
    EXPECT_EQ(d.journal, (std::vector<std::string>{"B:enter", "B:over", "B:drop"}));
    EXPECT_EQ(t.entered, &d.data);
    EXPECT_EQ(t.dropped, &d.data);
    EXPECT_EQ(t.offered, DROPEFFECT_COPY | DROPEFFECT_MOVE);
    EXPECT_EQ(t.last.x, 430) << "screen coordinates";
    EXPECT_EQ(t.last.y, 140);
    EXPECT_EQ(t.lastKeys & MK_LBUTTON, 0u) << "the button is up at the drop";
    EXPECT_EQ(d.data.refs, 1u) << "the loop keeps no reference";
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(d.source.feedback.back(), DROPEFFECT_MOVE);
}

TEST(DragLoop, TargetIsCalledOnItsWindowsThreadWhileTheDragWaits)
{
    Desk d;
    Target& t = d.target("T");
    // Atomic because the owner thread writes it and the test's thread polls it.
    std::atomic<HWND> window{nullptr};
    std::atomic<bool> stop{false};
    std::atomic<DWORD> targetThread{0};
    std::thread owner([&] {
        OleInitialize(nullptr);
        TestWindow w({600, 100, 700, 200}, WS_VISIBLE);
        RegisterDragDrop(w.hwnd(), &t);
        targetThread = GetCurrentThreadId();
        // Stored last: once the test sees the window, the target is registered and the thread id
        // is known.
        window = w.hwnd();
        // The outer loop keeps the thread serving messages should pumpUntil return before stop is
        // set. The target's calls arrive on this thread, so it has to keep pumping during the
        // drag.
        while (!stop)
            vtest::pumpUntil([&] { return stop.load(); });
        RevokeDragDrop(w.hwnd());
    });
    ASSERT_TRUE(vtest::pumpUntil([&] { return window.load() != nullptr; }));
    // The window belongs to the other thread: the input must be made while the drag has the
    // mouse, or it would go to that thread.
    d.source.onFirstQuestion = [] {
        Desk::move(650, 150);
        Desk::release(650, 150);
    };
    DWORD effect = 0;
    EXPECT_EQ(DoDragDrop(&d.data, &d.source, DROPEFFECT_MOVE, &effect), DRAGDROP_S_DROP);
    // Set after the drag and before the join, or the thread would never end. After the join the
    // target's records can be read without a race.
    stop = true;
    owner.join();
    EXPECT_EQ(effect, DROPEFFECT_MOVE);
    EXPECT_EQ(d.journal, (std::vector<std::string>{"T:enter", "T:over", "T:drop"}));
    for (DWORD id : t.threads)
        EXPECT_EQ(id, targetThread.load());
}

TEST(DragLoop, ChildWithoutTargetOfItsOwnUsesItsParents)
{
    Desk d;
    Target& t = d.target("A");
    ASSERT_EQ(RegisterDragDrop(d.a.hwnd(), &t), S_OK);
    // The release is over the child as well, so the drop also has to find the parent's target.
    d.move(240, 120); // over C
    d.release(240, 120);
    DWORD effect = 0;
    EXPECT_EQ(DoDragDrop(&d.data, &d.source, DROPEFFECT_MOVE, &effect), DRAGDROP_S_DROP);
    // The press at (110, 110) is already over A, so the target is entered there, and the later
    // input over C gives two overs before the drop. Moving onto the child brings no leave, as the
    // target stays the same.
    EXPECT_EQ(d.journal, (std::vector<std::string>{"A:enter", "A:over", "A:over", "A:drop"}))
        << "entered where the press was";
    EXPECT_EQ(effect, DROPEFFECT_MOVE);
}

TEST(DragLoop, DragPassingFromOneTargetToAnotherLeavesTheFirst)
{
    Desk d;
    Target& a = d.target("A");
    Target& b = d.target("B");
    ASSERT_EQ(RegisterDragDrop(d.a.hwnd(), &a), S_OK);
    ASSERT_EQ(RegisterDragDrop(d.b.hwnd(), &b), S_OK);
    d.move(450, 150);
    d.release(450, 150);
    DWORD effect = 0;
    EXPECT_EQ(DoDragDrop(&d.data, &d.source, DROPEFFECT_MOVE, &effect), DRAGDROP_S_DROP);
    // The old target hears the leave before the new one is entered. The drag starts over A because
    // of the press, although the one queued move is over B.
    EXPECT_EQ(d.journal, (std::vector<std::string>{"A:enter", "A:leave", "B:enter", "B:over", "B:drop"}));
}

TEST(DragLoop, OutcomesWithoutAnAcceptingTarget)
{
    // One case per row: whether B has a target, what it answers, whether Escape ends the drag, and
    // the result and calls expected. In every row the effect must come out as none.
    struct Row {
        const char* name;
        bool registered;
        DWORD answer;
        bool escape;
        HRESULT result;
        std::vector<std::string> journal;
    };
    // In the third row the target answers link while the source allows move and copy. The two have
    // no bit in common (4 & 3 = 0), so the release ends in a leave instead of a drop. The result
    // is still DRAGDROP_S_DROP, because that is the source's answer; only the effect tells that
    // nothing was taken.
    const Row rows[] = {
        {"released over no target", false, DROPEFFECT_MOVE, false, DRAGDROP_S_DROP, {}},
        {"target refuses the place", true, DROPEFFECT_NONE, false, DRAGDROP_S_DROP, {"B:enter", "B:over", "B:leave"}},
        {"target offers only what the source forbids", true, DROPEFFECT_LINK, false, DRAGDROP_S_DROP,
         {"B:enter", "B:over", "B:leave"}},
        {"Escape while the button is held", true, DROPEFFECT_MOVE, true, DRAGDROP_S_CANCEL, {"B:enter", "B:leave"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Desk d;
        // Keys go to the focused window, so A needs the focus for Escape to reach this thread.
        SetFocus(d.a.hwnd());
        Target& t = d.target("B");
        t.answer = row.answer;
        if (row.registered) {
            ASSERT_EQ(RegisterDragDrop(d.b.hwnd(), &t), S_OK);
        }
        d.move(450, 150);
        if (row.escape) {
            // The button stays down in this case; the Desk's destructor lets it go.
            platform::inbound::key(VK_ESCAPE, Press::Down);
            platform::inbound::key(VK_ESCAPE, Press::Up);
        } else {
            d.release(450, 150);
        }
        DWORD effect = 99;
        EXPECT_EQ(DoDragDrop(&d.data, &d.source, DROPEFFECT_MOVE | DROPEFFECT_COPY, &effect), row.result);
        EXPECT_EQ(effect, DROPEFFECT_NONE);
        EXPECT_EQ(d.journal, row.journal);
    }
}

TEST(DragLoop, QuitMessageCancelsAndGoesBackToTheLoop)
{
    Desk d;
    // Posted before the drag, so the loop meets it while the button is still held and no release
    // is queued.
    PostQuitMessage(7);
    DWORD effect = 0;
    EXPECT_EQ(DoDragDrop(&d.data, &d.source, DROPEFFECT_MOVE, &effect), DRAGDROP_S_CANCEL);
    MSG m;
    // Finding the message with its code 7 shows that the loop put it back for the outer message
    // loop. Removing it keeps it away from the tests that follow.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(m.wParam, 7u);
}

TEST(DragLoop, ArgumentsAndNesting)
{
    Desk d;
    DWORD effect = 0;
    // Each call has exactly one null argument, so each refusal has one possible cause.
    EXPECT_EQ(DoDragDrop(nullptr, &d.source, DROPEFFECT_MOVE, &effect), E_INVALIDARG);
    EXPECT_EQ(DoDragDrop(&d.data, nullptr, DROPEFFECT_MOVE, &effect), E_INVALIDARG);
    EXPECT_EQ(DoDragDrop(&d.data, &d.source, DROPEFFECT_MOVE, nullptr), E_INVALIDARG);

    Target& t = d.target("B");
    // Starts as S_OK, so E_UNEXPECTED can only come from the nested call.
    HRESULT nested = S_OK;
    t.onEnter = [&] {
        DWORD e = 0;
        nested = DoDragDrop(&d.data, &d.source, DROPEFFECT_MOVE, &e);
    };
    ASSERT_EQ(RegisterDragDrop(d.b.hwnd(), &t), S_OK);
    d.move(450, 150);
    d.release(450, 150);
    // The refused inner drag mustn't disturb the outer one, which still ends in a drop.
    EXPECT_EQ(DoDragDrop(&d.data, &d.source, DROPEFFECT_MOVE, &effect), DRAGDROP_S_DROP);
    EXPECT_EQ(nested, E_UNEXPECTED);
}

TEST(DropTargets, RegistrationRules)
{
    OleThread ole;
    std::vector<std::string> journal;
    // Declared outside the block, so the target outlives the window it is registered for.
    Target t("T", journal);
    {
        TestWindow w({0, 0, 50, 50}, WS_VISIBLE);
        EXPECT_EQ(RegisterDragDrop(w.hwnd(), nullptr), E_INVALIDARG);
        EXPECT_EQ(RevokeDragDrop(w.hwnd()), DRAGDROP_E_NOTREGISTERED);
        ASSERT_EQ(RegisterDragDrop(w.hwnd(), &t), S_OK);
        EXPECT_EQ(RegisterDragDrop(w.hwnd(), &t), DRAGDROP_E_ALREADYREGISTERED);
        // The refused second registration takes no reference: one is the test's and one the first
        // registration's.
        EXPECT_EQ(t.refs, 2u);
        EXPECT_EQ(RevokeDragDrop(w.hwnd()), S_OK);
        EXPECT_EQ(t.refs, 1u);

        // Only the window's own thread, and only from inside an apartment.
        HRESULT other = S_OK;
        std::thread([&] {
            // This thread has its apartment, so the foreign window is the only reason left for a
            // refusal.
            OleInitialize(nullptr);
            other = RegisterDragDrop(w.hwnd(), &t);
        }).join();
        EXPECT_EQ(other, DRAGDROP_E_INVALIDHWND);
        std::thread([&] {
            // The reverse case: the window is the thread's own, but OleInitialize was never called
            // there.
            TestWindow own({0, 0, 10, 10}, 0);
            other = RegisterDragDrop(own.hwnd(), &t);
        }).join();
        EXPECT_EQ(other, CO_E_NOTINITIALIZED);

        // A window that goes without revoking leaves no reference behind.
        ASSERT_EQ(RegisterDragDrop(w.hwnd(), &t), S_OK);
    }
    // Created after the registered window is gone, to check that the registration doesn't pass to
    // a later window. The count of 1 below shows that the window's end released the target.
    TestWindow next({0, 0, 50, 50}, WS_VISIBLE);
    EXPECT_EQ(RevokeDragDrop(next.hwnd()), DRAGDROP_E_NOTREGISTERED);
    EXPECT_EQ(t.refs, 1u);
}
