#pragma once

// Test-only: the synthetic cameras' frames, for tests that rebuild a frame a camera delivered,
// write DV files, or read the frame number back from a decoded picture.

#include "platform/export.h"
#include "platform/user/capture.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// Frame k of the synthetic PAL (144,000 bytes) or NTSC (120,000 bytes) camera; empty when the
// encoder is missing.
PLATFORM_API std::vector<uint8_t> syntheticDvFrame(bool pal, uint64_t k);

// The frame number of a synthetic picture as shown (pixels top-down, any size it was stretched
// to); nullopt when the picture carries no bar code.
PLATFORM_API std::optional<uint32_t> readDvBarCode(const Pixels& picture);

} // namespace platform
