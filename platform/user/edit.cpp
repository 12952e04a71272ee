// The edit control's procedure: its text and selection, keyboard and mouse editing, the
// clipboard and the notifications to its parent.

#include "platform/user/edit.h"

#include "platform/sys/globalMemory.h"
#include "platform/user/clipboard.h"
#include "platform/user/cursor.h"
#include "platform/user/input.h"
#include "platform/user/internal/editState.h"
#include "platform/user/internal/windowSystem.h"

#include <algorithm>
#include <cstring>

namespace platform::user {

namespace {

// The pointer sits at offset 0 of the window's extra bytes. It is null before WM_NCCREATE stores
// it and after WM_NCDESTROY clears it, and editProc then falls back to default handling.
EditState* stateOf(HWND window)
{
    return reinterpret_cast<EditState*>(GetWindowLongPtrW(window, 0));
}

// Sent, not posted, so the parent's handler runs before this returns and may even destroy the
// control. Callers therefore notify as their last step and don't touch the state afterwards.
void notifyParent(const EditState& e, WORD code)
{
    // GetParent gives the owner for a popup window, so the style is tested first and only a real
    // parent is told.
    if (!(GetWindowLongW(e.window, GWL_STYLE) & WS_CHILD))
        return;
    HWND parent = GetParent(e.window);
    if (!parent)
        return;
    const WORD id = static_cast<WORD>(GetWindowLongPtrW(e.window, GWLP_ID));
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(e.window));
}

// The window keeps a copy of the text, so that other threads read it without asking the
// control.
void storeText(const EditState& e)
{
    // Goes straight to the default procedure: SetWindowTextW would send WM_SETTEXT back to
    // editProc, which resets the caret and the scrolling.
    DefWindowProcW(e.window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(e.text.c_str()));
}

// Scrolls first, so that the paint this asks for already uses the new offsets.
void showChange(EditState& e)
{
    scrollEditToCaret(e);
    InvalidateRect(e.window, nullptr, TRUE);
}

// The window's copy is stored before the parent hears of the change, so a handler that reads the
// text gets the new one.
void textChanged(EditState& e)
{
    storeText(e);
    showChange(e);
    notifyParent(e, EN_CHANGE);
}

// Replaces the selection; the caret follows the new text. False when nothing changed.
bool replaceSelection(EditState& e, const std::u16string& with)
{
    // Both ends are read before the anchor and caret are overwritten. With "hello", selection 1 to
    // 3 and the new text "X", the result is "hXlo" with the caret at 2.
    const size_t start = e.selStart();
    const size_t end = e.selEnd();
    if (start == end && with.empty())
        return false;
    e.text.replace(start, end - start, with);
    e.anchor = e.caret = start + with.size();
    return true;
}

std::u16string selectedText(const EditState& e)
{
    return e.text.substr(e.selStart(), e.selEnd() - e.selStart());
}

// A position never falls between the CR and the LF of a line break.
size_t stepLeft(const EditState& e, size_t pos)
{
    if (pos == 0)
        return 0;
    // In "a\r\nb" a step left from 3 lands on 1, and stepRight goes from 1 to 3. A lone LF counts
    // as one step.
    if (pos >= 2 && e.text[pos - 1] == u'\n' && e.text[pos - 2] == u'\r')
        return pos - 2;
    return pos - 1;
}

size_t stepRight(const EditState& e, size_t pos)
{
    if (pos >= e.text.size())
        return e.text.size();
    if (e.text[pos] == u'\r' && pos + 1 < e.text.size() && e.text[pos + 1] == u'\n')
        return pos + 2;
    return pos + 1;
}

// True only once the clipboard has taken the text; cut relies on this before it deletes anything.
bool copySelection(const EditState& e)
{
    const std::u16string text = selectedText(e);
    if (text.empty())
        return false;
    if (!OpenClipboard(e.window))
        return false;
    bool placed = false;
    // The terminating null is copied too: "ab" needs 3 units, 6 bytes.
    const SIZE_T bytes = (text.size() + 1) * sizeof(char16_t);
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* p = GlobalLock(block)) {
            std::memcpy(p, text.c_str(), bytes);
            GlobalUnlock(block);
            // Emptied only after the block is filled, so a failed allocation or lock leaves the
            // old clipboard contents in place.
            EmptyClipboard();
            placed = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        }
        // After a successful SetClipboardData the block belongs to the system and must not be
        // freed here.
        if (!placed)
            GlobalFree(block);
    }
    CloseClipboard();
    return placed;
}

// The clipboard's text, read within its block; Unicode text first, else 8-bit text.
std::u16string clipboardText(HWND window)
{
    std::u16string out;
    if (!OpenClipboard(window))
        return out;
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
        // The block's size bounds the search for the null, so text without a terminator is not
        // read past its end. The block stays the clipboard's: it is unlocked but never freed.
        const SIZE_T n = GlobalSize(block) / sizeof(char16_t);
        if (const auto* p = static_cast<const char16_t*>(GlobalLock(block))) {
            out.assign(p, std::find(p, p + n, u'\0'));
            GlobalUnlock(block);
        }
    } else if (HANDLE bytes = GetClipboardData(CF_TEXT)) {
        const SIZE_T n = GlobalSize(bytes);
        if (const auto* p = static_cast<const unsigned char*>(GlobalLock(bytes))) {
            // Each byte becomes the code unit of the same value, so 0xE9 gives U+00E9; no code
            // page is consulted.
            for (SIZE_T i = 0; i < n && p[i]; ++i)
                out.push_back(static_cast<char16_t>(p[i]));
            GlobalUnlock(bytes);
        }
    }
    CloseClipboard();
    return out;
}

void paste(EditState& e)
{
    std::u16string text = clipboardText(e.window);
    if (!e.multiLine) {
        // One line takes the text up to its first line break.
        const size_t brk = text.find_first_of(u"\r\n");
        if (brk != std::u16string::npos)
            text.erase(brk);
    }
    if (replaceSelection(e, text))
        textChanged(e);
}

void cut(EditState& e)
{
    // The order matters: when the copy fails, the selection stays in the text.
    if (copySelection(e) && replaceSelection(e, u""))
        textChanged(e);
}

void clear(EditState& e)
{
    if (replaceSelection(e, u""))
        textChanged(e);
}

// Moves the caret; with `extend` the selection grows from its anchor, else it collapses.
void moveCaret(EditState& e, size_t pos, bool extend)
{
    // Callers may pass a position beyond the text; it is held to the end.
    e.caret = std::min(pos, e.text.size());
    if (!extend)
        e.anchor = e.caret;
    showChange(e);
}

// The same x on another line, `delta` lines away.
size_t verticalMove(const EditState& e, int delta)
{
    const std::vector<EditLine> lines = editLines(e);
    const size_t current = editLineOf(lines, e.caret);
    const long target = static_cast<long>(current) + delta;
    if (target < 0)
        return lines.front().begin;
    if (target >= static_cast<long>(lines.size()))
        return lines.back().end;
    // The x is measured anew at each move and not remembered. From x 50 to a line only 20 wide the
    // caret stops at 20, and the next move starts from 20.
    const int x = editTextX(e, lines[current], e.caret);
    return editPosAtX(e, lines[static_cast<size_t>(target)], x);
}

void keyDown(EditState& e, UINT key)
{
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const std::vector<EditLine> lines = editLines(e);
    // Refers into the local list, which describes the text before the key acts. Only Home and End
    // use it, and they don't edit.
    const EditLine& line = lines[editLineOf(lines, e.caret)];
    switch (key) {
    case VK_LEFT:
        // Without Shift an existing selection collapses to its edge instead of stepping: with 2 to
        // 5 selected, Left goes to 2 and Right to 5.
        moveCaret(e, !shift && e.anchor != e.caret ? e.selStart() : stepLeft(e, e.caret), shift);
        break;
    case VK_RIGHT:
        moveCaret(e, !shift && e.anchor != e.caret ? e.selEnd() : stepRight(e, e.caret), shift);
        break;
    case VK_HOME:
        moveCaret(e, ctrl ? 0 : line.begin, shift);
        break;
    case VK_END:
        moveCaret(e, ctrl ? e.text.size() : line.end, shift);
        break;
    case VK_UP:
    case VK_DOWN:
        if (e.multiLine)
            moveCaret(e, verticalMove(e, key == VK_UP ? -1 : 1), shift);
        break;
    case VK_DELETE:
        if (shift) {
            cut(e);
        } else {
            // With nothing selected, the next character is selected first so that clear removes
            // it; a CR LF pair goes as a whole. At the end of the text the selection stays empty
            // and nothing happens.
            if (e.anchor == e.caret)
                e.caret = stepRight(e, e.caret);
            clear(e);
        }
        break;
    case VK_INSERT:
        if (ctrl)
            copySelection(e);
        else if (shift)
            paste(e);
        break;
    default:
        break;
    }
}

// Takes the characters made from key presses. The Delete key produces none and is handled in
// keyDown.
void character(EditState& e, char16_t c)
{
    switch (c) {
    case 0x03: // Ctrl+C
        copySelection(e);
        return;
    case 0x16: // Ctrl+V
        paste(e);
        return;
    case 0x18: // Ctrl+X
        cut(e);
        return;
    case u'\b':
        // Backspace selects the character to the left and clears it. At position 0 the selection
        // stays empty, so the parent is not told of a change.
        if (e.anchor == e.caret)
            e.anchor = stepLeft(e, e.caret);
        clear(e);
        return;
    case u'\r':
    case u'\n':
        // Either character inserts the full pair, so typed line breaks always have the same form.
        if (e.multiLine && replaceSelection(e, u"\r\n"))
            textChanged(e);
        return;
    case u'\t':
        if (e.multiLine && replaceSelection(e, u"\t"))
            textChanged(e);
        return;
    default:
        break;
    }
    // Drops the remaining control characters, Escape among them, and DEL.
    if (c < 0x20 || c == 0x7F)
        return;
    if (replaceSelection(e, std::u16string(1, c)))
        textChanged(e);
}

// The text position under a client point.
size_t positionAt(const EditState& e, int x, int y)
{
    const std::vector<EditLine> lines = editLines(e);
    size_t index = 0;
    if (e.multiLine) {
        const int row = (y - kEditMargin) / std::max(1, editLineHeight(e)) + e.firstLine;
        index = static_cast<size_t>(std::clamp(row, 0, static_cast<int>(lines.size()) - 1));
    }
    return editPosAtX(e, lines[index], x - kEditMargin + e.scrollX);
}

void setSelection(EditState& e, WPARAM start, LPARAM end)
{
    // Narrowing to int first makes -1 come out negative whether the sender passed it as 32 or 64
    // bits.
    const auto s = static_cast<long long>(static_cast<int>(start));
    const auto t = static_cast<long long>(static_cast<int>(end));
    const size_t size = e.text.size();
    if (s < 0) {
        // No selection: the caret stays where it is.
        e.anchor = e.caret;
    } else {
        e.anchor = std::min(static_cast<size_t>(s), size);
        // The caret may end up before the anchor: start 5 and end 2 keep the caret at 2. Start 0
        // and end -1 select the whole text.
        e.caret = t < 0 ? size : std::min(static_cast<size_t>(t), size);
    }
    showChange(e);
}

LRESULT getSelection(const EditState& e, WPARAM start, LPARAM end)
{
    const auto s = static_cast<DWORD>(e.selStart());
    const auto t = static_cast<DWORD>(e.selEnd());
    if (auto* p = reinterpret_cast<DWORD*>(start))
        *p = s;
    if (auto* p = reinterpret_cast<DWORD*>(end))
        *p = t;
    // The two pointers receive full 32-bit values, but each packed half is capped: a start of
    // 70000 is answered as 65535.
    return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(std::min<DWORD>(s, 0xFFFF)), static_cast<WORD>(std::min<DWORD>(t, 0xFFFF))));
}

LRESULT copyOut(const std::u16string& text, LPWSTR buffer, WPARAM size)
{
    if (!buffer || size == 0)
        return 0;
    // The size counts characters with the terminating null. For "hello" and a size of 4, the
    // buffer gets "hel" and a null, and the answer is 3.
    const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
    std::copy_n(text.begin(), n, buffer);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
}

} // namespace

// Owns the EditState from WM_NCCREATE to WM_NCDESTROY. Messages outside that span find no state
// and get the default handling.
LRESULT editProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* e = new EditState;
        e->window = window;
        e->multiLine = (GetWindowLongW(window, GWL_STYLE) & ES_MULTILINE) != 0;
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // Values below 0x10000 are null or a resource ordinal, not a pointer to text.
        if (cs && reinterpret_cast<uintptr_t>(cs->lpszName) >= 0x10000)
            e->text = cs->lpszName;
        SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(e));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    EditState* e = stateOf(window);
    if (!e)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_NCDESTROY:
        // Cleared before the delete, so a later message finds null instead of a dangling pointer.
        SetWindowLongPtrW(window, 0, 0);
        delete e;
        return 0;
    case WM_SETTEXT: {
        const auto* text = reinterpret_cast<LPCWSTR>(lParam);
        e->text = text ? text : u"";
        // The old positions may lie beyond the new text, so selection and scrolling restart at 0
        // before anything uses them.
        e->anchor = e->caret = 0;
        e->scrollX = 0;
        e->firstLine = 0;
        storeText(*e);
        InvalidateRect(window, nullptr, TRUE);
        // A multi-line control tells only of the user's changes.
        if (!e->multiLine)
            notifyParent(*e, EN_CHANGE);
        return TRUE;
    }
    case WM_GETTEXT:
        return copyOut(e->text, reinterpret_cast<LPWSTR>(lParam), wParam);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(e->text.size());
    case WM_SETFONT:
        e->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(e->font);
    case WM_PAINT:
        paintEdit(*e);
        return 0;
    case WM_ERASEBKGND:
        return 1; // the paint fills the background with the colours the parent chose
    case WM_SIZE:
        // A smaller window may leave the caret out of view, so the scrolling is worked out again.
        showChange(*e);
        return 0;
    case WM_SETFOCUS:
        e->focused = true;
        InvalidateRect(window, nullptr, FALSE);
        notifyParent(*e, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        e->focused = false;
        // Losing the focus also ends a selection drag.
        e->selecting = false;
        InvalidateRect(window, nullptr, FALSE);
        notifyParent(*e, EN_KILLFOCUS);
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(static_cast<DWORD_PTR>(lParam)) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, IDC_ARROW));
            return TRUE;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_KEYDOWN:
        keyDown(*e, static_cast<UINT>(wParam));
        return 0;
    case WM_CHAR:
        character(*e, static_cast<char16_t>(wParam));
        return 0;
    case WM_LBUTTONDOWN: {
        if (GetFocus() != window)
            SetFocus(window);
        // SetFocus runs handlers of this and other windows, which may destroy the control. The
        // handle and the state are both checked again before the state is used.
        if (!IsWindow(window) || stateOf(window) != e)
            return 0;
        const size_t pos = positionAt(*e, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        moveCaret(*e, pos, (wParam & MK_SHIFT) != 0);
        e->selecting = true;
        // With the capture, moves and the button's release arrive even when the cursor leaves the
        // window.
        SetCapture(window);
        return 0;
    }
    case WM_MOUSEMOVE:
        // The anchor stays where the press put it and only the caret follows the mouse.
        if (e->selecting && (wParam & MK_LBUTTON))
            moveCaret(*e, positionAt(*e, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), true);
        return 0;
    case WM_LBUTTONUP:
        if (e->selecting) {
            // Cleared before the release, which sends WM_CAPTURECHANGED back to this procedure.
            e->selecting = false;
            if (GetCapture() == window)
                ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Another window may now get the button's release, so the drag ends here.
        e->selecting = false;
        return 0;
    case EM_GETSEL:
        return getSelection(*e, wParam, lParam);
    case EM_SETSEL:
        setSelection(*e, wParam, lParam);
        return 0;
    case EM_REPLACESEL: {
        const auto* text = reinterpret_cast<LPCWSTR>(lParam);
        // Null counts as empty text and deletes the selection.
        if (replaceSelection(*e, text ? text : u""))
            textChanged(*e);
        return 0;
    }
    case WM_CUT:
        cut(*e);
        return 0;
    case WM_COPY:
        copySelection(*e);
        return 0;
    case WM_PASTE:
        paste(*e);
        return 0;
    case WM_CLEAR:
        clear(*e);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// There is at least one line, even for empty text, and a text ending in a line break gets an empty
// last line. Ends leave out the break: "ab\r\ncd" gives 0 to 2 and 4 to 6. A lone LF also breaks a
// line, a lone CR does not.
std::vector<EditLine> editLines(const EditState& e)
{
    std::vector<EditLine> lines;
    if (!e.multiLine) {
        lines.push_back(EditLine{0, e.text.size()});
        return lines;
    }
    size_t begin = 0;
    for (size_t i = 0; i < e.text.size(); ++i) {
        if (e.text[i] != u'\n')
            continue;
        // The first test keeps the look back within this line, and within the text when it starts
        // with LF.
        const size_t end = i > begin && e.text[i - 1] == u'\r' ? i - 1 : i;
        lines.push_back(EditLine{begin, end});
        begin = i + 1;
    }
    lines.push_back(EditLine{begin, e.text.size()});
    return lines;
}

size_t editLineOf(const std::vector<EditLine>& lines, size_t pos)
{
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (pos <= lines[i].end)
            return i;
    return lines.size() - 1;
}

} // namespace platform::user
