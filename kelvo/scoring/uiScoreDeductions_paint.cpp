// The panel's pictures: the list, the detail area with its value keys, the buttons, and how they
// are put together.

#include "kelvo/scoring/uiScoreDeductions.h"

#include "framework/win/blendColor.h"
#include "framework/win/vPainter.h"
#include "kelvo/app/uiFonts.h"
#include "kelvo/scoring/KelvoDeduction.h"
#include "kelvo/scoring/KelvoDeductions.h"
#include "kelvo/scoring/internal/widgets.h"
#include "platform/gdi/text.h"

#include <algorithm>
#include <cmath>

using kelvo::internal::attrColor;
using kelvo::internal::toInt32;
using vcore::str;

namespace {

// Set on a box colour before blending, while the text colour gets 0xA0 in the same byte: the two
// colours differ in weight only through this top byte.
constexpr uint32_t kOpaque = 0xFF000000;
constexpr uint32_t kKeyBlue = 0x0000FF;
// Fewer deductions still fill this many rows, so that the rows keep their height.
constexpr int kMinRows = 5;

// Falls are kept negative; they are shown as a count.
str shownValue(const KelvoDeduction& d)
{
    // A "Falls" value of "-2" is shown as "2"; the value of each other deduction is passed on as
    // written. Both the list and the detail area take their text from here, so they agree.
    const str value = kelvo::internal::attrStr(d, u"value");
    if (!kelvo::internal::sameText(d.attrText(u"name"), u"Falls"))
        return value;
    str count;
    count.sprintf(u"%d", toInt32(std::fabs(static_cast<double>(value.toLong()))));
    return count;
}

// The size comes from the picture's own header, so the whole picture is drawn whatever box it was
// made for. A picture without pixels is skipped, which lets paint run even after a buffer could
// not be created.
void blitPicture(vwin::vPainter& painter, int x, int y, const vwin::vPixmap& picture)
{
    if (!picture.pixels())
        return;
    const BITMAPINFOHEADER& size = picture.bitmapInfo().bmiHeader;
    painter.blit(x, y, size.biWidth, size.biHeight, picture, 0, 0);
}

} // namespace

void uiScoreDeductions::drawList()
{
    const int w = _listBox.right - _listBox.left;
    const int h = _listBox.bottom - _listBox.top;
    // Cleared before the size check, so that a list too small to draw, or without a buffer, also
    // reports no rows and keeps no old boxes.
    _listRows = 0;
    _rowBoxes.clear();
    if (w <= 0 || !_listBuffer.create(w, h, 32))
        return;
    // This fill stays visible in empty rows and in the strip between two columns, since only rows
    // with a deduction are drawn over it.
    _listBuffer.fill(attrColor(*this, u"bgcolor", 0x000000));

    // Without a model nothing is defined, and the list shows kMinRows empty rows.
    const int defined = _model ? _model->countDefined() : 0;
    const int rows = std::max(defined, kMinRows);
    // Two columns are used for more than 8 rows, or when the list is over five times as wide as
    // high. Nine rows give 5 in the first column and 4 in the second. With w = 400 each column is
    // 190 wide and the second starts at 210, which leaves 20 pixels between them.
    const bool twoColumns = rows > 8 || 5 * h < w;
    const int perColumn = twoColumns ? (rows + 1) / 2 : rows;
    const int columnWidth = twoColumns ? w / 2 - 10 : w;
    const double rowHeight = static_cast<double>(h) / perColumn;
    const double fontsize = kelvo::internal::attrReal(*this, u"fontsize");
    // The name's size follows both the row height and a tenth of the column width, while the
    // value's size follows the row height alone. A "fontsize" of 0 makes both sizes 0.
    const int nameFont = uiFontIndex(toInt32((rowHeight + columnWidth / 10) * fontsize * 0.3));
    const int valueFont = uiFontIndex(toInt32(fontsize * 0.7 * rowHeight));

    const uint32_t offColor = attrColor(*this, u"color", 0x000000);
    const uint32_t onColor = attrColor(*this, u"color2", kOpaque | 0x00F0F0);
    const uint32_t offText = attrColor(*this, u"textcolor", 0xFFFFFF);
    const uint32_t onText = attrColor(*this, u"textcolor2", kOpaque | 0x000000);

    _listRows = rows;
    _rowBoxes.assign(static_cast<size_t>(rows), uiRect());
    for (int n = 0; n < rows; ++n) {
        uiRect& box = _rowBoxes[static_cast<size_t>(n)];
        // Rows fill a column downwards before the next one starts: with 5 rows per column, n = 6
        // is the second row of the second column. Boxes stay fractional so that rounding does not
        // add up over the rows; whole pixels are taken only for drawing.
        box = uiRect{static_cast<double>((n / perColumn) * (columnWidth + 20)), (n % perColumn) * rowHeight,
                     static_cast<double>(columnWidth), rowHeight};
        KelvoDeduction* d = n < defined ? _model->definedAt(n) : nullptr;
        if (!d)
            continue; // an empty row keeps the background
        const bool applies = d->allows(_model->discipline, _model->segment, _model->role);
        // The selection is compared by the deduction's own index, not by its row, so it does not
        // depend on where the deduction stands in the list.
        const bool isSelected = d->index() == _selected;
        const int x = toInt32(box.x);
        const int y = toInt32(box.y);
        const int bw = toInt32(box.width);
        const int bh = toInt32(box.height);
        uint32_t boxColor = offColor;
        uint32_t textColor = offText;
        // A selected deduction that this station may not enter falls through to the last branch
        // and looks like the others it may not enter. Selection changes only the gradient, not the
        // colours.
        if (applies && isSelected) {
            boxColor = onColor;
            textColor = onText;
            _listBuffer.drawGradient(x, y, bw, bh, boxColor, 120.0f, 160.0f, 3);
        } else if (applies) {
            boxColor = onColor;
            textColor = onText;
            _listBuffer.drawGradient(x, y, bw, bh, boxColor, 110.0f, 90.0f, 3);
        } else {
            _listBuffer.drawGradient(x, y, bw, bh, boxColor, 90.0f, 70.0f, 9);
        }
        const str value = shownValue(*d);
        // A deduction of nothing is drawn faded into its box.
        if (value.toDouble() == 0)
            textColor = vwin::blendColor(boxColor | kOpaque, (textColor & 0xFFFFFF) | 0xA0000000);
        // The value gets a cell as wide as the row is high at the right end; the name wraps in
        // what remains to its left.
        const int cell = toInt32(rowHeight);
        // The top byte is dropped because default, attribute or blended colours may carry one, and
        // setColor is given the plain colour here.
        _listBuffer.setColor(textColor & 0xFFFFFF);
        const char16_t* name = d->attrText(u"name");
        uiDrawText(_listBuffer, DT_RIGHT | DT_VCENTER | DT_WORDBREAK, name ? name : u"", nameFont, false,
                   vwin::vRect(RECT{x + 4, y + 2, x + bw - cell, y + bh - 2}));
        uiDrawText(_listBuffer, DT_RIGHT | DT_VCENTER, value.getWCStr(), valueFont, false,
                   vwin::vRect(RECT{x + bw - cell, y + 2, x + bw, y + bh - 2}));
    }
}

void uiScoreDeductions::drawDetail()
{
    const int w = _detailBox.right - _detailBox.left;
    const int h = _detailBox.bottom - _detailBox.top;
    if (w == 0)
        return;
    // Old keys go first, before the early returns below, so that no key of an earlier selection
    // remains when nothing is selected or its deduction offers no values.
    for (ValueKey& k : _keys) {
        k.text.clear();
        k.box = RECT{0, 0, 0, 0};
        k.face.done();
    }
    _keyCount = 0;
    KelvoDeduction* d = _model && _selected >= 0 ? _model->allowedByIndex(_selected) : nullptr;
    if (!d || !_detailBuffer.create(w, h, 32)) {
        // A buffer without pixels is how paint knows that there is no detail area to show.
        _detailBuffer.done();
        return;
    }
    _detailBuffer.drawGradient(0, 0, w, h, 0xFFFFFF, 80.0f, 120.0f, 2);
    _detailBuffer.setColor(0x0000FF);
    // The lower half holds name and value, the upper half the keys. With w = 300 and h = 100 the
    // name spans x 5 to 245 and the value 245 to 295, both from y 55 to 95.
    const int half = h / 2;
    const char16_t* name = d->attrText(u"name");
    uiDrawText(_detailBuffer, DT_RIGHT | DT_VCENTER | DT_WORDBREAK, name ? name : u"",
               uiFontIndex(toInt32(0.25 * h)), false, vwin::vRect(RECT{5, half + 5, w - half - 5, 2 * half - 5}));
    const str value = shownValue(*d);
    uiDrawText(_detailBuffer, DT_RIGHT | DT_VCENTER, value.getWCStr(), uiFontIndex(toInt32(0.3 * h)), false,
               vwin::vRect(RECT{w - half - 5, half + 5, w - 5, 2 * half - 5}));

    // The keys run leftwards from the right edge in the upper half; the model keeps the values
    // last first, so they read in their written order.
    const int gap = toInt32(0.02 * h);
    // With h = 100 the gap is 2 and a key is 46 high. An area too low for a key still shows the
    // name and value.
    const int keyHeight = half - 2 * gap;
    if (keyHeight < 1)
        return;
    const int font = uiFontIndex(toInt32(0.6 * keyHeight));
    int edge = w;
    const int offered = static_cast<int>(d->offeredValues.count());
    // Missing entries are passed over without using up a key, so _keys is filled without holes up
    // to _keyCount.
    for (int i = 0; i < offered && _keyCount < kMaxValueKeys; ++i) {
        const vcore::str* text = d->offeredValues[i];
        if (!text)
            continue;
        // Longer texts get wider keys: at a height of 46, up to two characters give 46 pixels,
        // three or four give 69, and more give 92.
        const double factor = text->len() < 3 ? 1.0 : text->len() < 5 ? 1.5 : 2.0;
        const int keyWidth = toInt32(keyHeight * factor);
        ValueKey& k = _keys[_keyCount++];
        k.text = *text;
        // With w = 300, gap 2 and width 46 the first key spans 252 to 298. The next one starts
        // from edge 252 and so ends at 250.
        k.box = RECT{edge - gap - keyWidth, gap, edge - gap, gap + keyHeight};
        edge = k.box.left;
        // A key whose face could not be created still counts and keeps its text and box; only its
        // picture is missing.
        if (!k.face.create(keyWidth, keyHeight, 32))
            continue;
        k.face.drawGradient(0, 0, keyWidth, keyHeight, kKeyBlue, 120.0f, 80.0f, 3);
        k.face.setColor(0xFFFFFF);
        vwin::vRect inner(0, 0, keyWidth, keyHeight);
        inner.shrink(3);
        uiDrawText(k.face, DT_CENTER | DT_VCENTER, text->getWCStr(), font, false, inner);
    }
}

// The button's box and caption must be set beforehand. The face is drawn from its own corner at 0,
// 0, and paint adds the box position later.
void uiScoreDeductions::drawButton(Button& b)
{
    const int w = b.box.right - b.box.left;
    const int h = b.box.bottom - b.box.top;
    if (!b.face.create(w, h, 32)) {
        b.face.done();
        return;
    }
    b.face.drawGradient(0, 0, w, h, kKeyBlue, 120.0f, 80.0f, 3);
    b.face.setColor(0xFFFFFF);
    uiDrawTextScaled(b.face, vwin::vRect(0, 0, w, h), DT_CENTER | DT_VCENTER, b.caption.getWCStr(), 0.5);
}

// Only finished pictures are copied here, apart from the title, so a change of selection or values
// shows up only after drawList and drawDetail have run again. The base class paints first and
// therefore lies underneath.
int uiScoreDeductions::paint(vwin::vPainter& painter)
{
    const int result = uiObject::paint(painter);
    const int h = bottom - top;
    // The title takes the top tenth of the panel: at a height of 520 its strip is 52 pixels high
    // and its font size 40.
    painter.setColor(attrColor(*this, u"textcolor", 0xFFFFFF));
    uiDrawText(painter, DT_CENTER, u"DEDUCTIONS", uiFontIndex(h / 13), false,
               vwin::vRect(RECT{left, top, right, top + h / 10}));
    blitPicture(painter, left + _listBox.left, top + _listBox.top, _listBuffer);
    if (_detailBuffer.pixels()) {
        // Key boxes count from the detail area's corner, so that corner is added on top of the
        // panel's own position.
        const int x = left + _detailBox.left;
        const int y = top + _detailBox.top;
        blitPicture(painter, x, y, _detailBuffer);
        for (int i = 0; i < _keyCount; ++i)
            blitPicture(painter, x + _keys[i].box.left, y + _keys[i].box.top, _keys[i].face);
    }
    // The choice depends on whether the selection may be entered, not on _selected alone: a
    // selected deduction closed to this station still leaves "EXIT" showing.
    const Button& shown = selectionApplies() ? _ok : _exit;
    blitPicture(painter, left + shown.box.left, top + shown.box.top, shown.face);
    return result;
}
