// The widget's text, font, icon, cursor, focus, mouse capture and the clipboard.

#include "framework/win/vWidget.h"

#include "framework/win/internal/globalCopy.h"
#include "platform/sys/globalMemory.h"
#include "platform/sys/kernel.h"
#include "platform/user/clipboard.h"
#include "platform/user/cursor.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"

#include <string>

namespace vwin {

void vWidget::setCaption(const char* text)
{
    // The temporary string lives until the wide overload returns, so the pointer stays valid for
    // the whole call.
    setCaption(vcore::str(text).getWStr());
}

void vWidget::setCaption(const char16_t* text)
{
    // Null text clears the caption; without a window nothing happens.
    if (HWND h = winId())
        SetWindowTextW(h, text ? text : u"");
}

vcore::str vWidget::caption()
{
    HWND h = winId();
    if (!h)
        return vcore::str();
    // Another thread reads the text without sending: it never waits for the window's thread.
    const bool own = isGuiThread();
    const int n = GetWindowTextLengthW(h);
    // One unit more for the terminating zero: a length of 5 asks for 6 units.
    vcore::str text(static_cast<uint32_t>(n + 1));
    text.allocBuffer(static_cast<uint32_t>(n + 1), true);
    const int got = own ? GetWindowTextW(h, text.getWStr(), n + 1) : InternalGetWindowText(h, text.getWStr(), n + 1);
    // The copied count, not the earlier length, sets the final size; a failed read gives an empty
    // string.
    text.updateWStr(static_cast<uint32_t>(got > 0 ? got : 0));
    return text;
}

int vWidget::setFont(HFONT f)
{
    HWND h = winId();
    return h ? static_cast<int>(SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE)) : 0;
}

int vWidget::attachFont(vFont& f)
{
    HFONT handle = f.detach();
    // Kept even when there is no window, in which case the result is 0.
    _font.set(handle);
    return setFont(handle);
}

vIcon vWidget::icon() const
{
    HWND h = winId();
    return h ? vIcon(reinterpret_cast<HICON>(SendMessageW(h, WM_GETICON, ICON_SMALL, 0))) : vIcon();
}

bool vWidget::setIcon(HICON icon)
{
    HWND h = winId();
    return h && SendMessageW(h, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon)) != 0;
}

bool vWidget::showCursor(bool show)
{
    // The system keeps a display counter, so hides and shows must balance: from 0 a hide gives -1
    // and false, the next show 0 and true.
    return ShowCursor(show) >= 0;
}

void vWidget::setCursor(const char* id)
{
    // A null id removes the cursor from the screen.
    SetCursor(id ? LoadCursorA(nullptr, id) : nullptr);
}

void vWidget::grabMouse()
{
    if (HWND h = winId())
        SetCapture(h);
}

void vWidget::releaseMouse()
{
    ReleaseCapture();
}

bool vWidget::hasMouse() const
{
    HWND h = winId();
    // Without the null check, a widget with no window would match when nothing holds the capture.
    return h && GetCapture() == h;
}

void vWidget::setFocus()
{
    if (HWND h = winId())
        SetFocus(h);
}

void vWidget::clearFocus()
{
    SetFocus(nullptr);
}

bool vWidget::hasFocus() const
{
    HWND h = winId();
    return h && GetFocus() == h;
}

bool vWidget::copyToClipboard(const char16_t* text)
{
    HWND h = winId();
    // Opening with a real window matters: emptying makes it the clipboard's owner, which setting
    // data requires.
    if (!h || !OpenClipboard(h))
        return false;
    const char16_t* value = text ? text : u"";
    // With its terminating zero.
    const size_t n = std::char_traits<char16_t>::length(value) + 1;
    // Copied before the clipboard is emptied, so a failed allocation leaves the old contents. For
    // "ab", n is 3 and 6 bytes are copied.
    HGLOBAL memory = internal::globalCopy(value, n * sizeof(char16_t));
    if (!memory) {
        CloseClipboard();
        return false;
    }
    EmptyClipboard();
    const bool accepted = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    // Once accepted, the memory belongs to the system and must not be freed here.
    if (!accepted)
        GlobalFree(memory); // refused: it is still ours
    CloseClipboard();
    return accepted;
}

} // namespace vwin
