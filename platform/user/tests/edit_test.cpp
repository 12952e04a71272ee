/*
 * Drives the system's edit control with keys, mouse and messages, and checks its text, selection,
 * notifications, clipboard use and colours. Input goes in through platform::inbound and
 * vtest::pump() then lets the windows handle it, so a test reads results after a pump. Field puts
 * a focused control in a parent that records what it receives, and the tests compare that record
 * with the notification codes they expect. The clipboard outlives a single control, which lets one
 * test copy from one field and paste into another.
 */
#include "platform/user/edit.h"

#include "platform/gdi/colors.h"
#include "platform/gdi/objects.h"
#include "platform/sys/globalMemory.h"
#include "platform/user/capture.h"
#include "platform/user/clipboard.h"
#include "platform/user/inbound.h"
#include "platform/user/tests/testWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using platform::inbound::MouseButton;
using platform::inbound::Press;
using vtest::TestWindow;

namespace {

// Pumps after the release, so the control has handled the key by the time the caller reads its
// text or selection.
void tap(UINT vk)
{
    platform::inbound::key(vk, Press::Down);
    platform::inbound::key(vk, Press::Up);
    vtest::pump();
}

// Keys held while `vk` is tapped.
void chord(const std::vector<UINT>& held, UINT vk)
{
    // The held keys go down without a pump of their own; they are already ahead of `vk` in the
    // input when tap() pumps. They come up after that pump, so the control still sees them held
    // while it handles the key.
    for (UINT h : held)
        platform::inbound::key(h, Press::Down);
    tap(vk);
    for (UINT h : held)
        platform::inbound::key(h, Press::Up);
    vtest::pump();
}

// Letters and digits have the ASCII code of the capital or digit as their virtual key, so 'a' is
// tapped as 'A' without shift and arrives as "a". Text is limited to lower-case letters, digits,
// spaces, '.' and ':'. Another character would be taken as a key code: '-' is 0x2D, which is
// VK_INSERT. The colon assumes a layout that has it on shift and VK_OEM_1.
void type(const char* text)
{
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (c >= 'a' && c <= 'z')
            tap(static_cast<UINT>(c - 'a' + 'A'));
        else if (c == '.')
            tap(VK_OEM_PERIOD);
        else if (c == ':')
            chord({VK_SHIFT}, VK_OEM_1);
        else
            tap(static_cast<UINT>(c));
    }
}

std::u16string textOf(HWND w)
{
    // Holds 511 characters and the terminator; a longer text comes back cut.
    char16_t buffer[512] = {};
    GetWindowTextW(w, buffer, 512);
    return buffer;
}

std::pair<DWORD, DWORD> selectionOf(HWND w)
{
    DWORD start = 0;
    DWORD end = 0;
    // The pointer form gives full 32-bit positions, where the message's return value packs both
    // into 16 bits each.
    SendMessageW(w, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

void putOnClipboard(const char16_t* text)
{
    // A failed ASSERT leaves this helper but not the calling test, which then goes on with the old
    // clipboard contents.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // The terminator is counted, since readers of CF_UNICODETEXT find the end by it:
    // "first\r\nsecond" is 13 characters, so 28 bytes.
    const size_t bytes = (std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(GlobalLock(block), text, bytes);
    GlobalUnlock(block);
    // The block must be movable, and once this succeeds it belongs to the system, so it is not
    // freed here.
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
}

std::u16string clipboardText()
{
    std::u16string out;
    if (!OpenClipboard(nullptr))
        return out;
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
        // Copied before the unlock and the close, because the block remains the clipboard's. An
        // empty result can mean no text or a clipboard that did not open.
        out = static_cast<const char16_t*>(GlobalLock(block));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return out;
}

// A top-level window at (100, 100) with an edit control at (10, 10), 200 x 24 (or 200 x 100 with
// several lines), focused.
struct Field {
    explicit Field(DWORD style = ES_LEFT, const char16_t* text = u"")
        : parent({100, 100, 400, 300}, WS_VISIBLE | WS_CLIPCHILDREN)
    {
        edit = CreateWindowExW(0, u"EDIT", text, WS_CHILD | WS_VISIBLE | style, 10, 10, 200,
                               (style & ES_MULTILINE) ? 100 : 24, parent.hwnd(), reinterpret_cast<HMENU>(7),
                               nullptr, nullptr);
        // Focus is needed for typed keys to reach the control. The pump and the clear that follow
        // drop the messages of creation and focusing, so notifications() starts with what the test
        // itself causes.
        SetFocus(edit);
        vtest::pump();
        parent.clear();
    }
    // Runs before the members are destroyed, so the control goes while its parent still exists.
    ~Field() { DestroyWindow(edit); }

    // The notification codes the parent heard from the control.
    std::vector<WORD> notifications() const
    {
        // WM_COMMAND carries the control's handle in lParam, its id (7, given at creation) in the
        // low word of wParam and the notification code in the high word.
        std::vector<WORD> out;
        for (const vtest::Received& r : parent.received())
            if (r.message == WM_COMMAND && reinterpret_cast<HWND>(r.lParam) == edit && LOWORD(r.wParam) == 7)
                out.push_back(HIWORD(r.wParam));
        return out;
    }

    TestWindow parent;
    HWND edit = nullptr;
};

} // namespace

TEST(EditControl, SystemClassIsThereAndStays)
{
    WNDCLASSEXW info{};
    EXPECT_NE(GetClassInfoExW(nullptr, u"edit", &info), 0);
    EXPECT_NE(info.lpfnWndProc, nullptr);
    // The other tests create their controls from this class, so an attempt to remove it has to
    // fail and leave it findable. The two spellings also show that class names ignore case.
    EXPECT_FALSE(UnregisterClassW(u"EDIT", nullptr));
    EXPECT_NE(GetClassInfoExW(nullptr, u"EDIT", &info), 0);
}

TEST(EditControl, TypedKeysBecomeTextAndTellTheParent)
{
    Field f;
    type("10.0.0.7:2000");
    EXPECT_EQ(textOf(f.edit), u"10.0.0.7:2000");
    EXPECT_EQ(GetWindowTextLengthW(f.edit), 13);
    // One change for each of the 13 characters; the shift held for the colon adds none.
    EXPECT_EQ(f.notifications(), std::vector<WORD>(13, EN_CHANGE));
    EXPECT_EQ(selectionOf(f.edit), std::make_pair(DWORD{13}, DWORD{13}));

    // Keys that are not characters of one line change nothing.
    f.parent.clear();
    for (UINT vk : {VK_RETURN, VK_ESCAPE, VK_TAB})
        tap(vk);
    EXPECT_EQ(textOf(f.edit), u"10.0.0.7:2000");
    EXPECT_TRUE(f.notifications().empty());
}

TEST(EditControl, EditingKeys)
{
    struct Row {
        const char* name;
        std::vector<std::pair<std::vector<UINT>, UINT>> keys; // held keys and the key tapped
        const char16_t* text;
        DWORD selStart;
        DWORD selEnd;
    };
    // Typing "judge" leaves the caret at 5, where each row begins. In "left then delete" two steps
    // left reach 3, and delete takes the 'g' after the caret, giving "jude" with the caret still
    // at 3.
    const Row rows[] = {
        {"backspace", {{{}, VK_BACK}}, u"judg", 4, 4},
        {"left then delete", {{{}, VK_LEFT}, {{}, VK_LEFT}, {{}, VK_DELETE}}, u"jude", 3, 3},
        {"home then insert", {{{}, VK_HOME}, {{}, 'X'}}, u"xjudge", 1, 1},
        {"shift selects", {{{}, VK_HOME}, {{VK_SHIFT}, VK_RIGHT}, {{VK_SHIFT}, VK_RIGHT}}, u"judge", 0, 2},
        {"typing replaces the selection", {{{}, VK_HOME}, {{VK_SHIFT}, VK_END}, {{}, 'R'}}, u"r", 1, 1},
        {"left collapses a selection", {{{VK_SHIFT}, VK_HOME}, {{}, VK_LEFT}}, u"judge", 0, 0},
        {"backspace at the start", {{{}, VK_HOME}, {{}, VK_BACK}}, u"judge", 0, 0},
        {"delete at the end", {{{}, VK_DELETE}}, u"judge", 5, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Field f;
        type("judge");
        for (const auto& [held, vk] : row.keys)
            chord(held, vk);
        EXPECT_EQ(textOf(f.edit), row.text);
        EXPECT_EQ(selectionOf(f.edit), std::make_pair(row.selStart, row.selEnd));
    }
}

TEST(EditControl, SelectionMessages)
{
    Field f(ES_LEFT, u"referee");
    EXPECT_EQ(selectionOf(f.edit), std::make_pair(DWORD{0}, DWORD{0})) << "created with the caret at the start";
    SendMessageW(f.edit, EM_SETSEL, 0, -1);
    EXPECT_EQ(selectionOf(f.edit), std::make_pair(DWORD{0}, DWORD{7}));
    EXPECT_EQ(SendMessageW(f.edit, EM_GETSEL, 0, 0), MAKELRESULT(0, 7));
    SendMessageW(f.edit, EM_SETSEL, 2, 40);
    EXPECT_EQ(selectionOf(f.edit), std::make_pair(DWORD{2}, DWORD{7})) << "held to the text";
    // A start of -1 drops the selection and leaves the caret at its end, here 7.
    SendMessageW(f.edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(selectionOf(f.edit), std::make_pair(DWORD{7}, DWORD{7}));
    // Selects "ref", so the replacement gives "Chief" + "eree". The single EN_CHANGE checked below
    // also shows that moving the selection is not reported as a change.
    SendMessageW(f.edit, EM_SETSEL, 0, 3);
    SendMessageW(f.edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u"Chief"));
    EXPECT_EQ(textOf(f.edit), u"Chieferee");
    EXPECT_EQ(f.notifications(), std::vector<WORD>{EN_CHANGE});
}

TEST(EditControl, SettingTheTextStartsOverAndOneLineTellsOfIt)
{
    Field one;
    type("abc");
    one.parent.clear();
    SetWindowTextW(one.edit, u"new text");
    EXPECT_EQ(textOf(one.edit), u"new text");
    EXPECT_EQ(selectionOf(one.edit), std::make_pair(DWORD{0}, DWORD{0}));
    EXPECT_EQ(one.notifications(), std::vector<WORD>{EN_CHANGE});

    Field many(ES_MULTILINE);
    SetWindowTextW(many.edit, u"a\r\nb");
    EXPECT_EQ(textOf(many.edit), u"a\r\nb");
    EXPECT_TRUE(many.notifications().empty()) << "several lines tell only of the user's changes";
}

TEST(EditControl, SeveralLines)
{
    Field f(ES_MULTILINE);
    type("ab");
    tap(VK_RETURN);
    type("cde");
    EXPECT_EQ(textOf(f.edit), u"ab\r\ncde");
    // The caret is at column 3 of "cde" and the line above has two characters, so it stops at 2.
    // The break takes positions 2 and 3, which puts the start of the second line at 4.
    tap(VK_UP);
    EXPECT_EQ(selectionOf(f.edit), std::make_pair(DWORD{2}, DWORD{2})) << "the end of the shorter line above";
    tap(VK_DOWN);
    tap(VK_HOME);
    EXPECT_EQ(selectionOf(f.edit), std::make_pair(DWORD{4}, DWORD{4}));
    tap(VK_BACK);
    EXPECT_EQ(textOf(f.edit), u"abcde") << "a line break goes as one";
    chord({VK_CONTROL}, VK_END);
    EXPECT_EQ(selectionOf(f.edit), std::make_pair(DWORD{5}, DWORD{5}));
}

TEST(EditControl, ClipboardThroughKeysAndMessages)
{
    Field f;
    type("skater");
    chord({VK_SHIFT}, VK_HOME);
    chord({VK_CONTROL}, 'C');
    EXPECT_EQ(clipboardText(), u"skater");
    // Copying leaves the text selected; End drops the selection, so the paste appends instead of
    // replacing.
    tap(VK_END);
    chord({VK_CONTROL}, 'V');
    EXPECT_EQ(textOf(f.edit), u"skaterskater");

    SendMessageW(f.edit, EM_SETSEL, 0, 3);
    chord({VK_CONTROL}, 'X');
    EXPECT_EQ(textOf(f.edit), u"terskater");
    EXPECT_EQ(clipboardText(), u"ska");

    // One line takes a pasted text up to its first line break.
    putOnClipboard(u"first\r\nsecond");
    SendMessageW(f.edit, EM_SETSEL, 0, -1);
    SendMessageW(f.edit, WM_PASTE, 0, 0);
    EXPECT_EQ(textOf(f.edit), u"first");

    Field many(ES_MULTILINE);
    SendMessageW(many.edit, WM_PASTE, 0, 0);
    EXPECT_EQ(textOf(many.edit), u"first\r\nsecond");
    SendMessageW(many.edit, EM_SETSEL, 0, 5);
    SendMessageW(many.edit, WM_CLEAR, 0, 0);
    EXPECT_EQ(textOf(many.edit), u"\r\nsecond");
    EXPECT_EQ(clipboardText(), u"first\r\nsecond") << "clearing leaves the clipboard alone";
}

TEST(EditControl, FocusIsToldAndTheMouseSetsTheCaret)
{
    Field f(ES_LEFT, u"wwwwwwwwww");
    TestWindow other({250, 150, 270, 170}, WS_VISIBLE, f.parent.hwnd());
    SetFocus(other.hwnd());
    vtest::pump();
    EXPECT_EQ(f.notifications(), std::vector<WORD>{EN_KILLFOCUS});

    // A click at the left edge puts the caret at the start and takes the focus; a drag to the
    // right edge selects everything.
    f.parent.clear();
    RECT r;
    GetWindowRect(f.edit, &r);
    platform::inbound::mouseButton(r.left + 1, r.top + 5, MouseButton::Left, Press::Down);
    vtest::pump();
    EXPECT_EQ(GetFocus(), f.edit);
    EXPECT_EQ(f.notifications(), std::vector<WORD>{EN_SETFOCUS});
    // This point lies 30 pixels outside the control, so the move and the release reach it through
    // the capture taken on the press. The release must give the capture up again.
    platform::inbound::mouseMove(r.right + 30, r.top + 5);
    platform::inbound::mouseButton(r.right + 30, r.top + 5, MouseButton::Left, Press::Up);
    vtest::pump();
    EXPECT_EQ(selectionOf(f.edit), std::make_pair(DWORD{0}, DWORD{10}));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST(EditControl, ParentChoosesTheColours)
{
    Field f(ES_LEFT, u"");
    HBRUSH brush = CreateSolidBrush(RGB(0x20, 0x80, 0x40));
    f.parent.handler = [&](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_CTLCOLOREDIT)
            return reinterpret_cast<LRESULT>(brush);
        return std::nullopt;
    };
    InvalidateRect(f.edit, nullptr, TRUE);
    vtest::pump();
    std::optional<platform::Pixels> p = platform::captureWindow(f.edit);
    ASSERT_TRUE(p);
    // Pixels read 0xRRGGBB. The control is empty, so a point near its bottom right corner shows
    // plain background.
    EXPECT_EQ(p->at(p->width - 3, p->height - 3), 0x208040u);

    // Without an answer the control takes the system's window colour.
    f.parent.handler = nullptr;
    // The handler is taken away before the brush is deleted, so no later paint is answered with a
    // dead handle.
    InvalidateRect(f.edit, nullptr, TRUE);
    vtest::pump();
    p = platform::captureWindow(f.edit);
    ASSERT_TRUE(p);
    const DWORD window = GetSysColor(COLOR_WINDOW);
    // A COLORREF keeps red in its low byte, so red and blue change places to match the captured
    // pixel.
    EXPECT_EQ(p->at(p->width - 3, p->height - 3), ((window & 0xFF) << 16) | (window & 0xFF00) | ((window >> 16) & 0xFF));
    DeleteObject(brush);
}
