#pragma once

#include "framework/core/export.h"
#include "platform/types.h"

namespace vwin {

// A point in a window's client coordinates.
class V_EXPORT vPoint : public POINT {
public:
    vPoint(int px = 0, int py = 0)
    {
        x = px;
        y = py;
    }

    void set(int px, int py)
    {
        x = px;
        y = py;
    }
    // From one window's client coordinates to another's; a null window stands for the screen.
    void map(HWND from, HWND to);
};

} // namespace vwin
