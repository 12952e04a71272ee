#pragma once

#include "framework/core/str.h"
#include "framework/win/vPixmap.h"
#include "kelvo/app/uiObject.h"

#include <cstdint>

// The scoring screens' general status field: one line of text on a picture or a colour. Its
// "type" chooses what it follows: the status key of the same name, a deduction's value, the
// connection state as a colour, the half-time state, the running review clock, the last element
// or message from the calculation server, or the video time with a position bar that seeks the
// recording when it is pressed or dragged on. Never consumes a command.
//
// Layout attributes: "type", "subtype" (the deduction number of a "zav_deduction" field),
// "text" (shown while nothing else is; the label of a deduction), "img" (background picture),
// "color" (0xRRGGBB, background without a picture), "textcolor" (also the bar's colour),
// "fontsize" (text height as a fraction of the field's; 0: the largest font that fits),
// "textalign". The field writes "color" and "textcolor" itself for some types.
class uiScoreInfo : public uiObject {
public:
    uiScoreInfo(uiObject* parent, const char16_t* attributes);
    ~uiScoreInfo() override;

    bool command(uiCmd* cmd) override;
    const uiCmdList* commandsTaken() const override;
    // At "completed" a deduction field shows its label and a value of 0.
    void update(const uiUpdate& u) override;
    int paint(vwin::vPainter& painter) override;
    // A video time field seeks on a press, and on a move with a button held. Never handled.
    bool onMouse(float fx, float fy, int type, int buttons) override;
    // A new size (and every change a command made) draws the background and the bar again when
    // the field is next shown.
    void resized(bool sizeChanged) override;
    const char16_t* className() const override { return u"uiScoreInfo"; }
    bool isA(const char16_t* name) const override;

    const vcore::str& text() const { return _text; }
    // The review clock's start in milliseconds since boot, or the last element shown; 0: none.
    uint32_t counter() const { return _counter; }
    // 0 to 1; negative while there is no bar.
    double position() const { return _position; }
    bool running() const { return _running; }
    // Drawn when first asked for after a change: a field never shown keeps no picture.
    const vwin::vPixmap& background() const;

protected:
    // Milliseconds since boot; the review clock counts from it.
    virtual uint32_t now() const;

private:
    bool isType(const char16_t* type) const;
    // The command's own effect; true when it changed what the field shows.
    bool apply(uiCmd& cmd);
    bool applyInfo(uiCmd& cmd);
    bool applyMessage(uiCmd& cmd);
    void showDeduction(const char16_t* value);
    void setColors(const char16_t* color, const char16_t* textColor);
    void drawBar(int w, int h) const;

    mutable vwin::vPixmap _background;
    mutable bool _backgroundDrawn = false;
    vcore::str _text;
    uint32_t _counter = 0;
    double _position = -1.0;
    bool _running = true;
    // "type", read again only after an attribute changed or an update came (the object
    // inspector writes attributes in place and then updates the object): every status field
    // asks its type for every message the station receives.
    mutable vcore::str _type;
    mutable uint32_t _typeVersion = 0;
    mutable bool _typeKnown = false;
};
