// Position, size, z-order and coordinates of windows.

#include "platform/sys/errors.h"
#include "platform/user/internal/windowSystem.h"

#include <algorithm>

using namespace platform::user;
using platform::internal::systemLock;

namespace {

struct Applied {
    bool topLevel = false;
    bool visible = false;
    bool hidden = false; // it was visible and is not any more
    bool raised = false;
    bool firstShown = false; // a top-level window the desktop has never shown
    // A top-level window shown while it is already its thread's active window: activated while
    // hidden, it had no surface the desktop could give the keyboard to.
    bool shownActive = false;
    std::optional<platform::backend::SurfaceState> surface;
    // The shown top-level windows from this one up, bottom first, when the desktop must stack
    // them anew.
    std::vector<HWND> restack;
};

// The window and every shown top-level window above it, bottom first: raised in this order, they
// stand on the desktop as they do here, whatever the desktop did with them meanwhile.
std::vector<HWND> fromWindowUpLocked(HWND window)
{
    std::vector<HWND> shown = shownTopLevelsLocked();
    const auto at = std::find(shown.begin(), shown.end(), window);
    if (at == shown.end())
        return {};
    std::vector<HWND> out(shown.begin(), at + 1);
    std::reverse(out.begin(), out.end());
    return out;
}

RECT proposedRect(const WindowRecord& w, const WINDOWPOS& pos)
{
    RECT rect = w.rect;
    if (!(pos.flags & SWP_NOMOVE))
        rect = RECT{pos.x, pos.y, pos.x + (rect.right - rect.left), pos.y + (rect.bottom - rect.top)};
    if (!(pos.flags & SWP_NOSIZE)) {
        rect.right = rect.left + std::max(pos.cx, 0);
        rect.bottom = rect.top + std::max(pos.cy, 0);
    }
    return rect;
}

// Under the lock: makes the change WINDOWPOS asks for and invalidates what it uncovers. `client`
// is the window's new client area when its frame was asked anew.
Applied applyLocked(WindowRecord& w, WINDOWPOS& pos, const std::optional<RECT>& client)
{
    Applied a;
    a.topLevel = w.topLevel;
    const bool wasVisible = isVisibleLocked(w);
    const RECT oldRect = w.rect;
    const RECT oldClient = w.client;
    const RECT rect = proposedRect(w, pos);
    const bool moved = rect.left != oldRect.left || rect.top != oldRect.top;
    const bool resized = rect.right - rect.left != oldRect.right - oldRect.left ||
                         rect.bottom - rect.top != oldRect.bottom - oldRect.top;
    w.rect = rect;
    if (client)
        w.client = *client;
    const bool clientMoved = w.client.left != oldClient.left || w.client.top != oldClient.top;
    const bool clientResized = w.clientWidth() != oldClient.right - oldClient.left ||
                               w.clientHeight() != oldClient.bottom - oldClient.top;
    // WM_WINDOWPOSCHANGED tells only what changed, of the window or of its client area.
    if (!moved && !clientMoved)
        pos.flags |= SWP_NOMOVE;
    else
        pos.flags &= ~SWP_NOMOVE;
    if (!resized && !clientResized)
        pos.flags |= SWP_NOSIZE;
    else
        pos.flags &= ~SWP_NOSIZE;
    if (pos.flags & SWP_SHOWWINDOW)
        w.style |= WS_VISIBLE;
    if (pos.flags & SWP_HIDEWINDOW)
        w.style &= ~WS_VISIBLE;

    bool zChanged = false;
    if (!(pos.flags & SWP_NOZORDER)) {
        WindowRecord* p = findWindowOrDesktopLocked(w.parent);
        const std::vector<HWND> before = p ? p->children : std::vector<HWND>{};
        HWND after = pos.hwndInsertAfter;
        if (w.topLevel && after == HWND_TOPMOST)
            w.exStyle |= WS_EX_TOPMOST;
        if (w.topLevel && (after == HWND_NOTOPMOST || after == HWND_BOTTOM))
            w.exStyle &= ~WS_EX_TOPMOST;
        const bool toTop = after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST;
        if (!toTop && after != HWND_BOTTOM && (!findWindowLocked(after) || after == w.handle))
            after = nullptr;
        linkLocked(w, toTop ? nullptr : after);
        zChanged = p && p->children != before;
        a.raised = w.topLevel && toTop;
    }

    if (resized || (pos.flags & SWP_SHOWWINDOW))
        sizeSurfaceLocked(w);
    w.update.intersect(RECT{0, 0, w.clientWidth(), w.clientHeight()});

    const bool visible = isVisibleLocked(w);
    a.visible = visible;
    a.hidden = wasVisible && !visible;
    if (!(pos.flags & SWP_NOREDRAW)) {
        WindowRecord* p = parentLocked(w);
        if (p && wasVisible && (moved || resized || a.hidden || zChanged)) {
            RectList uncovered(oldRect);
            invalidateLocked(*p, &uncovered, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        }
        if (visible) {
            const UINT classStyle = w.windowClass ? w.windowClass->style : 0;
            const bool redrawAll = !wasVisible || (p && (moved || zChanged)) || clientMoved ||
                                   (resized && (classStyle & (CS_HREDRAW | CS_VREDRAW))) ||
                                   (pos.flags & SWP_FRAMECHANGED);
            if (redrawAll) {
                invalidateLocked(w, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
            } else if (resized || clientResized) {
                RectList exposed(RECT{0, 0, w.clientWidth(), w.clientHeight()});
                exposed.subtract(RECT{0, 0, oldClient.right - oldClient.left, oldClient.bottom - oldClient.top});
                invalidateLocked(w, &exposed, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
                invalidateFrameLocked(w); // the frame's far edges moved
            }
        }
    }
    if (w.topLevel) {
        a.firstShown = visible && !w.surfaceKnown;
        a.shownActive = visible && !wasVisible && w.queue && w.queue->active == w.handle;
        a.surface = surfaceStateLocked(w);
        // A window the desktop shows anew comes up at the top of every other; one raised or moved
        // in the z-order goes where it stands here. The desktop has no bands and no owners of its
        // own: the windows above it are stacked again after it.
        if (visible && (a.raised || zChanged || !wasVisible))
            a.restack = fromWindowUpLocked(w.handle);
    }
    return a;
}

bool callerOwns(HWND window)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    return w && w->queue.get() == &currentQueueLocked();
}

} // namespace

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    if (!IsWindow(window) || window == GetDesktopWindow()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    WINDOWPOS pos{window, insertAfter, x, y, width, height, flags};
    if (!(flags & SWP_NOSENDCHANGING))
        sendMessage(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    pos.hwnd = window;

    // A new size or a changed frame asks the window for its client area.
    std::optional<RECT> proposed;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        const RECT r = proposedRect(*w, pos);
        if ((pos.flags & SWP_FRAMECHANGED) || r.right - r.left != w->width() || r.bottom - r.top != w->height())
            proposed = r;
    }
    std::optional<RECT> client;
    if (proposed)
        client = askClientRect(window, *proposed);

    Applied a;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        a = applyLocked(*w, pos, client);
    }
    // A window shown for the first time is presented with its content: on its own thread it
    // paints everything at once, and the desktop, which maps it meanwhile, shows its pixels only
    // when that is done.
    const bool paintFirst = a.firstShown && callerOwns(window);
    if (a.surface) {
        a.surface->painted = !paintFirst;
        platform::backend::syncSurface(window, *a.surface);
    }
    if (!a.restack.empty())
        platform::backend::raiseSurfaces(a.restack);

    sendMessage(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));

    if (paintFirst) {
        RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        syncSurfaceOf(window);
    }

    // A window activated before it showed (a dialog that takes the focus and shows itself
    // afterwards) gets the desktop's keyboard as it shows, as any window activated when shown:
    // otherwise the keys would go where the desktop last sent them, another window or none.
    if (a.shownActive)
        platform::backend::activateSurface(window);
    else if (a.topLevel && a.visible && !(pos.flags & SWP_NOACTIVATE) && callerOwns(window))
        SetActiveWindow(window);
    if (a.topLevel && a.hidden)
        activateAnotherWindow(window);
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(window, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND window)
{
    return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL GetWindowRect(HWND window, LPRECT rect)
{
    if (!rect)
        return FALSE;
    if (window == GetDesktopWindow()) {
        *rect = primaryScreenRect();
        return TRUE;
    }
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = windowRectOnScreenLocked(*w);
    return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect)
{
    if (!rect)
        return FALSE;
    if (window == GetDesktopWindow()) {
        const RECT s = primaryScreenRect();
        *rect = RECT{0, 0, s.right - s.left, s.bottom - s.top};
        return TRUE;
    }
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = RECT{0, 0, w->clientWidth(), w->clientHeight()};
    return TRUE;
}

namespace {

// Screen position of the client origin; the screen itself (null or the desktop) is at (0, 0).
std::optional<POINT> originOf(HWND window)
{
    SystemGuard guard(systemLock());
    if (!window || isDesktopLocked(window))
        return POINT{0, 0};
    WindowRecord* w = findWindowLocked(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return std::nullopt;
    }
    return clientOriginLocked(*w);
}

} // namespace

BOOL ClientToScreen(HWND window, LPPOINT point)
{
    std::optional<POINT> o = originOf(window);
    if (!o || !point || !window)
        return FALSE;
    point->x += o->x;
    point->y += o->y;
    return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point)
{
    std::optional<POINT> o = originOf(window);
    if (!o || !point || !window)
        return FALSE;
    point->x -= o->x;
    point->y -= o->y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count)
{
    std::optional<POINT> a = originOf(from);
    std::optional<POINT> b = originOf(to);
    if (!a || !b)
        return 0;
    const LONG dx = a->x - b->x;
    const LONG dy = a->y - b->y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    SetLastError(ERROR_SUCCESS); // an answer of 0 is a valid offset
    return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD exStyle)
{
    // Windows have no menus here, so the menu flag adds nothing; scroll bars are not counted.
    if (!rect)
        return FALSE;
    const RECT t = frameThickness(style, exStyle);
    rect->left -= t.left;
    rect->top -= t.top;
    rect->right += t.right;
    rect->bottom += t.bottom;
    return TRUE;
}

HWND WindowFromPoint(POINT point)
{
    SystemGuard guard(systemLock());
    // The pointer left our surfaces for something else on the desktop: whatever lies under it
    // is not ours, though its last point may still be inside one of our windows.
    const WindowSystem& ws = windowSystemLocked();
    if (!ws.cursorInside && point.x == ws.cursor.x && point.y == ws.cursor.y)
        return nullptr;
    WindowRecord* w = windowFromPointLocked(point);
    return w && !(w->style & WS_DISABLED) ? w->handle : nullptr;
}

BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement)
{
    if (!placement)
        return FALSE;
    const RECT work = primaryWorkArea();
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT normal = w->normalRect ? *w->normalRect : w->rect;
    if (w->topLevel && !(w->exStyle & WS_EX_TOOLWINDOW))
        normal = platform::internal::rectOffset(normal, -work.left, -work.top);
    placement->flags = 0;
    placement->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                         : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                    : SW_SHOWNORMAL;
    placement->ptMinPosition = POINT{-1, -1};
    placement->ptMaxPosition = POINT{-1, -1};
    placement->rcNormalPosition = normal;
    return TRUE;
}

HWND SetParent(HWND window, HWND newParent)
{
    HWND oldParent;
    std::vector<HWND> droppedSurface;
    std::optional<platform::backend::SurfaceState> surface;
    std::vector<HWND> restack;
    {
        SystemGuard guard(systemLock());
        WindowSystem& ws = windowSystemLocked();
        WindowRecord* w = findWindowLocked(window);
        WindowRecord* np = newParent ? findWindowOrDesktopLocked(newParent) : desktopLocked();
        if (!w || !np) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if (np == w || isDescendantLocked(window, np->handle)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        oldParent = w->parent;
        if (WindowRecord* p = parentLocked(*w); p && (w->style & WS_VISIBLE)) {
            RectList uncovered(w->rect);
            invalidateLocked(*p, &uncovered, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        }
        unlinkLocked(*w);
        w->parent = np->handle;
        const bool topLevel = np->handle == ws.desktop;
        if (w->topLevel && !topLevel) {
            if (w->surfaceKnown)
                droppedSurface.push_back(window);
            w->surface.reset();
            w->surfaceKnown = false;
        } else if (!w->topLevel && topLevel) {
            w->surface = std::make_shared<platform::internal::Surface>();
        }
        w->topLevel = topLevel;
        sizeSurfaceLocked(*w);
        linkLocked(*w, nullptr);
        if (isVisibleLocked(*w))
            invalidateLocked(*w, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
        if (w->topLevel) {
            surface = surfaceStateLocked(*w);
            restack = fromWindowUpLocked(window);
        }
    }
    for (HWND h : droppedSurface)
        platform::backend::destroySurface(h);
    if (surface)
        platform::backend::syncSurface(window, *surface);
    if (!restack.empty())
        platform::backend::raiseSurfaces(restack);
    return oldParent;
}
