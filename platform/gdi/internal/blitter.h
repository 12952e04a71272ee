#pragma once

// The copy engine behind BitBlt, StretchBlt, PatBlt, TransparentBlt and AlphaBlend: maps every
// destination pixel that may be drawn to the source pixels it takes (nearest pixel, or several
// merged when shrinking; mirrored for extents of opposite signs), leaves out destination pixels
// whose source pixel does not exist, and hands each pair to an operation. Runs under the drawing
// lock.

#include "platform/gdi/internal/drawing.h"
#include "platform/gdi/internal/gdiState.h"
#include "platform/gdi/internal/raster.h"

#include <mutex>
#include <optional>
#include <vector>

namespace platform::gdi {

// A rectangle as a position and signed extents, in logical units of its context.
struct Extent {
    int x;
    int y;
    int width;
    int height;
};

// The device pixels an extent covers, in surface coordinates: [left, right) x [top, bottom),
// with whether each axis runs backwards (a negative extent after mapping).
struct Span2D {
    RECT rect;
    bool flipX;
    bool flipY;
};
Span2D surfaceSpan(const Drawing& d, const Extent& e);

// How several source pixels shrunk into one destination pixel combine.
enum class Shrink { Nearest, And, Or, Average };

// Monochrome sources draw 0 in the destination's text colour and 1 in its background colour;
// colour sources into a monochrome destination draw white where they hold the source's
// background colour.
struct Conversion {
    enum class Kind { None, MonoToColour, ColourToMono } kind = Kind::None;
    uint32_t zero = 0;
    uint32_t one = 0;
    uint32_t background = 0;

    uint32_t operator()(uint32_t p) const
    {
        switch (kind) {
        case Kind::MonoToColour:
            return (p & 0x00FFFFFF) ? one : zero;
        case Kind::ColourToMono:
            return (p & 0x00FFFFFF) == background ? 0x00FFFFFFu : 0u;
        case Kind::None:
            break;
        }
        return p;
    }
};
Conversion conversionBetween(const DeviceContext& destination, const DeviceContext& source);

struct BlitJob {
    Drawing* destination = nullptr;
    Drawing* source = nullptr; // null: only the destination is read
    Span2D to;
    Span2D from;
    Shrink shrink = Shrink::Nearest;
    Conversion convert;
    bool copy = false; // the operation is a plain copy of the source pixel
};

// Which source pixels one destination column or row takes, counted from the source span's
// start: [first, last).
struct Taps {
    long long first;
    long long last;
};

// Everything a copy needs, worked out once; holds the surfaces' locks while it lives.
class BlitPlan {
public:
    explicit BlitPlan(const BlitJob& job);
    bool empty() const { return part_.empty(); }
    // The destination pixels to visit, surface coordinates.
    const Region& part() const { return part_; }
    internal::Surface& target() const { return *target_; }
    bool hasSource() const { return hasSource_; }
    // The source pixel for destination pixel (x, y); nullopt where the source has none.
    std::optional<uint32_t> source(LONG x, LONG y) const;
    // Copies row by row when the job is a plain copy between spans of one size in one format;
    // false when it is not such a job.
    bool copyStraight();
    // Source and destination spans have one size and run the same way: destination pixel
    // (x, y) takes source pixel (x + dx, y + dy).
    bool straight() const;
    // The source pixels of destination row y from column `first`, or null where that row has
    // none; `first` and `last` are narrowed to the columns the source has.
    const uint32_t* sourceRun(LONG y, LONG& first, LONG& last) const;
    void finish(); // marks the destination dirty

private:
    uint32_t at(LONG x, LONG y) const;

    const BlitJob& job_;
    Region part_;
    std::shared_ptr<internal::Surface> target_;
    std::shared_ptr<internal::Surface> sourceSurface_;
    std::unique_lock<std::mutex> lockTarget_;
    std::unique_lock<std::mutex> lockSource_;
    bool hasSource_ = false;
    RECT area_{0, 0, 0, 0};        // source pixels that exist
    std::vector<uint32_t> copy_;   // the source area, when it is the destination's own surface
    RECT bounds_{0, 0, 0, 0};      // of part_
    std::vector<Taps> columns_;    // by x - bounds_.left
    std::vector<Taps> rows_;       // by y - bounds_.top
};

// Calls op(destination pixel, source pixel, x, y) for every pixel the job touches, x and y being
// the destination pixel's surface position; op stores the result through its first argument.
// Without a source the source pixel is 0.
template <typename Op>
void runBlit(const BlitJob& job, Op&& op)
{
    BlitPlan plan(job);
    if (plan.empty())
        return;
    if (job.copy && plan.copyStraight()) {
        plan.finish();
        return;
    }
    internal::Surface& target = plan.target();
    const bool mono = target.monochrome;
    if (plan.hasSource() && plan.straight()) {
        for (const Region::Band& band : plan.part().bands()) {
            for (LONG y = band.top; y < band.bottom; ++y) {
                uint32_t* row = target.row(static_cast<int>(y));
                for (const Region::Span& span : band.spans) {
                    LONG first = span.left, last = span.right;
                    const uint32_t* in = plan.sourceRun(y, first, last);
                    if (!in)
                        continue;
                    for (LONG x = first; x < last; ++x, ++in) {
                        uint32_t& d = row[x];
                        op(d, job.convert(*in), x, y);
                        if (mono)
                            d = monoOf(d);
                    }
                }
            }
        }
        plan.finish();
        return;
    }
    for (const Region::Band& band : plan.part().bands()) {
        for (LONG y = band.top; y < band.bottom; ++y) {
            uint32_t* row = target.row(static_cast<int>(y));
            for (const Region::Span& span : band.spans) {
                for (LONG x = span.left; x < span.right; ++x) {
                    uint32_t s = 0;
                    if (plan.hasSource()) {
                        const std::optional<uint32_t> p = plan.source(x, y);
                        if (!p)
                            continue; // the source has no pixel here: the destination stays
                        s = *p;
                    }
                    uint32_t& d = row[x];
                    op(d, s, x, y);
                    if (mono)
                        d = monoOf(d);
                }
            }
        }
    }
    plan.finish();
}

} // namespace platform::gdi
