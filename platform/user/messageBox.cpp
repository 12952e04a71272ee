// The message box: measured to its text, centred on the primary screen, and run modally.

#include "platform/user/messageBox.h"

#include "platform/gdi/colors.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/text.h"
#include "platform/sys/errors.h"
#include "platform/user/cursor.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/modalBox.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

#include <algorithm>
#include <string>

namespace {

constexpr const char16_t* kBoxClass = u"vplatform.MessageBox";
constexpr const char16_t* kTextClass = u"vplatform.MessageBoxText";
// The text's window holds the text as its caption, where a program or a test reads it.
constexpr intptr_t kTextId = 0xFFFF;
// The low four bits of the type choose the set of buttons. Masking them out lets a caller pass
// icon bits without being refused.
constexpr UINT kButtonTypeMask = 0x0000000F;
constexpr int kMargin = 16;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;
constexpr int kMaxTextWidth = 480;

// Lives on the stack of MessageBoxW, and boxProc reaches it through the window's user data.
// Setting done is how the procedure asks the modal loop to end.
struct BoxState {
    HWND button = nullptr;
    bool done = false;
};

// Widens byte by byte, with no code page involved. A null text gives an empty string.
std::u16string wide(LPCSTR text)
{
    std::u16string out;
    // The cast to unsigned char prevents sign extension where char is signed: byte 0xE9 must
    // become 0x00E9, not 0xFFE9.
    for (; text && *text; ++text)
        out.push_back(static_cast<unsigned char>(*text));
    return out;
}

// Used for both measuring and drawing, so that lines break at the same places. It is a stock
// object and is not deleted.
HFONT boxFont()
{
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

bool isPressKey(WPARAM key)
{
    return key == VK_RETURN || key == VK_SPACE || key == VK_ESCAPE;
}

LRESULT textProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PAINT)
        return DefWindowProcW(window, message, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT r;
    GetClientRect(window, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    const int length = GetWindowTextLengthW(window);
    // The extra element leaves room for the terminator that GetWindowTextW writes; the resize then
    // cuts the string to the characters really copied.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
    HGDIOBJ old = SelectObject(dc, boxFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // The wrapping flags must stay the same as in measure, or the text could need more height than
    // its window was given. DT_NOPREFIX shows an ampersand as it is.
    DrawTextW(dc, text.c_str(), -1, &r, DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    EndPaint(window, &ps);
    return 0;
}

LRESULT boxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null while CreateWindowExW is still running and again during destruction, so each use below
    // checks it first.
    auto* state = reinterpret_cast<BoxState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT r;
        GetClientRect(window, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        EndPaint(window, &ps);
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK && state)
            state->done = true;
        return 0;
    // Only sets the flag. The default handling would destroy the window here, while MessageBoxW
    // still has to leave its loop and destroy it itself.
    case WM_CLOSE:
        if (state)
            state->done = true;
        return 0;
    case WM_KEYDOWN:
        if (isPressKey(wParam) && state)
            state->done = true;
        return 0;
    // Passes the keyboard on to the button. The button is null until it has been created, and then
    // the focus stays with the box.
    case WM_SETFOCUS:
        if (state && state->button)
            SetFocus(state->button);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool registerClasses()
{
    // The initialiser runs once, even when several threads open their first box together. Its
    // result is kept, so a failed registration is not tried again.
    static const bool registered = [] {
        WNDCLASSEXW box{};
        box.cbSize = sizeof box;
        box.lpfnWndProc = boxProc;
        box.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        box.lpszClassName = kBoxClass;
        WNDCLASSEXW text = box;
        text.lpfnWndProc = textProc;
        text.lpszClassName = kTextClass;
        return RegisterClassExW(&box) != 0 && RegisterClassExW(&text) != 0;
    }();
    return registered;
}

// The text's size in the box's font, wrapped at kMaxTextWidth.
SIZE measure(const std::u16string& text)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, boxFont());
    // DT_CALCRECT draws nothing and writes the needed size into r. The width given here is where
    // lines wrap.
    RECT r{0, 0, kMaxTextWidth, 0};
    DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

} // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    const std::u16string body = wide(text);
    const std::u16string title = wide(caption);
    // A null caption is handed on as null so that MessageBoxW can put its default title there; an
    // empty caption stays empty.
    return MessageBoxW(owner, body.c_str(), caption ? title.c_str() : nullptr, type);
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    if ((type & kButtonTypeMask) != MB_OK) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    if (!registerClasses())
        return 0;
    const std::u16string body = text ? text : u"";
    const std::u16string title = caption ? caption : u"Error";
    const SIZE textSize = measure(body);
    // A text of 200 by 32 gives a client width of 200 + 32 = 232 and a height of 16 + 32 + 8 + 26
    // + 16 = 98. The button then sits at (72, 56), 8 below the end of the text at 48.
    const int clientWidth = std::max<int>(textSize.cx, kButtonWidth) + 2 * kMargin;
    const int clientHeight = kMargin + textSize.cy + kMargin / 2 + kButtonHeight + kMargin;
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    // The adjusted rectangle grows outwards from the client area, so its left and top can be
    // negative and the size has to come from differences.
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;

    BoxState state;
    HWND box = CreateWindowExW(exStyle, kBoxClass, title.c_str(), style, x, y, width, height, owner, nullptr,
                               nullptr, nullptr);
    if (!box)
        return 0;
    // Must come before the modal loop, or boxProc would have no flag to set and no button to
    // focus.
    SetWindowLongPtrW(box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    CreateWindowExW(0, kTextClass, body.c_str(), WS_CHILD | WS_VISIBLE, kMargin, kMargin, clientWidth - 2 * kMargin,
                    textSize.cy, box, reinterpret_cast<HMENU>(kTextId), nullptr, nullptr);
    state.button = platform::user::createBoxButton(box, u"OK", IDOK, (clientWidth - kButtonWidth) / 2,
                                                   clientHeight - kMargin - kButtonHeight, kButtonWidth,
                                                   kButtonHeight);
    platform::user::runModalBox(box, owner, state.button, state.done);
    // Detaches the state first, so messages that arrive during destruction find a null pointer.
    SetWindowLongPtrW(box, GWLP_USERDATA, 0);
    DestroyWindow(box);
    // Closing the box or pressing Escape gives this result too.
    return IDOK;
}
