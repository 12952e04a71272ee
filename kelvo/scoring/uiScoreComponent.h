#pragma once

#include "framework/core/str.h"
#include "framework/win/vPixmap.h"
#include "kelvo/app/uiObject.h"

#include <cstdint>

// The entry row of one program component: a title, the component's criteria, keys for the whole
// marks 0 to 10, a clear key, three quarter keys and the value field. Every touch on a key
// changes the value at once and sends it as "zav_component_changed" (index, value) to the
// controller; a mark "M" coming back for the index replaces what the row shows.
//
// Layout attributes: "mark" (the component's index), "text" (title), "color" (background),
// "textcolor" (title and criteria), and the element's text: the criteria, one per line.
class uiScoreComponent : public uiObject {
public:
    // The sixteen touch areas: 0 to 10 the whole marks, then these.
    static constexpr int kAreaCount = 16;
    static constexpr int kClear = 11;
    static constexpr int kValueField = 12;
    static constexpr int kQuarter = 13; // 13, 14, 15: .25, .50, .75

    struct Area {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        uint32_t fill = 0;
        uint32_t textColor = 0;
        vcore::str caption;
    };

    // Attaches itself to `parent` (not owned; may be null).
    uiScoreComponent(uiObject* parent, const char16_t* attributes);
    ~uiScoreComponent() override;

    // Follows the marks for its index, a new participant and "zav_mark_clear"; every command then
    // goes on to the children.
    bool command(uiCmd* cmd) override;
    const uiCmdList* commandsTaken() const override;
    int paint(vwin::vPainter& painter) override;
    // Takes every event; a release after a press on the row acts on the keys under the pointer.
    bool onMouse(float fx, float fy, int type, int buttons) override;
    // A new size lays out the row again, and draws it when it is next shown; a move keeps it.
    void resized(bool sizeChanged) override;
    const char16_t* className() const override { return u"uiScoreComponent"; }
    bool isA(const char16_t* name) const override;

    const vcore::str& value() const { return _value; }
    // Pixels from the row's top left corner; empty before the first layout.
    const Area& area(int i) const { return _areas[i]; }
    // Drawn when first asked for after a new layout: a row never shown keeps no picture.
    const vwin::vPixmap& backBuffer() const;

private:
    void layout();
    void drawCriteria(int gap, int usable, int top, int rowHeight) const;
    // Applies the key of area i to the value; false for the value field itself.
    void applyArea(int i);
    void setValue(const vcore::str& value);

    mutable vwin::vPixmap _backBuffer;
    mutable bool _backBufferDrawn = false;
    vcore::str _value;
    Area _areas[kAreaCount];
};
