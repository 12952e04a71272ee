#include "framework/win/blendColor.h"

#include "framework/win/internal/blend.h"

namespace vwin {

namespace internal {

// The mix with the top's alpha given apart, so that callers may scale it first.
uint32_t blendWithAlpha(uint32_t bottom, uint32_t top, uint32_t ta)
{
    const uint32_t ba = bottom >> 24;
    if (ta == 255 || ba == 0)
        return top;
    if (ta == 0)
        return bottom;
    const uint32_t out = ((255 - ta) * ba + 256 * ta + 255) >> 8;
    // out is never below ta, so w stays below 256 and 255 - w never turns negative.
    const uint32_t w = out ? (256 * ta) / out : 0;
    const uint32_t keep = 255 - w;
    // Red and blue side by side in one word, green alone: two channels per multiplication.
    const uint32_t rb = (((bottom & 0x00FF00FFu) * keep + (top & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const uint32_t g = (((bottom & 0x0000FF00u) * keep + (top & 0x0000FF00u) * w) >> 8) & 0x0000FF00u;
    return (out << 24) | rb | g;
}

} // namespace internal

uint32_t blendColor(uint32_t bottom, uint32_t top)
{
    return internal::blendWithAlpha(bottom, top, top >> 24);
}

} // namespace vwin
