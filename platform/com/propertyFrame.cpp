// The OLE property frame: an empty page area over OK and Cancel, run modally.

#include "platform/com/propertyFrame.h"

#include "platform/gdi/colors.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/shapes.h"
#include "platform/user/cursor.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/modalBox.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace {

constexpr const char16_t* kFrameClass = u"vplatform.PropertyFrame";
constexpr int kOk = 1;     // IDOK
constexpr int kCancel = 2; // IDCANCEL
constexpr int kMargin = 8;
constexpr int kPageWidth = 320;
constexpr int kPageHeight = 200;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 24;

// Shared by OleCreatePropertyFrame and frameProc through the window's user data. It lives on the
// stack of that call, so the pointer is good only while the call runs.
struct FrameState {
    HWND ok = nullptr;
    bool done = false;
};

LRESULT frameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null for messages sent during CreateWindowExW and again during DestroyWindow, which is why
    // the cases below test it before use.
    auto* state = reinterpret_cast<FrameState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT r;
        GetClientRect(window, &r);
        // The window class has no background brush, so the whole client area is filled here.
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        // Where the pages would be.
        RECT pages{kMargin, kMargin, kMargin + kPageWidth, kMargin + kPageHeight};
        FrameRect(dc, &pages, GetSysColorBrush(COLOR_BTNSHADOW));
        EndPaint(window, &ps);
        return 0;
    }
    case WM_COMMAND:
        // With no page, OK has nothing to apply: both buttons close the frame.
        if ((LOWORD(wParam) == kOk || LOWORD(wParam) == kCancel) && state)
            state->done = true;
        return 0;
    // Only raises the flag. DefWindowProcW would destroy the window at once, while the modal loop
    // still runs on it.
    case WM_CLOSE:
        if (state)
            state->done = true;
        return 0;
    case WM_KEYDOWN:
        if ((wParam == VK_RETURN || wParam == VK_ESCAPE) && state)
            state->done = true;
        return 0;
    // Focus that lands on the frame itself is passed on to the OK button.
    case WM_SETFOCUS:
        if (state && state->ok)
            SetFocus(state->ok);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool registerFrameClass()
{
    // A local static runs the registration once, on the first call; later calls get the remembered
    // result, a failure included. Registering the same class name again would fail.
    static const bool registered = [] {
        WNDCLASSEXW frame{};
        frame.cbSize = sizeof frame;
        frame.lpfnWndProc = frameProc;
        frame.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        frame.lpszClassName = kFrameClass;
        return RegisterClassExW(&frame) != 0;
    }();
    return registered;
}

} // namespace

HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG objectCount, IUnknown** objects,
                               ULONG pageCount, const CLSID* pages, LCID, DWORD, LPVOID)
{
    if (objectCount && !objects)
        return E_POINTER;
    if (pageCount && !pages)
        return E_POINTER;
    // No class here has property pages: a frame of pages could show nothing the caller asked for.
    if (pageCount)
        return E_NOTIMPL;
    if (!registerFrameClass())
        return E_FAIL;

    // The client area comes to 8 + 320 + 8 = 336 wide and 8 + 200 + 8 + 24 + 8 = 248 high.
    const int clientWidth = kMargin + kPageWidth + kMargin;
    const int clientHeight = kMargin + kPageHeight + kMargin + kButtonHeight + kMargin;
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD exStyle = WS_EX_DLGMODALFRAME;
    RECT frame{0, 0, clientWidth, clientHeight};
    // Grows the rectangle outward by caption and borders, so left and top can turn negative; the
    // window's size is therefore taken from differences below.
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    // The cast to int lets an unsigned argument carry a negative offset: 0xFFFFFFF6 becomes -10,
    // left of or above the origin.
    POINT at{static_cast<LONG>(static_cast<int>(x)), static_cast<LONG>(static_cast<int>(y))};
    if (owner)
        ClientToScreen(owner, &at);

    FrameState state;
    HWND window = CreateWindowExW(exStyle, kFrameClass, caption ? caption : u"", style, at.x, at.y,
                                  frame.right - frame.left, frame.bottom - frame.top, owner, nullptr, nullptr, nullptr);
    if (!window)
        return E_FAIL;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    // Buttons are placed from the bottom right: top 248 - 8 - 24 = 216, Cancel at 336 - 8 - 80 =
    // 248 and OK at 248 - 8 - 80 = 160.
    const int buttonTop = clientHeight - kMargin - kButtonHeight;
    const int cancelLeft = clientWidth - kMargin - kButtonWidth;
    state.ok = platform::user::createBoxButton(window, u"OK", kOk, cancelLeft - kMargin - kButtonWidth, buttonTop,
                                               kButtonWidth, kButtonHeight);
    platform::user::createBoxButton(window, u"Cancel", kCancel, cancelLeft, buttonTop, kButtonWidth, kButtonHeight);
    platform::user::runModalBox(window, owner, state.ok, state.done);
    // Cleared before DestroyWindow, which still sends messages to frameProc.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
    return S_OK;
}
