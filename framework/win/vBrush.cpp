/*
 * Creates solid and hatched brushes, converting the framework's 0x00RRGGBB word for the platform
 * before each handle goes to the owning member.
 */
#include "framework/win/vBrush.h"

#include "framework/win/internal/colorWord.h"
#include "platform/gdi/objects.h"

namespace vwin {

vBrush::vBrush(uint32_t color) : _brush(CreateSolidBrush(internal::colorRef(color)), true) {}

vBrush::vBrush(uint32_t color, int hatch) : _brush(CreateHatchBrush(hatch, internal::colorRef(color)), true) {}

void vBrush::setColor(uint32_t color)
{
    _brush.reset(CreateSolidBrush(internal::colorRef(color)), true);
}

} // namespace vwin
