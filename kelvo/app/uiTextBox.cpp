/*
 * Holds the messages in a fixed array and draws them into a back buffer, which paintEvent() copies
 * to the window. Each change to the array ends in redraw(), which runs resized() to fit the window
 * to the message count, draw the buffer and, while the panel is active, show it. Activation
 * commands only switch visibility; they never touch the messages.
 */
#include "kelvo/app/uiTextBox.h"

#include "kelvo/app/internal/numbers.h"
#include "kelvo/app/internal/objectText.h"
#include "kelvo/app/internal/windowHandles.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiFonts.h"
#include "kelvo/app/uiUpdate.h"

#include <utility>

using kelvo::app::toInt32;

namespace {

// A window of its own, never shown until it holds messages.
constexpr uint32_t kBoxWindowFlags = vwin::widgetFlag::popup;

} // namespace

uiTextBox::uiTextBox(uiObject* parent, const char16_t* attributes)
    : uiObject(parent, attributes), vwin::vWidget(nullptr, u"uiTextBox", kBoxWindowFlags)
{
    setGeometry(-1, -1, 0, 0);
    setEraseMode(0);
    vwin::vWidget::invalidate();
}

uiTextBox::~uiTextBox() = default;

bool uiTextBox::isA(const char16_t* name) const
{
    return vcore::str::compareI(name ? name : u"", u"uiTextBox") == 0 || uiObject::isA(name);
}

bool uiTextBox::command(uiCmd* cmd)
{
    if (!cmd)
        return false;
    if (handedOff(cmd))
        return true;
    if (cmd->is(uiCmds::activate)) {
        _panelActive = true;
        showIfHolding();
    } else if (cmd->is(uiCmds::deactivate)) {
        _panelActive = false;
        hide();
    }
    return uiObject::command(cmd);
}

const uiCmdList* uiTextBox::commandsTaken() const
{
    return ownNames<uiTextBox>(boxCommands());
}

const uiCmdList& uiTextBox::boxCommands()
{
    static const uiCmdList list{{uiCmds::activate}, {uiCmds::deactivate}};
    return list;
}

void uiTextBox::showIfHolding()
{
    if (_count > 0) {
        show();
        raise();
    } else {
        hide();
    }
}

void uiTextBox::update(const uiUpdate& u)
{
    if (u.compareI(u"completed") == 0) {
        setAttr(u"hwnd", kelvo::app::handleValue(winId()));
        // This local hides the box's edge of the same name inside the block. When no window handle
        // is found, the box's window keeps the parent it has.
        uiObject* top = rootObject();
        uiObject* layout = top ? top->find(u"", u"uiWidget") : nullptr;
        if (HWND host = kelvo::app::windowOfValue(xmlNode::attrInt(layout, u"hwnd")))
            reparent(host, false);
    }
    uiObject::update(u);
}

// The window grows upwards from the bottom of the box, one tenth of the box a message; the
// oldest message lies in the bottom band.
void uiTextBox::resized(bool sizeChanged)
{
    uiObject::resized(sizeChanged);
    if (!sizeChanged)
        return;
    const int boxHeight = bottom - top;
    const int line = boxHeight / capacity;
    const int windowWidth = right - left;
    // In a box 200 high a line is 20, so three messages make a window 60 high whose top is at
    // bottom - 60.
    const int windowHeight = toInt32(static_cast<double>(_count) * boxHeight / capacity);
    _backBuffer.done();
    setGeometry(left, bottom - windowHeight, windowWidth, windowHeight);
    // Without messages the height is 0, and the window is hidden even while the panel is active.
    if (windowHeight < 1) {
        hide();
        return;
    }
    if (!_backBuffer.create(windowWidth, windowHeight, 32))
        return;
    _backBuffer.fill(static_cast<uint32_t>(attrInt(u"color")));
    _backBuffer.setColor(static_cast<uint32_t>(attrInt(u"textcolor")));
    const uint32_t format = uiTextAlign(attrText(u"textalign"));
    const int index = uiFontIndex(toInt32(line * kelvo::app::attrReal(*this, u"fontsize")));
    for (int i = 0; i < _count; ++i) {
        // With three lines of 20, message 0 takes rows 40 to 60 and message 2 rows 0 to 20. Since
        // the line height is cut to whole pixels, a full box 205 high leaves 5 background rows at
        // the top.
        const int bandBottom = windowHeight - i * line;
        uiDrawText(_backBuffer, format, _texts[i].getWCStr(), index, false,
                   vwin::vRect(RECT{0, bandBottom - line, windowWidth, bandBottom}));
    }
    // The buffer is drawn for an inactive panel too, so "activate" only has to show the window.
    if (_panelActive) {
        raise();
        show();
    }
}

void uiTextBox::paintEvent(vwin::vPainter& painter)
{
    if (!_backBuffer.pixels())
        return;
    const BITMAPINFOHEADER& size = _backBuffer.bitmapInfo().bmiHeader;
    if (size.biWidth > 0 && size.biHeight > 0)
        painter.blit(0, 0, size.biWidth, size.biHeight, _backBuffer, 0, 0);
}

void uiTextBox::redraw()
{
    // Passes true although the box has kept its size, because the window's height depends on the
    // count.
    resized(true);
    uiObject::invalidate();
}

void uiTextBox::addText(const char16_t* text)
{
    if (!text)
        text = u"";
    for (int i = 0; i < _count; ++i) {
        if (_texts[i].compareI(text) == 0) {
            // A swap, not a shift: adding A to A, B, C again gives C, B, A.
            std::swap(_texts[i], _texts[_count - 1]);
            redraw();
            return;
        }
    }
    // Tested after the search for duplicates, so a full box can still make a message it holds the
    // newest.
    if (_count >= capacity)
        return;
    _texts[_count++] = text;
    redraw();
}

void uiTextBox::removeText(const char16_t* text)
{
    if (!text)
        text = u"";
    // Compacts in place; kept never passes i, so no unread message is overwritten. Removing A from
    // A, B, A moves B to slot 0 and empties slots 1 and 2.
    int kept = 0;
    for (int i = 0; i < _count; ++i)
        if (_texts[i].compareI(text) != 0)
            _texts[kept++] = _texts[i];
    if (kept == _count)
        return;
    for (int i = kept; i < _count; ++i)
        _texts[i] = u"";
    _count = kept;
    redraw();
}

void uiTextBox::clearTexts()
{
    for (vcore::str& t : _texts)
        t = u"";
    _count = 0;
    // With the count at 0 this hides the window.
    redraw();
}
