/*
 * Represents an area of pixels as horizontal bands ordered from top to bottom, each with a list of
 * spans ordered from left to right, and an empty area as no bands. Right and bottom edges are
 * exclusive throughout. Rectangle lists, set operations and the builder's rows are all cut into
 * strips, and append joins equal neighbours again as they are added in ascending order. The
 * searches rely on that order, and the comparison relies on the joining.
 */
#include "platform/gdi/internal/region.h"

#include <algorithm>

namespace platform::gdi {

namespace {

// The caller keeps `i` between calls and it only moves forward, so x must not decrease from call
// to call. With spans 0 to 5 and 8 to 10, x = 5 passes the first span and answers false, because 5
// is its exclusive end.
bool inside(const std::vector<Region::Span>& spans, size_t& i, LONG x)
{
    while (i < spans.size() && spans[i].right <= x)
        ++i;
    return i < spans.size() && spans[i].left <= x;
}

// No operation answers true when both sides are false, which lets combine skip strips that neither
// region covers.
bool apply(Region::Op op, bool a, bool b)
{
    switch (op) {
    case Region::Op::And:
        return a && b;
    case Region::Op::Or:
        return a || b;
    case Region::Op::Xor:
        return a != b;
    case Region::Op::Diff:
        return a && !b;
    }
    return false;
}

// The intervals of one band of the result, from the intervals of both operands over it.
std::vector<Region::Span> combineSpans(const std::vector<Region::Span>& a, const std::vector<Region::Span>& b,
                                       Region::Op op)
{
    // Whether a point is inside can change only at an edge, so testing the left end of each
    // interval settles all of it. For Xor of 0 to 10 and 5 to 15 the edges are 0, 5, 10, 15, and
    // the result is 0 to 5 and 10 to 15.
    std::vector<LONG> edges;
    edges.reserve(2 * (a.size() + b.size()));
    for (const Region::Span& s : a) {
        edges.push_back(s.left);
        edges.push_back(s.right);
    }
    for (const Region::Span& s : b) {
        edges.push_back(s.left);
        edges.push_back(s.right);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<Region::Span> out;
    size_t ia = 0;
    size_t ib = 0;
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        const LONG x = edges[k];
        if (!apply(op, inside(a, ia, x), inside(b, ib, x)))
            continue;
        // Extends the last span when the new one touches it, so Or of the same two gives a single
        // span from 0 to 15.
        if (!out.empty() && out.back().right == x)
            out.back().right = edges[k + 1];
        else
            out.push_back(Region::Span{x, edges[k + 1]});
    }
    return out;
}

// A named object lets combine pass either list by reference without copying the spans.
const std::vector<Region::Span> kNoSpans;

} // namespace

// An empty or inverted rectangle gives the empty region.
Region::Region(const RECT& r)
{
    if (r.left < r.right && r.top < r.bottom)
        bands_.push_back(Band{r.top, r.bottom, {Span{r.left, r.right}}});
}

// Cuts the plane at each top and bottom edge, then merges the rectangles that cover each strip.
// Rectangles (0, 0, 10, 10) and (5, 5, 15, 15) give strips 0 to 5 with span 0 to 10, 5 to 10 with
// 0 to 15, and 10 to 15 with 5 to 15.
Region Region::fromRects(const std::vector<RECT>& rects)
{
    std::vector<LONG> ys;
    for (const RECT& r : rects) {
        if (r.left < r.right && r.top < r.bottom) {
            ys.push_back(r.top);
            ys.push_back(r.bottom);
        }
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    Region out;
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        std::vector<Span> pieces;
        // A rectangle without height cannot pass the two comparisons with ys[k], so only the width
        // needs a test of its own.
        for (const RECT& r : rects)
            if (r.left < r.right && r.top <= ys[k] && ys[k] < r.bottom)
                pieces.push_back(Span{r.left, r.right});
        std::sort(pieces.begin(), pieces.end(), [](const Span& a, const Span& b) { return a.left < b.left; });
        std::vector<Span> spans;
        for (const Span& p : pieces) {
            // Touching pieces are joined as well as overlapping ones. The maximum matters when a
            // piece lies inside the previous one: 2 to 5 after 0 to 10 must leave the end at 10.
            if (!spans.empty() && p.left <= spans.back().right)
                spans.back().right = std::max(spans.back().right, p.right);
            else
                spans.push_back(p);
        }
        out.append(ys[k], ys[k + 1], std::move(spans));
    }
    return out;
}

RECT Region::bounds() const
{
    if (bands_.empty())
        return RECT{0, 0, 0, 0};
    RECT b{bands_.front().spans.front().left, bands_.front().top, bands_.front().spans.back().right,
           bands_.back().bottom};
    // Top and bottom follow from the order of the bands, but any band may reach furthest left or
    // right.
    for (const Band& band : bands_) {
        b.left = std::min(b.left, band.spans.front().left);
        b.right = std::max(b.right, band.spans.back().right);
    }
    return b;
}

bool Region::contains(LONG x, LONG y) const
{
    // Finds the first band that ends below y. Bands may have gaps between them, so its top still
    // has to be compared; the spans are searched the same way.
    auto it = std::upper_bound(bands_.begin(), bands_.end(), y, [](LONG v, const Band& b) { return v < b.bottom; });
    if (it == bands_.end() || y < it->top)
        return false;
    auto s = std::upper_bound(it->spans.begin(), it->spans.end(), x, [](LONG v, const Span& sp) { return v < sp.right; });
    return s != it->spans.end() && s->left <= x;
}

bool Region::intersects(const RECT& r) const
{
    if (r.left >= r.right || r.top >= r.bottom)
        return false;
    for (const Band& band : bands_) {
        if (band.bottom <= r.top)
            continue;
        // The bands are in order, so none after this one can reach the rectangle.
        if (band.top >= r.bottom)
            break;
        for (const Span& s : band.spans)
            if (s.left < r.right && s.right > r.left)
                return true;
    }
    return false;
}

// Gives one rectangle for each span of each band, so a connected shape may come out in several
// pieces.
std::vector<RECT> Region::rects() const
{
    std::vector<RECT> out;
    for (const Band& band : bands_)
        for (const Span& s : band.spans)
            out.push_back(RECT{s.left, band.top, s.right, band.bottom});
    return out;
}

namespace {

// Coordinates stay within 27 bits however far a region is moved, so no sum overflows.
LONG moved(LONG v, LONG d)
{
    constexpr int64_t kLimit = int64_t{1} << 27;
    // The sum is taken in 64 bits before it is clamped to plus or minus 134217728, so it cannot
    // wrap first.
    return static_cast<LONG>(std::clamp<int64_t>(int64_t{v} + d, -kLimit, kLimit));
}

} // namespace

void Region::offset(LONG dx, LONG dy)
{
    for (Band& band : bands_) {
        band.top = moved(band.top, dy);
        band.bottom = moved(band.bottom, dy);
        for (Span& s : band.spans) {
            s.left = moved(s.left, dx);
            s.right = moved(s.right, dx);
        }
    }
}

// Compares the stored bands, not the areas, which works because append leaves no two touching
// bands with equal spans.
bool Region::operator==(const Region& o) const
{
    if (bands_.size() != o.bands_.size())
        return false;
    for (size_t i = 0; i < bands_.size(); ++i) {
        const Band& a = bands_[i];
        const Band& b = o.bands_[i];
        if (a.top != b.top || a.bottom != b.bottom || a.spans != b.spans)
            return false;
    }
    return true;
}

// Bands must be added from top to bottom. Empty strips are dropped, and a strip that continues the
// last band with the same spans lengthens it: rows 3 to 4 and 4 to 5 become one band from 3 to 5.
void Region::append(LONG top, LONG bottom, std::vector<Span>&& spans)
{
    if (spans.empty() || top >= bottom)
        return;
    if (!bands_.empty() && bands_.back().bottom == top && bands_.back().spans == spans) {
        bands_.back().bottom = bottom;
        return;
    }
    bands_.push_back(Band{top, bottom, std::move(spans)});
}

Region Region::combine(const Region& a, const Region& b, Op op)
{
    // Cut both operands at every band edge either has; within each strip both are plain interval
    // lists.
    std::vector<LONG> ys;
    ys.reserve(2 * (a.bands_.size() + b.bands_.size()));
    for (const Band& band : a.bands_) {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
    for (const Band& band : b.bands_) {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    Region out;
    size_t ia = 0;
    size_t ib = 0;
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        // Each strip starts at y, and both cursors skip the bands that end at or above it. As
        // every band edge is in `ys`, a band that covers y covers the strip down to ys[k + 1].
        const LONG y = ys[k];
        while (ia < a.bands_.size() && a.bands_[ia].bottom <= y)
            ++ia;
        while (ib < b.bands_.size() && b.bands_[ib].bottom <= y)
            ++ib;
        const bool inA = ia < a.bands_.size() && a.bands_[ia].top <= y;
        const bool inB = ib < b.bands_.size() && b.bands_[ib].top <= y;
        if (!inA && !inB)
            continue;
        out.append(y, ys[k + 1],
                   combineSpans(inA ? a.bands_[ia].spans : kNoSpans, inB ? b.bands_[ib].spans : kNoSpans, op));
    }
    return out;
}

// Sorts the collected rows by line and then by left edge, so they may have been added in any
// order.
Region Region::Builder::build()
{
    std::sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) {
        return a.y != b.y ? a.y < b.y : a.left < b.left;
    });
    Region out;
    size_t i = 0;
    while (i < rows_.size()) {
        const LONG y = rows_[i].y;
        std::vector<Span> spans;
        // Takes in all rows of one line and leaves `i` at the first row of the next.
        for (; i < rows_.size() && rows_[i].y == y; ++i) {
            if (!spans.empty() && rows_[i].left <= spans.back().right)
                spans.back().right = std::max(spans.back().right, rows_[i].right);
            else
                spans.push_back(Span{rows_[i].left, rows_[i].right});
        }
        // Each line is added as a band one pixel high; append joins equal lines into taller bands.
        out.append(y, y + 1, std::move(spans));
    }
    // The rows are used up, so the builder can start on another region.
    rows_.clear();
    return out;
}

} // namespace platform::gdi
