/*
 * Changes a rectangle in place through its edges, deriving right and bottom from the top-left
 * corner and a size.
 */
#include "framework/win/vRect.h"

#include "platform/user/window.h"

#include <algorithm>

namespace vwin {

void vRect::shrink(int n)
{
    left += n;
    top += n;
    right -= n;
    bottom -= n;
}

void vRect::maximum(int w, int h)
{
    if (width() < w)
        right = left + w;
    if (height() < h)
        bottom = top + h;
}

void vRect::move(int x, int y)
{
    const int w = width();
    const int h = height();
    set(x, y, w, h);
}

void vRect::resize(int w, int h)
{
    right = left + w;
    bottom = top + h;
}

bool vRect::intersect(const RECT& r)
{
    // Without overlap the edges end up crossed: 0 to 5 against 8 to 10 leaves left 8 and right 5.
    left = std::max(left, r.left);
    top = std::max(top, r.top);
    right = std::min(right, r.right);
    bottom = std::min(bottom, r.bottom);
    return left < right && top < bottom;
}

void vRect::map(HWND from, HWND to)
{
    if (from == to)
        return;
    // MapWindowPoints treats exactly two points as a rectangle and keeps left below right for
    // mirrored windows.
    POINT corners[2] = {{left, top}, {right, bottom}};
    MapWindowPoints(from, to, corners, 2);
    *this = vRect(RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y});
}

} // namespace vwin
