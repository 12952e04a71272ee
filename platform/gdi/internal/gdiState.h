#pragma once

// Device contexts and drawing objects of the process, under one lock of their own. The window
// system may call in while it holds its own lock; drawing never calls the window system back.

#include "platform/internal/handleTable.h"
#include "platform/internal/rectList.h"
#include "platform/internal/surface.h"
#include "platform/types.h"

#include <memory>
#include <mutex>
#include <variant>

namespace platform::gdi {

struct SolidBrush {
    COLORREF color;
};

using GdiObject = std::variant<SolidBrush>;

struct DeviceContext {
    std::shared_ptr<internal::Surface> surface; // null: draws nowhere
    POINT origin{0, 0};                          // surface position of logical (0, 0)
    internal::RectList clip;                     // surface coordinates
    HWND window = nullptr;
    RECT dirty{0, 0, 0, 0};                      // bounding box of what was drawn
};

struct GdiState {
    std::mutex lock;
    internal::HandleTable<DeviceContext> dcs{internal::HandleTag::DeviceContext};
    internal::HandleTable<GdiObject> objects{internal::HandleTag::GdiObject};
};

GdiState& gdiState();

} // namespace platform::gdi
