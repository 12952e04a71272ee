// The copy engine: pixel correspondence between two contexts, with clipping on both sides.

#include "platform/gdi/internal/blitter.h"

#include <algorithm>

namespace platform::gdi {

// Works out which destination pixels a copy may change and which source pixels feed each of them.
// surfaceSpan and conversionBetween supply a job's surface rectangles and colour conversion. The
// BlitPlan constructor then locks the surfaces, clips both sides, tabulates the source pixels for
// each column and row, and saves the source area when both sides share a surface. After that,
// source() answers for single pixels, while sourceRun() and copyStraight() handle unscaled copies
// in whole runs. finish() reports the changed area once the pixels are written.
Span2D surfaceSpan(const Drawing& d, const Extent& e)
{
    // An extent of -w at x covers x - w + 1 to x: in device pixels, the span between the mapped
    // corners, moved one pixel on when it runs backwards.
    auto axis = [](double a, double b, LONG& from, LONG& to, bool& flip) {
        // With an unscaled mapping, an extent of -3 at 10 gives ra = 10 and rb = 7; flipped, the
        // span runs from 8 up to but not including 11, so it covers 8, 9 and 10.
        const LONG ra = roundCoordinate(a);
        const LONG rb = roundCoordinate(b);
        flip = rb < ra;
        from = flip ? rb + 1 : ra;
        to = flip ? ra + 1 : rb;
    };
    Span2D s{};
    axis(d.map.x(e.x), d.map.x(static_cast<double>(e.x) + e.width), s.rect.left, s.rect.right, s.flipX);
    axis(d.map.y(e.y), d.map.y(static_cast<double>(e.y) + e.height), s.rect.top, s.rect.bottom, s.flipY);
    return s;
}

Conversion conversionBetween(const DeviceContext& destination, const DeviceContext& source)
{
    const auto& to = destination.target();
    const auto& from = source.target();
    const bool monoIn = from && from->monochrome;
    const bool monoOut = to && to->monochrome;
    Conversion c;
    // From monochrome to colour the destination's colours apply: text colour for 0 bits,
    // background colour for 1 bits. The other way round it is the source's background colour that
    // counts. When both sides are of the same kind the conversion keeps its default.
    if (monoIn && !monoOut) {
        c.kind = Conversion::Kind::MonoToColour;
        c.zero = pixelOf(destination.state.textColor);
        c.one = pixelOf(destination.state.bkColor);
    } else if (!monoIn && monoOut) {
        c.kind = Conversion::Kind::ColourToMono;
        c.background = pixelOf(source.state.bkColor);
    }
    return c;
}

namespace {

// Shrinking merges at most this many source pixels per axis, evenly spread: a huge source
// costs no more than a small one.
constexpr long long kSamples = 16;

// Destination index i of n takes these of a source of m pixels.
Taps tapsOf(long long i, long long n, long long m, bool merge)
{
    if (!merge || m <= n) {
        // Doubling both sides puts the sample at the pixel's centre without fractions. Growing 2
        // to 4, index 1 gives 6 / 8 = 0 and index 2 gives 10 / 8 = 1, so each source pixel appears
        // twice.
        const long long k = ((2 * i + 1) * m) / (2 * n); // the source pixel under the centre
        return Taps{k, k + 1};
    }
    // Neighbouring ranges meet without gap or overlap: shrinking 10 to 4 gives 0-2, 2-5, 5-7 and
    // 7-10, the ends excluded.
    return Taps{(i * m) / n, std::max((i * m) / n + 1, ((i + 1) * m) / n)};
}

} // namespace

// An empty part_ means there is nothing to draw. The locks are members, so the surfaces stay
// locked as long as the plan lives.
BlitPlan::BlitPlan(const BlitJob& job) : job_(job)
{
    DeviceContext& dst = *job.destination->dc;
    target_ = dst.target();
    if (!target_)
        return;
    if (job.source)
        sourceSurface_ = job.source->dc->target();
    // The surfaces are locked before their sizes are read: a window's surface may be resized by
    // another thread after its context worked out its clip.
    if (sourceSurface_ && sourceSurface_ != target_) {
        // std::lock takes both mutexes without deadlock even if another thread wants the same pair
        // in the opposite order; adopt_lock then only hands over their release.
        std::lock(target_->lock, sourceSurface_->lock);
        lockTarget_ = std::unique_lock<std::mutex>(target_->lock, std::adopt_lock);
        lockSource_ = std::unique_lock<std::mutex>(sourceSurface_->lock, std::adopt_lock);
    } else {
        // Reached without a source surface or when it is the target itself; locking the same mutex
        // a second time would not work.
        lockTarget_ = std::unique_lock<std::mutex>(target_->lock);
    }
    part_ = job.destination->clip & Region(job.to.rect) & Region(RECT{0, 0, target_->width, target_->height});
    if (part_.empty())
        return;
    const long long dw = job.to.rect.right - job.to.rect.left;
    const long long dh = job.to.rect.bottom - job.to.rect.top;
    if (job.source) {
        hasSource_ = true;
        const long long sw = job.from.rect.right - job.from.rect.left;
        const long long sh = job.from.rect.bottom - job.from.rect.top;
        if (!sourceSurface_ || sw <= 0 || sh <= 0) {
            part_ = Region();
            return;
        }
        // Source pixels exist where the source's target has them and, for a window, where the
        // window shows.
        RECT bounds{0, 0, sourceSurface_->width, sourceSurface_->height};
        // Only the bounding box of the visible region limits the reading, not its exact shape.
        if (job.source->dc->kind == DcKind::Window) {
            const RECT shown = job.source->dc->visible.bounds();
            bounds = RECT{std::max(bounds.left, shown.left), std::max(bounds.top, shown.top),
                          std::min(bounds.right, shown.right), std::min(bounds.bottom, shown.bottom)};
        }
        area_ = RECT{std::max(bounds.left, job.from.rect.left), std::max(bounds.top, job.from.rect.top),
                     std::min(bounds.right, job.from.rect.right), std::min(bounds.bottom, job.from.rect.bottom)};
        if (area_.left >= area_.right || area_.top >= area_.bottom) {
            part_ = Region();
            return;
        }
        // Two mirrored spans cancel out, so only a difference between the sides reverses the
        // order.
        const bool mirrorX = job.to.flipX != job.from.flipX;
        const bool mirrorY = job.to.flipY != job.from.flipY;
        // Decided per axis: a copy may merge columns while it repeats rows.
        const bool mergeX = job.shrink != Shrink::Nearest && sw > dw;
        const bool mergeY = job.shrink != Shrink::Nearest && sh > dh;
        bounds_ = part_.bounds();
        // The tables cover only the clipped box, so they are indexed from bounds_, not from the
        // start of the destination rectangle. Mirrored, column 0 of 10 takes the entry for 9.
        for (LONG x = bounds_.left; x < bounds_.right; ++x) {
            const long long u = x - job.to.rect.left;
            columns_.push_back(tapsOf(mirrorX ? dw - 1 - u : u, dw, sw, mergeX));
        }
        for (LONG y = bounds_.top; y < bounds_.bottom; ++y) {
            const long long v = y - job.to.rect.top;
            rows_.push_back(tapsOf(mirrorY ? dh - 1 - v : v, dh, sh, mergeY));
        }
    }
    // Without a source sourceSurface_ is null while target_ is not, so nothing is saved.
    if (sourceSurface_ == target_) {
        // Overlapping copies read what was there before the copy.
        const LONG w = area_.right - area_.left;
        copy_.resize(static_cast<size_t>(w) * static_cast<size_t>(area_.bottom - area_.top));
        for (LONG y = area_.top; y < area_.bottom; ++y)
            std::copy_n(target_->row(static_cast<int>(y)) + area_.left, w,
                        copy_.begin() + static_cast<ptrdiff_t>(y - area_.top) * w);
    }
}

// The position must lie in area_, which callers check first. Converting here means that merging in
// source() works on converted colours.
uint32_t BlitPlan::at(LONG x, LONG y) const
{
    const uint32_t p = copy_.empty()
                           ? sourceSurface_->row(static_cast<int>(y))[x]
                           : copy_[static_cast<size_t>(y - area_.top) * static_cast<size_t>(area_.right - area_.left) +
                                   static_cast<size_t>(x - area_.left)];
    return job_.convert(p);
}

// Takes a destination position inside bounds_. The result is empty when no source pixel tried for
// it lies in area_.
std::optional<uint32_t> BlitPlan::source(LONG x, LONG y) const
{
    const Taps& tx = columns_[static_cast<size_t>(x - bounds_.left)];
    const Taps& ty = rows_[static_cast<size_t>(y - bounds_.top)];
    const LONG left = job_.from.rect.left;
    const LONG top = job_.from.rect.top;
    if (tx.last - tx.first == 1 && ty.last - ty.first == 1) {
        const LONG sx = static_cast<LONG>(left + tx.first);
        const LONG sy = static_cast<LONG>(top + ty.first);
        if (sx < area_.left || sx >= area_.right || sy < area_.top || sy >= area_.bottom)
            return std::nullopt;
        return at(sx, sy);
    }
    uint64_t sum[4] = {0, 0, 0, 0};
    uint32_t all = 0xFFFFFFFF, any = 0;
    uint64_t count = 0;
    // A range of 160 is read at every 10th pixel; a range shorter than 32 keeps step 1 and is read
    // whole.
    const long long stepY = std::max(1LL, (ty.last - ty.first) / kSamples);
    const long long stepX = std::max(1LL, (tx.last - tx.first) / kSamples);
    for (long long j = ty.first; j < ty.last; j += stepY) {
        const LONG sy = static_cast<LONG>(top + j);
        if (sy < area_.top || sy >= area_.bottom)
            continue;
        for (long long i = tx.first; i < tx.last; i += stepX) {
            const LONG sx = static_cast<LONG>(left + i);
            if (sx < area_.left || sx >= area_.right)
                continue;
            const uint32_t p = at(sx, sy);
            all &= p;
            any |= p;
            for (int c = 0; c < 4; ++c)
                sum[c] += (p >> (8 * c)) & 0xFF;
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    switch (job_.shrink) {
    case Shrink::And:
        return all;
    case Shrink::Or:
        return any;
    default: {
        uint32_t r = 0;
        // Adding half the count rounds to nearest: a sum of 5 over 2 pixels gives 3. Samples
        // outside area_ are not counted, so they do not darken the edges.
        for (int c = 0; c < 4; ++c)
            r |= static_cast<uint32_t>((sum[c] + count / 2) / count) << (8 * c);
        return r;
    }
    }
}

// Equal flips are enough, since two mirrored spans still pair pixels in the same order.
bool BlitPlan::straight() const
{
    const RECT& to = job_.to.rect;
    const RECT& from = job_.from.rect;
    return hasSource_ && job_.to.flipX == job_.from.flipX && job_.to.flipY == job_.from.flipY &&
           to.right - to.left == from.right - from.left && to.bottom - to.top == from.bottom - from.top;
}

// Valid only when straight() holds. Narrows first and last, in destination coordinates, to what
// the source can supply and points at the pixel for first, unconverted. With the source at 100 and
// the destination at 10, dx is 90, so an area_ of 100 to 150 limits the run to 10 to 60. On null
// the two may already have been changed.
const uint32_t* BlitPlan::sourceRun(LONG y, LONG& first, LONG& last) const
{
    const LONG dx = job_.from.rect.left - job_.to.rect.left;
    const LONG sy = y + job_.from.rect.top - job_.to.rect.top;
    if (sy < area_.top || sy >= area_.bottom)
        return nullptr;
    first = std::max(first, area_.left - dx);
    last = std::min(last, area_.right - dx);
    if (first >= last)
        return nullptr;
    if (copy_.empty())
        return sourceSurface_->row(static_cast<int>(sy)) + first + dx;
    return copy_.data() + static_cast<size_t>(sy - area_.top) * static_cast<size_t>(area_.right - area_.left) +
           static_cast<size_t>(first + dx - area_.left);
}

// False means nothing was written and the caller has to go pixel by pixel. The test on the target
// also rules out monochrome to monochrome, which needs no conversion and would pass otherwise.
bool BlitPlan::copyStraight()
{
    if (!straight() || job_.convert.kind != Conversion::Kind::None || target_->monochrome)
        return false;
    for (const Region::Band& band : part_.bands()) {
        for (LONG y = band.top; y < band.bottom; ++y) {
            uint32_t* row = target_->row(static_cast<int>(y));
            for (const Region::Span& span : band.spans) {
                LONG first = span.left, last = span.right;
                // On a shared surface the run comes from copy_, so the two ranges given to copy_n
                // do not overlap.
                if (const uint32_t* in = sourceRun(y, first, last))
                    std::copy_n(in, last - first, row + first);
            }
        }
    }
    return true;
}

// Uses the bounds of part_, so destination pixels that had no source pixel may be marked too.
void BlitPlan::finish()
{
    markDirty(*job_.destination->dc, part_.bounds());
}

} // namespace platform::gdi
