#pragma once

#include "framework/win/vPixmap.h"
#include "kelvo/app/uiObject.h"

// A background, usually the container of one screen: an image scaled to the box, else a plain
// colour, else nothing of its own; then its children on top.
//
// A colour is filled where the panel is painted; only an image is kept, scaled to the box when
// the panel is first painted at that size: a panel that is never shown holds no picture.
//
// Layout attributes: "img" (path of an image file), "color" (0xRRGGBB, when there is no image).
class uiPanel : public uiObject {
public:
    uiPanel(uiObject* parent, const char16_t* attributes);
    ~uiPanel() override;

    int paint(vwin::vPainter& painter) override;
    // A new size makes the image again at the next painting.
    void resized(bool sizeChanged) override;
    const char16_t* className() const override { return u"uiPanel"; }
    const uiCmdList* commandsTaken() const override { return ownNames<uiPanel>(noCommands()); }
    bool isA(const char16_t* name) const override;

    // The scaled image; empty without one, or before the panel was painted at its size.
    const vwin::vPixmap& background() const { return _background; }

private:
    // Loads and scales the image for the current box; false without an image.
    bool loadImage();

    vwin::vPixmap _background;
    // The image waits to be made for the current size.
    bool _stale = true;
};
