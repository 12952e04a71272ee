#pragma once

#include "framework/win/vPixmap.h"
#include "kelvo/app/uiObject.h"

// A shaded button with a text that sends the commands written in its attributes when it is
// clicked: pressed and released inside its box. It shows a deeper shade while it is held. The
// commands start at the root object, so they reach every object of the tree.
//
// Layout attributes: "color" (the shade's base, 0xRRGGBB), "textcolor", "fontsize" (text height
// as a fraction of the button's; 0 or missing: the largest font that fits), "text" ("|" starts a
// line), "textalign", and "cmd", "cmd2" (command texts, "cmd" first).
class uiButton : public uiObject {
public:
    uiButton(uiObject* parent, const char16_t* attributes);
    ~uiButton() override;

    int paint(vwin::vPainter& painter) override;
    // Takes every event it is given: a press holds the button, a release of a held button
    // clicks it.
    bool onMouse(float fx, float fy, int type, int buttons) override;
    // A new size draws both pictures again, each when it is next shown.
    void resized(bool sizeChanged) override;
    const char16_t* className() const override { return u"uiButton"; }
    const uiCmdList* commandsTaken() const override { return ownNames<uiButton>(noCommands()); }
    bool isA(const char16_t* name) const override;

    // Drawn when first asked for at the button's size: a button never shown, or never held,
    // keeps no such picture.
    const vwin::vPixmap& normalPicture() const { return picture(false); }
    const vwin::vPixmap& heldPicture() const { return picture(true); }

private:
    void click();
    const vwin::vPixmap& picture(bool held) const;

    mutable vwin::vPixmap _normal;
    mutable vwin::vPixmap _held;
    mutable bool _normalDrawn = false;
    mutable bool _heldDrawn = false;
};
