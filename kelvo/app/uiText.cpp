/*
 * Prepares one picture holding background and text, and paints it. resized() loads and scales an
 * image at once, as the image may change the box's right or bottom edge. Without a usable image it
 * only sets a flag, and picture(), which paint() calls first, draws the colour background at the
 * size the box has by then.
 */
#include "kelvo/app/uiText.h"

#include "kelvo/app/internal/numbers.h"
#include "kelvo/app/internal/objectText.h"

uiText::uiText(uiObject* parent, const char16_t* attributes) : uiObject(parent, attributes)
{
}

uiText::~uiText() = default;

bool uiText::isA(const char16_t* name) const
{
    return vcore::str::compareI(name ? name : u"", u"uiText") == 0 || uiObject::isA(name);
}

void uiText::resized(bool sizeChanged)
{
    uiObject::resized(sizeChanged);
    if (!sizeChanged)
        return;
    int w = right - left;
    int h = bottom - top;
    const char16_t* img = attrText(u"img");
    // An image that fails to load ends up on the colour background, just like a missing "img".
    if (img && *img && _picture.load(img)) {
        _overlay = attrInt(u"overlay") != 0;
        const BITMAPINFOHEADER& image = _picture.bitmapInfo().bmiHeader;
        const int64_t iw = image.biWidth;
        const int64_t ih = image.biHeight;
        // A box of no height follows the image's aspect, else one of no width does.
        if (h <= 1 && iw > 0) {
            // A box 200 wide with a 400 x 100 image gets the height 200 * 100 / 400 = 50.
            h = kelvo::app::toInt32(static_cast<double>(w * ih / iw));
            bottom = kelvo::app::addClamped(top, h);
        } else if (w <= 1 && ih > 0) {
            w = kelvo::app::toInt32(static_cast<double>(h * iw / ih));
            right = kelvo::app::addClamped(left, w);
        }
        _picture.scaleSmooth(w, h);
        // Cancels a colour drawing still waiting from an earlier size, which picture() would
        // otherwise put in place of the image.
        _colourPending = false;
        if (_picture.pixels())
            kelvo::app::drawObjectText(*this, _picture, w, h);
        return;
    }
    _picture.done();
    _colourPending = true;
}

const vwin::vPixmap& uiText::picture() const
{
    if (!_colourPending)
        return _picture;
    // Cleared before the attempt, so a failed create() is not repeated at every paint but only
    // after the next new size.
    _colourPending = false;
    const int w = right - left;
    const int h = bottom - top;
    if (_picture.create(w, h, 32)) {
        _picture.fill(static_cast<uint32_t>(attrInt(u"color")));
        kelvo::app::drawObjectText(*this, _picture, w, h);
    }
    return _picture;
}

int uiText::paint(vwin::vPainter& painter)
{
    picture();
    if (_picture.pixels()) {
        const BITMAPINFOHEADER& size = _picture.bitmapInfo().bmiHeader;
        if (_overlay)
            painter.mergePixmap(left, top, right - left, bottom - top, _picture, 0, 0, 100, false);
        else
            painter.blit(left, top, size.biWidth, size.biHeight, _picture, 0, 0);
    }
    return uiObject::paint(painter);
}
