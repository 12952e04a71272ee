#include "kelvo/app/uiPanel.h"

uiPanel::uiPanel(uiObject* parent, const char16_t* attributes) : uiObject(parent, attributes)
{
}

uiPanel::~uiPanel() = default;

bool uiPanel::isA(const char16_t* name) const
{
    return vcore::str::compareI(name ? name : u"", u"uiPanel") == 0 || uiObject::isA(name);
}

void uiPanel::resized(bool sizeChanged)
{
    uiObject::resized(sizeChanged);
    if (!sizeChanged)
        return;
    const int w = right - left;
    const int h = bottom - top;
    const char16_t* img = attrText(u"img");
    if (img && *img && _background.load(img)) {
        _background.scaleSmooth(w, h);
        return;
    }
    // An image that cannot be loaded falls back to the colour.
    const char16_t* color = attrText(u"color");
    if (!color || !*color) {
        _background.done();
        return;
    }
    if (_background.create(w, h, 32))
        _background.fillRect(0, 0, w, h, static_cast<uint32_t>(attrInt(u"color")));
}

int uiPanel::paint(vwin::vPainter& painter)
{
    if (_background.pixels()) {
        const BITMAPINFOHEADER& size = _background.bitmapInfo().bmiHeader;
        painter.blit(left, top, size.biWidth, size.biHeight, _background, 0, 0);
    }
    return uiObject::paint(painter);
}
