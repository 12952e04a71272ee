// The painter's pens, brushes and shapes. Each shape makes the pen and brush it needs, puts the
// previous ones back and deletes its own.

#include "framework/win/vPainter.h"

#include "framework/win/internal/colorWord.h"
#include "framework/win/vColor.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/shapes.h"

#include <algorithm>

namespace vwin {

namespace {

// Selects an object for one shape; puts back the previous one and deletes its own (stock
// objects are never deleted).
class Selected {
public:
    Selected(HDC dc, HGDIOBJ object) : _dc(dc), _object(object), _previous(SelectObject(dc, object)) {}
    ~Selected()
    {
        // Restored first because GDI cannot delete a pen or brush while a context has it selected.
        if (_previous)
            SelectObject(_dc, _previous);
        DeleteObject(_object);
    }
    // A copy would restore and delete the same object a second time.
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC _dc;
    HGDIOBJ _object;
    HGDIOBJ _previous;
};

HPEN solidPen(uint32_t color, int width)
{
    return CreatePen(PS_SOLID, width, internal::colorRef(color));
}

HBRUSH solidBrush(uint32_t color)
{
    return CreateSolidBrush(internal::colorRef(color));
}

} // namespace

// Takes ownership of the pen: the caller must not delete it, as a later setPen() with another pen
// does. A null pen changes nothing.
void vPainter::setPen(HPEN pen)
{
    if (!_dc || !pen)
        return;
    HGDIOBJ previous = SelectObject(_dc, pen);
    // The pen given before is the painter's now; stock pens survive the deletion.
    if (previous && previous != pen)
        DeleteObject(previous);
}

// Unlike setPen(), this deletes nothing: the previous brush goes back to the caller, who can
// select it again later.
HBRUSH vPainter::setBrush(HBRUSH brush)
{
    if (!_dc || !brush)
        return nullptr;
    return static_cast<HBRUSH>(SelectObject(_dc, brush));
}

void vPainter::fillRect(const vRect& r, uint32_t color)
{
    if (!_dc)
        return;
    HBRUSH brush = solidBrush(color);
    FillRect(_dc, &r, brush);
    DeleteObject(brush);
}

void vPainter::drawRect(const vRect& r, uint32_t color)
{
    if (!_dc)
        return;
    HBRUSH brush = solidBrush(color);
    FrameRect(_dc, &r, brush);
    DeleteObject(brush);
}

void vPainter::drawRect(int x, int y, int w, int h, uint32_t color)
{
    drawRect(vRect(x, y, w, h), color);
}

void vPainter::fillEllipse(int x, int y, int w, int h, uint32_t color)
{
    if (!_dc)
        return;
    // The outline takes the fill's colour, since Ellipse would otherwise draw its edge with
    // whatever pen is selected.
    Selected pen(_dc, solidPen(color, 1));
    Selected brush(_dc, solidBrush(color));
    Ellipse(_dc, x, y, x + w, y + h);
}

void vPainter::drawEllipse(int x, int y, int w, int h, uint32_t color)
{
    if (!_dc)
        return;
    Selected pen(_dc, solidPen(color, 1));
    Selected brush(_dc, GetStockObject(NULL_BRUSH));
    Ellipse(_dc, x, y, x + w, y + h);
}

void vPainter::drawRoundRect(int x, int y, int w, int h, int radius, uint32_t lineColor, uint32_t fillColor,
                             int lineWidth)
{
    if (!_dc)
        return;
    Selected pen(_dc, solidPen(lineColor, lineWidth));
    // The top byte of the fill colour says whether there is a fill at all.
    Selected brush(_dc, (fillColor >> 24) ? static_cast<HGDIOBJ>(solidBrush(fillColor)) : GetStockObject(NULL_BRUSH));
    // RoundRect takes the full width and height of the corner ellipse, so a radius of 8 rounds 4
    // units in from each edge.
    RoundRect(_dc, x, y, x + w, y + h, radius, radius);
}

void vPainter::drawLine(int x1, int y1, int x2, int y2, uint32_t color, int width)
{
    if (!_dc)
        return;
    Selected pen(_dc, solidPen(color, width));
    const POINT points[2] = {{x1, y1}, {x2, y2}};
    Polyline(_dc, points, 2);
}

void vPainter::drawPanel(int x, int y, int w, int h, uint32_t light, uint32_t dark)
{
    if (!_dc)
        return;
    {
        Selected pen(_dc, solidPen(light, 1));
        // Polyline leaves out its last point with a one-pixel pen, so the top right corner falls
        // to the dark line below and the bottom left one stays light.
        const POINT lit[3] = {{x, y + h - 1}, {x, y}, {x + w - 1, y}};
        Polyline(_dc, lit, 3);
    }
    Selected pen(_dc, solidPen(dark, 1));
    const POINT shaded[3] = {{x + w - 1, y}, {x + w - 1, y + h - 1}, {x, y + h - 1}};
    Polyline(_dc, shaded, 3);
}

void vPainter::drawPanel(const vRect& r, uint32_t light, uint32_t dark)
{
    drawPanel(r.x(), r.y(), r.width(), r.height(), light, dark);
}

void vPainter::drawGradient(int x, int y, int w, int h, uint32_t color, float from, float to, int flags)
{
    // Frame levels lie outside the gradient's range: 90 to 110 gives dark = 80 * 0.8 = 64 and
    // light = 120 * 1.2 = 144, so flag 0x10 draws black and 0x20 white.
    const float dark = (std::min(from, to) - 10) * 0.8f;
    const float light = (std::max(from, to) + 10) * 1.2f;
    const vColor base(color);
    const uint32_t white = 0xFFFFFF;
    const uint32_t black = 0;
    struct Frame {
        int flag;
        uint32_t color;
    };
    // Table order is nesting order: the first flag set gives the outermost frame, and each later
    // one lies a unit further in.
    const Frame frames[] = {
        {0x01, base.light(dark)},
        {0x10, dark >= 100 ? white : black},
        {0x02, base.light(light)},
        {0x20, light >= 100 ? white : black},
        {0x04, base.light(dark)},
        {0x40, dark >= 100 ? white : black},
    };
    int e = 0;
    for (const Frame& f : frames) {
        if (!(flags & f.flag))
            continue;
        drawRect(x + e, y + e, w - 2 * e, h - 2 * e, f.color);
        ++e;
    }
    const int n = h - 2 * e;
    if (n <= 0)
        return;
    // The last row stops one step short of `to`: 80 to 120 over 40 rows ends at 119.
    const float step = (to - from) / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        // Flag 0x100 turns the step round in the upper half: 100 to 140 over 40 rows runs from 100
        // down to 81, then from 120 up to 139.
        const float sign = (flags & 0x100) && i < n / 2 ? -1.0f : 1.0f;
        const float level = from + static_cast<float>(i) * step * sign;
        // Through the virtual fill, so that a pixmap writes its rows straight into its pixels.
        fillRect(vRect(RECT{x + e, y + e + i, x + w - e, y + e + i + 1}), base.light(level));
    }
}

} // namespace vwin
