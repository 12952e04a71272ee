/*
 * Connects a real window with the layout tree: commands go to the active panel, and changes of the
 * window's size or position become updates of the tree. Switching panels sends "deactivate" to the
 * old one and "activate" to the new one, reorders the history, then lays the tree out again and
 * repaints. For a nested widget the layout's rectangle sets the window's geometry, while
 * resizeEvent() carries the window's size back into the attributes.
 */
#include "kelvo/app/uiWidget.h"

#include "framework/win/app.h"
#include "framework/win/vKeyEvent.h"
#include "kelvo/app/internal/numbers.h"
#include "kelvo/app/internal/windowHandles.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiUpdate.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

#include <cstdio>

using kelvo::app::handleBits;
using kelvo::app::handleValue;
using kelvo::app::windowOfValue;

// uiObject is the first base and so is built first, which lets the window's constructor argument
// already read "parentHWND" from the attributes.
uiWidget::uiWidget(uiObject* parent, const char16_t* attributes)
    : uiObject(parent, attributes), vwin::vWidget(u"", 0, windowOfValue(attrInt(u"parentHWND"))), _active(this)
{
    const vwin::vRect client = winId() ? clientRect() : vwin::vRect();
    setAttr(u"width", client.width());
    setAttr(u"height", client.height());
    setEraseMode(0);
    vwin::vWidget::invalidate();
    setAttr(u"hwnd", handleValue(winId()));
    std::printf("uiWidget: %08x\n", handleBits(winId()));
    std::fflush(stdout);
}

// The history only refers to panels; the tree deletes them with the rest of the children.
uiWidget::~uiWidget() = default;

bool uiWidget::isA(const char16_t* name) const
{
    return vcore::str::compareI(name ? name : u"", u"uiWidget") == 0 || uiObject::isA(name);
}

bool uiWidget::command(uiCmd* cmd)
{
    if (!cmd)
        return false;
    if (handedOff(cmd))
        return true;
    if (cmd->is(uiCmds::panel)) {
        uiObject* panel = find(cmd->arg(0).getWCStr(), u"");
        // An unknown name is reported as not handled and leaves the active panel as it was.
        if (!panel)
            return false;
        // Set ahead of activate(), so that its refresh runs with the attribute in place. For the
        // panel already active, this is all that changes.
        panel->setAttr(u"show", u"1");
        activate(panel);
        return true;
    }
    if (cmd->is(uiCmds::mouse)) {
        POINT p{cmd->argInt(0), cmd->argInt(1)};
        ScreenToClient(winId(), &p);
        if (_active)
            _active->mouse(p.x, p.y, cmd->argInt(2), cmd->argInt(3));
        return true;
    }
    if (cmd->is(uiCmds::key)) {
        if (cmd->argInt(0) == vwin::vKeyEvent::actionKeyDown && _active) {
            vcore::str name;
            vwin::vKeyEvent::toString(cmd->argInt(1), name);
            uiCmd keydown(u"keydown", name.getWCStr(), cmd->arg(2).getWCStr(), u"", u"");
            _active->command(&keydown);
        }
        // The result is false whether or not a panel was given the key.
        return false;
    }
    return uiObject::command(cmd);
}

const uiCmdList* uiWidget::commandsTaken() const
{
    static const uiCmdList taken{{uiCmds::panel}, {uiCmds::mouse}, {uiCmds::key}};
    return ownNames<uiWidget>(taken);
}

void uiWidget::activate(uiObject* panel)
{
    // Without this test, activating the active panel again would send it a needless "deactivate"
    // and "activate".
    if (!panel || panel == _active)
        return;
    if (_active) {
        uiCmd deactivate(vcore::str(u"deactivate"));
        _active->command(&deactivate);
    }
    // Switched before the command is sent, so code reached from "activate" already finds the new
    // panel through activePanel().
    _active = panel;
    uiCmd activate(vcore::str(u"activate"));
    panel->command(&activate);
    // Removing it first keeps a panel from being listed twice. Activating A and then B gives B, A;
    // activating A again gives A, B.
    _history.remove(panel);
    _history.insert(panel, 0);
    refresh();
}

void uiWidget::deactivate(uiObject* panel)
{
    if (!panel || panel != _active)
        return;
    uiCmd deactivate(vcore::str(u"deactivate"));
    panel->command(&deactivate);
    // The panel moves to the end, behind the others: putting B away from B, A gives A, B, and A
    // comes back.
    _history.remove(panel);
    _history.add(panel);
    _active = _history[0u];
    if (_active) {
        uiCmd activate(vcore::str(u"activate"));
        _active->command(&activate);
    }
    refresh();
}

void uiWidget::refresh()
{
    uiObject::update(uiUpdate());
    invalidate();
}

// A root has no parent to be laid out in and takes its size from the window, through
// resizeEvent().
void uiWidget::resized(bool sizeChanged)
{
    // The pixel rectangle is not kept: the window is the widget's extent.
    if (!parentObject() || !sizeChanged)
        return;
    using kelvo::app::toInt32;
    setGeometry(toInt32(uiObject::x), toInt32(uiObject::y), toInt32(uiObject::width), toInt32(uiObject::height));
}

void uiWidget::repaintChild(uiObject*)
{
    invalidate();
}

void uiWidget::invalidate()
{
    // This only marks the area for painting. RDW_ALLCHILDREN includes child windows, such as that
    // of a text box moved into this one.
    if (winId())
        redraw(nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN, nullptr);
}

void uiWidget::close()
{
    if (!_parentWidget)
        return;
    // Read before sending: SendMessageW returns only once WM_CLOSE has been processed, and by then
    // the host may have lost its window.
    HWND host = _parentWidget->winId();
    SendMessageW(host, WM_CLOSE, 0, 0);
    if (host && host == vwin::mainWidget())
        PostQuitMessage(0);
}

void uiWidget::embedIn(vwin::vWidget* host)
{
    if (!host)
        return;
    const vwin::vRect client = host->clientRect();
    setAttr(u"width", client.width());
    setAttr(u"height", client.height());
    setAttr(u"x", u"0");
    setAttr(u"y", u"0");
    reparent(host->winId(), true);
    setFlags(vwin::widgetFlag::childDefaults);
    // Placed after the change of parent, so that 0, 0 means the corner of the host's client area.
    setGeometry(0, 0, client.width(), client.height());
}

void uiWidget::setCaption(const char16_t* text)
{
    if (HWND host = windowOfValue(attrInt(u"parentHWND"))) {
        SetWindowTextW(host, text);
        return;
    }
    vwin::vWidget::setCaption(text);
}

void uiWidget::destroyEvent()
{
    // The framework window that holds this one goes down with it.
    if (_parentWidget)
        _parentWidget->destroy();
}

void uiWidget::focusInEvent(HWND other)
{
    std::printf("uiWidget::focusInEvent %08x\n", handleBits(other));
    std::fflush(stdout);
}

void uiWidget::focusOutEvent(HWND other)
{
    std::printf("uiWidget::focusOutEvent %08x\n", handleBits(other));
    std::fflush(stdout);
}

void uiWidget::resizeEvent(int w, int h)
{
    // The new size must be in the attributes before the update, which lays the tree out from them.
    setAttr(u"width", w);
    setAttr(u"height", h);
    uiObject::update(uiUpdate(u"resized"));
    invalidate();
}

void uiWidget::moveEvent(int, int)
{
    uiObject::update(uiUpdate(u"moved"));
    invalidate();
}
