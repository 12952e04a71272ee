// Scan conversion of ellipses, rounded rectangles, polygons and lines.

#include "platform/gdi/internal/geometry.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform::gdi {

namespace {

// Turns ellipses, rounded rectangles, polygons and lines into pixel regions, working row by row in
// the area that limit allows. The curved shapes take a half width from halfWidth and share
// addCentredSpan; polygons fill between sorted edge crossings; lines step along their longer axis
// and stamp a disc for wide pens. Spans collect in a Region::Builder. Dashes carries its position
// from one addLine call to the next, so the segments of a path must be added in drawing order. The
// tolerance here keeps rounding errors from dropping pixel centres that lie exactly on an outline.
constexpr double kEpsilon = 1e-9;

// The pixel columns whose centres lie within [from, to].
void addCentredSpan(Region::Builder& b, LONG y, double from, double to, const RECT& limit)
{
    // Column c has its centre at c + 0.5. From 2.5 to 5.5 gives left 2 and right 6, so columns 2
    // to 5 are filled.
    const double left = std::ceil(from - 0.5 - kEpsilon);
    const double right = std::floor(to - 0.5 + kEpsilon) + 1;
    // Clamped while still double, so the casts to LONG below cannot overflow for shapes far
    // outside the limit.
    const double l = std::max(left, static_cast<double>(limit.left));
    const double r = std::min(right, static_cast<double>(limit.right));
    if (l < r)
        b.add(y, static_cast<LONG>(l), static_cast<LONG>(r));
}

// Half the width of an ellipse with radii rx, ry at the height dy from its centre; negative
// outside it.
double halfWidth(double rx, double ry, double dy)
{
    const double t = dy / ry;
    // With rx 10, ry 5 and dy 3, t is 0.6 and the result 10 * 0.8 = 8. The max keeps a t just
    // above 1, let through by the tolerance, from giving the root of a negative number.
    return t * t > 1 + kEpsilon ? -1 : rx * std::sqrt(std::max(0.0, 1 - t * t));
}

} // namespace

Region ellipseArea(const RECT& box, const RECT& limit)
{
    const double rx = (static_cast<double>(box.right) - box.left) / 2.0;
    const double ry = (static_cast<double>(box.bottom) - box.top) / 2.0;
    // Empty and inverted boxes end here, which also keeps halfWidth from dividing by 0.
    if (rx <= 0 || ry <= 0)
        return Region();
    const double cx = (static_cast<double>(box.left) + box.right) / 2.0;
    const double cy = (static_cast<double>(box.top) + box.bottom) / 2.0;
    Region::Builder b;
    const LONG top = std::max(box.top, limit.top);
    const LONG bottom = std::min(box.bottom, limit.bottom);
    for (LONG y = top; y < bottom; ++y) {
        // Sampled at the row's centre. In a box of 4 by 4, row 0 has dy -1.5 and hw about 1.32, so
        // its span from 0.68 to 3.32 fills columns 1 and 2.
        const double hw = halfWidth(rx, ry, y + 0.5 - cy);
        if (hw >= 0)
            addCentredSpan(b, y, cx - hw, cx + hw, limit);
    }
    return b.build();
}

Region roundRectArea(const RECT& box, LONG cornerWidth, LONG cornerHeight, const RECT& limit)
{
    const double w = static_cast<double>(box.right) - box.left;
    const double h = static_cast<double>(box.bottom) - box.top;
    if (w <= 0 || h <= 0)
        return Region();
    // The corner sizes are full diameters, hence the halving. Capped at the box, they turn it into
    // a plain ellipse when both reach its size.
    const double rx = std::min<double>(cornerWidth, w) / 2.0;
    const double ry = std::min<double>(cornerHeight, h) / 2.0;
    // Corners with a radius under one pixel, negative ones included, are drawn square.
    if (rx < 1 || ry < 1)
        return Region(box) & Region(limit);
    const double leftCentre = box.left + rx;
    const double rightCentre = box.right - rx;
    const double topCentre = box.top + ry;
    const double bottomCentre = box.bottom - ry;
    Region::Builder b;
    const LONG top = std::max(box.top, limit.top);
    const LONG bottom = std::min(box.bottom, limit.bottom);
    for (LONG y = top; y < bottom; ++y) {
        const double yc = y + 0.5;
        // Stays 0 for rows between the corner centres, where halfWidth returns the full rx and the
        // span runs from box.left to box.right.
        double dy = 0;
        if (yc < topCentre)
            dy = yc - topCentre;
        else if (yc > bottomCentre)
            dy = yc - bottomCentre;
        const double hw = halfWidth(rx, ry, dy);
        if (hw >= 0)
            addCentredSpan(b, y, leftCentre - hw, rightCentre + hw, limit);
    }
    return b.build();
}

Region polygonArea(const std::vector<POINT>& points, int fillMode, const RECT& limit)
{
    if (points.size() < 3)
        return Region();
    LONG minY = points[0].y;
    LONG maxY = points[0].y;
    for (const POINT& p : points) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Where an edge meets the centre line of a row: direction is 1 for an edge running down and -1
    // for one running up, which the winding rule adds up.
    struct Crossing {
        double x;
        int direction;
    };
    std::vector<Crossing> crossings;
    Region::Builder b;
    const LONG top = std::max(minY, limit.top);
    const LONG bottom = std::min(maxY, limit.bottom);
    for (LONG y = top; y < bottom; ++y) {
        const double yc = y + 0.5;
        crossings.clear();
        for (size_t i = 0; i < points.size(); ++i) {
            const POINT& p = points[i];
            const POINT& q = points[(i + 1) % points.size()];
            // A horizontal edge cannot cross a row's centre line, and its height of 0 would be the
            // divisor below.
            if (p.y == q.y)
                continue;
            const double lo = std::min(p.y, q.y);
            const double hi = std::max(p.y, q.y);
            // Corners have whole coordinates and yc ends in .5, so a centre line never runs
            // through a corner and no crossing is counted twice.
            if (yc < lo || yc >= hi)
                continue;
            // The edge's x at the height yc: from (0,0) to (10,4) at yc 0.5 it is 0.5 * 10 / 4 =
            // 1.25.
            const double x = p.x + (yc - p.y) * (static_cast<double>(q.x) - p.x) / (static_cast<double>(q.y) - p.y);
            crossings.push_back(Crossing{x, q.y > p.y ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& c) { return a.x < c.x; });
        int winding = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].direction;
            // For two overlapping squares drawn in the same direction the winding runs 1, 2, 1, so
            // WINDING fills all three gaps. The other rule takes every second gap and leaves the
            // overlap open.
            const bool inside = fillMode == WINDING ? winding != 0 : (i % 2) == 0;
            if (!inside)
                continue;
            // Columns whose centres lie in [x0, x1).
            const double l = std::max(std::ceil(crossings[i].x - 0.5), static_cast<double>(limit.left));
            // Crossings at 1.25 and 4.5 give l 1 and r 4. Column 4, with its centre exactly on the
            // right edge, is left out, so two polygons sharing that edge do not both take it.
            const double r = std::min(std::ceil(crossings[i + 1].x - 0.5), static_cast<double>(limit.right));
            if (l < r)
                b.add(y, static_cast<LONG>(l), static_cast<LONG>(r));
        }
    }
    return b.build();
}

Region erode(const Region& area, int times)
{
    Region r = area;
    // A pixel survives a round if its four direct neighbours are in the region too, so a 5 by 5
    // square becomes 3 by 3. Stops early once nothing is left.
    for (int i = 0; i < times && !r.empty(); ++i) {
        Region left = r, right = r, up = r, down = r;
        left.offset(-1, 0);
        right.offset(1, 0);
        up.offset(0, -1);
        down.offset(0, 1);
        r = r & left & right & up & down;
    }
    return r;
}

// The lengths are in pixels and alternate between drawn and gap, starting with drawn. A style not
// listed leaves the pattern empty, which on() takes as solid.
Dashes Dashes::forStyle(UINT style)
{
    Dashes d;
    switch (style) {
    case PS_DASH:
        d.pattern = {18, 6};
        break;
    case PS_DOT:
        d.pattern = {3, 3};
        break;
    case PS_DASHDOT:
        d.pattern = {9, 6, 3, 6};
        break;
    case PS_DASHDOTDOT:
        d.pattern = {9, 3, 3, 3, 3, 3};
        break;
    default:
        break;
    }
    return d;
}

bool Dashes::on(long at) const
{
    if (pattern.empty())
        return true;
    long period = 0;
    for (int n : pattern)
        period += n;
    // For {9, 6, 3, 6} the period is 24. Position 40 leaves 16, less 9 and 6 is 1, which falls in
    // the third length; its index 2 is even, so the pixel is drawn.
    long k = at % period;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (k < pattern[i])
            return i % 2 == 0;
        k -= pattern[i];
    }
    return false;
}

RECT penOuterBox(const RECT& box, LONG width)
{
    // Width 3 adds 1 pixel on all sides; width 4 adds 1 at the left and top and 2 at the right and
    // bottom, the same reach as discOf has. Widths below 1 count as 1.
    const LONG w = std::max<LONG>(width, 1);
    return RECT{box.left - (w - 1) / 2, box.top - (w - 1) / 2, box.right + w / 2, box.bottom + w / 2};
}

namespace {

// n / d rounded to the nearest whole number, halves towards zero, for d > 0: a line's pixels
// are the same whichever end it is drawn from.
long long roundedDiv(long long n, long long d)
{
    // For 3 / 2 this is (6 + 2 - 1) / 4 = 1, for 5 / 3 it is (10 + 3 - 1) / 6 = 2. Working on the
    // magnitude makes -3 / 2 give -1.
    const long long magnitude = (2 * (n < 0 ? -n : n) + d - 1) / (2 * d);
    return n < 0 ? -magnitude : magnitude;
}

// One row of a round pen tip, dy rows away from the pixel on the path.
struct Disc {
    LONG dy;
    LONG left;  // offsets from the pixel, right excluded
    LONG right;
};

std::vector<Disc> discOf(LONG width)
{
    // Centred on the pixel for odd widths and on its lower right corner for even ones, as a pen
    // of that width is laid on the pixel path.
    std::vector<Disc> rows;
    const double c = (width % 2 == 0) ? 0.5 : 0.0;
    // Width 4 has r2 4 around (0.5, 0.5): the corner pixels lie at 1.5² + 1.5² = 4.5 and drop out,
    // so the top row covers offsets 0 and 1, the next one -1 to 2.
    const double r2 = (width / 2.0) * (width / 2.0);
    for (LONG j = -(width - 1) / 2; j <= width / 2; ++j) {
        // Starting with from above to marks a row in which no pixel was found.
        LONG from = 1, to = 0;
        for (LONG i = -(width - 1) / 2; i <= width / 2; ++i) {
            const double dx = i - c;
            const double dy = j - c;
            if (dx * dx + dy * dy <= r2 + kEpsilon) {
                from = std::min(from, i);
                to = std::max(to, i);
            }
        }
        if (from <= to)
            rows.push_back(Disc{j, from, to + 1});
    }
    return rows;
}

} // namespace

void addLine(Region::Builder& on, Region::Builder* off, POINT a, POINT b, LONG width, Dashes& dashes, bool last,
             const RECT& limit)
{
    // 64 bits, since the difference of two LONGs and the products i * dy and i * dx below may not
    // fit into 32.
    const long long dx = static_cast<long long>(b.x) - a.x;
    const long long dy = static_cast<long long>(b.y) - a.y;
    const long long adx = std::llabs(dx);
    const long long ady = std::llabs(dy);
    const bool xMajor = adx >= ady;
    const long long steps = xMajor ? adx : ady; // pixels from a to b, b excluded
    const LONG w = std::max<LONG>(width, 1);
    // A wide line is drawn solid: its branch in the loop consults neither dashes nor off.
    const bool wide = w > 1;
    // A wide line's round ends cover both end points.
    const long long count = steps + (last || wide ? 1 : 0);
    const std::vector<Disc> disc = wide ? discOf(w) : std::vector<Disc>{};

    // Only steps whose pixel can reach the limit are visited.
    const LONG margin = w + 1;
    long long first = 0;
    long long end = count;
    if (steps > 0) {
        const long long lo = xMajor ? limit.left - margin : limit.top - margin;
        const long long hi = xMajor ? limit.right + margin : limit.bottom + margin;
        const long long start = xMajor ? a.x : a.y;
        const long long dir = xMajor ? (dx >= 0 ? 1 : -1) : (dy >= 0 ? 1 : -1);
        // Steps are counted from a, so a line running to smaller coordinates meets the far side of
        // the limit first. Starting at 0 with limit.left 100 and width 1, i0 is 98.
        long long i0 = dir > 0 ? lo - start : start - hi;
        long long i1 = dir > 0 ? hi - start : start - lo;
        first = std::max<long long>(0, i0);
        end = std::min<long long>(count, i1 + 1);
    }
    for (long long i = first; i < end; ++i) {
        LONG x, y;
        if (steps == 0) {
            x = a.x;
            y = a.y;
        } else if (xMajor) {
            x = static_cast<LONG>(a.x + (dx >= 0 ? i : -i));
            // Worked out from i alone, not from the previous pixel, so starting in the middle
            // gives the pixels the unclipped line would have. With dx 10 and dy 4, step 3 is 12 /
            // 10, rounded to 1.
            y = static_cast<LONG>(a.y + roundedDiv(i * dy, adx));
        } else {
            y = static_cast<LONG>(a.y + (dy >= 0 ? i : -i));
            x = static_cast<LONG>(a.x + roundedDiv(i * dx, ady));
        }
        if (wide) {
            for (const Disc& d : disc) {
                const LONG row = y + d.dy;
                if (row >= limit.top && row < limit.bottom)
                    on.add(row, std::max(x + d.left, limit.left), std::min(x + d.right, limit.right));
            }
            continue;
        }
        if (y < limit.top || y >= limit.bottom || x < limit.left || x >= limit.right)
            continue;
        // The position counts steps along the longer axis, so a diagonal pixel uses up as much of
        // the pattern as a straight one. Without off, the gaps are left untouched.
        if (dashes.on(dashes.position + static_cast<long>(i)))
            on.add(y, x, x + 1);
        else if (off)
            off->add(y, x, x + 1);
    }
    // Advances by the full length even if part of the line was clipped, so the pattern continues
    // correctly. The end point b is not counted, as it is the first pixel of a following segment.
    dashes.position += static_cast<long>(steps);
}

} // namespace platform::gdi
