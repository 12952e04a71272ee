#pragma once

// What drawing asks of the backend's fonts: installed faces found by family name, their design
// metrics, glyph indexes and advances, and glyph coverage. Qt types never appear here. Every call
// may come from any thread once applicationReady() has answered true (backend.h); a thread keeps
// its own copy of each face, as the font system expects.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::backend {

// A face as designed; lengths in font units, unitsPerEm to the em.
struct FaceDesign {
    std::u16string family; // the installed family used, which may differ from the one asked for
    double unitsPerEm = 0;
    double ascent = 0;
    double descent = 0;
    double lineGap = 0;
    double averageWidth = 0;
    double maxWidth = 0;
    double underlinePosition = 0; // below the baseline
    double lineThickness = 0;
    double strikeOutPosition = 0; // above the baseline
    int weight = 400;             // 100 to 900
    bool italic = false;
};

// Loads the font configuration (the installed faces and how names resolve), which the first face
// asked for would load otherwise. Any thread; it may run while the backend starts.
void loadFontConfiguration();

// The installed face nearest to the family, weight (100 to 900) and slant asked for; the same
// request always gives the same face number. 0 when no face can be loaded.
int findFace(const std::u16string& family, int weight, bool italic, FaceDesign& design);

// The glyph of a character (a code point) in the face; 0 where the face has none.
uint32_t glyphOf(int face, char32_t character);
// The glyph's advance, in font units.
double glyphAdvance(int face, uint32_t glyph);

// A glyph's coverage: width x height bytes, rows top-down, 0 (none) to 255 (full). Its top-left
// pixel lies `left` pixels right of and `top` pixels below the pen position on the baseline.
struct GlyphImage {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;
};

// The glyph at `pixelsPerEm`, widened by `stretch` (1: as designed); without `antialias` every
// pixel is covered fully or not at all.
GlyphImage renderGlyph(int face, uint32_t glyph, double pixelsPerEm, double stretch, bool antialias);

// The installed families by name, each once, whichever foundries provide it, in alphabetical order
// without regard to the case of the ASCII letters (names that differ only in case in the order of
// their UTF-16 units).
std::vector<std::u16string> fontFamilies();

} // namespace platform::backend
