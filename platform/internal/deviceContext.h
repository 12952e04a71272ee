#pragma once

// The seam between the window system and drawing: the window system decides which surface a
// window's device context draws into, where the window's client origin lies in it and which part
// shows; drawing keeps the device context and writes the pixels.

#include "platform/internal/rectList.h"
#include "platform/internal/surface.h"
#include "platform/types.h"

#include <memory>
#include <optional>

namespace platform::internal {

// A device context drawing into `surface` (null: a context that draws nowhere), with logical
// (0, 0) at `origin` and drawing limited to `clip`, both in surface coordinates. `window` is
// the window it belongs to, or null.
HDC createSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, RectList clip, HWND window);

struct ReleasedDC {
    HWND window;
    RECT dirty; // bounding box of what was drawn, surface coordinates; empty when nothing was
};

// Frees a context made by createSurfaceDC; nullopt for any other handle.
std::optional<ReleasedDC> releaseSurfaceDC(HDC dc);

// The window a context made by createSurfaceDC belongs to; null for any other handle.
HWND windowOfSurfaceDC(HDC dc);

} // namespace platform::internal
