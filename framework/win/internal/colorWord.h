#pragma once

// The framework's colours are 0x00RRGGBB words; the drawing calls take 0x00BBGGRR.

#include "platform/types.h"

#include <cstdint>

namespace vwin::internal {

// Red and blue exchanged, the top byte kept.
constexpr uint32_t swapRedBlue(uint32_t c)
{
    return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
}

// The form the drawing calls take: red and blue exchanged, the top byte cleared.
constexpr COLORREF colorRef(uint32_t c)
{
    return swapRedBlue(c) & 0x00FFFFFFu;
}

} // namespace vwin::internal
