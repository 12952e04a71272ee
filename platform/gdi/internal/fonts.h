#pragma once

// Fonts as drawing uses them: the installed face a description resolves to, its metrics at the
// size a context draws it, character advances and glyph coverage. Everything here runs under
// the drawing lock, after fontsReady() answered outside it.

#include "platform/backend/fonts.h"
#include "platform/gdi/internal/gdiState.h"

#include <memory>
#include <string>

namespace platform::gdi {

struct FontFace {
    int id = 0; // the backend's face number; 0: no face could be loaded, nothing is drawn
    backend::FaceDesign design;
};

// Call before taking the drawing lock for any text operation: starts the backend if needed.
bool fontsReady();

// The face of a font description, found once and kept.
std::shared_ptr<const FontFace> faceOf(const LOGFONTW& log);

// A font at the size one context draws it, in device pixels.
struct SizedFont {
    std::shared_ptr<const FontFace> face;
    double em = 16;     // pixels per em
    double stretch = 1; // horizontal widening
    bool antialias = true;
    LONG ascent = 0;
    LONG descent = 0;
    LONG height = 0;
    LONG internalLeading = 0;
    LONG externalLeading = 0;
    LONG averageWidth = 0;
    LONG maxWidth = 0;
    LONG underlineOffset = 0; // below the baseline
    LONG strikeOffset = 0;    // above the baseline
    LONG lineThickness = 1;
    LONG weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    LONG advance(char32_t c) const;
    // The glyph's coverage (cached); null for a glyph with no pixels.
    std::shared_ptr<const backend::GlyphImage> glyph(char32_t c) const;
};

// The selected font of the context at its current mapping (`scaleY` device pixels per logical
// unit vertically).
SizedFont sizedFont(DeviceContext& dc, double scaleY);

// UTF-16 to code points; an unpaired surrogate becomes U+FFFD.
std::u32string codePoints(const char16_t* text, size_t length);

} // namespace platform::gdi
