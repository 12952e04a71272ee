/*
 * Creates platform pens from framework colours and keeps each in an owning handle, which
 * setColor() refills.
 */
#include "framework/win/vPen.h"

#include "framework/win/internal/colorWord.h"
#include "platform/gdi/objects.h"

namespace vwin {

vPen::vPen(uint32_t color, int width, int style) : _pen(CreatePen(style, width, internal::colorRef(color)), true) {}

void vPen::setColor(uint32_t color)
{
    _pen.reset(CreatePen(PS_SOLID, 1, internal::colorRef(color)), true);
}

} // namespace vwin
