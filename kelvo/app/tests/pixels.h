#pragma once

// Pixel checks for what layout objects paint into a pixmap: colours in boxes, never glyphs.

#include "framework/win/vPixmap.h"
#include "framework/win/vRect.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace vtest {

// The colour without its alpha byte, at (x, y) counted from the top.
inline uint32_t rgbAt(const vwin::vPixmap& p, int x, int y)
{
    return p.getColorFlip(x, y) & 0xFFFFFF;
}

// The bounding box of the pixels inside `area` for which `ink` answers true; empty when none.
inline vwin::vRect inkBox(const vwin::vPixmap& p, const vwin::vRect& area, const std::function<bool(uint32_t)>& ink)
{
    int left = area.right, top = area.bottom, right = area.left, bottom = area.top;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (ink(rgbAt(p, x, y))) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
    if (right <= left)
        return vwin::vRect();
    return vwin::vRect(RECT{left, top, right, bottom});
}

// Whether every pixel of `inner` lies in `outer`.
inline bool within(const vwin::vRect& inner, const vwin::vRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

inline int red(uint32_t c) { return (c >> 16) & 0xFF; }
inline int green(uint32_t c) { return (c >> 8) & 0xFF; }
inline int blue(uint32_t c) { return c & 0xFF; }

} // namespace vtest
