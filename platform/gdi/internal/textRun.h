#pragma once

// Drawing one line of text into a context's target, under the drawing lock.

#include "platform/gdi/internal/fonts.h"
#include "platform/gdi/internal/gdiState.h"
#include "platform/gdi/internal/region.h"

#include <string>
#include <vector>

namespace platform::gdi {

struct TextRun {
    std::u32string text;
    std::vector<LONG> advances; // device pixels, one per character
    LONG width() const;
};

TextRun layoutRun(const SizedFont& font, std::u32string text);

// Draws the run with its left edge at `x` and its baseline at `baseline` (surface coordinates),
// within `clip`, in the context's text colour; in OPAQUE background mode (or with `opaque`)
// the run's cell is filled with the background colour first. Characters whose index is in
// `underlined` get an underline of their own.
void drawRun(DeviceContext& dc, const SizedFont& font, const TextRun& run, LONG x, LONG baseline, const Region& clip,
             bool opaque = false, const std::vector<size_t>& underlined = {});

} // namespace platform::gdi
