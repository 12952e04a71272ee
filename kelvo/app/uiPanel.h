#pragma once

#include "framework/win/vPixmap.h"
#include "kelvo/app/uiObject.h"

// A background, usually the container of one screen: an image scaled to the box, else a plain
// colour, else nothing of its own; then its children on top.
//
// Layout attributes: "img" (path of an image file), "color" (0xRRGGBB, when there is no image).
class uiPanel : public uiObject {
public:
    uiPanel(uiObject* parent, const char16_t* attributes);
    ~uiPanel() override;

    int paint(vwin::vPainter& painter) override;
    // A new size redraws the background.
    void resized(bool sizeChanged) override;
    const char16_t* className() const override { return u"uiPanel"; }
    bool isA(const char16_t* name) const override;

    // Empty when the panel has no background.
    const vwin::vPixmap& background() const { return _background; }

private:
    vwin::vPixmap _background;
};
