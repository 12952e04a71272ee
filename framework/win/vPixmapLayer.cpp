/*
 * Duplicates or moves a layer on top of the pixmap base's own pixel transfer. Construction and
 * assignment carry the name over and share the font handle, while copy() and take() leave the name
 * alone and build a separate font. The fields follow once the pixels have been dealt with.
 */
#include "framework/win/vPixmapLayer.h"

namespace vwin {

vPixmapLayer::vPixmapLayer(const char16_t* name, int w, int h, int x, int y)
    : vPixmap(w, h, 32), vcore::str(name), _x(x), _y(y)
{
}

vPixmapLayer::vPixmapLayer(const vPixmapLayer& other)
    : vPixmap(other), vcore::str(other), _x(other._x), _y(other._y), _color(other._color), _visible(other._visible),
      _text(other._text), _font(other._font)
{
}

vPixmapLayer& vPixmapLayer::operator=(const vPixmapLayer& other)
{
    if (this == &other)
        return *this;
    vPixmap::copy(other);
    vcore::str::operator=(other);
    copyFields(other);
    _font = other._font;
    return *this;
}

bool vPixmapLayer::copy(const vPixmapLayer& other)
{
    if (this == &other)
        return true;
    // Pixels go first: if they cannot be copied, the layer's fields and font stay unchanged.
    if (!vPixmap::copy(other))
        return false;
    copyFields(other);
    copyFont(other._font);
    return true;
}

bool vPixmapLayer::take(vPixmapLayer& other)
{
    if (this == &other)
        return true;
    if (!vPixmap::take(other))
        return false;
    copyFields(other);
    copyFont(other._font);
    return true;
}

void vPixmapLayer::done()
{
    vPixmap::done();
    // Colour, visibility, text and font keep their values.
    _x = 0;
    _y = 0;
}

void vPixmapLayer::copyFields(const vPixmapLayer& other)
{
    _x = other._x;
    _y = other._y;
    _color = other._color;
    _visible = other._visible;
    _text = other._text;
}

void vPixmapLayer::copyFont(const vFont& other)
{
    _font.create(other.face, static_cast<int>(other.height), other.weight, other.style, 100, 0);
}

} // namespace vwin
