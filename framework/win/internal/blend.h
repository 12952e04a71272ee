#pragma once

#include <cstdint>

namespace vwin::internal {

// blendColor with `ta` (0 to 255) standing for the top's alpha byte.
uint32_t blendWithAlpha(uint32_t bottom, uint32_t top, uint32_t ta);

} // namespace vwin::internal
