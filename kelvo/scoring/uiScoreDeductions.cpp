/*
 * Shows the deductions of a KelvoDeductions object as a list with a detail area, and lets touches
 * select one and change it. Positions take two steps: arrange() sets the frames as fractions once
 * the layout is built, and relayout() turns them into pixel boxes before it draws, so onMouse()
 * tests a touch against the current boxes. _model is null when the search finds no such object, so
 * it is tested before use.
 */
#include "kelvo/scoring/uiScoreDeductions.h"

#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/scoring/KelvoDeduction.h"
#include "kelvo/scoring/KelvoDeductions.h"
#include "kelvo/scoring/internal/widgets.h"

using kelvo::internal::pixelAt;
using kelvo::internal::sameText;
using vcore::str;

namespace {

bool insideBox(const RECT& r, int x, int y)
{
    // The left and top edges belong to the box, the right and bottom ones do not, so adjoining
    // boxes share no point and an empty box holds none.
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace

uiScoreDeductions::uiScoreDeductions(uiObject* parent, const char16_t* attributes) : uiObject(parent, attributes)
{
    _exit.caption = u"EXIT";
    _ok.caption = u"OK";
}

uiScoreDeductions::~uiScoreDeductions() = default;

bool uiScoreDeductions::isA(const char16_t* name) const
{
    return sameText(name, className()) || uiObject::isA(name);
}

const uiRect& uiScoreDeductions::rowBox(int i) const
{
    static const uiRect none;
    return i >= 0 && static_cast<size_t>(i) < _rowBoxes.size() ? _rowBoxes[static_cast<size_t>(i)] : none;
}

void uiScoreDeductions::update(const uiUpdate& u)
{
    uiObject::update(u);
    if (u.compareI(u"builded") != 0)
        return;
    uiObject* top = rootObject();
    // Looked up anew at each build, from the root if there is one; the cast gives null when
    // nothing or another type is found. arrange() has to come before relayout(), which reads its
    // frames.
    _model = dynamic_cast<KelvoDeductions*>((top ? top : this)->find(u"", u"KelvoDeductions"));
    arrange();
    relayout();
    invalidate();
}

void uiScoreDeductions::arrange()
{
    auto set = [](uiRect& r, double x, double y, double w, double h) { r = uiRect{x, y, w, h}; };
    if (attrInt(u"list") != 0) {
        set(_listFrame, 0, 0.1, 1, 0.9);
        // Cleared frames give boxes that no touch can hit, so the list stands alone.
        _detailFrame.clear();
        _exit.frame.clear();
        _ok.frame.clear();
    } else if (sameText(attrText(u"layout"), u"portrait")) {
        set(_listFrame, 0.02, 0.18, 0.96, 0.63);
        set(_detailFrame, 0.02, 0.81, 0.84, 0.15);
        set(_exit.frame, 0.78, 0.08, 0.2, 0.08);
        set(_ok.frame, 0.88, 0.88, 0.1, 0.08);
    } else {
        set(_listFrame, 0.02, 0.12, 0.96, 0.6);
        set(_detailFrame, 0.02, 0.74, 0.84, 0.24);
        set(_exit.frame, 0.8, 0.02, 0.18, 0.08);
        set(_ok.frame, 0.9, 0.79, 0.08, 0.14);
    }
}

bool uiScoreDeductions::command(uiCmd* cmd)
{
    if (handedOff(cmd))
        return true;
    if (cmd && cmd->is(uiCmds::info)) {
        const str& key = cmd->arg(0);
        for (const char16_t* word :
             {u"zav_participant", u"zav_type", u"zav_category", u"zav_segment", u"deductions_updated"}) {
            if (sameText(key, word)) {
                // These infos change what is shown, not where the areas lie, so relayout() is not
                // needed.
                drawList();
                drawDetail();
                invalidate();
                break;
            }
        }
    }
    return uiObject::command(cmd);
}

const uiCmdList* uiScoreDeductions::commandsTaken() const
{
    static const uiCmdList taken{{uiCmds::info, u"zav_participant"},
                                 {uiCmds::info, u"zav_type"},
                                 {uiCmds::info, u"zav_category"},
                                 {uiCmds::info, u"zav_segment"},
                                 {uiCmds::info, u"deductions_updated"}};
    return ownNames<uiScoreDeductions>(taken);
}

void uiScoreDeductions::resized(bool sizeChanged)
{
    uiObject::resized(sizeChanged);
    relayout();
}

RECT uiScoreDeductions::pixelBox(const uiRect& frame) const
{
    const int w = right - left;
    const int h = bottom - top;
    const int x = pixelAt(w, frame.x);
    const int y = pixelAt(h, frame.y);
    // Pixels count from this object's corner, as in onMouse(). In 1000 by 500 the frame 0.02,
    // 0.12, 0.96, 0.6 becomes left 20, top 60, right 980, bottom 360.
    return RECT{x, y, x + pixelAt(w, frame.width), y + pixelAt(h, frame.height)};
}

void uiScoreDeductions::relayout()
{
    _listBox = pixelBox(_listFrame);
    _detailBox = pixelBox(_detailFrame);
    _exit.box = pixelBox(_exit.frame);
    _ok.box = pixelBox(_ok.frame);
    drawList();
    drawDetail();
    drawButton(_exit);
    drawButton(_ok);
}

bool uiScoreDeductions::selectionApplies()
{
    // -1 stands for no selection, so the model is asked only about an index that was chosen.
    return _model && _selected >= 0 && _model->allowedByIndex(_selected);
}

bool uiScoreDeductions::onMouse(float fx, float fy, int type, int)
{
    if (type != 2 && type != 4)
        return false;
    const int px = pixelAt(right - left, fx);
    const int py = pixelAt(bottom - top, fy);
    bool acted = false;

    // Row boxes count from the list's corner, so the touch is moved there first. _listRows must
    // not exceed the size of _rowBoxes, which is indexed unchecked.
    const int lx = px - _listBox.left;
    const int ly = py - _listBox.top;
    for (int i = 0; i < _listRows && _model; ++i) {
        const uiRect& r = _rowBoxes[static_cast<size_t>(i)];
        if (lx < r.x || lx >= r.x + r.width || ly < r.y || ly >= r.y + r.height)
            continue;
        if (KelvoDeduction* d = _model->definedAt(i)) {
            // Keeps the deduction's own index, not the row number; change() and allowedByIndex()
            // are given this one.
            _selected = d->index();
            acted = true;
        }
        break;
    }

    const int dx = px - _detailBox.left;
    const int dy = py - _detailBox.top;
    for (int i = 0; i < _keyCount; ++i) {
        if (!insideBox(_keys[i].box, dx, dy))
            continue;
        acted = true;
        // The key's text may go with the redraw below.
        const str text(_keys[i].text);
        if (_model && _model->change(_selected, text.getWCStr())) {
            drawList();
            drawDetail();
            invalidate();
        }
        break;
    }

    if (insideBox(_ok.box, px, py)) {
        // Ends the selection before relayout() below draws the areas again.
        _selected = -1;
        acted = true;
    }
    if (acted) {
        relayout();
        invalidate();
    }
    // Only EXIT gives true, with or without a "cmd" to send; a touch on a row, a key or OK redraws
    // and gives false.
    if (!insideBox(_exit.box, px, py))
        return false;
    const str text = kelvo::internal::attrStr(*this, u"cmd");
    if (text.len())
        kelvo::internal::sendTextToRoot(*this, text);
    return true;
}
