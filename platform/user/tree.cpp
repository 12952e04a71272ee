// The window tree, its z-order and coordinates.

#include "platform/user/internal/windowSystem.h"

#include "platform/sys/errors.h"

#include <algorithm>

namespace platform::user {

using internal::rectContains;
using internal::systemLock;

// Keeps the window tree and answers questions about it: who is inside or owned by whom, which
// window is on top, where a window lies and which one is under a point. Each record lists its
// children from top to bottom, so a window's place in that list is its z-order. The Locked
// functions take no lock themselves and expect the caller to hold systemLock; the public functions
// below take it. Upward walks go through parentLocked, which answers null when the parent is the
// desktop, so they stop at the top-level window.
WindowRecord* parentLocked(const WindowRecord& w)
{
    if (!w.parent || isDesktopLocked(w.parent))
        return nullptr;
    return findWindowLocked(w.parent);
}

WindowRecord* topLevelLocked(WindowRecord& w)
{
    WindowRecord* t = &w;
    while (WindowRecord* p = parentLocked(*t))
        t = p;
    return t;
}

// The parent handle is compared before climbing, so a window is not its own descendant. A
// top-level window does count as a descendant of the desktop, because its record holds the
// desktop's handle.
bool isDescendantLocked(HWND ancestor, HWND window)
{
    WindowRecord* w = findWindowLocked(window);
    while (w) {
        if (w->parent == ancestor)
            return true;
        w = parentLocked(*w);
    }
    return false;
}

// One hidden ancestor is enough to hide the window. The desktop's own style is not looked at,
// since the climb ends below it.
bool isVisibleLocked(const WindowRecord& w)
{
    const WindowRecord* x = &w;
    while (x) {
        if (!(x->style & WS_VISIBLE))
            return false;
        x = parentLocked(*x);
    }
    return true;
}

// Finds the list through w.parent, which stays as it was, so a window changing parents must be
// unlinked before that field is overwritten.
void unlinkLocked(WindowRecord& w)
{
    WindowRecord* p = findWindowOrDesktopLocked(w.parent);
    if (!p)
        return;
    auto& c = p->children;
    c.erase(std::remove(c.begin(), c.end(), w.handle), c.end());
}

namespace {

// Deep enough for any real chain of owners; a chain made circular through GWLP_HWNDPARENT ends.
constexpr int kMaxOwnerDepth = 64;

// The top-level window owns `w`, directly or through owners of owners.
bool ownedByLocked(const WindowRecord& w, HWND owner)
{
    const WindowRecord* x = &w;
    for (int depth = 0; depth < kMaxOwnerDepth && x->owner; ++depth) {
        if (x->owner == owner)
            return true;
        x = findWindowLocked(x->owner);
        if (!x)
            return false;
    }
    return false;
}

// Owned windows stay above their owners: each one found below its owner moves to just above it,
// keeping the order among the windows it passes.
void keepOwnedAboveOwnersLocked(std::vector<HWND>& c)
{
    // A move shifts the indices, so each pass makes one move and the next scans again from the
    // top. Limiting the passes to the list's size also ends the work when owners form a circle,
    // where no order could satisfy everyone.
    for (size_t pass = 0; pass < c.size(); ++pass) {
        bool moved = false;
        for (size_t i = 0; i < c.size() && !moved; ++i) {
            const WindowRecord* w = findWindowLocked(c[i]);
            if (!w || !w->owner)
                continue;
            // Searches only the part above position i; reaching i means that the owner is not up
            // there.
            const auto owner = std::find(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(i), w->owner);
            if (owner == c.begin() + static_cast<std::ptrdiff_t>(i))
                continue; // already above it, or it has none among these windows
            const HWND h = c[i];
            c.erase(c.begin() + static_cast<std::ptrdiff_t>(i));
            c.insert(std::find(c.begin(), c.end(), w->owner), h);
            moved = true;
        }
        if (!moved)
            return;
    }
}

} // namespace

// Reads the style bits of the window and its owners, so WS_EX_TOPMOST must already be up to date
// when a window is linked. Children are not in the band, whatever their style.
bool inTopmostBandLocked(const WindowRecord& w)
{
    if (!isDesktopLocked(w.parent))
        return false;
    // The windows a topmost window owns stay above it, so they are in its band too.
    const WindowRecord* x = &w;
    for (int depth = 0; depth < kMaxOwnerDepth && x; ++depth) {
        if (x->exStyle & WS_EX_TOPMOST)
            return true;
        x = x->owner ? findWindowLocked(x->owner) : nullptr;
    }
    return false;
}

// Places the window just below `after`, or at the bottom, or at the top of its band. It may
// already be linked, as when only its z-order changes.
void linkLocked(WindowRecord& w, HWND after)
{
    WindowRecord* p = findWindowOrDesktopLocked(w.parent);
    if (!p)
        return;
    auto& c = p->children;
    // Removing the old entry first prevents duplicates, and it must precede the search for
    // `after`, since erasing would invalidate the iterator found.
    c.erase(std::remove(c.begin(), c.end(), w.handle), c.end());
    const bool topLevel = isDesktopLocked(w.parent);
    if (after == HWND_BOTTOM) {
        c.push_back(w.handle);
    } else {
        auto pos = c.end();
        // HWND_TOP is null, so it skips the search like the two topmost values. These, and an
        // `after` that is not a sibling, leave `pos` at the end and lead to the top of the band.
        if (after && after != HWND_TOPMOST && after != HWND_NOTOPMOST)
            pos = std::find(c.begin(), c.end(), after);
        if (pos != c.end()) {
            c.insert(pos + 1, w.handle);
        } else {
            // At the top of its band: always-on-top top-level windows stay above the others.
            auto it = c.begin();
            if (!inTopmostBandLocked(w)) {
                // Steps over the leading topmost windows: with T1 and T2 topmost, linking N into
                // T1, T2, M gives T1, T2, N, M. Among children the loop stops at once, so a child
                // goes to the very front.
                while (it != c.end()) {
                    WindowRecord* s = findWindowLocked(*it);
                    if (!s || !topLevel || !inTopmostBandLocked(*s))
                        break;
                    ++it;
                }
            }
            c.insert(it, w.handle);
        }
    }
    if (!topLevel)
        return;
    // A window raised takes the windows it owns along, above it.
    std::vector<HWND> owned;
    // Collected from the top down, so the owned windows keep their order when put back. The test
    // against `w` keeps it out of its own list if owners form a circle.
    for (HWND h : c)
        if (const WindowRecord* o = findWindowLocked(h); o && o != &w && ownedByLocked(*o, w.handle))
            owned.push_back(h);
    if (!owned.empty() && after != HWND_BOTTOM) {
        c.erase(std::remove_if(c.begin(), c.end(),
                               [&](HWND h) { return std::find(owned.begin(), owned.end(), h) != owned.end(); }),
                c.end());
        // The position of `w` is looked up again because the erase moved it. If W owns P and Q,
        // the list W, P, X, Q becomes P, Q, W, X.
        c.insert(std::find(c.begin(), c.end(), w.handle), owned.begin(), owned.end());
    }
    // Also covers the case where `w` itself is owned and was put below its owner, for instance by
    // HWND_BOTTOM: it comes back up to just above that owner.
    keepOwnedAboveOwnersLocked(c);
}

std::vector<HWND> shownTopLevelsLocked()
{
    std::vector<HWND> out;
    for (HWND h : desktopLocked()->children) {
        const WindowRecord* t = findWindowLocked(h);
        if (t && t->surfaceKnown && (t->style & WS_VISIBLE) && !(t->style & WS_MINIMIZE))
            out.push_back(h);
    }
    return out;
}

// Works with clientOriginLocked, each calling the other one level up until a top-level window,
// whose rectangle is already in screen coordinates. With a top-level window at (100, 50), its
// client area at (4, 24) and a child at (10, 10), the child's origin is (114, 84).
POINT windowOriginLocked(const WindowRecord& w)
{
    POINT p{w.rect.left, w.rect.top};
    if (const WindowRecord* parent = parentLocked(w)) {
        const POINT o = clientOriginLocked(*parent);
        p.x += o.x;
        p.y += o.y;
    }
    return p;
}

POINT clientOriginLocked(const WindowRecord& w)
{
    POINT p = windowOriginLocked(w);
    p.x += w.client.left;
    p.y += w.client.top;
    return p;
}

// The same climb as for screen origins, but a top-level window counts as (0, 0), so results are
// relative to its corner and do not change when it moves on the screen.
POINT windowSurfaceOriginLocked(const WindowRecord& w)
{
    const WindowRecord* parent = parentLocked(w);
    if (!parent)
        return POINT{0, 0};
    POINT p = surfaceOriginLocked(*parent);
    p.x += w.rect.left;
    p.y += w.rect.top;
    return p;
}

POINT surfaceOriginLocked(const WindowRecord& w)
{
    POINT p = windowSurfaceOriginLocked(w);
    p.x += w.client.left;
    p.y += w.client.top;
    return p;
}

RECT windowRectOnScreenLocked(const WindowRecord& w)
{
    const POINT o = windowOriginLocked(w);
    return RECT{o.x, o.y, o.x + w.width(), o.y + w.height()};
}

// `local` is in the coordinates of w.rect: the parent's client area, or the screen for a top-level
// window.
bool holdsPointLocked(const WindowRecord& w, POINT local)
{
    if (!rectContains(w.rect, local))
        return false;
    if (!w.region)
        return true;
    // The region is relative to the window's own corner, so the point is shifted and tested as a
    // one-pixel rectangle. With the left edge at 20, a point at 25 tests the column from 5 to 6.
    const LONG x = local.x - w.rect.left;
    const LONG y = local.y - w.rect.top;
    return w.region->intersects(RECT{x, y, x + 1, y + 1});
}

namespace {

// `p` in w's window coordinates.
WindowRecord* descend(WindowRecord& w, POINT p)
{
    if (!rectContains(w.client, p))
        return &w; // children show only inside the client area
    const POINT local{p.x - w.client.left, p.y - w.client.top};
    // The topmost visible child holding the point decides; siblings below it are not tried, even
    // when that child is disabled.
    for (HWND h : w.children) {
        WindowRecord* c = findWindowLocked(h);
        if (!c || !(c->style & WS_VISIBLE) || !holdsPointLocked(*c, local))
            continue;
        if (c->style & WS_DISABLED)
            return &w; // a disabled child's input belongs to its parent
        // Moves the point from this client area to the child's window coordinates, which the next
        // level expects.
        return descend(*c, POINT{local.x - c->rect.left, local.y - c->rect.top});
    }
    return &w;
}

} // namespace

WindowRecord* windowFromPointLocked(POINT screen)
{
    WindowRecord* desktop = desktopLocked();
    for (HWND h : desktop->children) {
        WindowRecord* t = findWindowLocked(h);
        if (!t || !(t->style & WS_VISIBLE) || (t->style & WS_MINIMIZE) || !holdsPointLocked(*t, screen))
            continue;
        return descend(*t, POINT{screen.x - t->rect.left, screen.y - t->rect.top});
    }
    return nullptr;
}

// Looks for what lies under `w` at a screen point among its lower siblings, then falls back to the
// parent. A top-level window gets null. Unlike in descend, a disabled sibling is passed over and
// the search goes on below it.
WindowRecord* beneathLocked(const WindowRecord& w, POINT screen)
{
    WindowRecord* p = parentLocked(w);
    if (!p)
        return nullptr;
    const POINT origin = clientOriginLocked(*p);
    const POINT local{screen.x - origin.x, screen.y - origin.y};
    auto it = std::find(p->children.begin(), p->children.end(), w.handle);
    if (it != p->children.end())
        ++it;
    for (; it != p->children.end(); ++it) {
        WindowRecord* s = findWindowLocked(*it);
        if (!s || !(s->style & WS_VISIBLE) || (s->style & WS_DISABLED) || !holdsPointLocked(*s, local))
            continue;
        return descend(*s, POINT{local.x - s->rect.left, local.y - s->rect.top});
    }
    return p;
}

// The window comes first, then each child followed directly by its own descendants, siblings from
// the top down. EnumChildWindows relies on that first place.
std::vector<HWND> subtreeLocked(const WindowRecord& w)
{
    std::vector<HWND> out{w.handle};
    for (HWND h : w.children)
        if (const WindowRecord* c = findWindowLocked(h)) {
            std::vector<HWND> below = subtreeLocked(*c);
            out.insert(out.end(), below.begin(), below.end());
        }
    return out;
}

} // namespace platform::user

using namespace platform::user;

HWND GetDesktopWindow()
{
    SystemGuard guard(systemLock());
    return windowSystemLocked().desktop;
}

HWND GetParent(HWND window)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (w->isChild())
        return w->parent;
    // An owned window without WS_POPUP gets null here; GetWindow with GW_OWNER still tells its
    // owner.
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND GetAncestor(HWND window, UINT flags)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w)
        return nullptr;
    switch (flags) {
    case GA_PARENT:
        // For a top-level window this is the desktop, whereas GetParent answers its owner or null.
        return w->parent;
    case GA_ROOT:
        return topLevelLocked(*w)->handle;
    case GA_ROOTOWNER: {
        WindowRecord* t = topLevelLocked(*w);
        // Climbs to the top level again after each step to an owner, so an owner that is a child
        // counts as the window containing it.
        while (WindowRecord* o = findWindowLocked(t->owner))
            t = topLevelLocked(*o);
        return t->handle;
    }
    default:
        return nullptr;
    }
}

HWND GetWindow(HWND window, UINT command)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowOrDesktopLocked(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Answered before the parent is looked up, because neither this nor the owner needs siblings;
    // GetTopWindow uses it on the desktop.
    if (command == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front();
    if (command == GW_OWNER)
        return w->owner;
    WindowRecord* p = findWindowOrDesktopLocked(w->parent);
    if (!p)
        return nullptr;
    const auto& s = p->children;
    auto it = std::find(s.begin(), s.end(), w->handle);
    switch (command) {
    case GW_HWNDFIRST:
        return s.front();
    case GW_HWNDLAST:
        return s.back();
    case GW_HWNDNEXT:
        // Next means below, previous means above. Null at either end of the list, or when the
        // window is not linked.
        return (it == s.end() || it + 1 == s.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return (it == s.end() || it == s.begin()) ? nullptr : *(it - 1);
    default:
        return nullptr;
    }
}

HWND GetTopWindow(HWND window)
{
    return GetWindow(window ? window : GetDesktopWindow(), GW_CHILD);
}

BOOL IsChild(HWND parent, HWND window)
{
    SystemGuard guard(systemLock());
    // The desktop is excluded because isDescendantLocked would accept top-level windows as its
    // children, and null because it would match a record without a parent.
    return parent && !isDesktopLocked(parent) && isDescendantLocked(parent, window);
}

BOOL IsWindow(HWND window)
{
    SystemGuard guard(systemLock());
    return findWindowOrDesktopLocked(window) != nullptr;
}

namespace {

// The windows to enumerate are listed first, so callbacks may change the tree meanwhile.
BOOL enumerate(std::vector<HWND> list, WNDENUMPROC callback, LPARAM lParam)
{
    if (!callback)
        return FALSE;
    for (HWND h : list) {
        // An earlier callback may have destroyed this window, so each handle is checked just
        // before its turn.
        if (!IsWindow(h))
            continue;
        if (!callback(h, lParam))
            break;
    }
    return TRUE;
}

} // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM lParam)
{
    std::vector<HWND> list;
    {
        // The guard's block ends before the callbacks run, so they do not hold up other threads
        // that need the lock.
        SystemGuard guard(systemLock());
        WindowRecord* p = parent ? findWindowOrDesktopLocked(parent) : desktopLocked();
        if (!p)
            return FALSE;
        list = subtreeLocked(*p);
        // Drops the parent itself, leaving its descendants at every depth.
        list.erase(list.begin());
    }
    return enumerate(std::move(list), callback, lParam);
}

BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam)
{
    std::vector<HWND> list;
    {
        SystemGuard guard(systemLock());
        // Copies the top-level handles in z-order; later changes to the desktop's list do not
        // disturb the enumeration.
        list = desktopLocked()->children;
    }
    return enumerate(std::move(list), callback, lParam);
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC callback, LPARAM lParam)
{
    std::vector<HWND> list;
    {
        SystemGuard guard(systemLock());
        for (HWND h : desktopLocked()->children) {
            WindowRecord* w = findWindowLocked(h);
            // A thread without top-level windows, or an unknown id, yields an empty list: no
            // calls, and TRUE if a callback was given.
            if (w && w->queue && w->queue->threadId == threadId)
                list.push_back(h);
        }
    }
    return enumerate(std::move(list), callback, lParam);
}
