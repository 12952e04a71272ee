// The painter's text: colours, fonts, measuring and drawing in rectangles.

#include "framework/win/vPainter.h"

#include "framework/win/internal/colorWord.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/text.h"

namespace vwin {

void vPainter::setColor(uint32_t color)
{
    if (_dc)
        SetTextColor(_dc, internal::colorRef(color));
}

// Without a context the answer is 0, which is also black.
uint32_t vPainter::color() const
{
    return _dc ? internal::colorRef(GetTextColor(_dc)) : 0;
}

void vPainter::setBkColor(uint32_t color)
{
    if (_dc)
        SetBkColor(_dc, internal::colorRef(color));
}

uint32_t vPainter::bkColor() const
{
    return _dc ? internal::colorRef(GetBkColor(_dc)) : 0;
}

void vPainter::setOpaque(bool opaque)
{
    if (_dc)
        SetBkMode(_dc, opaque ? OPAQUE : TRANSPARENT);
}

void vPainter::setFont(HFONT font)
{
    // The new font is remembered even without a context; the one selected before is not deleted
    // here.
    _font = font;
    if (_dc && font)
        SelectObject(_dc, font);
}

int vPainter::fontHeight() const
{
    TEXTMETRICA tm{};
    return _dc && GetTextMetricsA(_dc, &tm) ? tm.tmHeight : 0;
}

int vPainter::fontWeight() const
{
    TEXTMETRICA tm{};
    return _dc && GetTextMetricsA(_dc, &tm) ? tm.tmWeight : 0;
}

int vPainter::fontFlags() const
{
    TEXTMETRICA tm{};
    if (!_dc || !GetTextMetricsA(_dc, &tm))
        return 0;
    // The bits add up: italic and struck out gives 1 + 4 = 5.
    return (tm.tmItalic ? 1 : 0) | (tm.tmUnderlined ? 2 : 0) | (tm.tmStruckOut ? 4 : 0);
}

vcore::str vPainter::fontName() const
{
    if (!_dc)
        return vcore::str();
    char face[256] = {};
    GetTextFaceA(_dc, sizeof face, face);
    face[sizeof face - 1] = 0;
    return vcore::str(face);
}

void vPainter::drawText(const vRect& r, uint32_t flags, const char16_t* text)
{
    if (!_dc || !text)
        return;
    RECT box = r;
    if (flags & (DT_VCENTER | DT_BOTTOM)) {
        // Measured first, so that text of several lines is placed as a block.
        RECT measured{0, 0, r.width(), r.height()};
        // The mask drops the centre, right, middle and bottom bits, so that the block is measured
        // from the origin; DT_CALCRECT draws nothing.
        DrawTextW(_dc, text, -1, &measured, (flags & ~15u) | DT_CALCRECT);
        const int textHeight = measured.bottom - measured.top;
        const int divisor = (flags & DT_VCENTER) ? 2 : 1;
        // A block 40 high in a height of 100 moves down 30 when centred and 60 at the bottom; one
        // taller than the rectangle starts above its top.
        box.top += (r.height() - textHeight) / divisor;
        flags &= ~(DT_VCENTER | DT_BOTTOM);
    }
    // Opaque text paints only behind its own characters, so the whole of r is filled first, not
    // the shifted box. GetBkColor() already gives the platform's colour order, hence no
    // colorRef().
    if (GetBkMode(_dc) == OPAQUE) {
        HBRUSH background = CreateSolidBrush(GetBkColor(_dc));
        FillRect(_dc, &r, background);
        DeleteObject(background);
    }
    DrawTextW(_dc, text, -1, &box, flags);
}

void vPainter::drawText(int x, int y, int w, int h, uint32_t flags, const char16_t* text)
{
    drawText(vRect(x, y, w, h), flags, text);
}

void vPainter::drawText(int x, int y, const char16_t* text)
{
    drawText(vRect(x, y, 2048, 2048), DT_NOCLIP, text);
}

vRect vPainter::textRect(const vRect& r, uint32_t flags, const char16_t* text) const
{
    if (!_dc || !text || !*text)
        return vRect();
    // Measured from the origin, so the result carries the text's size and not r's position.
    RECT box{0, 0, r.width(), r.height()};
    DrawTextW(_dc, text, -1, &box, flags | DT_CALCRECT);
    return vRect(box);
}

vRect vPainter::textRect(int x, int y, int w, int h, uint32_t flags, const char16_t* text) const
{
    return textRect(vRect(x, y, w, h), flags, text);
}

vRect vPainter::textRect(const char16_t* text) const
{
    // Without DT_WORDBREAK only the text's own line breaks count, so the result can be wider than
    // 1024.
    return textRect(vRect(0, 0, 1024, 1024), 0, text);
}

} // namespace vwin
