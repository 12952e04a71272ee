#pragma once

// Reading back what windows show, for tests (and the base of printing a window).

#include "platform/export.h"
#include "platform/types.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// Pixels 0x00RRGGBB, rows top-down.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> data;

    uint32_t at(int x, int y) const { return data[static_cast<size_t>(y) * width + x]; }
};

// What the window system has drawn for the window and its children: the window's rectangle of its
// top-level window's pixels (at most 8192 pixels a side). Nullopt for a stale handle.
PLATFORM_API std::optional<Pixels> captureWindow(HWND window);

// How often the window system allocated the pixels of a top-level window: once when it first
// shows, at its size then, and once for each new size after that. Nullopt for a stale handle or
// a child window.
PLATFORM_API std::optional<uint32_t> surfaceAllocations(HWND window);

// What the display shows of a top-level window, read back from the windowing system after every
// paint so far has reached it. Nullopt when the window is not a top-level window shown there.
PLATFORM_API std::optional<Pixels> grabShownWindow(HWND window);

} // namespace platform
