// The time line strip: the recording with its elements and the play position, drawn into a
// back buffer of at most 2048 columns and copied to the window in one piece.

#include "brisco/elem_combo.h"

#include "brisco/elem_button.h"
#include "brisco/internal/semaphoreHold.h"
#include "framework/win/blendColor.h"
#include "framework/win/vPainter.h"
#include "framework/win/vRect.h"
#include "platform/gdi/text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr int kMaxColumns = 2048;
// The last column a tint may reach: its rectangle lies one column to its right.
constexpr int kLastTinted = 2046;
constexpr uint32_t kMarker = 0x80F080;
constexpr uint32_t kOpaque = 0xFF000000;
constexpr uint32_t kRightCentred = DT_RIGHT | DT_VCENTER;

// (span × frame) ÷ length, kept within a little beyond the span so that it fits an int.
int column(uint64_t frame, int span, uint64_t length)
{
    const unsigned __int128 x = static_cast<unsigned __int128>(frame) * static_cast<uint64_t>(span) / length;
    return static_cast<int>(std::min<unsigned __int128>(x, static_cast<unsigned __int128>(span) + 8));
}

vcore::str minutesText(const char16_t* format, uint64_t frame, int fps)
{
    vcore::str text;
    if (fps <= 0)
        fps = 25;
    const uint64_t s = frame / static_cast<uint64_t>(fps);
    text.sprintf(format, static_cast<int>(s / 60), static_cast<int>(s % 60),
                 static_cast<int>(frame % static_cast<uint64_t>(fps) * 10 / static_cast<uint64_t>(fps)));
    return text;
}

} // namespace

vcore::str elem_combo::positionTextOf(uint64_t frame, int fps)
{
    return minutesText(u" %3d:%02d,%d ", frame, fps);
}

vcore::str elem_combo::pointerTextOf(uint64_t frame, int fps)
{
    return minutesText(u" %d:%02d,%d ", frame, fps);
}

int elem_combo::stripWidth() const
{
    return std::min(width(), kMaxColumns);
}

void elem_combo::timerEvent(char id)
{
    if (id != kStripTimer)
        return;
    const int w = stripWidth();
    const int h2 = height() / 2;
    {
        brisco::semaphoreHold hold(_lock, kLockWait);
        if (!hold)
            return;
        // A frame number with its top bit set is no position yet.
        const uint64_t p = _looping ? _played : _length;
        const vcore::str position = positionTextOf(static_cast<int64_t>(p) < 0 ? 0 : p, _fps);
        bool buttonChanged = false;
        for (elem_button* b : _buttons)
            buttonChanged = b->takeRepaint() || buttonChanged;
        if (!buttonChanged && position == _positionText)
            return;
        _positionText = position;
        if (w <= 0 || h2 <= 0 || !_back.initialized())
            return;
        drawStrip(w, h2);
    }
    drawPointerBox();
    update();
}

// Under the list's lock.
void elem_combo::drawStrip(int w, int h2)
{
    _back.fill(_background | kOpaque);
    if (!_preparing && _length > 0)
        drawElements(w, h2);
    _back.setFont(_font.get());
    _back.setColor(_text);
    _back.drawText(0, 0, w, h2, kRightCentred, _positionText);
}

// Under the list's lock.
void elem_combo::drawElements(int w, int h2)
{
    std::array<uint32_t, kMaxColumns> columns;
    columns.fill(_opaqueBackground);
    for (elem_button* b : _buttons) {
        if (b->in() < 0)
            continue;
        int x1 = column(static_cast<uint64_t>(b->in()), w - 1, _length);
        int x2 = b->out() > 0 ? column(static_cast<uint64_t>(b->out()), w - 1, _length) : x1;
        if (x1 > x2)
            std::swap(x1, x2);
        x1 = std::clamp(x1, 0, w - 1);
        x2 = std::clamp(x2, 0, w - 1);
        for (int j = x1 + 1; j <= x2 && j <= kLastTinted; ++j) {
            // Overlapping elements darken further: each tint is blended over the last.
            columns[static_cast<size_t>(j)] = vwin::blendColor(columns[static_cast<size_t>(j)], _translucentText);
            _back.fillRect(vwin::vRect(j + 1, h2 + 1, 1, h2 - 1), columns[static_cast<size_t>(j)]);
        }
        if (x1 < x2)
            _back.fillRect(vwin::vRect(x1 + 1, h2, x2 - x1, 1), _text | kOpaque);
        _back.fillRect(vwin::vRect(x1, h2, 1, h2), _text | kOpaque);
    }
    const int g = column(_played, w - 1, _length);
    _back.fillRect(vwin::vRect(g, h2, 1, h2), kMarker | kOpaque);
    _back.fillRect(vwin::vRect(g - 1, h2, 3, 3), kMarker | kOpaque);
    _back.fillRect(vwin::vRect(g - 2, h2, 5, 1), kMarker | kOpaque);
}

void elem_combo::drawPointerBox()
{
    const int h2 = height() / 2;
    if (!_back.initialized() || h2 <= 0)
        return;
    _back.setFont(_font.get());
    const int boxWidth = _back.textRect(u"88:88,8").width() + 4;
    _back.fillRect(vwin::vRect(0, 0, boxWidth, h2), _background | kOpaque);
    _back.setColor(_text);
    _back.drawText(0, 0, boxWidth, h2, kRightCentred, _pointerText);
}

void elem_combo::paintEvent(vwin::vPainter& painter)
{
    const int w = width();
    const int h = height();
    if (_back.initialized())
        painter.drawPixmap(0, 0, _back.width(), _back.height(), _back, 0, 0);
    // A strip wider than the buffer shows the background beyond it.
    if (w > _back.width())
        painter.fillRect(vwin::vRect(_back.width(), 0, w - _back.width(), h), _background);
}

void elem_combo::resizeEvent(int, int)
{
    _back.create(stripWidth(), height(), 32);
    // The new buffer is empty: the next tick draws it afresh.
    brisco::semaphoreHold hold(_lock, kLockWait);
    _positionText.clear();
}
