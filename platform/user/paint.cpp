// Update areas, WM_PAINT and window device contexts.

#include "platform/user/paint.h"

#include "platform/gdi/regions.h"
#include "platform/internal/deviceContext.h"
#include "platform/internal/regionObjects.h"
#include "platform/sys/errors.h"
#include "platform/user/internal/windowSystem.h"

#include <algorithm>

using namespace platform::user;
using platform::internal::systemLock;

namespace platform::user {

// Adds to or takes from a window's update area, then recurses into its children; RedrawWindow is
// the way in for the public calls. `area` is in client coordinates, and null stands for the whole
// client area. Nothing is painted here: the marks wait until paintNow or the thread's WM_PAINT
// picks them up. The caller holds the system lock.
void invalidateLocked(WindowRecord& w, const RectList* area, UINT flags)
{
    const RECT client{0, 0, w.clientWidth(), w.clientHeight()};
    RectList region = area ? *area : RectList(client);
    // The update area stays within the client area. With a client of 100 x 80, an area of {-10,
    // -10, 50, 50} adds {0, 0, 50, 50}.
    region.intersect(client);

    bool wake = false;
    if ((flags & RDW_INVALIDATE) && !region.empty()) {
        w.update.add(region);
        if (flags & RDW_ERASE)
            w.erasePending = true;
        wake = true;
    }
    if ((flags & RDW_INVALIDATE) && (flags & RDW_FRAME) && w.hasFrame()) {
        w.framePending = true;
        wake = true;
    }
    if (flags & RDW_INTERNALPAINT) {
        w.internalPaint = true;
        wake = true;
    }
    if (flags & RDW_VALIDATE) {
        if (area) {
            for (const RECT& r : region.rects())
                w.update.subtract(r);
        } else {
            w.update.clear();
        }
        // With nothing left to paint there is nothing left to erase. After a partial validation
        // the erase stays pending for the rest.
        if (w.update.empty())
            w.erasePending = false;
        if (flags & RDW_NOINTERNALPAINT)
            w.internalPaint = false;
        if ((flags & RDW_NOFRAME) == 0 && !area && (flags & RDW_FRAME))
            w.framePending = false;
    }
    // A hidden window keeps its marks but does not wake its thread.
    if (wake && w.queue && isVisibleLocked(w))
        w.queue->arrived(QS_PAINT);

    const bool children = (flags & RDW_ALLCHILDREN) ||
                          (!(flags & RDW_NOCHILDREN) && !(w.style & WS_CLIPCHILDREN));
    if (!children)
        return;
    for (HWND h : w.children) {
        WindowRecord* c = findWindowLocked(h);
        if (!c || !(c->style & WS_VISIBLE))
            continue;
        // The part goes through three coordinate systems. Say the region is {0, 0, 50, 30}, the
        // child's rect {20, 10, 120, 60} and its client {2, 2, 98, 48}. The overlap {20, 10, 50,
        // 30} becomes {0, 0, 30, 20} from the child's corner, which touches the frame, then {-2,
        // -2, 28, 18} from its client corner. The recursive call cuts that to {0, 0, 28, 18}.
        RectList part = region;
        part.intersect(c->rect);
        if (part.empty())
            continue;
        part.offset(-c->rect.left, -c->rect.top);
        // What reaches a child's frame repaints that frame too: the child's whole window was
        // covered by the parent's area.
        UINT childFlags = flags & ~RDW_FRAME;
        if ((flags & RDW_INVALIDATE) && c->hasFrame()) {
            RectList outside = part;
            outside.subtract(c->client);
            if (!outside.empty())
                childFlags |= RDW_FRAME;
        }
        part.offset(-c->client.left, -c->client.top);
        invalidateLocked(*c, &part, childFlags);
    }
}

// Marks the frame alone. The update area stays as it is, so paintNeeded can answer Frame and the
// client area is not repainted.
void invalidateFrameLocked(WindowRecord& w)
{
    if (!w.hasFrame())
        return;
    w.framePending = true;
    if (w.queue && isVisibleLocked(w))
        w.queue->arrived(QS_PAINT);
}

namespace {

// The window's shape on the surface: its rectangle there, cut to its region.
RectList shapeInSurfaceLocked(const WindowRecord& w)
{
    // The window's region is kept relative to its top-left corner, so it moves by the same origin
    // as the rectangle. A 100 x 50 window at (30, 40) gives {30, 40, 130, 90}, and a region of {0,
    // 0, 20, 20} cuts that to {30, 40, 50, 60}.
    const POINT o = windowSurfaceOriginLocked(w);
    RectList shape(RECT{o.x, o.y, o.x + w.width(), o.y + w.height()});
    if (w.region) {
        RectList r = *w.region;
        r.offset(o.x, o.y);
        shape.intersect(r);
    }
    return shape;
}

void subtractAll(RectList& from, const RectList& what)
{
    for (const RECT& r : what.rects())
        from.subtract(r);
}

// `start` (surface coordinates) less what the window may not draw on: outside its shape and its
// ancestors' client areas and shapes, under the children it clips and the siblings above it.
RectList clippedLocked(const WindowRecord& w, RECT start)
{
    if (!isVisibleLocked(w))
        return {};
    RectList region(start);
    region.intersect(shapeInSurfaceLocked(w));
    // Each ancestor cuts twice: by its client area, because children do not draw on a parent's
    // frame, and by its shape, because its region may be smaller than its rectangle.
    for (const WindowRecord* p = parentLocked(w); p; p = parentLocked(*p)) {
        const POINT o = surfaceOriginLocked(*p);
        region.intersect(RECT{o.x, o.y, o.x + p->clientWidth(), o.y + p->clientHeight()});
        region.intersect(shapeInSurfaceLocked(*p));
    }
    if (w.style & WS_CLIPCHILDREN) {
        for (HWND h : w.children) {
            const WindowRecord* c = findWindowLocked(h);
            if (c && (c->style & WS_VISIBLE))
                subtractAll(region, shapeInSurfaceLocked(*c));
        }
    }
    // A window that clips its siblings leaves out those above it, and so do its ancestors.
    for (const WindowRecord* x = &w; parentLocked(*x); x = parentLocked(*x)) {
        if (!(x->style & WS_CLIPSIBLINGS))
            continue;
        const WindowRecord* p = parentLocked(*x);
        // Children are listed from the top of the z-order down, so those before the window's own
        // handle lie above it. In {A, B, C}, B loses A's shape only.
        for (HWND h : p->children) {
            if (h == x->handle)
                break;
            const WindowRecord* s = findWindowLocked(h);
            if (s && (s->style & WS_VISIBLE))
                subtractAll(region, shapeInSurfaceLocked(*s));
        }
    }
    return region;
}

} // namespace

// Where a client context may draw, in surface coordinates; empty for a window that is not visible.
RectList visibleRegionLocked(const WindowRecord& w)
{
    const POINT o = surfaceOriginLocked(w);
    return clippedLocked(w, RECT{o.x, o.y, o.x + w.clientWidth(), o.y + w.clientHeight()});
}

// The same for the whole window, frame included, as GetWindowDC needs it.
RectList visibleWindowRegionLocked(const WindowRecord& w)
{
    const POINT o = windowSurfaceOriginLocked(w);
    return clippedLocked(w, RECT{o.x, o.y, o.x + w.width(), o.y + w.height()});
}

// True when WM_NCPAINT alone would settle what waits, with no need for WM_PAINT.
bool needsOnlyFramePaintLocked(const WindowRecord& w)
{
    return w.framePending && w.update.empty() && !w.internalPaint;
}

void paintFrameNow(HWND window)
{
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w || !w->framePending)
            return;
        // Cleared before the message goes out, so a frame invalidated while WM_NCPAINT is handled
        // is marked again and not lost. The lock is released first because sendMessage takes it
        // itself and the handler may call back in.
        w->framePending = false;
    }
    sendMessage(window, WM_NCPAINT, 1, 0);
}

namespace {

// Parents come before their children and lower siblings before higher ones, so a window that
// does not clip what lies under it paints over what is already there.
WindowRecord* findPaint(WindowRecord& w, ThreadQueue& q, HWND filter)
{
    // A hidden or minimized window ends the search for its whole subtree.
    if (!(w.style & WS_VISIBLE) || (w.style & WS_MINIMIZE))
        return nullptr;
    // A window of another thread, or one that the filter leaves out, is passed over, but its
    // children are still searched because they may belong to `q`.
    if (w.queue.get() == &q && (!filter || filter == w.handle) &&
        (!w.update.empty() || w.internalPaint || w.framePending))
        return &w;
    for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
        WindowRecord* c = findWindowLocked(*it);
        if (c)
            if (WindowRecord* found = findPaint(*c, q, filter))
                return found;
    }
    return nullptr;
}

// What a client context is made of, gathered under the lock so the context can be created after
// the lock is released. The shared pointer keeps the surface alive in between.
struct DCParts {
    std::shared_ptr<platform::internal::Surface> surface;
    POINT origin{0, 0};
    RectList clip;
};

DCParts dcPartsLocked(WindowRecord& w)
{
    // A child has no surface of its own here: it draws on its top-level window's, which is brought
    // to size before it is handed out.
    WindowRecord* top = topLevelLocked(w);
    sizeSurfaceLocked(*top);
    return DCParts{top->surface, surfaceOriginLocked(w), visibleRegionLocked(w)};
}

// Sends WM_ERASEBKGND for the window's pending erase now, with a context on its update area.
void eraseNow(HWND window)
{
    DCParts parts;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w || !w->erasePending)
            return;
        parts = dcPartsLocked(*w);
        RectList area = w->update;
        // The update area is in client coordinates and the clip in surface coordinates, so the
        // area moves by the origin before the two are intersected.
        area.offset(parts.origin.x, parts.origin.y);
        parts.clip.intersect(area);
    }
    HDC dc = platform::internal::createSurfaceDC(parts.surface, parts.origin, parts.clip, window);
    const LRESULT erased = sendMessage(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    presentReleasedDC(dc);
    // An answer of 0 leaves the erase pending, so BeginPaint asks again. The window is looked up
    // anew because the handler may have destroyed it. The update area is not emptied, so WM_PAINT
    // still follows.
    if (erased) {
        SystemGuard guard(systemLock());
        if (WindowRecord* w = findWindowLocked(window))
            w->erasePending = false;
    }
}

enum class Need { Nothing, Frame, Client };

Need paintNeeded(HWND window)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w || !isVisibleLocked(*w) || (w->style & WS_MINIMIZE))
        return Need::Nothing;
    // Client work comes before the frame, since BeginPaint paints a pending frame as well.
    if (!w->update.empty() || w->internalPaint)
        return Need::Client;
    return w->framePending ? Need::Frame : Need::Nothing;
}

// Paints what waits now: the frame alone without WM_PAINT, so a frame change (a scroll bar,
// say) does not repaint the client area.
void paintNow(HWND window)
{
    switch (paintNeeded(window)) {
    case Need::Client:
        sendMessage(window, WM_PAINT, 0, 0);
        break;
    case Need::Frame:
        paintFrameNow(window);
        break;
    case Need::Nothing:
        break;
    }
}

} // namespace

// Finds the next window of `q` with something to paint, or with a filter only that window.
// ThreadQueue::currentBits derives QS_PAINT from it. Top-level windows are tried in list order,
// while findPaint goes through children from the last to the first.
HWND findPaintWindowLocked(ThreadQueue& q, HWND filter)
{
    for (HWND h : desktopLocked()->children) {
        WindowRecord* t = findWindowLocked(h);
        if (t)
            if (WindowRecord* found = findPaint(*t, q, filter))
                return found->handle;
    }
    return nullptr;
}

// Ends a context and shows what was drawn through it. False means only that `dc` could not be
// released as a surface context; true is also the answer when there was nothing to show.
bool presentReleasedDC(HDC dc)
{
    std::optional<platform::internal::ReleasedDC> released = platform::internal::releaseSurfaceDC(dc);
    if (!released)
        return false;
    // A context that drew nothing, or one made for no window as by GetDC(nullptr), has nothing to
    // present.
    if (platform::internal::rectEmpty(released->dirty) || !released->window)
        return true;
    HWND top;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(released->window);
        if (!w)
            return true;
        WindowRecord* t = topLevelLocked(*w);
        if (!t->surfaceKnown)
            return true;
        top = t->handle;
    }
    // Called without the lock, with the handle rather than the record, which may be gone by now.
    platform::backend::presentSurface(top, released->dirty);
    return true;
}

} // namespace platform::user

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint)
{
    if (!paint)
        return nullptr;
    // The frame goes first and outside the lock, since it sends a message. Its handler may destroy
    // the window, so the window is looked up only afterwards.
    paintFrameNow(window);
    DCParts parts;
    RECT bounds;
    bool erase;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // The area is copied and emptied under one lock, so whatever is invalidated from here on
        // counts towards the next WM_PAINT.
        RectList area = w->update;
        bounds = area.bounds();
        erase = w->erasePending;
        w->update.clear();
        w->erasePending = false;
        w->internalPaint = false;
        parts = dcPartsLocked(*w);
        // rcPaint keeps client coordinates while the clip uses the surface's. An update area of
        // {10, 10, 60, 40} with the origin at (100, 50) gives that same rcPaint and a clip within
        // {110, 60, 160, 90}.
        area.offset(parts.origin.x, parts.origin.y);
        parts.clip.intersect(area);
    }
    HDC dc = platform::internal::createSurfaceDC(parts.surface, parts.origin, parts.clip, window);
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    paint->rcPaint = bounds;
    if (erase)
        paint->fErase = sendMessage(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
    return dc;
}

// The context alone identifies the painting, so the window is not looked at. Nothing is validated
// here, because BeginPaint has already emptied the update area.
BOOL EndPaint(HWND, const PAINTSTRUCT* paint)
{
    if (!paint)
        return FALSE;
    presentReleasedDC(paint->hdc);
    return TRUE;
}

// Works in two steps: it marks the windows under the lock, then, with RDW_UPDATENOW or
// RDW_ERASENOW, sends the messages after releasing it.
BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags)
{
    std::optional<RectList> regionArea;
    if (region) {
        // Read before the window system's lock is taken: drawing objects have their own.
        regionArea = platform::internal::regionRects(region);
        if (!regionArea) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    // Handles, not records: a handler may destroy windows later in the list, and paintNow and
    // eraseNow do nothing for a handle that is gone.
    std::vector<HWND> affected;
    {
        SystemGuard guard(systemLock());
        std::vector<WindowRecord*> targets;
        if (!window || isDesktopLocked(window)) {
            for (HWND h : desktopLocked()->children)
                if (WindowRecord* t = findWindowLocked(h))
                    targets.push_back(t);
            flags |= RDW_ALLCHILDREN;
        } else if (WindowRecord* w = findWindowLocked(window)) {
            targets.push_back(w);
        } else {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        for (WindowRecord* t : targets) {
            if (regionArea) {
                invalidateLocked(*t, &*regionArea, flags);
            } else if (rect) {
                RectList area(*rect);
                invalidateLocked(*t, &area, flags);
            } else {
                invalidateLocked(*t, nullptr, flags);
            }
            if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
                // Must match the choice of children in invalidateLocked, so the windows painted
                // now are those the marks could reach.
                const bool children = (flags & RDW_ALLCHILDREN) ||
                                      (!(flags & RDW_NOCHILDREN) && !(t->style & WS_CLIPCHILDREN));
                if (children) {
                    std::vector<HWND> sub = subtreeLocked(*t);
                    affected.insert(affected.end(), sub.begin(), sub.end());
                } else {
                    affected.push_back(t->handle);
                }
            }
        }
    }
    for (HWND h : affected) {
        // RDW_UPDATENOW wins when both are set, as painting through BeginPaint includes the erase.
        if (flags & RDW_UPDATENOW)
            paintNow(h);
        else
            eraseNow(h);
    }
    return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase)
{
    return RedrawWindow(window, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

// Children keep their update areas, except with a null window: RedrawWindow then adds
// RDW_ALLCHILDREN, which outweighs RDW_NOCHILDREN.
BOOL ValidateRect(HWND window, const RECT* rect)
{
    return RedrawWindow(window, rect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase)
{
    return RedrawWindow(window, nullptr, region, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL ValidateRgn(HWND window, HRGN region)
{
    return RedrawWindow(window, nullptr, region, RDW_VALIDATE | RDW_NOCHILDREN);
}

int GetUpdateRgn(HWND window, HRGN region, BOOL erase)
{
    RectList area;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // Copied before the erase is sent, so the answer is the area as it was on entry. The lock
        // is released before the region is written, since drawing objects have their own.
        area = w->update;
    }
    if (!platform::internal::setRegionRects(region, area)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (erase)
        eraseNow(window);
    RECT box;
    return GetRgnBox(region, &box);
}

BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase)
{
    RECT bounds;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        bounds = w->update.bounds();
    }
    if (erase)
        eraseNow(window);
    if (rect)
        *rect = bounds;
    // FALSE stands both for an empty update area and for an unknown window; only the latter sets
    // an error, and it leaves `rect` untouched.
    return !platform::internal::rectEmpty(bounds);
}

BOOL UpdateWindow(HWND window)
{
    // Checked here because paintNow passes silently over an unknown window. A window with nothing
    // to paint still gives TRUE.
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    paintNow(window);
    return TRUE;
}

HDC GetDC(HWND window)
{
    if (!window)
        return platform::internal::createSurfaceDC(nullptr, POINT{0, 0}, RectList{}, nullptr);
    DCParts parts;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        parts = dcPartsLocked(*w);
    }
    return platform::internal::createSurfaceDC(parts.surface, parts.origin, parts.clip, window);
}

HDC GetWindowDC(HWND window)
{
    if (!window)
        return GetDC(nullptr);
    std::shared_ptr<platform::internal::Surface> surface;
    POINT origin;
    RectList clip;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        WindowRecord* top = topLevelLocked(*w);
        sizeSurfaceLocked(*top);
        surface = top->surface;
        // The origin is the window's corner, not the client area's, so (0, 0) falls on the frame
        // if there is one.
        origin = windowSurfaceOriginLocked(*w);
        clip = visibleWindowRegionLocked(*w);
    }
    return platform::internal::createSurfaceDC(surface, origin, clip, window);
}

int ReleaseDC(HWND, HDC dc)
{
    return presentReleasedDC(dc) ? 1 : 0;
}
