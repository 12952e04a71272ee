// The program the desktop tests start on their own X server (QT_QPA_PLATFORM=xcb). Its argument
// says what it shows; it writes what the window system did on standard output, a line each:
//   activation     a window "First", then a tool window "Tool"; "active <caption>" whenever the
//                  window system activates one of them. Runs until it is ended.
//   propertyFrame  a window "Owner" and over it the property frame "Camera" at (40, 30) of the
//                  owner's client area; once the frame shows, "frame <x> <y> ok <x> <y> cancel
//                  <x> <y> owner <0|1>" (the frame's top-left corner, its buttons' middles, all
//                  on the screen, and whether the owner is enabled), then "result <hex>" once it
//                  is closed, and it ends.

#include "platform/com/propertyFrame.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "tests/support/messageBoxes.h"

#include <cstdio>
#include <string>

namespace {

std::string captionOf(HWND window)
{
    char16_t text[64] = {};
    GetWindowTextW(window, text, 64);
    std::string out;
    for (const char16_t* p = text; *p; ++p)
        out += static_cast<char>(*p < 0x80 ? *p : '?');
    return out;
}

LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) {
        std::printf("active %s\n", captionOf(window).c_str());
        std::fflush(stdout);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND makeWindow(const char16_t* caption, DWORD exStyle, int x, int y)
{
    static const ATOM registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = procedure;
        wc.lpszClassName = u"vtest.desktopChild";
        return RegisterClassExW(&wc);
    }();
    if (!registered)
        return nullptr;
    return CreateWindowExW(exStyle, u"vtest.desktopChild", caption, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, 300,
                           200, nullptr, nullptr, nullptr, nullptr);
}

int activation()
{
    if (!makeWindow(u"First", 0, 40, 40) || !makeWindow(u"Tool", WS_EX_TOOLWINDOW, 420, 40))
        return 2;
    MSG m{};
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return 0;
}

HWND frameOwner = nullptr;

POINT middleOf(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Runs in the frame's modal loop until the frame shows, and reports it once.
void reportFrame(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND frame = vtest::findMessageBox(u"Camera");
    if (!frame)
        return;
    HWND ok = vtest::messageBoxButton(frame, u"OK");
    HWND cancel = vtest::messageBoxButton(frame, u"Cancel");
    if (!ok || !cancel)
        return;
    KillTimer(nullptr, id);
    RECT r{};
    GetWindowRect(frame, &r);
    const POINT a = middleOf(ok);
    const POINT b = middleOf(cancel);
    std::printf("frame %ld %ld ok %ld %ld cancel %ld %ld owner %d\n", static_cast<long>(r.left),
                static_cast<long>(r.top), static_cast<long>(a.x), static_cast<long>(a.y), static_cast<long>(b.x),
                static_cast<long>(b.y), IsWindowEnabled(frameOwner) ? 1 : 0);
    std::fflush(stdout);
}

int propertyFrame()
{
    frameOwner = makeWindow(u"Owner", 0, 100, 100);
    if (!frameOwner)
        return 2;
    SetTimer(nullptr, 0, 20, reportFrame);
    IUnknown* objects[1] = {nullptr};
    const HRESULT result = OleCreatePropertyFrame(frameOwner, 40, 30, u"Camera", 1, objects, 0, nullptr, 0, 0, nullptr);
    std::printf("result %08lx\n", static_cast<unsigned long>(result));
    std::fflush(stdout);
    DestroyWindow(frameOwner);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "activation")
        return activation();
    if (what == "propertyFrame")
        return propertyFrame();
    return 2;
}
