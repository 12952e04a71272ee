#pragma once

// The copy engine behind BitBlt, StretchBlt, PatBlt, TransparentBlt and AlphaBlend: maps every
// destination pixel that may be drawn to the source pixel it takes (nearest pixel, mirrored for
// extents of opposite signs), leaves out destination pixels whose source pixel does not exist,
// and hands each pair to an operation. Runs under the drawing lock.

#include "platform/gdi/internal/drawing.h"
#include "platform/gdi/internal/gdiState.h"

#include <functional>
#include <optional>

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

struct BlitJob {
    Drawing* destination = nullptr;
    Drawing* source = nullptr; // null: only the destination is read
    Span2D to;
    Span2D from;
    Shrink shrink = Shrink::Nearest;
    // Converts a source pixel to the destination's format (monochrome to colour and back).
    std::function<uint32_t(uint32_t)> convert;
    // The operation is a plain copy of the source pixel: same-sized spans are copied row by row.
    bool plainCopy = false;
};

// Calls op(destination pixel, source pixel, x, y) for every pixel the job touches, x and y being
// the destination pixel's surface position; op stores the result through its first argument.
// Without a source the source pixel is 0. Takes the surfaces' locks; marks the destination dirty.
using BlitOp = std::function<void(uint32_t&, uint32_t, LONG, LONG)>;
void runBlit(const BlitJob& job, const BlitOp& op);

// The function that turns a source pixel into one the destination holds: monochrome sources
// draw 0 in the destination's text colour and 1 in its background colour; colour sources into a
// monochrome destination draw white where they hold the source's background colour.
std::function<uint32_t(uint32_t)> formatConversion(const DeviceContext& destination, const DeviceContext& source);

} // namespace platform::gdi
