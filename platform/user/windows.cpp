// Creating and destroying windows.

#include "platform/sys/debugLog.h"
#include "platform/sys/errors.h"
#include "platform/user/internal/windowSystem.h"

#include <algorithm>

using namespace platform::user;
using platform::internal::fromHandleValue;
using platform::internal::systemLock;

namespace {

// Top-level windows placed by default step down and right, as on a desktop.
int defaultPlacementCount = 0;

} // namespace

namespace platform::user {

// Takes windows out of the system without sending them messages; DestroyWindow and endThreadQueue
// both end here. The caller holds systemLock(), and destroys the surfaces listed in
// destroyedSurfaces after releasing it.
void dropWindowsLocked(const std::vector<HWND>& windows, std::vector<HWND>& destroyedSurfaces)
{
    WindowSystem& ws = windowSystemLocked();
    auto doomed = [&](HWND h) { return std::find(windows.begin(), windows.end(), h) != windows.end(); };
    for (HWND h : windows) {
        WindowRecord* w = findWindowLocked(h);
        if (!w)
            continue;
        forgetWindowLocked(*w);
        WindowRecord* p = parentLocked(*w);
        // A parent that is in the list itself needs no repainting. This comes before unlinkLocked,
        // while the window still has its place under the parent.
        if (p && !doomed(p->handle) && (w->style & WS_VISIBLE)) {
            RectList uncovered(w->rect);
            invalidateLocked(*p, &uncovered, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        }
        unlinkLocked(*w);
        // Windows owned by this one may outlive it, for instance those of another thread; they
        // must not keep the handle of a window that is gone.
        ws.windows.forEach([&](uint32_t, std::unique_ptr<WindowRecord>& other) {
            if (other->owner == h)
                other->owner = nullptr;
        });
        if (w->queue) {
            auto& timers = w->queue->timers;
            timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == h; }),
                         timers.end());
        }
        // Balances the ++cls->windows in CreateWindowExW.
        if (w->windowClass)
            --w->windowClass->windows;
        if (w->surfaceKnown)
            destroyedSurfaces.push_back(h);
        // Comes last because the table owns the record: w must not be used after this.
        ws.windows.remove(platform::internal::handleValue(h));
    }
}

} // namespace platform::user

// Enters the record in the window table under the lock, then releases it and sends the creation
// messages, so handlers can already use the handle. They may also destroy the window, hence the
// repeated lookups and IsWindow checks. Null is returned when a message refuses the window or it
// is gone by the end.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    if (!className) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    const bool child = (style & WS_CHILD) != 0;
    // Defaults of top-level windows come from the screen, which is asked before the lock is taken.
    RECT workArea{0, 0, 0, 0};
    if (!child && (x == CW_USEDEFAULT || width == CW_USEDEFAULT))
        workArea = primaryWorkArea();

    HWND handle;
    RECT rect;
    {
        SystemGuard guard(systemLock());
        WindowSystem& ws = windowSystemLocked();
        std::shared_ptr<WindowClass> cls = findClassLocked(className);
        if (!cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // The desktop as parent counts as no parent: parentRecord stays null without an error. A
        // top-level window then has no owner, while a child is refused below.
        WindowRecord* parentRecord = parent && !isDesktopLocked(parent) ? findWindowLocked(parent) : nullptr;
        if (parent && !isDesktopLocked(parent) && !parentRecord) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if (child && !parentRecord) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        if (child) {
            if (x == CW_USEDEFAULT)
                x = y = 0;
            if (width == CW_USEDEFAULT)
                width = height = 0;
        } else {
            if (x == CW_USEDEFAULT) {
                // Steps run 0, 26, 52 up to 182, and the ninth window starts at 0 again. The
                // counter is changed only under the lock.
                const int step = 26 * (defaultPlacementCount++ % 8);
                x = workArea.left + step;
                y = workArea.top + step;
            }
            if (width == CW_USEDEFAULT) {
                // Three quarters of the work area: 1920 by 1080 gives 1440 by 810. The width alone
                // decides; a default width replaces the height passed in too.
                width = (workArea.right - workArea.left) * 3 / 4;
                height = (workArea.bottom - workArea.top) * 3 / 4;
            }
        }
        // Negative sizes become 0, so right and bottom never fall before left and top: x 10 with
        // width -5 gives right 10.
        rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};

        auto record = std::make_unique<WindowRecord>();
        WindowRecord* w = record.get();
        const uint32_t value = ws.windows.add(std::move(record));
        if (value == 0) {
            platform::debugLog("user", "window table full");
            SetLastError(ERROR_NO_SYSTEM_RESOURCES);
            return nullptr;
        }
        handle = fromHandleValue<HWND>(value);
        w->handle = handle;
        // The creating thread becomes the window's thread; DestroyWindow compares against this
        // queue.
        w->queue = currentQueueShared();
        w->windowClass = cls;
        w->proc = cls->proc;
        w->instance = instance;
        w->extra.assign(static_cast<size_t>(cls->windowExtra), 0);
        // Shown only once it exists, through ShowWindow below.
        w->style = (style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE)) | (child ? 0 : WS_CLIPSIBLINGS);
        w->exStyle = exStyle;
        w->rect = rect;
        w->client = RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top};
        w->topLevel = !child;
        if (child) {
            w->parent = parent;
            // For a child the menu argument carries its id, which GWLP_ID reads back.
            w->id = reinterpret_cast<LONG_PTR>(menu);
        } else {
            w->parent = ws.desktop;
            // If the parent passed in is a child itself, the top-level window above it becomes the
            // owner.
            w->owner = parentRecord ? topLevelLocked(*parentRecord)->handle : nullptr;
            // Its pixels come when it shows (sizeSurfaceLocked): most windows are placed first.
            w->surface = std::make_shared<platform::internal::Surface>();
        }
        ++cls->windows;
        linkLocked(*w, nullptr);
        w->life = Life::Alive;
    }

    // Position and size are the resolved ones, with defaults filled in. The style is the caller's
    // own, so handlers see WS_VISIBLE here although the record does not have it yet.
    CREATESTRUCTW cs{param,  instance,        menu, parent, rect.bottom - rect.top, rect.right - rect.left,
                     rect.top, rect.left, static_cast<LONG>(style), windowName, className, exStyle};
    if (!sendMessage(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(handle);
        // Set after DestroyWindow, whose own calls could otherwise replace the error the caller is
        // to see.
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const RECT client = askClientRect(handle, rect);
    {
        SystemGuard guard(systemLock());
        if (WindowRecord* w = findWindowLocked(handle))
            w->client = client;
    }
    if (sendMessage(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(handle);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!IsWindow(handle))
        return nullptr; // destroyed by its own creation messages
    sendMessage(handle, WM_SIZE, SIZE_RESTORED,
                MAKELPARAM(static_cast<WORD>(client.right - client.left), static_cast<WORD>(client.bottom - client.top)));
    // The client rectangle is relative to the window's corner, so the two are added: a window at
    // 100 with a client offset of 8 reports 108.
    sendMessage(handle, WM_MOVE, 0,
                MAKELPARAM(static_cast<WORD>(rect.left + client.left), static_cast<WORD>(rect.top + client.top)));
    if (style & WS_MAXIMIZE)
        ShowWindow(handle, (style & WS_VISIBLE) ? SW_SHOWMAXIMIZED : SW_MAXIMIZE);
    else if (style & WS_MINIMIZE)
        ShowWindow(handle, SW_MINIMIZE);
    if ((style & WS_VISIBLE) && IsWindow(handle))
        ShowWindow(handle, SW_SHOW);
    return IsWindow(handle) ? handle : nullptr;
}

// Destroys the owned windows first, hides the window, marks its subtree, sends the destroy
// messages and only then drops the records. The lock is released between these steps because
// handlers run there, so each locked step looks the window up afresh.
BOOL DestroyWindow(HWND window)
{
    std::vector<HWND> owned;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Only the thread that created a window may destroy it.
        if (w->queue.get() != &currentQueueLocked()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A handler that calls DestroyWindow again during the messages below ends here, so they
        // are not sent twice.
        if (w->life == Life::Destroying)
            return TRUE;
        // Handles are collected first, since each DestroyWindow takes the lock itself and removes
        // entries from the table being walked. Owned windows of other threads are left alone and
        // lose their owner in dropWindowsLocked.
        windowSystemLocked().windows.forEach([&](uint32_t, std::unique_ptr<WindowRecord>& other) {
            if (other->owner == window && other->queue == w->queue)
                owned.push_back(other->handle);
        });
    }
    for (HWND o : owned)
        DestroyWindow(o);

    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    std::vector<HWND> subtree;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        // Hiding or the owned windows' handlers may already have destroyed it, which counts as
        // success.
        if (!w)
            return TRUE;
        subtree = subtreeLocked(*w);
        for (HWND h : subtree)
            if (WindowRecord* x = findWindowLocked(h))
                x->life = Life::Destroying;
    }
    // Focus and capture leave the subtree before WM_DESTROY goes out, while its windows still
    // exist.
    HWND focus = GetFocus();
    if (focus && std::find(subtree.begin(), subtree.end(), focus) != subtree.end())
        SetFocus(nullptr);
    HWND capture = GetCapture();
    if (capture && std::find(subtree.begin(), subtree.end(), capture) != subtree.end())
        ReleaseCapture();

    // WM_DESTROY from the top down, WM_NCDESTROY from the bottom up.
    for (HWND h : subtree)
        if (IsWindow(h))
            sendMessage(h, WM_DESTROY, 0, 0);
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it)
        if (IsWindow(*it))
            sendMessage(*it, WM_NCDESTROY, 0, 0);

    std::vector<HWND> surfaces;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (w) {
            // Children made while the window was going go with it too.
            std::vector<HWND> all = subtreeLocked(*w);
            // Reversed so that children are dropped before their parents.
            std::reverse(all.begin(), all.end());
            dropWindowsLocked(all, surfaces);
        }
    }
    for (HWND h : surfaces)
        platform::backend::destroySurface(h);
    return TRUE;
}
