#pragma once

#include "framework/win/vRect.h"
#include "platform/types.h"

#include <cstdint>

namespace vwin {
class vPainter;
}

// Every text the layout objects draw goes through these helpers and one process-wide table of
// fonts of one face, ordered by size. Objects choose a font by a pixel height (uiFontIndex) or
// ask for the largest one whose text fits a rectangle. Main thread only.

// Entries of the table: character heights 5 to 14 in steps of 1, 15 to 33 in steps of 2, 35 to
// 151 in steps of 4.
constexpr int uiFontCount = 50;

// Builds the table, or rebuilds it for another face; weight, width and quality in the scale of
// vwin::vFont. Each entry's height is measured from the text "ygMW".
void uiInitFonts(const char16_t* face, int weight, int width, int quality);
// Deletes every font of the table.
void uiDoneFonts();

// The character height an entry is made with; 0 outside the table.
int uiFontSize(int index);
// The entry's font, or null outside the table or before it is built.
HFONT uiFont(int index);
// The measured height of "ygMW" in the entry's font; 0 outside the table or before it is built.
int uiFontHeight(int index);
// The largest entry whose measured height is at most `pixelHeight`: -1 below 1 pixel, 0 when
// even the smallest is higher.
int uiFontIndex(int pixelHeight);

// The text layout format for the alignment words "left", "right", "top", "bottom" (any case)
// in `text`; centred either way where the words are missing; word breaks always.
uint32_t uiTextAlign(const char16_t* text);

// Draws the text (a "|" starts a new line) in the painter's text colour. A negative index picks
// the largest font whose text fits the rectangle: all of it with `fullHeight`, else four pixels
// less wide and six tenths as high. An index of the table selects that font; a larger one keeps
// the painter's current font.
void uiDrawText(vwin::vPainter& painter, uint32_t format, const char16_t* text, int index,
                bool fullHeight, const vwin::vRect& r);
// Draws the text (a "|" starts a new line) in the largest font whose text is no wider than the
// rectangle and whose measured height is at most `factor` times the rectangle's height.
void uiDrawTextScaled(vwin::vPainter& painter, const vwin::vRect& r, uint32_t format,
                      const char16_t* text, double factor);

// How the table measures text. The real metrics ask the platform; tests put in their own so that
// a font choice can be checked apart from the machine's fonts.
class uiTextMetrics {
public:
    virtual ~uiTextMetrics() = default;
    // The extent of the text in the painter's current font, laid out with `format` in a
    // rectangle of r's size at (0, 0).
    virtual vwin::vRect textRect(const vwin::vPainter& painter, const vwin::vRect& r,
                                 uint32_t format, const char16_t* text) = 0;
};

// Makes `metrics` (borrowed; it must outlive its use) the table's and answers the one it
// replaces; null puts the platform's back. The table's heights follow at the next uiInitFonts.
uiTextMetrics* uiSetTextMetrics(uiTextMetrics* metrics);
