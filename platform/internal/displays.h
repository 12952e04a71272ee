#pragma once

// The seam between the window system's displays and drawing: each display (a screen of the
// backend, or one a test added) has pixels of its screen's size that display contexts draw
// into. While a context is open on a display of the windowing system, the backend shows those
// pixels over the whole screen.

#include "platform/internal/surface.h"
#include "platform/types.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::internal {

struct OpenedDisplay {
    std::shared_ptr<Surface> surface; // the display's pixels, its size
};

// Opens a context's hold on the display named "\\.\DISPLAYn" (or "DISPLAY": the primary one);
// nullopt when there is no such display. Never call it with a drawing lock held.
std::optional<OpenedDisplay> openDisplay(const std::u16string& deviceName);
// The hold of a context that is gone. Never call it with a drawing lock held.
void closeDisplay(const std::shared_ptr<Surface>& surface);

} // namespace platform::internal
