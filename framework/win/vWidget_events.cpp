// From window messages to the widget's event operations: the dispatch, the paint, key and print
// paths, and what the event operations do by default.

#include "framework/win/vWidget.h"

#include "framework/win/app.h"
#include "framework/win/vKeyEvent.h"
#include "framework/win/vMouseEvent.h"
#include "framework/win/vPainter.h"
#include "platform/com/dragDrop.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/regions.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"

#include <new>

namespace vwin {

namespace {

// The redraw flags the messages ask for.
constexpr int kRedrawMoved = RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME;        // 0x485
constexpr int kRedrawNow = RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW;                  // 0x181
constexpr int kRedrawSizing = RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME;    // 0x581
constexpr int kRedrawAll = RDW_INVALIDATE | RDW_ALLCHILDREN;                                  // 0x81

// Mouse messages as actions and buttons.
struct MouseKind {
    UINT message;
    int action;
    int button;
};

// Buttons are 1 for left, 2 for right and 16 for middle, the numbers messageOf() turns back into
// messages when an unhandled event is sent on, so both places must agree. A move carries button 0.
constexpr MouseKind kMouseKinds[] = {
    {WM_MOUSEMOVE, vMouseEvent::actionMove, 0},           {WM_LBUTTONDOWN, vMouseEvent::actionPress, 1},
    {WM_LBUTTONUP, vMouseEvent::actionRelease, 1},        {WM_LBUTTONDBLCLK, vMouseEvent::actionDoubleClick, 1},
    {WM_RBUTTONDOWN, vMouseEvent::actionPress, 2},        {WM_RBUTTONUP, vMouseEvent::actionRelease, 2},
    {WM_RBUTTONDBLCLK, vMouseEvent::actionDoubleClick, 2}, {WM_MBUTTONDOWN, vMouseEvent::actionPress, 16},
    {WM_MBUTTONUP, vMouseEvent::actionRelease, 16},       {WM_MBUTTONDBLCLK, vMouseEvent::actionDoubleClick, 16},
};

} // namespace

// Returns true when the message is dealt with here and false to leave it to the caller. Several
// cases return true without touching result, which then keeps what the caller put in.
bool vWidget::winEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_CREATE:
        createEvent();
        return true;
    case WM_DESTROY: {
        if (window != winId() && window != _closingWindow) {
            // A window that drains into this widget goes: it lets go of the widget, which keeps
            // its own window.
            if (GetWindowLongPtrW(window, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this))
                SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            return false;
        }
        if (_modalResult < -1)
            _modalResult = -1;
        // A window that goes with its parent takes its drop registration along.
        if (_acceptingDrops)
            RevokeDragDrop(window);
        // destroyEvent() runs with _window already null; _closingWindow keeps the handle for the
        // steps after it and lets the check above still recognise this window.
        _closingWindow = winId();
        _window = nullptr;
        destroyEvent();
        if (_closingWindow) {
            // Unhooks the widget, so later messages such as WM_NCDESTROY go to the former
            // procedure and no longer find this object through GWLP_USERDATA.
            SetWindowLongPtrW(_closingWindow, GWLP_WNDPROC,
                              reinterpret_cast<LONG_PTR>(_previousProc ? _previousProc : DefWindowProcW));
            SetWindowLongPtrW(_closingWindow, GWLP_USERDATA, 0);
            if (_closingWindow == mainWidget())
                quit(0);
        }
        _closingWindow = nullptr;
        result = 0;
        return true;
    }
    case WM_MOVE:
        // eraseEvent() takes its source point in the origin window's coordinates, so a move by 10
        // pixels shifts the picture by 10 and the old pixels no longer fit. From 288 on the window
        // shows what lies beneath, which changes too.
        if (_origin || _eraseMode >= 288)
            redraw(nullptr, kRedrawMoved, nullptr);
        moveEvent(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return true;
    case WM_SIZE:
        // A WM_SIZE raised from inside resizeEvent() is answered without calling it again, which
        // stops endless nesting. upgrade() runs after the flag is cleared, so a size change made
        // there does reach resizeEvent().
        if (!_inResize) {
            _inResize = true;
            resizeEvent(LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam)));
            _inResize = false;
            upgrade();
        }
        result = 0;
        return true;
    case WM_ACTIVATE:
        redraw(nullptr, kRedrawNow, nullptr);
        return true;
    case WM_SETFOCUS:
        focusInEvent(reinterpret_cast<HWND>(wParam));
        return true;
    case WM_KILLFOCUS:
        focusOutEvent(reinterpret_cast<HWND>(wParam));
        return true;
    case WM_PAINT:
        paintPath();
        result = 1;
        return true;
    case WM_CLOSE:
        // A true from closeEvent() becomes false here, so the close goes on to the caller; a false
        // from it swallows the message.
        return !closeEvent();
    case WM_ERASEBKGND: {
        RECT r;
        // Nothing is painted here: paintPath() draws the background. The waiting area is
        // invalidated again through redraw(), which for a see-through window reaches the ancestor
        // behind it, and the answer 1 says that no further erasing is needed.
        if (GetUpdateRect(window, &r, FALSE)) {
            vRect area(r);
            redraw(area.empty() ? nullptr : &area, kRedrawAll, nullptr);
        }
        result = 1;
        return true;
    }
    case WM_SHOWWINDOW:
        redraw(nullptr, kRedrawAll, nullptr);
        showEvent(wParam != 0);
        return true;
    case WM_ACTIVATEAPP:
        if (wParam == 0)
            _internalMouseLeave();
        return true;
    case WM_SETCURSOR:
        if (!cursorInEvent(reinterpret_cast<HWND>(wParam)))
            return false;
        result = TRUE;
        return true;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!item)
            return false;
        // For a menu, hwndItem holds a menu handle and not a window, so the owner draws the item
        // itself.
        vWidget* target = item->CtlType == ODT_MENU ? this : widgetOf(item->hwndItem);
        if (!target)
            return false;
        vPainter painter(item->hDC);
        target->drawItem(painter, vRect(item->rcItem), static_cast<int>(item->itemID), static_cast<int>(item->itemState));
        result = TRUE;
        return true;
    }
    case WM_SETFONT:
        _font.set(reinterpret_cast<HFONT>(wParam));
        upgrade();
        update();
        return true;
    case WM_GETFONT:
        result = reinterpret_cast<LRESULT>(_font.get());
        return true;
    case WM_NCHITTEST:
        result = hitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return true;
    case WM_KEYDOWN:
    case WM_KEYUP:
        keyPath(message, wParam, lParam);
        return true;
    case WM_COMMAND:
        // A control's widget gets the notification code alone. Otherwise this widget gets the
        // whole wParam: menu item 5 arrives as 5, the same command from an accelerator as 0x10005.
        if (vWidget* control = widgetOf(reinterpret_cast<HWND>(lParam)))
            control->controlCommand(HIWORD(wParam));
        else
            controlCommand(static_cast<int>(wParam));
        return true;
    case WM_TIMER:
        // Only the low byte of the timer's id survives: 259 arrives as 3, so ids must differ
        // within 8 bits.
        timerEvent(static_cast<char>(wParam & 0xFF));
        return true;
    case WM_HSCROLL:
    case WM_VSCROLL: {
        const int bar = message == WM_HSCROLL ? 0 : 1;
        scrollEvent(bar, scrollCommand(bar, static_cast<int>(wParam)));
        return true;
    }
    case WM_MENUCOMMAND:
        menuSelect(LOWORD(wParam), reinterpret_cast<HMENU>(lParam));
        return true;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // The answer is the brush for the control's background, so the control writes it through
        // result.
        if (vWidget* control = widgetOf(reinterpret_cast<HWND>(lParam))) {
            vPainter painter(reinterpret_cast<HDC>(wParam));
            control->controlPaint(painter, result);
        }
        return true;
    case WM_MOUSEWHEEL:
        // Passing true hands the event over to be deleted there; a failed allocation gives null,
        // which is answered with -1.
        result = _internalWheelEvent(new (std::nothrow) vWheelEvent(window, wParam, lParam), true);
        return true;
    case WM_SIZING:
    case WM_MOVING:
        if (_origin || _eraseMode >= 288)
            redraw(nullptr, kRedrawSizing, nullptr);
        result = -1;
        return true;
    case WM_MOUSEHOVER:
        toolTipEvent();
        return true;
    case WM_MOUSELEAVE:
        result = _internalMouseLeave();
        return true;
    case WM_PRINT:
    case WM_PRINTCLIENT:
        printPath(reinterpret_cast<HDC>(wParam), lParam);
        return true;
    default:
        break;
    }
    for (const MouseKind& k : kMouseKinds) {
        if (k.message == message) {
            result = _internalMouseEvent(new (std::nothrow) vMouseEvent(window, wParam, lParam, k.action, k.button), true);
            return true;
        }
    }
    // This range takes in WM_APP and registered messages as well: WM_APP, 0x8000, reaches
    // userEvent() as 0x7C00.
    if (message >= WM_USER) {
        // The answer is also the procedure's, so a sender learns whether it was handled.
        const bool handled = userEvent(static_cast<int>(message - WM_USER), wParam, lParam);
        result = handled ? 1 : 0;
        return handled;
    }
    return false;
}

void vWidget::paintPath()
{
    HWND h = winId();
    if (_updatesDisabled) {
        // Nothing is painted now, and enabling updates again repaints everything: the area
        // waiting is dropped, or its WM_PAINT would come back at once for ever.
        ValidateRect(h, nullptr);
        return;
    }
    vPainter painter(h);
    painter.setFont(_font.get());
    vRect area = painter.invalidateRect();
    if (area.empty())
        area = clientRect();
    // The background goes first, or it would cover what paintEvent() draws.
    eraseEvent(painter, area);
    paintEvent(painter);
}

// The widget itself comes first, then a pressed Tab moves the focus, then the parent gets the key.
// A parent that is a widget runs this same path, so other unaccepted keys climb until one widget
// accepts them or no parent is left.
void vWidget::keyPath(UINT message, WPARAM wParam, LPARAM lParam)
{
    vKeyEvent e(static_cast<UINT>(wParam), message == WM_KEYDOWN ? vKeyEvent::actionKeyDown : vKeyEvent::actionKeyUp, lParam);
    keyEvent(e);
    if (e.accepted())
        return;
    if (message == WM_KEYDOWN && wParam == VK_TAB) {
        SetFocus(nextTabWidget(!vKeyEvent::keyDown(VK_SHIFT)));
        return;
    }
    if (_parentWindow)
        SendMessageW(_parentWindow, message, wParam, lParam);
}

void vWidget::printPath(HDC dc, LPARAM flags)
{
    HWND h = winId();
    if (!dc || !h)
        return;
    vPainter painter(dc);
    painter.setFont(_font.get());
    if (flags & PRF_ERASEBKGND)
        eraseEvent(painter, clientRect());
    paintEvent(painter);
    if (!(flags & PRF_CHILDREN))
        return;
    // Each shown child prints at its own place, the lowest first so the upper ones end on top:
    // the context's origin moves there meanwhile and drawing is held to the child's rectangle.
    for (HWND c = GetWindow(GetWindow(h, GW_CHILD), GW_HWNDLAST); c; c = GetWindow(c, GW_HWNDPREV)) {
        if (!(GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE))
            continue; // hidden itself; a hidden parent still prints its shown children
        RECT r;
        GetWindowRect(c, &r);
        // With the parent's client area at screen (100, 200) and the child at (130, 220), the
        // corner becomes (30, 20).
        POINT corner{r.left, r.top};
        ScreenToClient(h, &corner);
        // Saved before the origin and the clipping change, so RestoreDC() undoes both; otherwise
        // each child's shift would add to the last.
        const int saved = SaveDC(dc);
        OffsetViewportOrgEx(dc, corner.x, corner.y, nullptr);
        IntersectClipRect(dc, 0, 0, r.right - r.left, r.bottom - r.top);
        // The flags go along unchanged, so a child widget prints its own children in turn.
        SendMessageW(c, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), flags);
        RestoreDC(dc, saved);
    }
}

// Called after resizeEvent() has returned and after WM_SETFONT has stored the new font, for a
// subclass to adapt to either.
void vWidget::upgrade()
{
}

void vWidget::createEvent()
{
}

void vWidget::destroyEvent()
{
}

bool vWidget::closeEvent()
{
    return true;
}

void vWidget::paintEvent(vPainter&)
{
}

// Ignoring is what makes _internalMouseEvent() send the event on to the parent window.
void vWidget::mouseEvent(vMouseEvent& e)
{
    e.ignore();
}

// Left unaccepted, so the enclosing widget's _internalWheelEvent() tries its further children and
// then its own wheelEvent().
void vWidget::wheelEvent(vWheelEvent& e)
{
    e.ignore();
}

void vWidget::keyEvent(vKeyEvent&)
{
}

void vWidget::focusInEvent(HWND)
{
}

void vWidget::focusOutEvent(HWND)
{
}

bool vWidget::cursorInEvent(HWND)
{
    return false;
}

void vWidget::showEvent(bool)
{
}

void vWidget::resizeEvent(int, int)
{
}

void vWidget::moveEvent(int, int)
{
}

bool vWidget::userEvent(int, WPARAM, LPARAM)
{
    return false;
}

void vWidget::scrollEvent(int, int)
{
}

void vWidget::enterEvent()
{
}

void vWidget::leaveEvent()
{
}

void vWidget::toolTipEvent()
{
}

void vWidget::timerEvent(char)
{
}

// The value is a notification code when a control's widget is called, but the whole wParam when
// the message's receiver calls its own.
void vWidget::controlCommand(int)
{
}

void vWidget::controlPaint(vPainter&, LRESULT&)
{
}

void vWidget::drawItem(vPainter&, const vRect&, int, int)
{
}

void vWidget::menuSelect(int, HMENU)
{
}

} // namespace vwin
