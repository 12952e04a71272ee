#pragma once

#include "framework/core/str.h"
#include "framework/win/vPixmap.h"
#include "kelvo/app/uiObject.h"

#include <cstdint>

// A button whose caption and colours follow one piece of the controller's state, named by its
// "type": "zav_help", "zav_send_marks", "zav_element_next", "zav_deduction",
// "zav_expert_authorize" or "zav_connection_calc". The state arrives as infos whose first
// argument is that type; on release the button sends its command to the root.
//
// Layout attributes: "type", "subtype" (second argument of the initial state and of the command;
// for "zav_deduction" the deduction's name), "cmd" (command text; empty: the type), "fontsize"
// (caption height as a fraction of the button's; 0: the largest that fits), "color" and
// "textcolor" (for "zav_deduction"), "text" (caption for "zav_connection_calc").
class uiScoreButton : public uiObject {
public:
    // Attaches itself to `parent` (not owned; may be null).
    uiScoreButton(uiObject* parent, const char16_t* attributes);
    ~uiScoreButton() override;

    // "anim" flips the blink phase of a blinking button; an info for its type updates it, and a
    // new participant restores the initial state of a button that follows participants. Every
    // command then goes on to the children.
    bool command(uiCmd* cmd) override;
    const uiCmdList* commandsTaken() const override;
    int paint(vwin::vPainter& painter) override;
    // Takes every event: a release after a press sends the command, unless the connection the
    // button shows is up.
    bool onMouse(float fx, float fy, int type, int buttons) override;
    // A new size applies the initial state first when none came yet; both faces are drawn again
    // when the button is next shown.
    void resized(bool sizeChanged) override;
    const char16_t* className() const override { return u"uiScoreButton"; }
    bool isA(const char16_t* name) const override;

    // Applies a state update: an info whose argument 1 is the state's number (and for
    // "zav_deduction" arguments 1 to 3 the name, count and remark). Nothing for another type.
    virtual void updateText(const uiCmd& cmd);

    // Both are drawn when one is first asked for after a change of size or state.
    const vwin::vPixmap& face(int i) const;
    const vcore::str& caption() const { return _caption; }
    bool blinking() const { return _blinking; }
    int blinkPhase() const { return _blinkPhase; }
    bool connected() const { return _connected; }

private:
    void initialState();
    void drawFaces() const;
    void sendCommand();

    bool _initialised = false;
    mutable vwin::vPixmap _faces[2];
    mutable bool _facesDrawn = false;
    vcore::str _caption;
    uint32_t _faceColor[2] = {0, 0};
    uint32_t _textColor[2] = {0, 0};
    bool _blinking = false;
    bool _followsParticipant = false;
    bool _connected = false;
    int _blinkPhase = 0;
};
