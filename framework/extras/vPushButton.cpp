/*
 * Draws a push button from pixmaps rendered in advance and turns mouse and key input into clicks.
 * Changes of colour, caption or size lead to upgrade(), which renders the four looks and ends in
 * refresh(); painting then only picks one and copies it. _pressed joins input and painting: a
 * press or key-down sets it, and the release or key-up emits "clicked" only while it is still set.
 * Losing the focus clears it, so a click begun before that is dropped.
 */
#include "framework/extras/vPushButton.h"

#include "framework/win/vColor.h"
#include "framework/win/vKeyEvent.h"
#include "framework/win/vMouseEvent.h"
#include "framework/win/vPainter.h"
#include "platform/gdi/colors.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/regions.h"
#include "platform/user/input.h"
#include "platform/user/window.h"

namespace vwin {

namespace {

// Fills the top byte of a 0x00RRGGBB colour for the 32-bit pixmaps: 0x707070 becomes 0xFF707070.
constexpr uint32_t kOpaque = 0xFF000000;

// The button's one-line caption in its look.
void drawCaption(vPixmap& pixmap, HFONT font, const char16_t* caption, uint32_t color, uint32_t format, int w, int h)
{
    pixmap.setFont(font);
    pixmap.setColor(color);
    // Three pixels stay free on each side, so an 80 by 24 button gives the text 74 by 18.
    pixmap.drawText(3, 3, w - 6, h - 6, format, caption);
}

} // namespace

vPushButton::vPushButton(vWidget* parent, uint32_t faceColor) : vButton(parent, u"", widgetFlag::tabStop)
{
    setColor(faceColor);
    setEraseMode(0);
    invalidate();
}

vPushButton::vPushButton(vWidget* parent, const char16_t* caption, uint32_t faceColor, uint32_t textFormat)
    : vPushButton(parent, faceColor)
{
    // Set before setCaption(), which renders the looks with this format.
    _textFormat = textFormat;
    setCaption(caption);
}

// Replaces all five shades, as setSystemColors() does, so the later call of the two decides the
// colours.
void vPushButton::setColor(uint32_t faceColor)
{
    const vColor face(faceColor);
    _face = faceColor;
    _shadow = face.dark(125);
    _darkShadow = face.dark(200);
    _light = face.light(125);
    _highlight = face.light(166);
    upgrade();
}

void vPushButton::setSystemColors()
{
    _darkShadow = vPainter::sysColor(COLOR_3DDKSHADOW);
    _shadow = vPainter::sysColor(COLOR_BTNSHADOW);
    _face = vPainter::sysColor(COLOR_BTNFACE);
    _light = vPainter::sysColor(COLOR_3DLIGHT);
    _highlight = vPainter::sysColor(COLOR_BTNHIGHLIGHT);
    upgrade();
}

void vPushButton::setCaption(const char16_t* text)
{
    // The base stores the text first, because upgrade() reads it back through caption().
    vWidget::setCaption(text);
    upgrade();
}

void vPushButton::setPressed(bool pressed)
{
    // A held key repeats its key-down; the repeats stop here and cause no repaint. A real change
    // needs only refresh(), as both looks are already rendered.
    if (pressed == _pressed)
        return;
    _pressed = pressed;
    refresh();
}

void vPushButton::refresh()
{
    invalidate();
}

const vPixmap& vPushButton::look(Look which) const
{
    switch (which) {
    case Look::focused:
        return _focused;
    case Look::pressed:
        return _pressedLook;
    case Look::disabled:
        return _disabled;
    case Look::normal:
        break;
    }
    return _normal;
}

void vPushButton::drawBevel(vPixmap& pixmap, int rings, uint32_t topLeft, uint32_t bottomRight, int inset)
{
    const int w = pixmap.width();
    const int h = pixmap.height();
    // Each ring is two pixels smaller than the one before, and the loop ends when none fits. In a
    // 10 by 6 pixmap the ring at inset 0 has its top edge from x 0 to 8 and its bottom edge from x
    // 0 to 9.
    for (int i = inset; i < inset + rings; ++i) {
        const int ringW = w - 2 * i;
        const int ringH = h - 2 * i;
        if (ringW <= 0 || ringH <= 0)
            return;
        // As lines are drawn, without their end points: the top-right and bottom-left corners
        // belong to the bottom and right edges.
        pixmap.fillRect(i, i, ringW - 1, 1, topLeft | kOpaque);
        pixmap.fillRect(i, i, 1, ringH - 1, topLeft | kOpaque);
        pixmap.fillRect(i, h - 1 - i, ringW, 1, bottomRight | kOpaque);
        pixmap.fillRect(w - 1 - i, i, 1, ringH, bottomRight | kOpaque);
    }
}

void vPushButton::upgrade()
{
    const vRect client = clientRect();
    const int w = client.width();
    const int h = client.height();
    // Without a size the former looks stay as they are; resizeEvent() comes back here once there
    // is one.
    if (w <= 0 || h <= 0)
        return;
    const vcore::str text = caption();
    const uint32_t buttonText = vPainter::sysColor(COLOR_BTNTEXT);
    HFONT font = _font.get();
    for (vPixmap* p : {&_normal, &_focused, &_pressedLook, &_disabled})
        p->create(w, h, 32);

    _normal.fill(_face | kOpaque);
    drawBevel(_normal, 1, _highlight, _darkShadow, 0);
    drawBevel(_normal, 1, _light, _shadow, 1);
    drawCaption(_normal, font, text, buttonText, _textFormat, w, h);

    _focused.fill(_face | kOpaque);
    drawBevel(_focused, 1, _darkShadow, _darkShadow, 0);
    drawBevel(_focused, 1, _highlight, _darkShadow, 1);
    // Inset 3 leaves the ring at inset 2 in the face colour, which sets the focus frame apart from
    // the edge.
    drawBevel(_focused, 1, _shadow, _shadow, 3);
    drawCaption(_focused, font, text, buttonText, _textFormat, w, h);

    _pressedLook.fill(_shadow | kOpaque);
    // The dark shade is now on top and the light one below, the reverse of the normal look, so the
    // button appears sunken. Starting at inset 1 leaves the outermost ring in the fill colour.
    drawBevel(_pressedLook, 2, _darkShadow, _light, 1);
    drawCaption(_pressedLook, font, text, 0xFFFFFF, _textFormat, w, h);

    // Fixed greys: neither setColor() nor setSystemColors() changes this background or its frame.
    _disabled.fill(0x707070 | kOpaque);
    drawBevel(_disabled, 2, 0x606060, 0x606060, 0);
    drawCaption(_disabled, font, text, buttonText, _textFormat, w, h);

    refresh();
}

void vPushButton::paintEvent(vPainter& painter)
{
    // Disabled goes before pressed, and pressed before focused.
    const vPixmap* look = &_disabled;
    if (isEnabled())
        look = _pressed ? &_pressedLook : hasFocus() ? &_focused : &_normal;
    if (!look->initialized())
        return;
    painter.drawPixmap(0, 0, look->width(), look->height(), *look, 0, 0);
}

void vPushButton::mouseEvent(vMouseEvent& e)
{
    if (e.button() != 1)
        return;
    // A second press soon after the first comes as a double click: it is a press all the same,
    // so every press and release on the button is a click.
    if (e.action() == vMouseEvent::actionPress || e.action() == vMouseEvent::actionDoubleClick) {
        // A button nobody listens to stays up.
        if (linkCount() == 0)
            return;
        // With the mouse grabbed, the release arrives here even when the pointer has left the
        // button.
        grabMouse();
        setPressed(true);
        return;
    }
    if (e.action() != vMouseEvent::actionRelease)
        return;
    // Given back before "clicked" goes out, so receivers do not run with the mouse still grabbed.
    releaseMouse();
    HWND h = winId();
    if (!h)
        return;
    bool inside = false;
    // GetWindowRgn copies into a region that must already exist, hence the empty one. It reports
    // an error for a window without a region, and the client rectangle decides then.
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    if (shape && GetWindowRgn(h, shape) != RGN_ERROR) {
        // A window region counts from the window's top left corner, not the client's: a global x
        // of 130 with the window at 100 is tested as 30.
        RECT outer{};
        GetWindowRect(h, &outer);
        inside = PtInRegion(shape, e.globalX() - outer.left, e.globalY() - outer.top) != FALSE;
    } else {
        const vRect client = clientRect();
        inside = e.x() >= client.left && e.x() < client.right && e.y() >= client.top && e.y() < client.bottom;
    }
    if (shape)
        DeleteObject(shape);
    // Only a press on the button makes a click: a press elsewhere dragged onto it does not.
    const bool click = inside && _pressed;
    if (click)
        emitSignal(u"clicked");
    // Runs for a release outside as well, so dragging off the button lets it up without a click.
    // With _autoRelease off it stays down until setPressed(false) or the loss of the focus.
    if (_autoRelease)
        setPressed(false);
}

void vPushButton::keyEvent(vKeyEvent& e)
{
    const UINT key = e.key();
    if (key == VK_RETURN || key == VK_SPACE) {
        e.accept();
        if (e.action() != vKeyEvent::actionKeyUp) {
            setPressed(true);
            return;
        }
        // False when the focus left while the key was down: that key-up makes no click.
        if (!_pressed)
            return;
        emitSignal(u"clicked");
        if (_autoRelease)
            setPressed(false);
        return;
    }
    if ((key == VK_LEFT || key == VK_RIGHT) && e.action() == vKeyEvent::actionKeyDown) {
        e.accept();
        SetFocus(nextTabWidget(key == VK_RIGHT));
    }
}

void vPushButton::focusInEvent(HWND)
{
    refresh();
}

void vPushButton::focusOutEvent(HWND)
{
    // Written directly, because the repaint is needed even if the button was up: the focused look
    // has to go.
    _pressed = false;
    refresh();
}

void vPushButton::enterEvent()
{
    refresh();
}

void vPushButton::leaveEvent()
{
    refresh();
}

void vPushButton::resizeEvent(int, int)
{
    // The window owns a shape it was given: taking it away lets the system free it.
    HWND h = winId();
    if (_buttonStyle == kBevelled && h) {
        HRGN shape = CreateRectRgn(0, 0, 0, 0);
        if (shape && GetWindowRgn(h, shape) != RGN_ERROR)
            SetWindowRgn(h, nullptr, TRUE);
        if (shape)
            DeleteObject(shape);
    }
    // The looks are as large as the client area, so a new size means rendering them again.
    upgrade();
}

} // namespace vwin
