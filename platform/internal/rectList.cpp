/*
 * Does arithmetic on half-open rectangles and, on top of it, set operations on an area kept as a
 * list of them. Adding and subtracting cut rectangles apart with one shared helper, while
 * intersecting keeps the overlaps. The operations that cut or clip build a new vector and swap it
 * in, so no list changes while it is walked. Neighbouring pieces are not merged, so repeated cuts
 * can lengthen the list.
 */
#include "platform/internal/rectList.h"

#include <algorithm>

namespace platform::internal {

bool rectEmpty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

RECT rectIntersection(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that miss each other come out inverted above; they are answered as all zeros
    // instead.
    return rectEmpty(r) ? RECT{0, 0, 0, 0} : r;
}

RECT rectUnion(const RECT& a, const RECT& b)
{
    // Empty sides must go first: bounds() starts from {0, 0, 0, 0}, which would otherwise stretch
    // every box to the origin.
    if (rectEmpty(a))
        return rectEmpty(b) ? RECT{0, 0, 0, 0} : b;
    if (rectEmpty(b))
        return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT rectOffset(const RECT& r, LONG dx, LONG dy)
{
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

bool rectContains(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

namespace {

// Appends the up to four pieces of r that lie outside cut.
void appendDifference(const RECT& r, const RECT& cut, std::vector<RECT>& out)
{
    const RECT overlap = rectIntersection(r, cut);
    if (rectEmpty(overlap)) {
        out.push_back(r);
        return;
    }
    // The bands above and below take the full width, so the side pieces keep to the overlap's rows
    // and nothing is covered twice. Cutting {3, 3, 6, 6} out of {0, 0, 10, 10} leaves {0, 0, 10,
    // 3}, {0, 6, 10, 10}, {0, 3, 3, 6} and {6, 3, 10, 6}.
    if (r.top < overlap.top)
        out.push_back(RECT{r.left, r.top, r.right, overlap.top});
    if (overlap.bottom < r.bottom)
        out.push_back(RECT{r.left, overlap.bottom, r.right, r.bottom});
    if (r.left < overlap.left)
        out.push_back(RECT{r.left, overlap.top, overlap.left, overlap.bottom});
    if (overlap.right < r.right)
        out.push_back(RECT{overlap.right, overlap.top, r.right, overlap.bottom});
}

} // namespace

RECT RectList::bounds() const
{
    RECT b{0, 0, 0, 0};
    for (const RECT& r : rects_)
        b = rectUnion(b, r);
    return b;
}

void RectList::add(const RECT& r)
{
    if (rectEmpty(r))
        return;
    // Only the parts not yet covered are added, so the pieces never overlap.
    std::vector<RECT> pieces{r};
    // With {0, 0, 10, 10} present, adding {5, 0, 15, 10} leaves only {10, 0, 15, 10} to append.
    for (const RECT& have : rects_) {
        std::vector<RECT> next;
        for (const RECT& p : pieces)
            appendDifference(p, have, next);
        pieces.swap(next);
        if (pieces.empty())
            return;
    }
    rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

void RectList::add(const RectList& other)
{
    for (const RECT& r : other.rects_)
        add(r);
}

void RectList::subtract(const RECT& r)
{
    if (rectEmpty(r))
        return;
    std::vector<RECT> next;
    for (const RECT& have : rects_)
        appendDifference(have, r, next);
    rects_.swap(next);
}

void RectList::intersect(const RECT& r)
{
    // An empty `r` meets nothing and so empties the area, whereas subtracting one changes nothing.
    std::vector<RECT> next;
    for (const RECT& have : rects_) {
        const RECT i = rectIntersection(have, r);
        if (!rectEmpty(i))
            next.push_back(i);
    }
    rects_.swap(next);
}

void RectList::intersect(const RectList& other)
{
    // Pieces of two non-overlapping sets meet in non-overlapping pieces.
    std::vector<RECT> next;
    for (const RECT& mine : rects_) {
        for (const RECT& theirs : other.rects_) {
            const RECT i = rectIntersection(mine, theirs);
            if (!rectEmpty(i))
                next.push_back(i);
        }
    }
    rects_.swap(next);
}

void RectList::offset(LONG dx, LONG dy)
{
    for (RECT& r : rects_)
        r = rectOffset(r, dx, dy);
}

bool RectList::intersects(const RECT& r) const
{
    // Rectangles that merely share an edge do not count as meeting.
    return std::any_of(rects_.begin(), rects_.end(),
                       [&](const RECT& have) { return !rectEmpty(rectIntersection(have, r)); });
}

} // namespace platform::internal
