// The message bands under the video.

#include "pellam/vr.h"

#include "framework/win/vPainter.h"
#include "framework/win/vRect.h"

#include <algorithm>

namespace {

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kYellow = 0xFFFFFF00;
constexpr uint32_t kOrange = 0xFFE06000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlack = 0xFF000000;
// Text centred both ways.
constexpr uint32_t kCentred = 5;

struct bandColors {
    uint32_t band;
    uint32_t text;
};

// A warning ("!") in red, a request to check in orange, anything else in green.
bandColors colorsOf(const vcore::str& text)
{
    vcore::str lower(text);
    lower.lower();
    // Tested before "check", so "Check door!" is red. The lowered copy lets "CHECK" match too.
    if (lower.findStr(u"!") >= 0)
        return {kRed, kYellow};
    if (lower.findStr(u"check") >= 0)
        return {kOrange, kWhite};
    return {kGreen, kBlack};
}

} // namespace

void vr::paintEvent(vwin::vPainter& painter)
{
    // If the lock isn't free within 100 ms, this paint goes without bands instead of holding up
    // the window's thread.
    if (m_lineLock.lock(100)) {
        drawBands(painter);
        m_lineLock.unlock();
    }
    m_video.invalidate();
}

void vr::drawBands(vwin::vPainter& painter)
{
    const int n = m_lineCount;
    if (n <= 0)
        return;
    const int w = width();
    const int h = height();
    const int b = h / 10;
    // A window less than 10 high has no room for bands; leaving here also avoids a font of height
    // 0.
    if (b <= 0)
        return;
    const int characterHeight = 2 * b / 3;
    // The font is kept between paints and rebuilt only when the window's height changes the
    // character height; bands 24 high give 16.
    if (characterHeight != m_bandFontHeight || !m_bandFont.initialized()) {
        m_bandFont.create(u"Arial", -characterHeight, 75, 0, 100, 0);
        m_bandFontHeight = characterHeight;
    }
    painter.setFont(m_bandFont);
    for (int i = 0; i < n; ++i) {
        // Field 0 is the command word, so the texts start at field 1.
        const vcore::str text(m_fields[i + 1]);
        const bandColors colors = colorsOf(text);
        // Stacked up from the bottom edge: with h = 240 and two lines, the bands start at 192 and
        // 216, just below the video height of 192 that layout() sets.
        const int y = h - (n - i) * b;
        painter.fillRect(vwin::vRect(0, y, w, b), colors.band);
        painter.setColor(colors.text);
        painter.drawText(0, y, w, b, kCentred, text);
    }
}
