#pragma once

#include "framework/win/vPixmap.h"
#include "kelvo/app/uiObject.h"

// A text on a colour or an image, the image optionally blended over what lies below by its
// alpha. A box without height (or, failing that, without width) takes its extent from the
// image's aspect.
//
// Layout attributes: "img" (path of an image file), "overlay" (non-zero: blend the picture),
// "color" (0xRRGGBB, when there is no image), "textcolor", "fontsize", "text" ("|" starts a
// line), "textalign".
class uiText : public uiObject {
public:
    uiText(uiObject* parent, const char16_t* attributes);
    ~uiText() override;

    int paint(vwin::vPainter& painter) override;
    // A new size draws the picture again: an image at once, since it may size the box; a
    // colour when the text is next shown.
    void resized(bool sizeChanged) override;
    const char16_t* className() const override { return u"uiText"; }
    const uiCmdList* commandsTaken() const override { return ownNames<uiText>(noCommands()); }
    bool isA(const char16_t* name) const override;

    // A picture on a colour is drawn when first asked for after a new size.
    const vwin::vPixmap& picture() const;
    bool overlay() const { return _overlay; }

private:
    mutable vwin::vPixmap _picture;
    // The text on a colour waits to be drawn at the box's size.
    mutable bool _colourPending = false;
    bool _overlay = false;
};
