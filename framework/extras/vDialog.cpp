/*
 * Builds a modal dialog from its texts, sizes it to fit them and turns clicks and keys into a
 * result. Both constructors go through build(), which makes the parts, measures them and places
 * the window. measure() leaves its boxes in members, and resizeEvent() lays the children out from
 * them, so the two must agree on spacing. Button and field signals arrive in done() or escape(),
 * other keys in keyEvent(); each stores the text it has to keep and ends in finish(), which sets
 * the result and destroys the window.
 */
#include "framework/extras/vDialog.h"

#include "framework/extras/vLineEdit.h"
#include "framework/extras/vListView.h"
#include "framework/extras/vListViewItem.h"
#include "framework/extras/vPushButton.h"
#include "framework/win/vKeyEvent.h"
#include "framework/win/vLabel.h"
#include "framework/win/vPainter.h"
#include "framework/win/vPixmap.h"
#include "platform/gdi/colors.h"
#include "platform/gdi/text.h"
#include "platform/user/input.h"
#include "platform/user/window.h"

#include <algorithm>

namespace vwin {

namespace {

constexpr uint32_t kOneLine = 0x40800000;  // a tab stop with a sunken border
constexpr uint32_t kSeveralLines = 0x40800004;
// The texts are measured as if they had this much room.
constexpr int kMeasureBox = 1024;
constexpr int kMaxButtons = 3;

char16_t upperAscii(char16_t c)
{
    // Other characters, digits among them, pass unchanged.
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool given(const char16_t* text)
{
    return text && *text;
}

} // namespace

vDialog::vDialog(vWidget* parent, const char16_t* title, const char16_t* message, const char16_t* button1,
                 const char16_t* button2, int lines, const char16_t* text, int iconId)
    : vWidget(static_cast<vWidget*>(nullptr), title, widgetFlag::caption | widgetFlag::systemMenu),
      _resultText(text), _lines(lines)
{
    // This form offers two buttons; the empty third slot lets both constructors share build().
    const char16_t* const buttons[kMaxButtons] = {button1, button2, nullptr};
    build(parent, message, buttons, lines, text, iconId, 0);
}

vDialog::vDialog(vWidget* parent, const char16_t* title, const char16_t* message, const char16_t* button1,
                 const char16_t* button2, const char16_t* button3, int placement, int iconId)
    : vWidget(static_cast<vWidget*>(nullptr), title, widgetFlag::caption | widgetFlag::systemMenu)
{
    const char16_t* const buttons[kMaxButtons] = {button1, button2, button3};
    build(parent, message, buttons, 0, nullptr, iconId, placement);
}

// The order matters: measure() needs the finished parts and the font, placeOverParent() reads back
// the window size that measure() set, and the focus can only go to a child that exists.
void vDialog::build(vWidget* parent, const char16_t* message, const char16_t* const* buttons, int lines,
                    const char16_t* text, int iconId, int placement)
{
    // Children take the dialog's font as they are made.
    if (parent) {
        setFont(parent->font().get());
    } else {
        _ownFont.create(u"Tahoma", 13, 40, 0, 100, 0);
        setFont(_ownFont.get());
    }
    makeIcon(iconId);
    makeButtons(buttons);
    if (given(message)) {
        _label = new vLabel(this, message, _iconWidget ? 0 : 1);
        _label->setEraseMode(0);
    }
    makeInput(lines, text);
    measure(message);
    placeOverParent(parent, placement);
    if (HWND target = focusTarget())
        SetFocus(target);
}

vDialog::~vDialog()
{
    // The window goes first, with every child window: no focus moves among parts being deleted.
    destroy();
    delete _label;
    delete _iconWidget;
    delete _lineEdit;
    delete _choiceList;
    for (int i = 0; i < _buttonCount; ++i)
        delete _buttons[i];
    delete[] _buttons;
}

void vDialog::makeIcon(int iconId)
{
    // An id below 1 or a failed load leaves the widget null and its box empty, which the layout
    // takes as no icon.
    if (iconId < 1)
        return;
    vPixmap icon;
    if (!icon.load(nullptr, MAKEINTRESOURCEW(static_cast<WORD>(iconId)), 0, 0))
        return;
    const int w = icon.width();
    const int h = icon.height();
    // Laid onto the dialog's own colour, so that the icon's window covers what lies below.
    vPixmap face(w, h, 32);
    // Sets the alpha byte so that the ground is opaque: 0x00D4D0C8 becomes 0xFFD4D0C8.
    face.fill(_eraseColor | 0xFF000000);
    face.blend(0, 0, w, h, icon, 0, 0, 1.0);
    face.setAlpha(1.0);
    _iconWidget = new vWidget(this, nullptr, widgetFlag::visible);
    _iconWidget->setErasePixmap(face, false);
    _iconBox = vRect(0, 0, w, h);
}

void vDialog::makeButtons(const char16_t* const* texts)
{
    _buttonCount = 0;
    for (int i = 0; i < kMaxButtons; ++i)
        _buttonCount += given(texts[i]) ? 1 : 0;
    if (_buttonCount == 0)
        return;
    // A button's place in this array is the answer it gives, so the order must stay that of the
    // texts.
    _buttons = new vPushButton*[_buttonCount];
    for (int i = 0; i < _buttonCount; ++i) {
        auto* b = new vPushButton(this, vPainter::sysColor(COLOR_BTNFACE));
        b->setSystemColors();
        // The second text alone makes one button, which takes the first text: none.
        const char16_t* caption = texts[i];
        if (given(caption))
            b->setCaption(caption);
        // All buttons share one slot; done() tells them apart by the sender.
        b->connect(u"clicked", this, this, &vDialog::done);
        _buttons[i] = b;
    }
}

void vDialog::makeInput(int lines, const char16_t* text)
{
    if (lines >= 1) {
        _lineEdit = new vLineEdit(this, text, lines == 1 ? kOneLine : kSeveralLines);
        // Return ends the dialog from a field of one line only; in a larger field the signal is
        // left unconnected.
        if (lines == 1)
            _lineEdit->connect(u"returnPressed", this, this, &vDialog::done);
        _lineEdit->connect(u"escapePressed", this, this, &vDialog::escape);
        return;
    }
    if (lines >= 0)
        return;
    _choiceList = new vListView(this, true, widgetFlag::sunken);
    _choiceList->setHorizontalBarEnabled(false);
    _choiceList->setEraseColor(0xFFFFFF);
    vPainter p;
    p.setFont(_font.get());
    // Measured with the same sample text as in measure(), so that the rows fill the height
    // reserved for them.
    const int rowHeight = p.textRect(vRect(0, 0, kMeasureBox, kMeasureBox), 0, u"WMqg").height();
    // Every piece between the separators is a choice, empty ones included.
    const vcore::str choices(text);
    const char16_t* all = choices.getWCStr();
    int count = 0;
    int start = 0;
    // For "a|b" the separator at 1 adds "a" and moves the start to 2, then the terminator at 3
    // adds "b", giving 2 rows. "a||b" gives 3, the middle one empty. The end is tested after
    // adding, or the last piece would be lost.
    for (int i = 0;; ++i) {
        if (all[i] != u'|' && all[i] != 0)
            continue;
        vcore::str piece;
        piece.setWStr(all + start, static_cast<uint32_t>(i - start));
        new vListViewItem(_choiceList, piece.getWCStr(), rowHeight);
        ++count;
        start = i + 1;
        if (all[i] == 0)
            break;
    }
    // Replaces the negative value that asked for a list; measure() multiplies the row height by
    // it.
    _lines = count;
}

void vDialog::measure(const char16_t* message)
{
    const int sp = kSpacing;
    vPainter p;
    p.setFont(_font.get());
    const vRect box(0, 0, kMeasureBox, kMeasureBox);

    // All buttons take the size of the largest, at least 60 by 10. A widest caption of 50 gives 50
    // + 2 * 10 = 70.
    int bw = 60;
    int bh = 10;
    for (int i = 0; i < _buttonCount; ++i) {
        const vcore::str caption = _buttons[i]->caption();
        const vRect t = p.textRect(box, 0, caption);
        bw = std::max(bw, t.width() + 2 * sp);
        bh = std::max(bh, t.height() + sp);
    }
    _buttonBox = vRect(0, 0, bw, bh);
    // Three buttons 70 wide with two gaps of 10 take 230.
    _buttonsBox = _buttonCount ? vRect(0, 0, _buttonCount * bw + (_buttonCount - 1) * sp, bh) : vRect();

    if (_label) {
        const vRect t = p.textRect(box, DT_WORDBREAK, message);
        _labelBox = vRect(0, 0, t.width() + 8, t.height() + 8);
    }

    // The box covers the message and the input together. A message 30 high with one line of 16
    // gives 30 + 16 + 10 + 8 = 64 for a field.
    int inputH = _labelBox.height();
    if (_lineEdit || _choiceList) {
        const int lineH = p.textRect(box, 0, u"WMqg").height();
        inputH += lineH * _lines + sp + (_lineEdit ? 8 : 0);
    }
    _inputBox = vRect(0, 0, std::max(120, _labelBox.width()), inputH);

    int w = (_iconWidget ? _iconBox.width() + sp : 0) + _inputBox.width();
    w = std::max(w, _buttonsBox.width());
    // Icon and text stand side by side, so the taller one sets the height; the button row is added
    // below.
    int h = std::max(_inputBox.height(), _iconBox.height());
    if (_buttonCount)
        h += bh + sp;
    w += 2 * sp;
    h += 2 * sp;
    // The client size; the frame comes on top when the dialog is placed.
    RECT frame{0, 0, w, h};
    AdjustWindowRectEx(&frame, _style, FALSE, _exStyle);
    setTotalGeometry(0, 0, frame.right - frame.left, frame.bottom - frame.top);
}

void vDialog::placeOverParent(vWidget* parent, int placement)
{
    RECT area{};
    HWND over = parent ? parent->winId() : nullptr;
    // A missing parent, one without a window, or a failed query all fall back to the desktop.
    if (!over || !GetWindowRect(over, &area))
        GetWindowRect(GetDesktopWindow(), &area);
    const vRect own = windowRect();
    // A parent at 100 and 600 wide with a dialog 200 wide gives 100 + 400 / 2 = 300. The result is
    // not limited to the screen.
    const int x = area.left + ((area.right - area.left) - own.width()) / 2;
    const int y = area.top + ((area.bottom - area.top) - own.height()) / 2 + placement;
    setTotalGeometry(x, y, own.width(), own.height());
}

void vDialog::resizeEvent(int w, int h)
{
    const int sp = kSpacing;
    int left = sp;
    if (_iconWidget) {
        _iconWidget->setTotalGeometry(sp, sp, _iconBox.width(), _iconBox.height());
        left += _iconBox.width() + sp;
    }
    const int width = w - left - sp;
    if (_label)
        _label->setTotalGeometry(left, sp, width, _labelBox.height());
    const int inputTop = sp + _labelBox.height() + sp;
    // Takes off again the message and gap that measure() added: of 64, with a message of 30, 24
    // stay for the field.
    const int inputH = _inputBox.height() - _labelBox.height() - sp;
    if (_lineEdit)
        _lineEdit->setTotalGeometry(left, inputTop, width, inputH);
    if (_choiceList) {
        _choiceList->setTotalGeometry(left, inputTop, width, inputH);
        _choiceList->resizeContents(width, inputH, false);
    }
    const int bw = _buttonBox.width();
    const int bh = _buttonBox.height();
    // The row is centred on the full client width, icon included, and hangs from the bottom edge.
    // A client 300 wide and a row of 230 start it at 35.
    const int x0 = (w - _buttonsBox.width()) / 2;
    for (int i = 0; i < _buttonCount; ++i)
        _buttons[i]->setTotalGeometry(x0 + i * (bw + sp), h - sp - bh, bw, bh);
}

HWND vDialog::focusTarget() const
{
    // The window is checked as well as the object, since the parts outlive their windows once the
    // dialog is destroyed.
    if (_lineEdit && _lineEdit->winId())
        return _lineEdit->winId();
    if (_choiceList && _choiceList->winId())
        return _choiceList->winId();
    if (_buttonCount > 0)
        return _buttons[0]->winId();
    return nullptr;
}

void vDialog::focusInEvent(HWND)
{
    // Not while the window goes: its parts go with it.
    if (!winId())
        return;
    if (HWND target = focusTarget())
        SetFocus(target);
}

vPushButton* vDialog::button(int index) const
{
    return index >= 0 && index < _buttonCount ? _buttons[index] : nullptr;
}

void vDialog::setButtonText(int index, const char16_t* text)
{
    // The boxes are not measured again here, so a longer caption has to fit the width found at
    // construction.
    if (vPushButton* b = button(index))
        b->setCaption(text);
}

void vDialog::keyEvent(vKeyEvent& e)
{
    if (e.action() != vKeyEvent::actionKeyDown)
        return;
    const UINT key = e.key();
    for (int i = 0; i < _buttonCount; ++i) {
        const vcore::str caption = _buttons[i]->caption();
        const int amp = caption.findChar(u'&');
        // Letter keys arrive as capital letters, so "&yes" answers to Y. The length check keeps an
        // ampersand at the very end from matching, and the first button that matches wins.
        if (amp >= 0 && static_cast<uint32_t>(amp) + 1 < caption.len() &&
            key == upperAscii(caption.getWCStr()[amp + 1])) {
            e.accept();
            finish(i);
            return;
        }
    }
    if (key == VK_RETURN) {
        // Without a focused button the first one answers. With a field, Return means 0 even when
        // another button has the focus.
        int index = 0;
        for (int i = 0; i < _buttonCount; ++i)
            if (_buttons[i]->hasFocus())
                index = i;
        if (_lineEdit) {
            _resultText = _lineEdit->caption();
            index = 0;
        }
        e.accept();
        finish(index);
    } else if (key == VK_ESCAPE) {
        if (_lineEdit)
            _resultText = _lineEdit->caption();
        e.accept();
        finish(-1);
    }
}

void vDialog::done()
{
    // Only meaningful while a signal is being handled, so done() has to be reached through a
    // connection for a button to be recognised.
    const vcore::vObject* from = sender();
    int index = -1;
    for (int i = 0; i < _buttonCount; ++i)
        if (from == _buttons[i])
            index = i;
    if (_lineEdit) {
        _resultText = _lineEdit->caption();
        if (from == _lineEdit)
            index = 0;
    }
    if (_choiceList) {
        // With no current row the result text stays as it was.
        if (vListViewItem* row = _choiceList->currentItem())
            _resultText = row->text();
    }
    finish(index);
}

void vDialog::escape()
{
    if (_lineEdit)
        _resultText = _lineEdit->caption();
    finish(-1);
}

void vDialog::finish(int result)
{
    // Field texts must be saved before this call, and the result is set before the window goes.
    // Only the window is destroyed: the button whose signal may still be running is deleted later,
    // by the destructor.
    setModalResult(result);
    destroy();
}

int vDialog::warning(vWidget* parent, const char16_t* text)
{
    // There is no field, so the focus starts on "Yes" and Return answers with whichever button has
    // it.
    vDialog d(parent, u"Warning", text, u"Yes", u"No", 0, nullptr, 32515);
    return d.showModal(true, true);
}

} // namespace vwin
