// What a window holds: its procedure, user data, extra bytes, styles and text.

#include "platform/sys/errors.h"
#include "platform/sys/kernel.h"
#include "platform/user/internal/windowSystem.h"

#include <algorithm>
#include <cstring>

using namespace platform::user;
using platform::internal::systemLock;

namespace {

// Chooses between LONG_PTR and LONG when an index points into the window's extra bytes; in
// readLocked the named indexes give the same value for either.
enum class Width { Pointer, Long };

// The caller holds systemLock(). The named indexes pick a field of the record; other values are
// byte offsets into w.extra. An empty result means the index is neither, so a stored 0 stays
// distinct from a failure.
std::optional<LONG_PTR> readLocked(WindowRecord& w, int index, Width width)
{
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w.proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w.instance);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(w.isChild() ? w.parent : w.owner);
    case GWLP_ID:
        return w.id;
    case GWL_STYLE:
        // Going through LONG keeps the sign of a 32-bit value: style 0x80000000 comes back as a
        // negative number, also where LONG_PTR is wider. setStyle returns the old style the same
        // way.
        return static_cast<LONG>(w.style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(w.exStyle);
    case GWLP_USERDATA:
        return w.userData;
    default:
        break;
    }
    const size_t size = width == Width::Pointer ? sizeof(LONG_PTR) : sizeof(LONG);
    // The whole value must fit, not just its first byte. With 8 extra bytes, a LONG at index 4
    // ends at 8 and is read; an 8-byte LONG_PTR there would end at 12 and is refused. Negative
    // indexes without a case above stop here too.
    if (index < 0 || static_cast<size_t>(index) + size > w.extra.size())
        return std::nullopt;
    if (width == Width::Pointer) {
        LONG_PTR v;
        // Copied bytewise because the index may be any offset, not only one aligned for the type.
        std::memcpy(&v, w.extra.data() + index, size);
        return v;
    }
    LONG v;
    std::memcpy(&v, w.extra.data() + index, size);
    return v;
}

LONG_PTR getLong(HWND window, int index, Width width)
{
    SystemGuard guard(systemLock());
    // Reading works on the desktop window as well; setLong looks its window up with
    // findWindowLocked, which turns the desktop away.
    WindowRecord* w = findWindowOrDesktopLocked(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::optional<LONG_PTR> v = readLocked(*w, index, width);
    if (!v) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return *v;
}

// Works in two locked steps with WM_STYLECHANGING between them, so the lock is not held by this
// function while a window procedure runs. The record pointer is not kept across the message: the
// handler may destroy the window, and then the second lookup ends the call with 0.
LONG_PTR setStyle(HWND window, int index, DWORD value)
{
    DWORD old;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        old = index == GWL_STYLE ? w->style : w->exStyle;
    }
    STYLESTRUCT change{old, value};
    // The handler gets the address of change and may edit styleNew; what it leaves there is what
    // gets stored, not the caller's value.
    sendMessage(window, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w)
            return 0;
        if (index == GWL_STYLE) {
            w->style = change.styleNew;
        } else {
            // Always-on-top changes only through SetWindowPos, where the z-order follows.
            w->exStyle = (change.styleNew & ~WS_EX_TOPMOST) | (w->exStyle & WS_EX_TOPMOST);
        }
    }
    sendMessage(window, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
    syncSurfaceOf(window);
    return static_cast<LONG>(old);
}

LONG_PTR setLong(HWND window, int index, LONG_PTR value, Width width)
{
    SetLastError(ERROR_SUCCESS); // the old value may be 0
    // Styles branch off before the lock is taken, since setStyle locks for itself and sends
    // messages.
    if (index == GWL_STYLE || index == GWL_EXSTYLE)
        return setStyle(window, index, static_cast<DWORD>(value));
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Besides fetching the return value, this checks the index, and the copies into w->extra in
    // the default case below rely on that check.
    std::optional<LONG_PTR> old = readLocked(*w, index, width);
    if (!old) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC:
        if (!value) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_HINSTANCE:
        w->instance = reinterpret_cast<HINSTANCE>(value);
        break;
    case GWLP_HWNDPARENT:
        // For a child nothing is changed, and the value returned is its parent.
        if (!w->isChild())
            w->owner = reinterpret_cast<HWND>(value);
        break;
    case GWLP_ID:
        w->id = value;
        break;
    case GWLP_USERDATA:
        w->userData = value;
        break;
    default:
        if (width == Width::Pointer) {
            std::memcpy(w->extra.data() + index, &value, sizeof(LONG_PTR));
        } else {
            const auto v = static_cast<LONG>(value);
            std::memcpy(w->extra.data() + index, &v, sizeof(LONG));
        }
        break;
    }
    return *old;
}

// size counts the closing zero, the result does not: "Hello" into a buffer of 4 writes "Hel" and a
// zero and returns 3. Without a buffer or room nothing is written.
int copyText(const std::u16string& text, LPWSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    const int n = std::min(static_cast<int>(text.size()), size - 1);
    std::copy_n(text.begin(), n, buffer);
    buffer[n] = 0;
    return n;
}

// False for an unknown window too, so callers then take the path that reads the record under the
// lock.
bool ownedByCaller(HWND window)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    return w && w->queue.get() == &currentQueueLocked();
}

} // namespace

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value)
{
    return setLong(window, index, value, Width::Pointer);
}

LONG_PTR GetWindowLongPtrW(HWND window, int index)
{
    return getLong(window, index, Width::Pointer);
}

LONG SetWindowLongW(HWND window, int index, LONG value)
{
    return static_cast<LONG>(setLong(window, index, value, Width::Long));
}

LONG GetWindowLongW(HWND window, int index)
{
    return static_cast<LONG>(getLong(window, index, Width::Long));
}

int GetDlgCtrlID(HWND window)
{
    return static_cast<int>(GetWindowLongPtrW(window, GWLP_ID));
}

DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (processId)
        *processId = GetCurrentProcessId();
    // The desktop's record is made without a queue; findWindowLocked does not return it, so it
    // never gets as far as this line.
    return w->queue->threadId;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text)
{
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return sendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int size)
{
    // A window of the calling thread is asked by message, so its procedure can supply the text.
    // For another thread's window the stored text is read instead, without a message to that
    // thread. A negative size becomes 0 before the cast to the unsigned WPARAM.
    if (ownedByCaller(window))
        return static_cast<int>(
            sendMessage(window, WM_GETTEXT, static_cast<WPARAM>(std::max(size, 0)), reinterpret_cast<LPARAM>(buffer)));
    return InternalGetWindowText(window, buffer, size);
}

int GetWindowTextLengthW(HWND window)
{
    if (ownedByCaller(window))
        return static_cast<int>(sendMessage(window, WM_GETTEXTLENGTH, 0, 0));
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    return w ? static_cast<int>(w->text.size()) : 0;
}

int InternalGetWindowText(HWND window, LPWSTR buffer, int size)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return copyText(w->text, buffer, size);
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

namespace platform::user {

// The default handling of the text messages, on the window's own thread.
LRESULT defaultTextMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETTEXT) {
        {
            SystemGuard guard(systemLock());
            WindowRecord* w = findWindowLocked(window);
            if (!w)
                return FALSE;
            const auto* text = reinterpret_cast<LPCWSTR>(lParam);
            // The text is copied into the record, so the caller's buffer is not needed after the
            // message. Null empties it.
            w->text = text ? std::u16string(text) : std::u16string();
        }
        // Called once the block above has released the lock, as in setStyle.
        syncSurfaceOf(window);
        return TRUE;
    }
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w)
        return 0;
    if (message == WM_GETTEXTLENGTH)
        return static_cast<LRESULT>(w->text.size());
    // Whatever is neither WM_SETTEXT nor WM_GETTEXTLENGTH is handled as WM_GETTEXT, so callers
    // must pass just these three messages.
    return copyText(w->text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
}

} // namespace platform::user
