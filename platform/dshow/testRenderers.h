#pragma once

// Test-only: what the platform's video renderers have shown, for headless runs.

#include "platform/dshow/filters.h"
#include "platform/user/capture.h"

#include <optional>

namespace platform {

struct RendererRecord {
    LONG shown = 0;     // pictures shown since the renderer was made
    Pixels picture;     // the newest, as shown (after deinterlacing); empty before the first
    HWND window = nullptr; // the renderer's video window
};

// Nullopt for a filter that is not one of the platform's video renderers.
PLATFORM_API std::optional<RendererRecord> rendererRecord(IBaseFilter* renderer);

} // namespace platform
