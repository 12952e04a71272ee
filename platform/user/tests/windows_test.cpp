/*
 * Checks the rules of window classes, handles, creation and destruction, per-window data, styles,
 * text and the window tree. Most tests make TestWindow objects, call the API on this thread and
 * compare return values, the last error or the recorded messages. Sent messages arrive during the
 * call itself, so no test here needs to pump. Tests of the stacking order walk the tree from the
 * top with GetWindow and compare the handles they meet.
 */
#include "platform/sys/errors.h"
#include "platform/sys/kernel.h"
#include "platform/user/tests/testWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using vtest::TestWindow;

namespace {

LRESULT plainProcedure(HWND h, UINT m, WPARAM w, LPARAM l)
{
    return DefWindowProcW(h, m, w, l);
}

// The struct keeps the pointer to `name`, so the string has to live until the class is registered.
WNDCLASSEXW classNamed(const char16_t* name)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = plainProcedure;
    wc.lpszClassName = name;
    return wc;
}

// The messages of `all` that are among `wanted`, in order.
std::vector<std::pair<HWND, UINT>> only(const std::vector<vtest::Received>& all, std::initializer_list<UINT> wanted)
{
    std::vector<std::pair<HWND, UINT>> out;
    for (const vtest::Received& r : all)
        if (std::find(wanted.begin(), wanted.end(), r.message) != wanted.end())
            out.emplace_back(r.window, r.message);
    return out;
}

} // namespace

TEST(WindowClass, NamesIgnoreAsciiCaseAndCannotBeRegisteredTwice)
{
    WNDCLASSEXW wc = classNamed(u"Station.Panel");
    const ATOM atom = RegisterClassExW(&wc);
    ASSERT_NE(atom, 0);
    WNDCLASSEXW again = classNamed(u"STATION.panel");
    EXPECT_EQ(RegisterClassExW(&again), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

    // MAKEINTATOM carries the atom in place of the name pointer, so this finds the class without
    // comparing names.
    HWND byAtom = CreateWindowExW(0, MAKEINTATOM(atom), u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(byAtom, nullptr);
    char16_t name[64];
    // The count leaves out the terminating zero: "Station.Panel" has 13 characters. The name comes
    // back as it was registered, whatever case is used to look it up.
    EXPECT_EQ(GetClassNameW(byAtom, name, 64), 13);
    EXPECT_EQ(std::u16string(name), u"Station.Panel");
    // A class is kept while a window of it exists.
    EXPECT_FALSE(UnregisterClassW(u"station.panel", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    DestroyWindow(byAtom);
    EXPECT_TRUE(UnregisterClassW(u"station.panel", nullptr));
    EXPECT_EQ(CreateWindowExW(0, u"Station.Panel", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST(WindowClass, BadRegistrationsAreRefused)
{
    WNDCLASSEXW noProcedure = classNamed(u"no.procedure");
    noProcedure.lpfnWndProc = nullptr;
    WNDCLASSEXW wrongSize = classNamed(u"wrong.size");
    wrongSize.cbSize = 12;
    // Class names may have up to 256 characters, so 257 is the shortest that is too long.
    // `longName` has to outlive `tooLong`, which points into it.
    const std::u16string longName(257, u'x');
    WNDCLASSEXW tooLong = classNamed(longName.c_str());
    WNDCLASSEXW empty = classNamed(u"");
    for (const WNDCLASSEXW* wc : {&noProcedure, &wrongSize, &tooLong, &empty}) {
        EXPECT_EQ(RegisterClassExW(wc), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST(Window, CreationAndDestructionMessagesComeInOrder)
{
    auto parent = std::make_unique<TestWindow>(RECT{0, 0, 200, 100}, WS_CLIPCHILDREN);
    TestWindow child({10, 10, 50, 50}, WS_VISIBLE, parent->hwnd());
    // Other messages come during creation as well; `only` drops them so that just the relative
    // order of these five is compared.
    EXPECT_EQ(only(child.received(), {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}),
              (std::vector<std::pair<HWND, UINT>>{{child.hwnd(), WM_NCCREATE},
                                                  {child.hwnd(), WM_CREATE},
                                                  {child.hwnd(), WM_SIZE},
                                                  {child.hwnd(), WM_MOVE},
                                                  {child.hwnd(), WM_SHOWWINDOW}}));
    // The handles are kept for the checks made after both windows are gone.
    const HWND p = parent->hwnd();
    const HWND c = child.hwnd();
    parent->clear();
    child.clear();
    std::vector<std::pair<HWND, UINT>> order;
    auto log = [&](TestWindow& w) {
        // The handler takes the handle by value and writes to the shared `order`, so messages of
        // both windows end up in one sequence. It answers nothing, which leaves the normal
        // destruction to run.
        w.handler = [&, h = w.hwnd()](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (m == WM_DESTROY || m == WM_NCDESTROY)
                order.emplace_back(h, m);
            return std::nullopt;
        };
    };
    log(*parent);
    log(child);
    // WM_DESTROY goes from the parent down, while the windows still exist. WM_NCDESTROY comes from
    // the child first, so the parent is the last to go.
    EXPECT_TRUE(DestroyWindow(p));
    EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{
                         {p, WM_DESTROY}, {c, WM_DESTROY}, {c, WM_NCDESTROY}, {p, WM_NCDESTROY}}));
    EXPECT_FALSE(IsWindow(p));
    EXPECT_FALSE(IsWindow(c));
    // The window is already gone, so the destructor finds an invalid handle and does nothing more.
    parent.reset();
}

TEST(Window, StaleHandleIsRefusedEverywhere)
{
    HWND gone;
    {
        TestWindow w({0, 0, 10, 10}, 0);
        gone = w.hwnd();
    }
    // Clears any older error, so that the code read below comes from the calls on the stale
    // handle.
    SetLastError(0);
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_FALSE(PostMessageW(gone, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessageW(gone, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetWindowLongPtrW(gone, GWLP_USERDATA), 0);
    EXPECT_FALSE(DestroyWindow(gone));
    RECT r;
    EXPECT_FALSE(GetWindowRect(gone, &r));
    // A new window may take the freed slot, but never the old handle.
    TestWindow next({0, 0, 10, 10}, 0);
    EXPECT_NE(next.hwnd(), gone);
}

TEST(Window, CreateRefusesChildWithoutParent)
{
    vtest::registerClasses();
    EXPECT_EQ(CreateWindowExW(0, u"vtest.double", u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);
}

TEST(Window, CreateAnswerOfMinusOneFailsTheCreation)
{
    WNDCLASSEXW wc = classNamed(u"refuses.creation");
    // Everything but WM_CREATE gets the default handling, so creation passes WM_NCCREATE and fails
    // at the later step. The caller then gets a null handle.
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        return m == WM_CREATE ? -1 : DefWindowProcW(h, m, w, l);
    };
    RegisterClassExW(&wc);
    EXPECT_EQ(CreateWindowExW(0, u"refuses.creation", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
}

namespace {

// Answers WM_USER + 1 itself and hands the rest to the procedure it replaced, which it finds in
// the window's extra bytes at offset 0. That value has to be stored before a message arrives.
LRESULT subclassProcedure(HWND h, UINT m, WPARAM w, LPARAM l)
{
    auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(h, 0));
    if (m == WM_USER + 1)
        return 7;
    return CallWindowProcW(previous, h, m, w, l);
}

} // namespace

TEST(Window, SubclassingChainsToThePreviousProcedure)
{
    TestWindow w({0, 0, 10, 10}, 0);
    w.handler = [](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_USER + 2)
            return 9;
        return std::nullopt;
    };
    const auto previous = SetWindowLongPtrW(w.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&subclassProcedure));
    ASSERT_NE(previous, 0);
    // No message may reach the window between the call above and this one, since the new procedure
    // would find no previous one to call.
    SetWindowLongPtrW(w.hwnd(), 0, previous); // extra bytes keep the previous procedure
    EXPECT_EQ(SendMessageW(w.hwnd(), WM_USER + 1, 0, 0), 7);
    // Passes through subclassProcedure to the handler of `w`, which answers 9.
    EXPECT_EQ(SendMessageW(w.hwnd(), WM_USER + 2, 0, 0), 9);
    // The subclass answered this message, so the TestWindow behind it never recorded it.
    EXPECT_EQ(w.count(WM_USER + 1), 0);
    EXPECT_EQ(GetWindowLongPtrW(w.hwnd(), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&subclassProcedure));
    // Puts the first procedure back, so that the window's destruction no longer runs through the
    // subclass.
    SetWindowLongPtrW(w.hwnd(), GWLP_WNDPROC, previous);
}

TEST(Window, UserDataAndExtraBytesArePointerSized)
{
    TestWindow w({0, 0, 10, 10}, 0);
    const auto big = static_cast<LONG_PTR>(0x1234567890ABCDEFll);
    // The user data holds the TestWindow pointer that the procedure follows. It has to be put back
    // before the window gets another message, which is why the value is kept and restored below.
    const LONG_PTR test = GetWindowLongPtrW(w.hwnd(), GWLP_USERDATA);
    EXPECT_EQ(SetWindowLongPtrW(w.hwnd(), GWLP_USERDATA, big), test);
    EXPECT_EQ(GetWindowLongPtrW(w.hwnd(), GWLP_USERDATA), big);
    SetWindowLongPtrW(w.hwnd(), GWLP_USERDATA, test);

    // The previous value is 0 because extra bytes start out zeroed. Offset 8 is the last at which
    // a pointer fits into 16 bytes.
    EXPECT_EQ(SetWindowLongPtrW(w.hwnd(), 8, big), 0);
    EXPECT_EQ(GetWindowLongPtrW(w.hwnd(), 8), big);
    // A 32-bit read at the same offset gives the low half, 0x90ABCDEF, which is negative as a
    // LONG.
    EXPECT_EQ(GetWindowLongW(w.hwnd(), 8), static_cast<LONG>(big & 0xFFFFFFFF));
    // The class gives 16 extra bytes: a pointer at 9 would pass their end.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(w.hwnd(), 9), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    EXPECT_EQ(SetWindowLongPtrW(w.hwnd(), 16, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    EXPECT_EQ(GetWindowLongW(w.hwnd(), 12), 0x12345678); // the high half of the pointer at 8
}

TEST(Window, StyleChangesAreAnnounced)
{
    TestWindow w({0, 0, 10, 10}, WS_CAPTION);
    w.clear();
    const LONG old = SetWindowLongW(w.hwnd(), GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_BORDER));
    // WS_CAPTION consists of two bits, one of them WS_BORDER, so the masked value is compared with
    // the whole constant; a test for nonzero would pass with the border alone.
    EXPECT_EQ(static_cast<DWORD>(old) & WS_CAPTION, WS_CAPTION);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(w.hwnd(), GWL_STYLE)), WS_POPUP | WS_BORDER);
    // The record was cleared after creation, so the change has to send exactly these two messages,
    // in this order.
    EXPECT_EQ(w.messages(), (std::vector<UINT>{WM_STYLECHANGING, WM_STYLECHANGED}));
}

TEST(Window, TextIsSetThroughItsMessagesAndReadableFromAnyThread)
{
    TestWindow w({0, 0, 10, 10}, 0);
    EXPECT_TRUE(SetWindowTextW(w.hwnd(), u"Judge 3"));
    EXPECT_EQ(w.count(WM_SETTEXT), 1);
    char16_t buffer[16];
    EXPECT_EQ(GetWindowTextW(w.hwnd(), buffer, 16), 7);
    EXPECT_EQ(std::u16string(buffer), u"Judge 3");
    // A buffer of 4 holds three characters and the terminating zero, so the text is cut to "Jud"
    // and the count is 3.
    EXPECT_EQ(GetWindowTextW(w.hwnd(), buffer, 4), 3);
    EXPECT_EQ(std::u16string(buffer), u"Jud");
    EXPECT_EQ(GetWindowTextLengthW(w.hwnd()), 7);

    // Another thread reads the text without waiting for this one, which is not pumping.
    int length = -1;
    std::u16string text;
    // This thread is blocked in join() meanwhile. If the read had to send a message here, neither
    // thread would get any further.
    std::thread([&] {
        char16_t b[16];
        length = GetWindowTextW(w.hwnd(), b, 16);
        text = b;
    }).join();
    EXPECT_EQ(length, 7);
    EXPECT_EQ(text, u"Judge 3");
}

TEST(WindowTree, ChildrenKeepTheirZOrder)
{
    TestWindow parent({0, 0, 100, 100}, 0);
    TestWindow a({0, 0, 10, 10}, WS_VISIBLE, parent.hwnd());
    TestWindow b({0, 0, 10, 10}, WS_VISIBLE, parent.hwnd());
    TestWindow c({0, 0, 10, 10}, WS_VISIBLE, parent.hwnd());
    // Lists the children from the top down: GW_CHILD gives the topmost and GW_HWNDNEXT the one
    // below.
    auto order = [&] {
        std::vector<HWND> out;
        for (HWND h = GetWindow(parent.hwnd(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
            out.push_back(h);
        return out;
    };
    // A new window goes on top of its siblings.
    EXPECT_EQ(order(), (std::vector<HWND>{c.hwnd(), b.hwnd(), a.hwnd()}));
    SetWindowPos(a.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(order(), (std::vector<HWND>{a.hwnd(), c.hwnd(), b.hwnd()}));
    SetWindowPos(a.hwnd(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(order(), (std::vector<HWND>{c.hwnd(), b.hwnd(), a.hwnd()}));
    // The second argument names the window to go below, so `c` lands right under `b`: c, b, a
    // becomes b, c, a.
    SetWindowPos(c.hwnd(), b.hwnd(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(order(), (std::vector<HWND>{b.hwnd(), c.hwnd(), a.hwnd()}));
    EXPECT_EQ(GetWindow(b.hwnd(), GW_HWNDPREV), nullptr);
    EXPECT_EQ(GetWindow(b.hwnd(), GW_HWNDLAST), a.hwnd());
    EXPECT_EQ(GetParent(a.hwnd()), parent.hwnd());
    EXPECT_EQ(GetAncestor(a.hwnd(), GA_ROOT), parent.hwnd());
    EXPECT_TRUE(IsChild(parent.hwnd(), a.hwnd()));
    EXPECT_FALSE(IsChild(a.hwnd(), parent.hwnd()));
}

TEST(WindowTree, AlwaysOnTopWindowsStayAboveTheOthers)
{
    TestWindow normal({0, 0, 10, 10}, WS_VISIBLE);
    TestWindow topmost({0, 0, 10, 10}, WS_VISIBLE, nullptr, WS_EX_TOPMOST);
    TestWindow later({0, 0, 10, 10}, WS_VISIBLE);
    const HWND desktop = GetDesktopWindow();
    // `later` was made last, yet it starts below the window that is always on top.
    EXPECT_EQ(GetWindow(desktop, GW_CHILD), topmost.hwnd());
    // HWND_TOP raises a window to the top of its own band only, so `normal` passes `later` but not
    // `topmost`.
    SetWindowPos(normal.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(desktop, GW_CHILD), topmost.hwnd());
    EXPECT_EQ(GetWindow(topmost.hwnd(), GW_HWNDNEXT), normal.hwnd());
    // HWND_TOPMOST both sets the style bit and puts the window on top of that band, above
    // `topmost`.
    SetWindowPos(later.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(desktop, GW_CHILD), later.hwnd());
    EXPECT_TRUE(GetWindowLongW(later.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Leaving the band puts the window at the top of the ordinary ones: right below `topmost` and
    // above `normal`.
    SetWindowPos(later.hwnd(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(desktop, GW_CHILD), topmost.hwnd());
    EXPECT_EQ(GetWindow(topmost.hwnd(), GW_HWNDNEXT), later.hwnd());
}

// Windows an owner owns stay above it: raised with it, never sent below it, and in its band when
// it is always on top.
TEST(WindowTree, OwnedWindowsStayAboveTheirOwners)
{
    TestWindow owner({0, 0, 10, 10}, WS_VISIBLE);
    TestWindow owned({0, 0, 10, 10}, WS_VISIBLE | WS_POPUP);
    // The owner is set afterwards, because a parent given to the TestWindow constructor would make
    // this a child window. For a top-level window GWLP_HWNDPARENT sets the owner.
    SetWindowLongPtrW(owned.hwnd(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner.hwnd()));
    TestWindow other({0, 0, 10, 10}, WS_VISIBLE);
    // These three, the top first.
    auto stack = [&] {
        std::vector<HWND> out;
        for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
            if (h == owner.hwnd() || h == owned.hwnd() || h == other.hwnd())
                out.push_back(h);
        return out;
    };
    const std::vector<HWND> ownerOnTop{owned.hwnd(), owner.hwnd(), other.hwnd()};
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;

    // `other` was made last and is on top until now. Raising the owner has to lift `owned` too,
    // and keep it above.
    SetWindowPos(owner.hwnd(), HWND_TOP, 0, 0, 0, 0, keep);
    EXPECT_EQ(stack(), ownerOnTop) << "raised with its owner";
    SetWindowPos(owned.hwnd(), HWND_BOTTOM, 0, 0, 0, 0, keep);
    EXPECT_EQ(stack(), ownerOnTop) << "never below its owner";
    // `other` is at the bottom, so a place right under it would be below the owner.
    SetWindowPos(owned.hwnd(), other.hwnd(), 0, 0, 0, 0, keep);
    EXPECT_EQ(stack(), ownerOnTop) << "never below its owner";

    SetWindowPos(owner.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, keep);
    // `other` rises only within the ordinary band. `owned` was never made topmost itself, so it
    // stays above `other` only by following its owner.
    SetWindowPos(other.hwnd(), HWND_TOP, 0, 0, 0, 0, keep);
    EXPECT_EQ(stack(), ownerOnTop) << "in the always-on-top band of its owner";
}

TEST(WindowTree, SetParentMovesAWindowBetweenParents)
{
    TestWindow first({0, 0, 100, 100}, WS_VISIBLE);
    TestWindow second({200, 0, 300, 100}, WS_VISIBLE);
    TestWindow child({5, 5, 15, 15}, WS_VISIBLE, first.hwnd());
    EXPECT_EQ(SetParent(child.hwnd(), second.hwnd()), first.hwnd());
    EXPECT_EQ(GetParent(child.hwnd()), second.hwnd());
    EXPECT_EQ(GetWindow(first.hwnd(), GW_CHILD), nullptr);
    RECT r;
    GetWindowRect(child.hwnd(), &r);
    // The child keeps its offset of 5, now counted from the new parent at 200, so its left edge is
    // at 205 on the screen.
    EXPECT_EQ(r.left, 205);
    EXPECT_EQ(SetParent(second.hwnd(), child.hwnd()), nullptr); // a window cannot go inside itself
}

TEST(Window, EnumerationListsChildrenDepthFirst)
{
    TestWindow parent({0, 0, 100, 100}, 0);
    TestWindow a({0, 0, 10, 10}, 0, parent.hwnd());
    TestWindow inner({0, 0, 5, 5}, 0, a.hwnd());
    std::vector<HWND> seen;
    EnumChildWindows(
        parent.hwnd(),
        [](HWND h, LPARAM l) -> BOOL {
            // The callback can't capture, so the vector comes to it through the LPARAM.
            reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    // `inner` is a child of `a`, not of `parent`, so the listing has to go down into `a` to find
    // it.
    EXPECT_EQ(seen, (std::vector<HWND>{a.hwnd(), inner.hwnd()}));
}
