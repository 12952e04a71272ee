/*
 * Keeps a list of texts and paints its front part as coloured bands along the bottom of a window.
 * Changes walk the list and compare without regard to case, and add builds on remove, so a text is
 * never held twice. Painting takes its geometry from videoHeight and its colours from colours, and
 * leaves the list as it is.
 */
#include "kelvo/replay/replayMessages.h"

#include "framework/win/vFont.h"
#include "framework/win/vPainter.h"
#include "framework/win/vRect.h"
#include "platform/gdi/text.h"

void replayMessages::add(const vcore::str& text)
{
    remove(text.getWCStr());
    _texts.insert(new vcore::str(text), 0);
}

bool replayMessages::remove(const char16_t* text)
{
    bool removed = false;
    // Runs from the last index down, so deleting entry i leaves the lower indices still to be
    // visited valid.
    for (uint32_t i = _texts.count(); i-- > 0;) {
        if (_texts[i] && _texts[i]->compareI(text ? text : u"") == 0) {
            _texts.del(i);
            removed = true;
        }
    }
    return removed;
}

bool replayMessages::removeStarting(const char16_t* prefix)
{
    const vcore::str start(prefix);
    bool removed = false;
    for (uint32_t i = _texts.count(); i-- > 0;) {
        // The length test comes first: a text shorter than the prefix cannot start with it.
        if (_texts[i] && _texts[i]->len() >= start.len() && _texts[i]->compareI(start, start.len()) == 0) {
            _texts.del(i);
            removed = true;
        }
    }
    return removed;
}

void replayMessages::keepOnly(const char16_t* text)
{
    for (uint32_t i = _texts.count(); i-- > 0;)
        if (!_texts[i] || _texts[i]->compareI(text ? text : u"") != 0)
            _texts.del(i);
}

void replayMessages::clear()
{
    _texts.clearAll();
}

int replayMessages::videoHeight(int windowHeight) const
{
    // With height 485 a band is 48, so three texts leave 485 - 144 = 341; the division's remainder
    // goes to the video.
    const int video = windowHeight - static_cast<int>(shownBands()) * bandHeight(windowHeight);
    return video < 1 ? 1 : video;
}

void replayMessages::colours(const vcore::str& text, uint32_t& band, uint32_t& ink)
{
    vcore::str lower(text);
    lower.lower();
    // The exclamation mark is tested first, so "Check!" is red, not orange.
    if (text.findChar(u'!') >= 0) {
        band = 0xFFFF0000;
        ink = 0xFFFFFF00;
    } else if (lower.findStr(u"check") >= 0) {
        band = 0xFFE06000;
        ink = 0xFFFFFFFF;
    } else {
        band = 0xFF00FF00;
        ink = 0xFF000000;
    }
}

void replayMessages::paint(vwin::vPainter& painter, int windowWidth, int windowHeight) const
{
    const int band = bandHeight(windowHeight);
    // A window lower than ten pixels has bands of height 0, so nothing is painted.
    if (!count() || band <= 0 || windowWidth <= 0)
        return;
    vwin::vFont font;
    // Weight 75 is bold; quality 100 draws with subpixel rendering; a negative height is the
    // characters' own.
    font.create(u"Arial", -(band * 2 / 3), 75, 0, 100, 0);
    const HFONT previous = painter.font();
    if (font.initialized())
        painter.setFont(font);
    painter.setOpaque(false);
    const int top = videoHeight(windowHeight);
    for (uint32_t i = 0; i < shownBands(); ++i) {
        const vcore::str* text = _texts[i];
        if (!text)
            continue;
        uint32_t fill = 0;
        uint32_t ink = 0;
        colours(*text, fill, ink);
        const vwin::vRect r(0, top + static_cast<int>(i) * band, windowWidth, band);
        painter.fillRect(r, fill);
        painter.setColor(ink);
        painter.drawText(r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, text->getWCStr());
    }
    // The font goes with this call; the painter must not keep it.
    painter.setFont(previous);
}
