// Alignment words and the two ways of drawing a text with a font of the table.

#include "kelvo/app/uiFonts.h"

#include "framework/core/str.h"
#include "framework/win/vPainter.h"
#include "kelvo/app/internal/numbers.h"
#include "kelvo/app/internal/textMetrics.h"
#include "platform/gdi/text.h"

namespace {

// Layouts write "|" where a text breaks into lines.
vcore::str withLineFeeds(const char16_t* text)
{
    vcore::str lines(text ? text : u"");
    lines.cleanStr(u"|", u'\n', 0, false);
    return lines;
}

} // namespace

uint32_t uiTextAlign(const char16_t* text)
{
    if (!text || !*text)
        return DT_CENTER | DT_VCENTER | DT_WORDBREAK;
    vcore::str words(text);
    words.lower();
    uint32_t format = DT_WORDBREAK;
    if (words.findStr(u"right") >= 0)
        format |= DT_RIGHT;
    else if (words.findStr(u"left") >= 0)
        format |= DT_LEFT;
    else
        format |= DT_CENTER;
    if (words.findStr(u"top") >= 0)
        format |= DT_TOP;
    else if (words.findStr(u"bottom") >= 0)
        format |= DT_BOTTOM;
    else
        format |= DT_VCENTER;
    return format;
}

void uiDrawText(vwin::vPainter& painter, uint32_t format, const char16_t* text, int index,
                bool fullHeight, const vwin::vRect& r)
{
    const vcore::str lines = withLineFeeds(text);
    if (index < 0) {
        // Room is left around a text that does not ask for the whole rectangle.
        const int wide = fullHeight ? r.width() : r.width() - 4;
        const int high = fullHeight ? r.height() : r.height() * 6 / 10;
        uiTextMetrics& metrics = kelvo::app::textMetrics();
        int fitting = 0;
        for (int i = 0; i < uiFontCount; ++i) {
            painter.setFont(uiFont(i));
            const vwin::vRect extent = metrics.textRect(painter, r, format, lines.getWCStr());
            if (extent.width() > wide || extent.height() > high)
                break;
            fitting = i;
        }
        painter.setFont(uiFont(fitting));
    } else if (index < uiFontCount) {
        painter.setFont(uiFont(index));
    }
    painter.drawText(r, format, lines.getWCStr());
}

void uiDrawTextScaled(vwin::vPainter& painter, const vwin::vRect& r, uint32_t format,
                      const char16_t* text, double factor)
{
    const vcore::str lines = withLineFeeds(text);
    const int target = kelvo::app::toInt32(r.height() * factor);
    uiTextMetrics& metrics = kelvo::app::textMetrics();
    int fitting = 0;
    for (int i = 0; i < uiFontCount; ++i) {
        painter.setFont(uiFont(i));
        const int wide = metrics.textRect(painter, vwin::vRect(0, 0, 1024, 1024), 0, lines.getWCStr()).width();
        if (wide > r.width() || uiFontHeight(i) > target)
            break;
        fitting = i;
    }
    painter.setFont(uiFont(fitting));
    painter.drawText(r, format, lines.getWCStr());
}
