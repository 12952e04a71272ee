#pragma once

#include "framework/core/str.h"
#include "framework/win/vPixmap.h"
#include "kelvo/app/uiObject.h"
#include "kelvo/scoring/uiRect.h"
#include "platform/types.h"

#include <vector>

class KelvoDeductions;

// The deductions of the current participant, as the layout's deduction model (KelvoDeductions)
// defines them: a list of every deduction of the competition, a detail area for the selected
// one with a key per value the station may give, and an "EXIT" button, or "OK" while a
// deduction is selected. The values live in the model; the panel selects, passes a key's text
// to the model, and redraws when the model reports a change.
//
// Layout attributes: "list" (non-zero: the list alone fills the panel), "layout" ("portrait" or
// landscape), "color" and "textcolor" (deductions this station may not enter), "color2" and
// "textcolor2" (those it may), "bgcolor" (behind the list), "fontsize" (list text as a factor;
// 0: the largest that fits), "cmd" (sent by "EXIT").
class uiScoreDeductions : public uiObject {
public:
    static constexpr int kMaxValueKeys = 10;

    struct ValueKey {
        vcore::str text;
        // Pixels from the detail area's top left corner.
        RECT box{0, 0, 0, 0};
        vwin::vPixmap face;
    };

    struct Button {
        uiRect frame; // fractions of the panel
        RECT box{0, 0, 0, 0}; // pixels from the panel's corner
        vcore::str caption;
        vwin::vPixmap face;
    };

    // Attaches itself to `parent` (not owned; may be null).
    uiScoreDeductions(uiObject* parent, const char16_t* attributes);
    ~uiScoreDeductions() override;

    // At "builded": finds the model and takes the arrangement.
    void update(const uiUpdate& u) override;
    // Redraws on the infos that change which deductions there are or what they hold; every
    // command then goes on to the children.
    bool command(uiCmd* cmd) override;
    const uiCmdList* commandsTaken() const override;
    int paint(vwin::vPainter& painter) override;
    // Presses and double clicks: a list row selects its deduction, a value key sets it, "OK"
    // ends the selection; "EXIT" sends "cmd" and is the only touch reported handled.
    bool onMouse(float fx, float fy, int type, int buttons) override;
    // Lays out and redraws every area, on every call.
    void resized(bool sizeChanged) override;
    const char16_t* className() const override { return u"uiScoreDeductions"; }
    bool isA(const char16_t* name) const override;

    // The "index" of the selected deduction; -1 for none.
    int selected() const { return _selected; }
    // The model found at "builded" (borrowed from the tree), or null.
    KelvoDeductions* model() const { return _model; }
    int listRows() const { return _listRows; }
    // Pixels from the list's top left corner.
    const uiRect& rowBox(int i) const;
    // Pixels from the panel's corner.
    const RECT& listBox() const { return _listBox; }
    const RECT& detailBox() const { return _detailBox; }
    int valueKeyCount() const { return _keyCount; }
    const ValueKey& valueKey(int i) const { return _keys[i]; }
    const Button& exitButton() const { return _exit; }
    const Button& okButton() const { return _ok; }
    const vwin::vPixmap& listBuffer() const { return _listBuffer; }
    const vwin::vPixmap& detailBuffer() const { return _detailBuffer; }

private:
    void arrange();
    void relayout();
    RECT pixelBox(const uiRect& frame) const;
    void drawList();
    void drawDetail();
    void drawButton(Button& b);
    // The selected deduction when this station may enter it.
    bool selectionApplies();

    uiRect _listFrame;
    RECT _listBox{0, 0, 0, 0};
    vwin::vPixmap _listBuffer;
    int _listRows = 0;
    std::vector<uiRect> _rowBoxes;

    uiRect _detailFrame;
    RECT _detailBox{0, 0, 0, 0};
    vwin::vPixmap _detailBuffer;
    ValueKey _keys[kMaxValueKeys];
    int _keyCount = 0;

    Button _exit;
    Button _ok;

    // Borrowed from the tree.
    KelvoDeductions* _model = nullptr;
    int _selected = -1;
};
