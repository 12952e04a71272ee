#pragma once

// The pixels of shapes, as regions in surface coordinates. Every function here produces only
// the rows and columns within `limit`, so a shape far larger than the target costs no more than
// one the target's size.

#include "platform/gdi/internal/region.h"
#include "platform/types.h"

#include <vector>

namespace platform::gdi {

// The pixels whose centres lie inside the ellipse fitting the box (right and bottom excluded).
Region ellipseArea(const RECT& box, const RECT& limit);
// The box with its corners rounded by ellipses of cornerWidth x cornerHeight.
Region roundRectArea(const RECT& box, LONG cornerWidth, LONG cornerHeight, const RECT& limit);
// The pixels whose centres lie inside the polygon under the fill mode (ALTERNATE or WINDING).
Region polygonArea(const std::vector<POINT>& points, int fillMode, const RECT& limit);
// The pixels of `area` whose four neighbours, `times` times over, lie in `area` too.
Region erode(const Region& area, int times);

// Where a pen's dash pattern stands; carried from one line of a polyline to the next.
struct Dashes {
    std::vector<int> pattern; // on, off, on, off ... in pixels; empty: solid
    long position = 0;

    static Dashes forStyle(UINT style);
    bool on(long at) const;
};

// Adds the pixels of the line from a to b (b itself only with `last`) to `on` (dashes) and,
// when given, `off` (the gaps between them). Wider lines are drawn solid, with round ends.
void addLine(Region::Builder& on, Region::Builder* off, POINT a, POINT b, LONG width, Dashes& dashes, bool last,
             const RECT& limit);

// The box grown by a pen of `width` centred on its edge: what the pen's outline covers.
RECT penOuterBox(const RECT& box, LONG width);

} // namespace platform::gdi
