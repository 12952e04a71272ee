// The program the desktop tests start on their own X server (QT_QPA_PLATFORM=xcb). Its argument
// says what it shows; it writes what the window system did on standard output, a line each:
//   activation     a window "First", then a tool window "Tool"; "active <caption>" whenever the
//                  window system activates one of them. Runs until it is ended.
//   propertyFrame  a window "Owner" and over it the property frame "Camera" at (40, 30) of the
//                  owner's client area; once the frame shows, "frame <x> <y> ok <x> <y> cancel
//                  <x> <y> owner <0|1>" (the frame's top-left corner, its buttons' middles, all
//                  on the screen, and whether the owner is enabled), then "result <hex>" once it
//                  is closed, and it ends.
//   painting       a window "Painting" that draws text on the main thread without a pause, in a
//                  new size at every paint; "painting" once it has painted. At its first paint
//                  it makes a global, as the font machinery does, which writes "a global was
//                  taken down" on standard error when it is destroyed. Runs until it is ended.

#include "platform/com/propertyFrame.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/user/paint.h"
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

struct MadeWhilePainting {
    ~MadeWhilePainting() { std::fputs("a global was taken down\n", stderr); }
};

// Every paint draws in a size and width not drawn before (2,000 of them), so that every glyph is
// drawn anew, and asks for the next paint.
LRESULT paintingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PAINT)
        return DefWindowProcW(window, message, wParam, lParam);
    static int paints = 0;
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    LOGFONTW log{};
    log.lfHeight = -(10 + paints % 50);
    log.lfWidth = 3 + (paints / 50) % 40;
    HFONT font = CreateFontIndirectW(&log);
    HGDIOBJ before = SelectObject(dc, font);
    RECT r{0, 0, 300, 200};
    DrawTextW(dc, u"5.75 6.00 -1.00 +2 \u00E4\u00F6\u00DF", -1, &r, DT_LEFT | DT_WORDBREAK);
    SelectObject(dc, before);
    DeleteObject(font);
    EndPaint(window, &paint);
    if (paints++ == 0) {
        static MadeWhilePainting made;
        std::printf("painting\n");
        std::fflush(stdout);
    }
    InvalidateRect(window, nullptr, FALSE);
    return 0;
}

int painting()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = paintingProcedure;
    wc.lpszClassName = u"vtest.desktopChild.painting";
    if (!RegisterClassExW(&wc) ||
        !CreateWindowExW(0, wc.lpszClassName, u"Painting", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200,
                         nullptr, nullptr, nullptr, nullptr))
        return 2;
    MSG m{};
    while (GetMessageW(&m, nullptr, 0, 0) > 0)
        DispatchMessageW(&m);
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
    if (what == "painting")
        return painting();
    return 2;
}
