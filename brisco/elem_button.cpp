/*
 * Holds and paints one element's number, name and two times, and reports a left press as a signal.
 * State changes end in changed(), which asks for a repaint of the button and leaves a mark. The
 * timer of elem_combo collects that mark through takeRepaint() to learn that its strip is out of
 * date. The time texts are made when a frame or the rate changes, not while painting.
 */
#include "brisco/elem_button.h"

#include "framework/win/vColor.h"
#include "framework/win/vMouseEvent.h"
#include "framework/win/vPainter.h"
#include "framework/win/vRect.h"
#include "platform/gdi/text.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kCentred = DT_CENTER | DT_VCENTER;
constexpr uint32_t kRightCentred = DT_RIGHT | DT_VCENTER;

} // namespace

elem_button::elem_button(vwin::vWidget* parent, int number, int fps, uint32_t base)
    : vWidget(parent, u"", vwin::widgetFlag::visible), _number(number), _fps(fps > 0 ? fps : 25)
{
    _numberText.sprintf(u"%02d", number);
    setEraseMode(0);
    setColor(base);
}

// Whole-number division cuts off, so the tenths never reach 10: frame 1519 at 25 fps is 60 seconds
// and 19 frames, 19 * 10 / 25 = 7, which gives "1:00,7".
vcore::str elem_button::timeText(int64_t frame, int fps)
{
    vcore::str text;
    if (frame < 0 || fps <= 0)
        return text;
    const int64_t s = frame / fps;
    text.sprintf(u"%d:%02d,%d", static_cast<int>(s / 60), static_cast<int>(s % 60),
                 static_cast<int>(frame % fps * 10 / fps));
    return text;
}

void elem_button::changed()
{
    _needsRepaint = true;
    invalidate();
}

// Reading resets the mark, so a change is reported to one caller only. The button's own repaint
// does not depend on it.
bool elem_button::takeRepaint()
{
    const bool was = _needsRepaint;
    _needsRepaint = false;
    return was;
}

void elem_button::setColor(uint32_t base)
{
    const vwin::vColor b(base);
    _base = base;
    _dark = b.dark(200);
    _light = b.light(130);
    _lighter = b.light(175);
    changed();
}

void elem_button::setFrameRate(int fps)
{
    if (fps <= 0 || fps == _fps)
        return;
    _fps = fps;
    _inText = timeText(_in, _fps);
    _outText = timeText(_out, _fps);
    changed();
}

void elem_button::setIn(int64_t frame)
{
    // Folding negative frames to -1 before the comparison makes unsetting an unset point no
    // change.
    if (frame < 0)
        frame = -1;
    if (frame == _in)
        return;
    _in = frame;
    _inText = timeText(_in, _fps);
    changed();
}

void elem_button::setOut(int64_t frame)
{
    if (frame < 0)
        frame = -1;
    if (frame == _out)
        return;
    _out = frame;
    _outText = timeText(_out, _fps);
    changed();
}

void elem_button::setName(const vcore::str& name)
{
    if (name == _name)
        return;
    _name = name;
    changed();
}

void elem_button::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    changed();
}

void elem_button::setReview(bool review)
{
    if (review == _review)
        return;
    _review = review;
    setColor(review ? kReviewBase : kBase);
}

void elem_button::clear(bool name)
{
    if (name)
        _name.clear();
    _in = -1;
    _out = -1;
    _inText.clear();
    _outText.clear();
    _selected = false;
    // setColor() ends in changed(), which also covers the fields reset directly above.
    setColor(kBase);
}

void elem_button::setTimeFont(HFONT font)
{
    _timeFont = font;
    changed();
}

void elem_button::paintEvent(vwin::vPainter& p)
{
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0)
        return;
    p.fillRect(vwin::vRect(0, 0, w, h), _parentWidget ? _parentWidget->eraseColor() : 0);
    uint32_t nameColor = _dark;
    uint32_t numberColor = _dark;
    if (_selected) {
        p.fillRect(vwin::vRect(2, 2, w - 4, h - 4), _lighter);
    } else {
        p.fillRect(vwin::vRect(2, 2, w - 4, h - 4), _light);
        p.fillRect(vwin::vRect(3, 3, w - 6, h - 6), _base);
        nameColor = _lighter;
        numberColor = kWhite;
    }

    p.setFont(font().get());
    // Sample texts fix the widths of the number and time columns, and the name gets the rest. With
    // w = 300, c = 16 and e = 60 the name spans 27 to 237, between lines at 27 and 243.
    const int c = p.textRect(u"88").width();
    p.setFont(_timeFont ? _timeFont : font().get());
    const int e = p.textRect(u"88:88,8").width() + 8;

    p.setFont(font().get());
    p.setColor(nameColor);
    p.drawText(c + 11, 3, w - e - c - 14, h - 6, kCentred, _name);
    p.drawLine(c + 11, 2, c + 11, h - 2, _light, 1);
    p.drawLine(w - e + 3, 2, w - e + 3, h - 2, _light, 1);
    p.setColor(numberColor);
    p.drawText(3, 3, c + 4, h - 6, kRightCentred, _numberText);

    p.setFont(_timeFont ? _timeFont : font().get());
    // The in time takes the upper half and the out time the lower: h = 40 gives half = 17, so they
    // start at 3 and 20.
    const int half = (h - 6) / 2;
    if (_in >= 0)
        p.drawText(w - e, 3, e - 4, half, kRightCentred, _inText);
    if (_out >= 0)
        p.drawText(w - e, half + 3, e - 4, half, kRightCentred, _outText);
}

void elem_button::mouseEvent(vwin::vMouseEvent& e)
{
    if (e.action() == vwin::vMouseEvent::actionPress && e.button() == 1)
        emitSignal(u"clicked", this);
}
