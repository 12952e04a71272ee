#pragma once

#include "framework/core/export.h"
#include "framework/core/str.h"
#include "framework/win/vFont.h"
#include "framework/win/vPixmap.h"

#include <cstdint>

namespace vwin {

// A named pixmap for stacking over a picture: the pixels with a position, a colour, a
// visibility flag, a text and a font. The string base is the layer's name.
class V_EXPORT vPixmapLayer : public vPixmap, public vcore::str {
public:
    // A w x h pixmap (empty for the defaults), named, at (x, y), visible.
    vPixmapLayer(const char16_t* name = nullptr, int w = -1, int h = -1, int x = 0, int y = 0);
    // Shares the pixels as a pixmap copy does (it must not outlive the original); the font
    // handle is shared too, not owned.
    vPixmapLayer(const vPixmapLayer& other);
    // Copies the pixels and every field, the name included; the font handle is shared.
    vPixmapLayer& operator=(const vPixmapLayer& other);

    // Copies the pixels, the position, colour, visibility and text, and makes a font of its own
    // like the other's; the name stays. False when the pixels cannot be copied.
    bool copy(const vPixmapLayer& other);
    // Takes the other's pixels over (false when it has none), then copies the fields as copy()
    // does; the name stays, and the other keeps everything but its pixels.
    bool take(vPixmapLayer& other);
    // Releases the pixels; the position returns to (0, 0).
    void done() override;

    using vPixmap::copy;
    using vPixmap::take;

    // Both bases fill: a layer fills its pixels.
    using vPixmap::fill;

    int x() const { return _x; }
    int y() const { return _y; }
    // The layer's colour (the painter's text colour is vPainter::color()).
    uint32_t color() const { return _color; }
    bool isVisible() const { return _visible; }
    void setVisible(bool visible) { _visible = visible; }
    vcore::str& text() { return _text; }
    // The layer's font (the painter's selected one is vPainter::font()).
    vFont& font() { return _font; }

private:
    // Position, colour, visibility and text; the font is each caller's own business.
    void copyFields(const vPixmapLayer& other);
    void copyFont(const vFont& other);

    int _x = 0;
    int _y = 0;
    uint32_t _color = 0;
    bool _visible = true;
    vcore::str _text;
    vFont _font;
};

} // namespace vwin
