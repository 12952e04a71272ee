// The copy engine: pixel correspondence between two contexts, with clipping on both sides.

#include "platform/gdi/internal/blitter.h"

#include "platform/gdi/internal/raster.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace platform::gdi {

Span2D surfaceSpan(const Drawing& d, const Extent& e)
{
    // An extent of -w at x covers x - w + 1 to x: in device pixels, the span between the mapped
    // corners, moved one pixel on when it runs backwards.
    auto axis = [](double a, double b, LONG& from, LONG& to, bool& flip) {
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

std::function<uint32_t(uint32_t)> formatConversion(const DeviceContext& destination, const DeviceContext& source)
{
    const auto& to = destination.target();
    const auto& from = source.target();
    const bool monoIn = from && from->monochrome;
    const bool monoOut = to && to->monochrome;
    if (monoIn && !monoOut) {
        const uint32_t zero = pixelOf(destination.state.textColor);
        const uint32_t one = pixelOf(destination.state.bkColor);
        return [zero, one](uint32_t p) { return (p & 0x00FFFFFF) ? one : zero; };
    }
    if (!monoIn && monoOut) {
        const uint32_t background = pixelOf(source.state.bkColor);
        return [background](uint32_t p) { return (p & 0x00FFFFFF) == background ? 0x00FFFFFFu : 0u; };
    }
    return [](uint32_t p) { return p; };
}

namespace {

// The source indexes (from the span's start) that destination index i of n takes, for a source
// of m pixels: [first, last). Shrinking merges at most kSamples of them, evenly spread.
constexpr long long kSamples = 16;

struct Taps {
    long long first;
    long long last;
};

Taps tapsOf(long long i, long long n, long long m, bool merge)
{
    if (!merge || m <= n) {
        const long long k = ((2 * i + 1) * m) / (2 * n); // the source pixel under the centre
        return Taps{k, k + 1};
    }
    return Taps{(i * m) / n, std::max((i * m) / n + 1, ((i + 1) * m) / n)};
}

uint32_t combine(const std::vector<uint32_t>& samples, Shrink how)
{
    if (samples.size() == 1)
        return samples[0];
    switch (how) {
    case Shrink::And: {
        uint32_t r = 0xFFFFFFFF;
        for (uint32_t s : samples)
            r &= s;
        return r;
    }
    case Shrink::Or: {
        uint32_t r = 0;
        for (uint32_t s : samples)
            r |= s;
        return r;
    }
    case Shrink::Average: {
        uint64_t sum[4] = {0, 0, 0, 0};
        for (uint32_t s : samples)
            for (int c = 0; c < 4; ++c)
                sum[c] += (s >> (8 * c)) & 0xFF;
        uint32_t r = 0;
        const uint64_t n = samples.size();
        for (int c = 0; c < 4; ++c)
            r |= static_cast<uint32_t>((sum[c] + n / 2) / n) << (8 * c);
        return r;
    }
    case Shrink::Nearest:
        break;
    }
    return samples[samples.size() / 2];
}

// A rectangle of the source's pixels, copied out when source and destination share a surface.
struct SourcePixels {
    internal::Surface* surface = nullptr;
    RECT area{0, 0, 0, 0};
    std::vector<uint32_t> copy;

    bool has(LONG x, LONG y) const { return x >= area.left && x < area.right && y >= area.top && y < area.bottom; }
    uint32_t at(LONG x, LONG y) const
    {
        if (!copy.empty())
            return copy[static_cast<size_t>(y - area.top) * static_cast<size_t>(area.right - area.left) + (x - area.left)];
        return surface->row(static_cast<int>(y))[x];
    }
};

} // namespace

void runBlit(const BlitJob& job, const BlitOp& op)
{
    DeviceContext& dst = *job.destination->dc;
    const auto target = dst.target();
    if (!target)
        return;
    const Region part = job.destination->clip & Region(job.to.rect);
    if (part.empty())
        return;

    const LONG dw = job.to.rect.right - job.to.rect.left;
    const LONG dh = job.to.rect.bottom - job.to.rect.top;
    std::shared_ptr<internal::Surface> sourceSurface;
    SourcePixels src;
    long long sw = 0, sh = 0;
    bool mirrorX = false, mirrorY = false;
    if (job.source) {
        sourceSurface = job.source->dc->target();
        if (!sourceSurface)
            return;
        sw = job.from.rect.right - job.from.rect.left;
        sh = job.from.rect.bottom - job.from.rect.top;
        if (sw <= 0 || sh <= 0)
            return;
        mirrorX = job.to.flipX != job.from.flipX;
        mirrorY = job.to.flipY != job.from.flipY;
        // Source pixels exist where the source's target has them and, for a window, where the
        // window shows.
        RECT bounds{0, 0, sourceSurface->width, sourceSurface->height};
        if (job.source->dc->kind == DcKind::Window)
            bounds = job.source->dc->visible.bounds();
        src.surface = sourceSurface.get();
        src.area = RECT{std::max(bounds.left, job.from.rect.left), std::max(bounds.top, job.from.rect.top),
                        std::min(bounds.right, job.from.rect.right), std::min(bounds.bottom, job.from.rect.bottom)};
        if (src.area.left >= src.area.right || src.area.top >= src.area.bottom)
            return;
    }

    std::unique_lock<std::mutex> lockDestination(target->lock, std::defer_lock);
    std::unique_lock<std::mutex> lockSource;
    if (sourceSurface && sourceSurface != target) {
        std::lock(target->lock, sourceSurface->lock);
        lockDestination = std::unique_lock<std::mutex>(target->lock, std::adopt_lock);
        lockSource = std::unique_lock<std::mutex>(sourceSurface->lock, std::adopt_lock);
    } else {
        lockDestination.lock();
    }
    if (sourceSurface == target) {
        // Overlapping copies read what was there before the copy.
        const LONG w = src.area.right - src.area.left;
        src.copy.resize(static_cast<size_t>(w) * static_cast<size_t>(src.area.bottom - src.area.top));
        for (LONG y = src.area.top; y < src.area.bottom; ++y)
            std::copy_n(target->row(static_cast<int>(y)) + src.area.left, w,
                        src.copy.begin() + static_cast<ptrdiff_t>(y - src.area.top) * w);
    }

    if (job.plainCopy && !job.convert && !mirrorX && !mirrorY && sw == dw && sh == dh && !target->monochrome) {
        for (const Region::Band& band : part.bands()) {
            for (LONG y = band.top; y < band.bottom; ++y) {
                const LONG sy = job.from.rect.top + (y - job.to.rect.top);
                if (sy < src.area.top || sy >= src.area.bottom)
                    continue;
                uint32_t* row = target->row(static_cast<int>(y));
                for (const Region::Span& span : band.spans) {
                    const LONG dx = job.from.rect.left - job.to.rect.left;
                    const LONG from = std::max(span.left, src.area.left - dx);
                    const LONG to = std::min(span.right, src.area.right - dx);
                    for (LONG x = from; x < to; ++x)
                        row[x] = src.at(x + dx, sy);
                }
            }
        }
        markDirty(dst, part.bounds());
        return;
    }

    const bool mergeX = job.shrink != Shrink::Nearest && sw > dw;
    const bool mergeY = job.shrink != Shrink::Nearest && sh > dh;
    const bool mono = target->monochrome;
    std::vector<uint32_t> samples;
    for (const Region::Band& band : part.bands()) {
        for (LONG y = band.top; y < band.bottom; ++y) {
            uint32_t* row = target->row(static_cast<int>(y));
            Taps ty{0, 1};
            if (job.source) {
                const long long v = y - job.to.rect.top;
                ty = tapsOf(mirrorY ? dh - 1 - v : v, dh, sh, mergeY);
            }
            for (const Region::Span& span : band.spans) {
                for (LONG x = span.left; x < span.right; ++x) {
                    uint32_t s = 0;
                    if (job.source) {
                        const long long u = x - job.to.rect.left;
                        const Taps tx = tapsOf(mirrorX ? dw - 1 - u : u, dw, sw, mergeX);
                        samples.clear();
                        const long long stepY = std::max(1LL, (ty.last - ty.first) / kSamples);
                        const long long stepX = std::max(1LL, (tx.last - tx.first) / kSamples);
                        for (long long j = ty.first; j < ty.last; j += stepY) {
                            for (long long i = tx.first; i < tx.last; i += stepX) {
                                const LONG sx = static_cast<LONG>(job.from.rect.left + i);
                                const LONG sy = static_cast<LONG>(job.from.rect.top + j);
                                if (src.has(sx, sy))
                                    samples.push_back(job.convert ? job.convert(src.at(sx, sy)) : src.at(sx, sy));
                            }
                        }
                        if (samples.empty())
                            continue; // the source has no pixel here: the destination stays
                        s = combine(samples, job.shrink);
                    }
                    uint32_t& d = row[x];
                    op(d, s, x, y);
                    if (mono)
                        d = monoOf(d);
                }
            }
        }
    }
    markDirty(dst, part.bounds());
}

} // namespace platform::gdi
