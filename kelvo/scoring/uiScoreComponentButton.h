#pragma once

#include "framework/core/str.h"
#include "framework/win/vPixmap.h"
#include "kelvo/app/uiObject.h"
#include "platform/types.h"

// A face button naming one program component, with that component's mark in a box below the
// name. The mark shown is only ever the one that comes back from the expert station ("M" for
// its index), never what this station sent. A release sends the button's command, as a rule the
// one that shows the component's entry row.
//
// Layout attributes: "text" (the name; "|" breaks the line), "fontsize" (its height as a
// fraction of the button's; 0: the largest that fits), "textcolor", "cmd", "mark" (the
// component's index) and "type" (segment filter: the button shows only in segments whose name
// holds it, or with a leading "!" only in those whose name does not; empty: always). It writes
// "show" itself.
class uiScoreComponentButton : public uiObject {
public:
    // Attaches itself to `parent` (not owned; may be null).
    uiScoreComponentButton(uiObject* parent, const char16_t* attributes);
    ~uiScoreComponentButton() override;

    // Follows the marks for its index, new participants, segments and "zav_mark_clear"; every
    // command then goes on to the children.
    bool command(uiCmd* cmd) override;
    const uiCmdList* commandsTaken() const override;
    int paint(vwin::vPainter& painter) override;
    // Takes every event; a release after a press sends "cmd".
    bool onMouse(float fx, float fy, int type, int buttons) override;
    // A new size draws both faces again when the button is next shown.
    void resized(bool sizeChanged) override;
    const char16_t* className() const override { return u"uiScoreComponentButton"; }
    bool isA(const char16_t* name) const override;

    const vcore::str& value() const { return _value; }
    // Window pixels.
    const RECT& valueBox() const { return _valueBox; }
    // Both are drawn when one is first asked for at the button's size.
    const vwin::vPixmap& face(int i) const;

private:
    void drawFace(int i, int w, int h) const;
    void filterSegment(const vcore::str& segmentName);
    void setValue(const vcore::str& value);

    mutable vwin::vPixmap _faces[2];
    mutable bool _facesDrawn = false;
    RECT _valueBox{0, 0, 0, 0};
    vcore::str _value;
};
