/*
 * Converts a point between two windows' coordinates, skipping equal handles.
 */
#include "framework/win/vPoint.h"

#include "platform/user/window.h"

namespace vwin {

void vPoint::map(HWND from, HWND to)
{
    if (from != to)
        MapWindowPoints(from, to, this, 1);
}

} // namespace vwin
