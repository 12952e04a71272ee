// The buttons and the modal run of the window system's own boxes.

#include "platform/user/modalBox.h"

#include "platform/gdi/colors.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/text.h"
#include "platform/user/capture.h"
#include "platform/user/cursor.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

#include <string>

namespace platform::user {

namespace {

// Gives modal boxes their push buttons and their message loop. createBoxButton registers the
// shared button class when first needed and makes child windows whose procedure turns clicks and
// keys into messages to the parent box. runModalBox then serves the thread's messages until the
// caller's flag turns true, which normally happens while the box handles one of those messages.
constexpr const char16_t* kButtonClass = u"vplatform.BoxButton";
constexpr WORD kClicked = 0; // BN_CLICKED

// Sends rather than posts, so the box has already acted when this returns and may have destroyed
// the button. Callers therefore do not touch the window afterwards.
void press(HWND button)
{
    const int id = static_cast<int>(GetWindowLongPtrW(button, GWLP_ID));
    SendMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(id, kClicked), reinterpret_cast<LPARAM>(button));
}

void paintButton(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT r;
    GetClientRect(window, &r);
    // The mouse capture doubles as the pressed state, so nothing is stored per button. Taking or
    // releasing it must be followed by an invalidation, or the old look stays.
    const bool down = GetCapture() == window;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    FrameRect(dc, &r, GetSysColorBrush(down ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT));
    RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    FrameRect(dc, &inner, GetSysColorBrush(down ? COLOR_BTNFACE : COLOR_BTNHIGHLIGHT));
    const int length = GetWindowTextLengthW(window);
    // One extra unit holds the terminator, and the resize then cuts to what was really copied:
    // "OK" needs a buffer of 3 and ends with length 2.
    std::u16string caption(static_cast<size_t>(length) + 1, u'\0');
    caption.resize(static_cast<size_t>(GetWindowTextW(window, caption.data(), length + 1)));
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, caption.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, old);
    EndPaint(window, &ps);
}

LRESULT buttonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        paintButton(window);
        return 0;
    case WM_LBUTTONDOWN:
        SetCapture(window);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_LBUTTONUP:
        // Without the capture the press did not start here, so the release is ignored.
        if (GetCapture() == window) {
            ReleaseCapture();
            RECT r;
            GetClientRect(window, &r);
            // The capture also delivers releases outside the window, so coordinates can be
            // negative: a low word of 0xFFFB reads as -5.
            const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            InvalidateRect(window, nullptr, TRUE);
            // Only a release over the button presses it, as with every push button.
            if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
                press(window);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE)
            press(window);
        else if (wParam == VK_RETURN || wParam == VK_ESCAPE)
            SendMessageW(GetParent(window), WM_KEYDOWN, wParam, lParam);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool registerButtonClass()
{
    // Runs once, on the first call. A failure is remembered as well, so later calls do not try
    // again.
    static const bool registered = [] {
        WNDCLASSEXW button{};
        button.cbSize = sizeof button;
        button.lpfnWndProc = buttonProc;
        button.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        button.lpszClassName = kButtonClass;
        return RegisterClassExW(&button) != 0;
    }();
    return registered;
}

} // namespace

HWND createBoxButton(HWND box, const char16_t* caption, int id, int x, int y, int width, int height)
{
    if (!registerButtonClass())
        return nullptr;
    // For a child window the menu argument carries the id, which press reads back through GWLP_ID.
    return CreateWindowExW(0, kButtonClass, caption, WS_CHILD | WS_VISIBLE, x, y, width, height, box,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

// The flag is taken by reference and read again before each wait. GetMessageW blocks, so a change
// made without a message reaching this thread goes unnoticed until the next one arrives.
void runModalBox(HWND box, HWND owner, HWND focus, const bool& done)
{
    // An owner that was already disabled, say by another box, must stay disabled afterwards.
    const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled)
        EnableWindow(owner, FALSE);
    // Shown last: a user who sees the box finds it ready for the keyboard and the mouse.
    SetForegroundWindow(box);
    SetFocus(focus ? focus : box);
    ShowWindow(box, SW_SHOW);

    MSG m{};
    while (!done) {
        const BOOL got = GetMessageW(&m, nullptr, 0, 0);
        if (got == 0) {
            // The quit was meant for the thread's loop: it goes back there.
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        // On an error there is no message to dispatch, so the run ends instead of spinning.
        if (got < 0)
            break;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }

    if (ownerWasEnabled)
        EnableWindow(owner, TRUE);
}

} // namespace platform::user
