#pragma once

#include "framework/core/export.h"
#include "platform/types.h"

namespace vwin {

// A rectangle in window coordinates: right and bottom lie just outside the area.
class V_EXPORT vRect : public RECT {
public:
    vRect() : RECT{0, 0, 0, 0} {}
    vRect(int x, int y, int w, int h) : RECT{x, y, x + w, y + h} {}
    vRect(const RECT& r) : RECT(r) {}

    void set(int x, int y, int w, int h) { *this = vRect(x, y, w, h); }
    void clear() { *this = vRect(); }

    int x() const { return left; }
    int y() const { return top; }
    int width() const { return right - left; }
    int height() const { return bottom - top; }

    // Only a rectangle without width and without height is empty; one of them missing is not.
    bool empty() const { return right <= left && bottom <= top; }
    // Moves all four edges inward.
    void shrink(int n);
    // At least w wide and h high, the right and bottom edges moving.
    void maximum(int w, int h);
    // The top-left corner to (x, y), the size kept.
    void move(int x, int y);
    // The size, the top-left corner kept.
    void resize(int w, int h);
    // Inclusive of all four edges.
    bool ptIn(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    // Becomes the common part with r; true when that has width and height.
    bool intersect(const RECT& r);
    // From one window's client coordinates to another's; a null window stands for the screen.
    void map(HWND from, HWND to);

    operator RECT*() { return this; }
    operator const RECT*() const { return this; }
};

} // namespace vwin
