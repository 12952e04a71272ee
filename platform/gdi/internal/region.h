#pragma once

// A set of pixels kept as horizontal bands, each holding sorted, disjoint, non-touching x
// intervals; bands never overlap, are never empty, and touching bands with equal intervals are
// merged. The form is canonical: equal sets are equal regions, and a set that is one rectangle is
// recognised as one. Intervals and bands are half-open, as RECT is.

#include "platform/types.h"

#include <vector>

namespace platform::gdi {

class Region {
public:
    struct Span {
        LONG left;
        LONG right;
        bool operator==(const Span& o) const { return left == o.left && right == o.right; }
    };
    struct Band {
        LONG top;
        LONG bottom;
        std::vector<Span> spans;
    };
    enum class Op { And, Or, Xor, Diff };

    Region() = default;
    explicit Region(const RECT& r);
    static Region fromRects(const std::vector<RECT>& rects);

    bool empty() const { return bands_.empty(); }
    bool isRect() const { return bands_.size() == 1 && bands_[0].spans.size() == 1; }
    RECT bounds() const;
    bool contains(LONG x, LONG y) const;
    bool intersects(const RECT& r) const;
    const std::vector<Band>& bands() const { return bands_; }
    // One rectangle per interval of each band, top to bottom, left to right.
    std::vector<RECT> rects() const;

    void offset(LONG dx, LONG dy);
    static Region combine(const Region& a, const Region& b, Op op);
    Region operator&(const Region& o) const { return combine(*this, o, Op::And); }
    Region operator|(const Region& o) const { return combine(*this, o, Op::Or); }
    Region operator-(const Region& o) const { return combine(*this, o, Op::Diff); }
    Region operator^(const Region& o) const { return combine(*this, o, Op::Xor); }
    bool operator==(const Region& o) const;
    bool operator!=(const Region& o) const { return !(*this == o); }

    // Builds a region from rows of intervals given in any order; overlapping and touching
    // intervals of a row join.
    class Builder {
    public:
        void add(LONG y, LONG left, LONG right)
        {
            if (left < right)
                rows_.push_back(Row{y, left, right});
        }
        Region build();

    private:
        struct Row {
            LONG y;
            LONG left;
            LONG right;
        };
        std::vector<Row> rows_;
    };

private:
    // Appends a band below the last one, merging it when it touches the last and holds the same
    // intervals. Empty interval lists are dropped.
    void append(LONG top, LONG bottom, std::vector<Span>&& spans);

    std::vector<Band> bands_;
};

} // namespace platform::gdi
