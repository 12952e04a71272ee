/*
 * Tests the process's current cursor, its display count and the way a window's class cursor is
 * chosen when the mouse moves. A fixture remembers the cursor and restores it with the count,
 * because the tests share both. The last test sends mouse input through the inbound functions and
 * pumps messages until WM_SETCURSOR has taken effect.
 */
#include "platform/user/cursor.h"

#include "platform/sys/errors.h"
#include "platform/user/inbound.h"
#include "platform/user/tests/testWindow.h"

#include <gtest/gtest.h>

using vtest::TestWindow;

namespace {

// The cursor and its display count are the process's: each test leaves them as it found them.
class CursorState : public testing::Test {
protected:
    CursorState() : cursor_(GetCursor()) {}
    ~CursorState() override
    {
        CURSORINFO info{};
        info.cbSize = sizeof info;
        GetCursorInfo(&info);
        // ShowCursor answers the new count, and the cursor shows from 0 up. From -3 the calls give
        // -2, -1 and 0, and the loop ends. If the cursor shows already, the first condition stops
        // it before any call, so the count isn't raised.
        while (!(info.flags & CURSOR_SHOWING) && ShowCursor(TRUE) < 0) {
        }
        SetCursor(cursor_);
    }

private:
    HCURSOR cursor_;
};

// A window whose class shows the hand (32649) over its client area.
HWND makeHandWindow(RECT r, HWND parent)
{
    // The static makes registration happen once per process; registering the same class name again
    // would fail.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32649));
        wc.lpszClassName = u"vtest.hand";
        return RegisterClassW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowExW(0, u"vtest.hand", u"", WS_VISIBLE | (parent ? WS_CHILD : 0), r.left, r.top,
                           r.right - r.left, r.bottom - r.top, parent, nullptr, nullptr, nullptr);
}

} // namespace

using Cursor = CursorState;

TEST_F(Cursor, SystemCursorsAreSharedAndOnlyTheyLoad)
{
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    // The number 32512 is IDC_ARROW, so both spellings must give the same shared handle.
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)), arrow);
    EXPECT_NE(LoadCursorW(nullptr, IDC_APPSTARTING), nullptr);
    EXPECT_NE(LoadCursorW(nullptr, IDC_APPSTARTING), arrow);

    struct Row {
        const char* name;
        HINSTANCE instance;
        LPCWSTR id;
    } rows[] = {
        {"unknown number", nullptr, MAKEINTRESOURCEW(1)},
        {"named cursor", nullptr, u"arrow"},
        {"module's own cursor", reinterpret_cast<HINSTANCE>(0x1000), IDC_ARROW},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, so an error left by the row before can't pass the check.
        SetLastError(0);
        EXPECT_EQ(LoadCursorW(row.instance, row.id), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    }
}

TEST_F(Cursor, SetCursorAnswersThePreviousOneAndRefusesOtherHandles)
{
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    const HCURSOR starting = LoadCursorW(nullptr, IDC_APPSTARTING);
    SetCursor(arrow);
    EXPECT_EQ(SetCursor(starting), arrow);
    EXPECT_EQ(GetCursor(), starting);

    TestWindow w({0, 0, 10, 10}, 0);
    SetLastError(0);
    // A live window's handle is a valid handle of the wrong kind. The refusal must leave the
    // current cursor alone.
    EXPECT_EQ(SetCursor(reinterpret_cast<HCURSOR>(w.hwnd())), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_CURSOR_HANDLE);
    EXPECT_EQ(GetCursor(), starting);

    EXPECT_EQ(SetCursor(nullptr), starting);
    EXPECT_EQ(GetCursor(), nullptr);
}

TEST_F(Cursor, DisplayCountDecidesWhetherItShows)
{
    CURSORINFO info{};
    // One byte short, so the size check must refuse it.
    info.cbSize = sizeof info - 1;
    EXPECT_FALSE(GetCursorInfo(&info));

    info.cbSize = sizeof info;
    ASSERT_TRUE(GetCursorInfo(&info));
    ASSERT_EQ(info.flags, CURSOR_SHOWING);
    // ShowCursor(TRUE) answers the raised count, so one less is the count before it. Starting at 0
    // it answers 1, start is 0, and the next call brings the count back to 0.
    const int start = ShowCursor(TRUE) - 1;
    EXPECT_EQ(ShowCursor(FALSE), start);
    int count = start;
    // Ends at -1, the first count that hides the cursor; one TRUE then brings it to 0 and it shows
    // again.
    while (count >= 0)
        count = ShowCursor(FALSE);
    ASSERT_TRUE(GetCursorInfo(&info));
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(info.hCursor, GetCursor()); // hidden, still current
    EXPECT_EQ(ShowCursor(TRUE), 0);
    ASSERT_TRUE(GetCursorInfo(&info));
    EXPECT_EQ(info.flags, CURSOR_SHOWING);
}

TEST_F(Cursor, InfoReportsTheScreenPosition)
{
    SetCursorPos(321, 123);
    CURSORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetCursorInfo(&info));
    EXPECT_EQ(info.ptScreenPos.x, 321);
    EXPECT_EQ(info.ptScreenPos.y, 123);
}

TEST_F(Cursor, ClassCursorShowsWhenTheMouseMovesOverTheWindow)
{
    const HWND top = makeHandWindow({100, 100, 300, 300}, nullptr);
    ASSERT_NE(top, nullptr);
    TestWindow plain({10, 10, 50, 50}, WS_VISIBLE, top); // its class has no cursor
    vtest::pump();
    const HCURSOR hand = LoadCursorA(nullptr, MAKEINTRESOURCEA(32649));
    const HCURSOR starting = LoadCursorW(nullptr, IDC_APPSTARTING);

    SetCursor(starting);
    // Inside the top window but clear of the child, so the window's own class decides.
    platform::inbound::mouseMove(203, 197);
    ASSERT_TRUE(vtest::pumpUntil([&] { return GetCursor() == hand; }));

    // Over the child the parent is asked first and sets its own class cursor.
    SetCursor(starting);
    platform::inbound::mouseMove(120, 120);
    // Waits for the child's message and not for the hand, so the check covers a move that really
    // went to the child.
    ASSERT_TRUE(vtest::pumpUntil([&] { return plain.count(WM_SETCURSOR) > 0; }));
    EXPECT_EQ(GetCursor(), hand);

    // A parent that answers TRUE keeps whatever the cursor is.
    SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // Answering TRUE ends the handling, so neither the parent's class cursor nor a later step
        // replaces the current one.
        return m == WM_SETCURSOR ? TRUE : DefWindowProcW(h, m, w, l);
    }));
    SetCursor(starting);
    // Forgets the messages of the earlier move; otherwise the wait below would end at once.
    plain.clear();
    platform::inbound::mouseMove(121, 121);
    ASSERT_TRUE(vtest::pumpUntil([&] { return plain.count(WM_SETCURSOR) > 0; }));
    EXPECT_EQ(GetCursor(), starting);
    DestroyWindow(top);
}
