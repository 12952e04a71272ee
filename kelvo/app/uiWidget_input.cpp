// Input of the widget's window: the mouse, wheel and keys go to the active panel; with "editor"
// set a right-button drag moves or resizes an object instead.

#include "kelvo/app/uiWidget.h"

#include "framework/win/vKeyEvent.h"
#include "framework/win/vMouseEvent.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiUpdate.h"

namespace {

// The right button in a key state.
constexpr int kRightButton = 2;
// A press this close to an object's bottom-right corner resizes it.
constexpr int kCornerGrip = 10;

} // namespace

void uiWidget::mouseEvent(vwin::vMouseEvent& e)
{
    if (attrInt(u"editor") != 0 && (e.stateAfter() & kRightButton)) {
        editMouse(e);
        return;
    }
    if (_active)
        _active->mouse(e.x(), e.y(), e.action(), e.stateAfter());
    else
        uiObject::mouse(-1, -1, vwin::vMouseEvent::actionMove, e.stateAfter());
}

void uiWidget::editMouse(const vwin::vMouseEvent& e)
{
    const int px = e.x();
    const int py = e.y();
    if (e.action() == vwin::vMouseEvent::actionPress) {
        _picked = _active ? _active->hitTest(px, py) : nullptr;
        if (!_picked)
            return;
        emitSignal(u"picked", _picked);
        _pressX = px;
        _pressY = py;
        _pickedRect = _picked->rect();
        _dragMode = _pickedRect.right - px < kCornerGrip && _pickedRect.bottom - py < kCornerGrip ? 2 : 1;
        _picked->notify(u"picked", _picked);
        return;
    }
    if (!_picked)
        return;
    uiObject* box = _picked->parentObject();
    // A parent without extent has no fractions to write.
    if (!box || box->width == 0 || box->height == 0)
        return;
    const int dx = px - _pressX;
    const int dy = py - _pressY;
    if (_dragMode == 1) {
        _picked->setAttr(u"x", (_pickedRect.left + dx - box->x) / box->width);
        _picked->setAttr(u"y", (_pickedRect.top + dy - box->y) / box->height);
    } else if (_dragMode == 2) {
        _picked->setAttr(u"width", (_pickedRect.right + dx - _pickedRect.left) / box->width);
        _picked->setAttr(u"height", (_pickedRect.bottom + dy - _pickedRect.top) / box->height);
    }
    _picked->update(uiUpdate());
    invalidate();
}

void uiWidget::wheelEvent(vwin::vWheelEvent& e)
{
    if (!_active)
        return;
    vcore::str delta;
    vcore::str state;
    delta.sprintf(u"%d", e.delta());
    state.sprintf(u"%d", e.state());
    uiCmd wheel(u"wheel", delta.getWCStr(), state.getWCStr(), u"", u"");
    _active->command(&wheel);
}

void uiWidget::keyEvent(vwin::vKeyEvent& e)
{
    if (e.action() != vwin::vKeyEvent::actionKeyDown)
        return;
    e.accept();
    if (!_active)
        return;
    vcore::str name;
    vwin::vKeyEvent::toString(static_cast<int>(e.key()), name);
    vcore::str state;
    state.sprintf(u"%d", e.state());
    uiCmd keydown(u"keydown", name.getWCStr(), state.getWCStr(), u"", u"");
    _active->command(&keydown);
}
