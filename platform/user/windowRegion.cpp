// Window regions: a window's own shape. Outside it the window neither shows nor takes the mouse.

#include "platform/gdi/objects.h"
#include "platform/gdi/regions.h"
#include "platform/internal/regionObjects.h"
#include "platform/sys/errors.h"
#include "platform/user/internal/windowSystem.h"

using namespace platform::user;
using platform::internal::systemLock;

int SetWindowRgn(HWND window, HRGN region, BOOL redraw)
{
    std::optional<RectList> shape;
    if (region) {
        // Read before the window system's lock is taken: drawing objects have their own.
        shape = platform::internal::regionRects(region);
        if (!shape) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
    }
    std::optional<platform::backend::SurfaceState> surface;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        w->region = std::move(shape);
        if (redraw && isVisibleLocked(*w)) {
            if (WindowRecord* p = parentLocked(*w)) {
                RectList uncovered(w->rect);
                invalidateLocked(*p, &uncovered, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
            }
            invalidateLocked(*w, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
        }
        if (w->topLevel)
            surface = surfaceStateLocked(*w);
    }
    if (surface)
        platform::backend::syncSurface(window, *surface);
    // The window keeps the shape; the region object is the system's now and goes.
    if (region)
        DeleteObject(region);
    return 1;
}

int GetWindowRgn(HWND window, HRGN region)
{
    RectList shape;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return RGN_ERROR;
        }
        if (!w->region)
            return RGN_ERROR;
        shape = *w->region;
    }
    if (!platform::internal::setRegionRects(region, shape)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return RGN_ERROR;
    }
    const size_t n = shape.rects().size();
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}
