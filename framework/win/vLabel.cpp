/*
 * Shows one text and reports left presses on it. The setters store their value and invalidate;
 * paintEvent() later reads the fields, taking the text through text(), which chooses between the
 * label's own text and the window's caption. Both parent constructors finish in init(), which
 * derives the alignment from the flags.
 */
#include "framework/win/vLabel.h"

#include "framework/win/vMouseEvent.h"
#include "framework/win/vPainter.h"
#include "platform/gdi/text.h"

namespace vwin {

vLabel::vLabel(vWidget* parent, const char16_t* text, int flags) : vWidget(parent, text, static_cast<uint32_t>(flags))
{
    init(flags);
}

vLabel::vLabel(HWND parent, const char16_t* text, int flags) : vWidget(text, static_cast<uint32_t>(flags), parent)
{
    init(flags);
}

// init() is not run here: alignment and colour come from the other label, not from a flag word.
vLabel::vLabel(const vLabel& other)
    : vWidget(other), _alignment(other._alignment), _textColor(other._textColor), _text(other._text),
      _textSet(other._textSet)
{
}

vLabel& vLabel::operator=(const vLabel& other)
{
    if (this != &other) {
        vWidget::operator=(other);
        _alignment = other._alignment;
        _textColor = other._textColor;
        _text = other._text;
        _textSet = other._textSet;
    }
    return *this;
}

void vLabel::init(int flags)
{
    // A flag word of 0x25 gives alignment 5, centred both ways.
    _alignment = flags & 15;
    _textColor = 0;
    setEraseMode(0);
    invalidate();
}

void vLabel::setText(const char16_t* text)
{
    _text = text;
    _textSet = true;
    invalidate();
}

void vLabel::setText(const char16_t* text, uint32_t color)
{
    // Stored before the call, whose invalidate() then serves both the colour and the text.
    _textColor = color;
    setText(text);
}

vcore::str vLabel::text()
{
    // The flag decides, not the length: after setText(u"") the label shows nothing rather than the
    // caption.
    return _textSet ? vcore::str(static_cast<const char16_t*>(_text)) : caption();
}

void vLabel::setTextColor(uint32_t color)
{
    _textColor = color;
    invalidate();
}

void vLabel::paintEvent(vPainter& p)
{
    p.setColor(_textColor);
    const vcore::str text = this->text();
    const vRect client = clientRect();
    p.drawText(vRect(1, 1, client.right - 1, client.bottom - 1), static_cast<uint32_t>(_alignment) | DT_WORDBREAK, text);
}

void vLabel::mouseEvent(vMouseEvent& e)
{
    // Only a press of the left button counts, and only when someone listens.
    if (e.action() == vMouseEvent::actionPress && e.button() == 1 && linkCount() > 0)
        emitSignal(u"clicked", 0);
}

} // namespace vwin
