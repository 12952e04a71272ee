/*
 * Wraps a system edit control, either made by create or taken over by attachEdit, by putting
 * editProc in place of its window procedure and the widget's pointer in its user data. editProc
 * finds the widget, lets it act on keys and on a chosen set of messages, and then, except for Tab,
 * normally hands the message to the control's own procedure. destroy puts that procedure back
 * before the base class lets go of the window.
 */
#include "framework/extras/vLineEdit.h"

#include "framework/win/app.h"
#include "framework/win/vKeyEvent.h"
#include "framework/win/vPainter.h"
#include "platform/gdi/colors.h"
#include "platform/gdi/dc.h"
#include "platform/user/edit.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"

namespace vwin {

namespace {

// The messages the widget sees before the control: its place, size, focus and font, and the
// colour questions of its own children.
bool widgetSeesFirst(UINT message)
{
    switch (message) {
    case WM_MOVE:
    case WM_SIZE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_SETFONT:
    case WM_GETFONT:
    case WM_SIZING:
    case WM_MOVING:
        return true;
    default:
        // The colour messages are numbered without gaps from 0x0132 to 0x0138, so one range test
        // covers all seven.
        return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
    }
}

// The text as its 8-bit form gives it back.
vcore::str through8Bit(const vcore::str& text)
{
    vcore::str copy(text);
    return vcore::str(copy.getStr());
}

} // namespace

// A virtual call made in the base constructor would not reach this class's create, so the base is
// told not to create and the window is made here, once colours and style are set.
vLineEdit::vLineEdit(vWidget* parent, const char16_t* text, uint32_t flags)
    : vWidget(parent, text, flags | widgetFlag::doNotCreate)
{
    _eraseColor = vPainter::sysColor(COLOR_WINDOW);
    _textColor = vPainter::sysColor(COLOR_WINDOWTEXT);
    _background.setColor(_eraseColor);
    _style |= flags & 0xFFFF;
    create();
}

vLineEdit::~vLineEdit()
{
    // The base destructor would only run the base's destroy.
    destroy();
}

void vLineEdit::create()
{
    _attached = false;
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    // If the lookup fails the member keeps its earlier value; while that is null, editProc falls
    // back to DefWindowProcW.
    if (GetClassInfoExW(nullptr, u"EDIT", &info))
        _editClassProc = info.lpfnWndProc;
    const vcore::str text = through8Bit(_name);
    HWND h = CreateWindowExW(_exStyle | WS_EX_NOPARENTNOTIFY, u"EDIT", text, _style, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, _parentWindow, nullptr, hInst(), nullptr);
    _window = h;
    if (!h)
        return;
    // The id carries the object too, as the control's notifications name it.
    SetWindowLongPtrW(h, GWLP_ID, reinterpret_cast<LONG_PTR>(this));
    // Messages sent during CreateWindowExW went straight to the control; the widget sees them only
    // from here on.
    subclass(h);
    if (_parentWindow) {
        const LRESULT font = SendMessageW(_parentWindow, WM_GETFONT, 0, 0);
        SendMessageW(h, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    }
}

void vLineEdit::attachEdit(HWND window)
{
    attach(window, false);
    if (!window)
        return;
    // Must be read before subclass overwrites it. On a window that already runs editProc this
    // yields editProc itself, which the tests in destroy and editProc look for.
    _editClassProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    subclass(window);
}

void vLineEdit::subclass(HWND window)
{
    // The pointer goes in before the procedure, so the first message to reach editProc can already
    // find its widget.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editProc));
}

void vLineEdit::destroy()
{
    HWND h = winId();
    // The window may have gone earlier, for instance together with its parent, so the handle alone
    // proves nothing.
    if (h && IsWindow(h)) {
        SetWindowLongPtrW(h, GWLP_USERDATA, 0);
        if (_editClassProc && _editClassProc != editProc)
            SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(_editClassProc));
    }
    vWidget::destroy();
}

void vLineEdit::adjustSize(int&, int&, int&, int&)
{
}

void vLineEdit::keyEvent(vKeyEvent& e)
{
    // A held key repeats its key-down message, so one long press of Return can emit the signal
    // several times.
    if (e.action() != vKeyEvent::actionKeyDown)
        return;
    if (e.key() == VK_RETURN)
        emitSignal(u"returnPressed");
    else if (e.key() == VK_ESCAPE)
        emitSignal(u"escapePressed");
}

void vLineEdit::controlCommand(int code)
{
    switch (code) {
    case EN_SETFOCUS:
        emitSignal(u"setFocus");
        break;
    case EN_KILLFOCUS:
        emitSignal(u"lostFocus");
        break;
    case EN_CHANGE:
        emitSignal(u"textChanged");
        break;
    default:
        break;
    }
}

void vLineEdit::controlPaint(vPainter& painter, LRESULT& result)
{
    painter.setColor(_textColor);
    painter.setBkColor(_eraseColor);
    // The control fills its background with this brush but does not take it over: `_background`
    // has to outlive the painting.
    result = reinterpret_cast<LRESULT>(static_cast<HBRUSH>(_background));
}

void vLineEdit::setBackgroundColor(uint32_t color)
{
    // The two are kept equal: `_eraseColor` goes behind the characters, the brush fills the rest
    // of the field.
    _eraseColor = color;
    _background.setColor(color);
    redrawNow();
}

void vLineEdit::setTextColor(uint32_t color)
{
    _textColor = color;
    redrawNow();
}

void vLineEdit::redrawNow()
{
    HWND h = winId();
    if (!h)
        return;
    // Other threads only ask for the repaint: the window's own thread does it.
    const UINT flags = isGuiThread() ? RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN
                                     : RDW_INVALIDATE | RDW_ALLCHILDREN;
    RedrawWindow(h, nullptr, nullptr, flags);
}

LRESULT vLineEdit::editProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = dynamic_cast<vLineEdit*>(widgetOf(window));
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    // Kept before any event runs: a slot may take the widget away.
    const WNDPROC own = self->_editClassProc;
    const bool key = message == WM_KEYDOWN || message == WM_KEYUP;
    if (key && wParam == VK_TAB) {
        if (message == WM_KEYDOWN)
            SetFocus(self->nextTabWidget(true));
        return 0;
    }
    // The character of that Tab follows it here: it must not reach a control of several lines.
    if (message == WM_CHAR && wParam == u'\t')
        return 0;
    if (widgetSeesFirst(message)) {
        // The widget's answer is dropped; the sender gets the one from the control's own
        // procedure.
        LRESULT ignored = 0;
        self->winEvent(window, message, wParam, lParam, ignored);
    } else if (key) {
        vKeyEvent e(static_cast<UINT>(wParam), message == WM_KEYDOWN ? vKeyEvent::actionKeyDown : vKeyEvent::actionKeyUp,
                    lParam);
        self->keyEvent(e);
    }
    // A handler may have destroyed the window or the widget, so from here on only the locals are
    // used, not `self`.
    if (!IsWindow(window))
        return 0;
    if (own && own != editProc)
        return CallWindowProcW(own, window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace vwin
