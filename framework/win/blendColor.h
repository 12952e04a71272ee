#pragma once

#include "framework/core/export.h"

#include <cstdint>

namespace vwin {

// Source-over: `top` laid over `bottom`, both 0xAARRGGBB with colours not premultiplied. An
// opaque top or a transparent bottom gives the top unchanged, a transparent top the bottom.
// The scoring screens mix their colours with it too.
V_EXPORT uint32_t blendColor(uint32_t bottom, uint32_t top);

} // namespace vwin
