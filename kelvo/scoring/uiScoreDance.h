#pragma once

#include "framework/core/str.h"
#include "framework/win/vPixmap.h"
#include "kelvo/app/uiObject.h"

// The panel from which the official starts the elements of a pattern dance: the dance's name as
// a title and a button per sequence (or per sequence and section, or per entry of a list of
// codes); a press sends "zav_element_createnext" with that element's code. It also sets up the
// layout for the dance: every object named "pattern_name" gets the dance's name, and the element
// keypads named "pattern_sq1" to "pattern_sq8" one sequence (or section) each.
//
// Layout attributes (it writes "type", "elem", "def" and "dance" itself): "def" ("S" sequences,
// "S,T" sequences of T sections, ":code,code,..." or "!AT"), "elem" (the element family), "dance"
// (the name), "type" (the segment's code letter), "color" (background), "textcolor" (title).
class uiScoreDance : public uiObject {
public:
    static constexpr int kButtons = 8;

    struct Button {
        bool held = false;
        bool dirty = false;
        vcore::str caption; // a line feed breaks the line
        vcore::str command;
        // Fractions of the panel; all 0 for an empty button.
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        // Pixels from the panel's corner.
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        vwin::vPixmap faces[2];
    };

    // Attaches itself to `parent` (not owned; may be null).
    uiScoreDance(uiObject* parent, const char16_t* attributes);
    ~uiScoreDance() override;

    // Takes a new segment or dance from the controller's infos and refreshes; every command then
    // goes on to the children.
    bool command(uiCmd* cmd) override;
    const uiCmdList* commandsTaken() const override;
    int paint(vwin::vPainter& painter) override;
    // A press on a button sends its command at once; the button shows held until the next event
    // other than a move. Moves are not handled.
    bool onMouse(float fx, float fy, int type, int buttons) override;
    // A new size lays out the buttons and the title again.
    void resized(bool sizeChanged) override;
    const char16_t* className() const override { return u"uiScoreDance"; }
    bool isA(const char16_t* name) const override;

    // Rebuilds the panel from its attributes and sets up the dance's objects of the layout.
    virtual void refresh();

    const Button& button(int i) const { return _buttons[i]; }
    const vwin::vPixmap& backBuffer() const { return _backBuffer; }

private:
    void layoutButtons();
    void drawFaces(Button& b, int w, int h);
    void setUpKeypads(const vcore::str& definition);

    vwin::vPixmap _backBuffer;
    Button _buttons[kButtons];
};
