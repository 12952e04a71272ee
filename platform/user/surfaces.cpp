// What the backend shows of each top-level window, and reading it back.

#include "platform/user/capture.h"

#include "platform/sys/errors.h"
#include "platform/user/internal/windowSystem.h"

#include <algorithm>

using namespace platform::user;
using platform::internal::systemLock;

namespace platform::user {

// Brings the surface to the window's size. The caller holds the system lock, and the pixel lock is
// taken inside it; code holding a pixel lock must therefore not wait for the system lock.
void sizeSurfaceLocked(WindowRecord& w)
{
    if (!w.topLevel || !w.surface)
        return;
    std::lock_guard<std::mutex> pixels(w.surface->lock);
    // A hidden window without pixels gets none yet. A hidden one that already has pixels still
    // follows the window's size.
    if (!(w.style & WS_VISIBLE) && w.surface->pixels.empty())
        return;
    const int width = w.surface->width;
    const int height = w.surface->height;
    w.surface->resize(w.width(), w.height());
    // Counts only a real change of size that leaves pixels behind; a call at the same size doesn't
    // count.
    if ((w.surface->width != width || w.surface->height != height) && !w.surface->pixels.empty())
        ++w.surfaceAllocations;
}

std::optional<backend::SurfaceState> surfaceStateLocked(WindowRecord& w)
{
    if (!w.topLevel || !w.surface)
        return std::nullopt;
    const bool visible = (w.style & WS_VISIBLE) != 0;
    if (!visible && !w.surfaceKnown)
        return std::nullopt; // never shown: the backend need not hear of it
    sizeSurfaceLocked(w);
    w.surfaceKnown = true;
    backend::SurfaceState s;
    // Raised under the lock for each state, so the serials keep the order in which states were
    // taken, even though syncSurfaceOf hands them over after unlocking.
    s.serial = ++windowSystemLocked().surfaceSerial;
    s.pixels = w.surface;
    s.geometry = w.rect;
    s.title = w.text;
    s.visible = visible;
    s.minimized = (w.style & WS_MINIMIZE) != 0;
    if (w.region)
        s.mask = w.region->rects();
    s.tool = (w.exStyle & WS_EX_TOOLWINDOW) != 0;
    s.topmost = inTopmostBandLocked(w);
    // An owner that is gone or isn't top-level is left out.
    if (const WindowRecord* o = findWindowLocked(w.owner); o && o->topLevel)
        s.owner = o->handle;
    return s;
}

void syncSurfaceOf(HWND window)
{
    std::optional<backend::SurfaceState> s;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (w)
            s = surfaceStateLocked(*w);
    }
    // The backend is called with the system lock released, working from the copied state.
    if (s)
        backend::syncSurface(window, *s);
}

} // namespace platform::user

namespace platform {

std::optional<Pixels> captureWindow(HWND window)
{
    // The shared pointer keeps the surface alive once the lock is released, even if the window is
    // destroyed meanwhile.
    std::shared_ptr<internal::Surface> surface;
    RECT area;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return std::nullopt;
        }
        surface = topLevelLocked(*w)->surface;
        // A child is read out of its top-level window's surface. For a 50 x 40 child whose origin
        // there is (20, 30) the area is (20, 30, 70, 70), and output pixel (0, 0) comes from
        // surface pixel (20, 30).
        const POINT o = windowSurfaceOriginLocked(*w);
        area = RECT{o.x, o.y, o.x + w->width(), o.y + w->height()};
    }
    Pixels out;
    out.width = std::min<LONG>(area.right - area.left, internal::Surface::kMaxSide);
    out.height = std::min<LONG>(area.bottom - area.top, internal::Surface::kMaxSide);
    // Zero-filled first: whatever lies outside the surface stays 0, and a window without a surface
    // gives an image of zeros.
    out.data.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
    if (!surface)
        return out;
    std::lock_guard<std::mutex> pixels(surface->lock);
    for (int y = 0; y < out.height; ++y) {
        const int sy = area.top + y;
        if (sy < 0 || sy >= surface->height)
            continue;
        for (int x = 0; x < out.width; ++x) {
            const int sx = area.left + x;
            // The mask clears the top byte and keeps the three colour bytes.
            if (sx >= 0 && sx < surface->width)
                out.data[static_cast<size_t>(y) * out.width + x] =
                    surface->pixels[static_cast<size_t>(sy) * surface->width + sx] & 0x00FFFFFF;
        }
    }
    return out;
}

std::optional<uint32_t> surfaceAllocations(HWND window)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowLocked(window);
    if (!w || !w->topLevel)
        return std::nullopt;
    return w->surfaceAllocations;
}

std::optional<Pixels> grabShownWindow(HWND window)
{
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        // The backend must have heard of the window before it can be asked for its picture, and
        // the window must be visible now.
        if (!w || !w->topLevel || !w->surfaceKnown || !(w->style & WS_VISIBLE))
            return std::nullopt;
    }
    return backend::grabSurface(window);
}

} // namespace platform
