#pragma once

// An area made of rectangles that never overlap: a window's update area and the visible part a
// device context may draw into. Rectangles are half-open (right and bottom excluded), as RECT is.

#include "platform/types.h"

#include <vector>

namespace platform::internal {

bool rectEmpty(const RECT& r);
RECT rectIntersection(const RECT& a, const RECT& b);
RECT rectUnion(const RECT& a, const RECT& b); // bounding box; an empty side is ignored
RECT rectOffset(const RECT& r, LONG dx, LONG dy);
bool rectContains(const RECT& r, POINT p);

class RectList {
public:
    RectList() = default;
    explicit RectList(const RECT& r) { add(r); }

    bool empty() const { return rects_.empty(); }
    const std::vector<RECT>& rects() const { return rects_; }
    RECT bounds() const;

    void clear() { rects_.clear(); }
    void add(const RECT& r);
    void add(const RectList& other);
    void subtract(const RECT& r);
    void intersect(const RECT& r);
    void intersect(const RectList& other);
    void offset(LONG dx, LONG dy);
    bool intersects(const RECT& r) const;

private:
    std::vector<RECT> rects_;
};

} // namespace platform::internal
