// A window drawing itself into a device context of the caller's: PrintWindow and the default
// handling of WM_PRINT and WM_PRINTCLIENT.

#include "platform/gdi/gdi.h"
#include "platform/sys/errors.h"
#include "platform/user/internal/windowSystem.h"
#include "platform/user/paint.h"

#include <algorithm>

using namespace platform::user;
using platform::internal::systemLock;

namespace {

struct PrintLayout {
    RECT client{0, 0, 0, 0}; // window coordinates
    bool visible = false;
    struct Child {
        HWND handle;
        RECT rect; // the parent's client coordinates
    };
    std::vector<Child> children; // bottom of the z-order first, so the top ones end up on top
};

std::optional<PrintLayout> layoutOf(HWND window)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w)
        return std::nullopt;
    PrintLayout l;
    l.client = w->client;
    l.visible = isVisibleLocked(*w);
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        if (const WindowRecord* c = findWindowLocked(*it); c && (c->style & WS_VISIBLE))
            l.children.push_back(PrintLayout::Child{c->handle, c->rect});
    return l;
}

// Runs `draw` with the context's origin moved by (dx, dy) and drawing held to w x h from there.
template <typename F>
void offsetDraw(HDC dc, LONG dx, LONG dy, LONG w, LONG h, F draw)
{
    const int saved = SaveDC(dc);
    OffsetViewportOrgEx(dc, dx, dy, nullptr);
    IntersectClipRect(dc, 0, 0, w, h);
    draw();
    RestoreDC(dc, saved);
}

} // namespace

namespace platform::user {

LRESULT defaultPrint(HWND window, HDC dc, DWORD flags)
{
    std::optional<PrintLayout> l = layoutOf(window);
    if (!l || !dc)
        return 0;
    if ((flags & PRF_CHECKVISIBLE) && !l->visible)
        return 0;
    if (flags & PRF_NONCLIENT)
        paintFrameInto(window, dc);
    const LONG cw = l->client.right - l->client.left;
    const LONG ch = l->client.bottom - l->client.top;
    if (flags & PRF_ERASEBKGND)
        offsetDraw(dc, l->client.left, l->client.top, cw, ch,
                   [&] { sendMessage(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0); });
    if (flags & PRF_CLIENT)
        offsetDraw(dc, l->client.left, l->client.top, cw, ch, [&] {
            sendMessage(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), static_cast<LPARAM>(flags));
        });
    if (flags & PRF_CHILDREN) {
        for (const PrintLayout::Child& c : l->children)
            offsetDraw(dc, l->client.left + c.rect.left, l->client.top + c.rect.top, c.rect.right - c.rect.left,
                       c.rect.bottom - c.rect.top, [&] {
                           sendMessage(c.handle, WM_PRINT, reinterpret_cast<WPARAM>(dc),
                                       static_cast<LPARAM>(flags | PRF_NONCLIENT));
                       });
    }
    return 0;
}

LRESULT defaultPrintClient(HWND window, HDC dc)
{
    // A window that cannot draw itself into another context gives what it shows.
    std::optional<PrintLayout> l = layoutOf(window);
    if (!l || !l->visible || !dc)
        return 0;
    HDC source = GetDC(window);
    if (!source)
        return 0;
    BitBlt(dc, 0, 0, l->client.right - l->client.left, l->client.bottom - l->client.top, source, 0, 0, SRCCOPY);
    ReleaseDC(window, source);
    return 0;
}

} // namespace platform::user

BOOL PrintWindow(HWND window, HDC dc, UINT flags)
{
    std::optional<PrintLayout> l = layoutOf(window);
    if (!l) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const DWORD print = PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN;
    if (!(flags & PW_CLIENTONLY)) {
        sendMessage(window, WM_PRINT, reinterpret_cast<WPARAM>(dc), static_cast<LPARAM>(print | PRF_NONCLIENT));
        return TRUE;
    }
    // The client area at the origin: the window's corner lies up and left of it.
    const int saved = SaveDC(dc);
    OffsetViewportOrgEx(dc, -l->client.left, -l->client.top, nullptr);
    sendMessage(window, WM_PRINT, reinterpret_cast<WPARAM>(dc), static_cast<LPARAM>(print));
    RestoreDC(dc, saved);
    return TRUE;
}
