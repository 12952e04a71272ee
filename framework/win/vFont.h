#pragma once

#include "framework/core/export.h"
#include "framework/core/str.h"
#include "framework/win/forward.h"
#include "platform/types.h"

#include <cstdint>

namespace vwin {

// A font of the platform with the description it was made from. Weights run from 0 to 100
// (50 is normal); style bits: 1 italic, 2 underlined, 4 struck out. Layout and colour travel
// with the font for its users; the font itself does not use them.
//
// The handle is deleted by the destructor only when this object owns it. A copy refers to the
// same font without owning it (it must not outlive the owner); a moved font hands its
// ownership on.
class V_EXPORT vFont {
public:
    // Takes the handle without owning it.
    vFont(HFONT h = nullptr) : _font(h) {}
    // create() with the same arguments.
    vFont(const char16_t* face, int height, int weight, int style, int quality, int widthPercent);
    vFont(const vFont& other);
    vFont(vFont&& other) noexcept;
    vFont& operator=(const vFont& other);
    vFont& operator=(vFont&& other) noexcept;
    ~vFont();

    // Makes the font, first deleting an owned one. Height as the platform takes it (cell height
    // when positive, character height when negative); widthPercent scales the average character
    // width against half the height (0: the face's own); quality below 50 draws without
    // antialiasing, below 100 antialiased, else with subpixel rendering. True when made.
    bool create(const char16_t* face, int height, int weight, int style, int quality, int widthPercent);
    // The font f scaled, with f's layout and colour.
    bool copy(const vFont& f, double scale);
    // The painter's current font scaled, with the painter's text colour.
    bool copy(const vPainter& p, double scale);

    // The installed family that best matches a loosely written name ("arial-bold" finds
    // "Arial"); the name itself when nothing matches at all.
    static vcore::str translate(const char16_t* name);

    bool initialized() const { return _font != nullptr; }
    HFONT get() const { return _font; }
    operator HFONT() const { return _font; }

    // Holds h from now on (an owned old font is deleted unless it is h), owning it.
    void attach(HFONT h);
    // The same without owning it.
    void set(HFONT h);
    // Gives up ownership; the handle stays referenced.
    HFONT detach();
    // Deletes an owned font; no font afterwards.
    void done();

    vcore::str face;
    double height = 15.0;
    int weight = 50;
    int style = 0;
    int layout = 5;
    uint32_t color = 0xFFFFFFFF; // none

private:
    void take(HFONT h, bool owns);

    HFONT _font = nullptr;
    bool _owns = false;
};

} // namespace vwin
