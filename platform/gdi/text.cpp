// Text: lines of glyphs drawn from their coverage, TextOutW and ExtTextOutW.

#include "platform/gdi/text.h"

#include "platform/gdi/internal/drawing.h"
#include "platform/gdi/internal/raster.h"
#include "platform/gdi/internal/textRun.h"
#include "platform/internal/rectList.h"
#include "platform/sys/errors.h"

#include <algorithm>
#include <cmath>

using namespace platform::gdi;

namespace platform::gdi {

// The sum of the advances, in device pixels, and 0 for an empty run. Ink that overhangs the last
// advance is not included.
LONG TextRun::width() const
{
    LONG w = 0;
    for (LONG a : advances)
        w += a;
    return w;
}

// Gives each code point one advance at the same index, which drawRun relies on when it walks both
// lists together. Each advance depends on its own character alone.
TextRun layoutRun(const SizedFont& font, std::u32string text)
{
    TextRun run;
    run.advances.reserve(text.size());
    for (char32_t c : text)
        run.advances.push_back(font.advance(c));
    // Moved only now, because the loop above still reads the text.
    run.text = std::move(text);
    return run;
}

namespace {

// Mixes the colour into the pixel by the coverage; the alpha byte becomes 0.
uint32_t mix(uint32_t under, uint32_t color, uint32_t coverage)
{
    if (coverage >= 255)
        return color;
    // Only the three colour bytes are filled in below, so the top byte stays 0 whatever the pixel
    // held before.
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t a = (under >> (8 * c)) & 0xFF;
        const uint32_t b = (color >> (8 * c)) & 0xFF;
        // Adding 127 rounds to the nearest value. A channel of 200 under black at coverage 100
        // gives (200 * 155 + 127) / 255 = 122, where plain division would give 121. The result
        // never exceeds 255, so it cannot spill into the next channel.
        out |= ((b * coverage + a * (255 - coverage) + 127) / 255) << (8 * c);
    }
    return out;
}

} // namespace

// Takes device coordinates: `x` is the left edge of the run and `baseline` the line the glyphs
// stand on. `underlined` holds indexes of code points in the run, in any order, not of UTF-16
// units.
void drawRun(DeviceContext& dc, const SizedFont& font, const TextRun& run, LONG x, LONG baseline, const Region& clip,
             bool opaque, const std::vector<size_t>& underlined)
{
    const auto target = dc.target();
    if (!target)
        return;
    const LONG width = run.width();
    // The background has to come first, or it would cover the glyphs. It spans the full ascent and
    // descent but only the width of the advances.
    if (opaque || dc.state.bkMode == OPAQUE)
        paint(dc, Region(RECT{x, baseline - font.ascent, x + width, baseline + font.descent}), clip,
              Fill::solid(pixelOf(dc.state.bkColor)));
    const uint32_t color = pixelOf(dc.state.textColor);
    {
        // Held for the glyphs and for marking the touched area; the paint calls before and after
        // run without it.
        std::lock_guard<std::mutex> pixels(target->lock);
        const bool mono = target->monochrome;
        LONG pen = x;
        RECT touched{0, 0, 0, 0};
        for (size_t i = 0; i < run.text.size(); ++i) {
            const LONG at = pen;
            // The pen moves before the glyph is looked up, so a blank or a missing glyph still
            // takes its room.
            pen += run.advances[i];
            const std::shared_ptr<const backend::GlyphImage> g = font.glyph(run.text[i]);
            if (!g || g->width == 0)
                continue;
            const RECT box{at + g->left, baseline + g->top, at + g->left + g->width, baseline + g->top + g->height};
            // Staying inside the glyph's box keeps the coverage indexes below in range. Rows are
            // not checked against the picture here, so the clip must not reach past it.
            const Region part = clip & Region(box);
            for (const Region::Band& band : part.bands()) {
                for (LONG y = band.top; y < band.bottom; ++y) {
                    uint32_t* row = target->row(static_cast<int>(y));
                    const uint8_t* cover = g->coverage.data() + static_cast<size_t>(y - box.top) * g->width;
                    for (const Region::Span& span : band.spans) {
                        for (LONG px = span.left; px < span.right; ++px) {
                            const uint32_t c = cover[px - box.left];
                            if (c == 0)
                                continue;
                            // Blends over what is already there, so neighbouring glyphs that
                            // overlap build up instead of erasing each other.
                            const uint32_t v = mix(row[px], color, c);
                            row[px] = mono ? monoOf(v) : v;
                        }
                    }
                }
            }
            touched = internal::rectUnion(touched, part.bounds());
        }
        markDirty(dc, touched);
    }
    const Fill ink = Fill::solid(color);
    if (font.underline)
        paint(dc, Region(RECT{x, baseline + font.underlineOffset, x + width, baseline + font.underlineOffset + font.lineThickness}),
              clip, ink);
    if (font.strikeOut)
        paint(dc, Region(RECT{x, baseline - font.strikeOffset, x + width, baseline - font.strikeOffset + font.lineThickness}),
              clip, ink);
    // Walks the advances a second time to find where each marked character begins. This underline
    // is one advance wide, while the font's own runs under the whole text.
    LONG pen = x;
    for (size_t i = 0; i < run.text.size(); ++i) {
        if (std::find(underlined.begin(), underlined.end(), i) != underlined.end())
            paint(dc,
                  Region(RECT{pen, baseline + font.underlineOffset, pen + run.advances[i],
                              baseline + font.underlineOffset + font.lineThickness}),
                  clip, ink);
        pen += run.advances[i];
    }
}

} // namespace platform::gdi

UINT SetTextAlign(HDC hdc, UINT align)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    DeviceContext* dc = findDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return GDI_ERROR;
    }
    const UINT old = dc->state.textAlign;
    dc->state.textAlign = align;
    return old;
}

UINT GetTextAlign(HDC hdc)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    DeviceContext* dc = findDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return GDI_ERROR;
    }
    return dc->state.textAlign;
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx)
{
    // Null text is accepted with a count of 0, which is how a caller just fills a rectangle.
    if (!text && count > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    fontsReady();
    std::lock_guard<std::mutex> guard(gdiState().lock);
    std::optional<Drawing> d = beginDrawing(hdc);
    if (!d)
        return FALSE;
    DeviceContext& dc = *d->dc;
    const SizedFont font = sizedFont(dc, d->map.sy);
    Region clip = d->clip;
    if (rect) {
        const Region box(d->map.toDevice(*rect));
        // Fills the rectangle even when the background mode is transparent, since the option alone
        // decides.
        if (options & ETO_OPAQUE)
            paint(dc, box, clip, Fill::solid(pixelOf(dc.state.bkColor)));
        if (options & ETO_CLIPPED)
            clip = clip & box;
    }
    // The advances come from the text, or from `dx` (per UTF-16 unit, logical units).
    std::u32string chars;
    std::vector<LONG> advances;
    for (UINT i = 0; i < count; ++i) {
        // The count is checked before the next unit is read, so a high surrogate at the very end
        // is not paired with memory past the text.
        const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 &&
                          text[i + 1] <= 0xDFFF;
        const std::u32string c = codePoints(text + i, pair ? 2 : 1);
        chars += c[0];
        LONG a = font.advance(c[0]);
        if (dx) {
            // `dx` has an entry for each half of a pair, and the one glyph gets both: entries of 6
            // and 4 at a scale of 1 advance it by 10.
            a = d->map.width(dx[i]);
            if (pair)
                a += d->map.width(dx[i + 1]);
        }
        advances.push_back(a);
        if (pair)
            ++i;
    }
    TextRun run;
    run.text = std::move(chars);
    run.advances = std::move(advances);
    const UINT align = dc.state.textAlign;
    // The current position is in logical units like x and y, so either one goes through the same
    // mapping.
    const POINT reference = (align & TA_UPDATECP) ? dc.state.current : POINT{x, y};
    const POINT at = d->map.toDevice(reference.x, reference.y);
    const LONG width = run.width();
    LONG left = at.x;
    // TA_CENTER includes the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM, so the wider
    // masks must be tested first.
    if ((align & TA_CENTER) == TA_CENTER)
        left -= width / 2;
    else if (align & TA_RIGHT)
        left -= width;
    // By default y is the top of the cell. With an ascent of 18, a descent of 5 and y at 100, the
    // baseline is at 118; with TA_BASELINE it is at 100 and with TA_BOTTOM at 95.
    LONG baseline = at.y + font.ascent;
    if ((align & TA_BASELINE) == TA_BASELINE)
        baseline = at.y;
    else if (align & TA_BOTTOM)
        baseline = at.y - font.descent;
    drawRun(dc, font, run, left, baseline, clip);
    // The width is in device pixels and is scaled back to logical units: 45 pixels at a scale of 2
    // move the position by 23, as lround rounds halves away from zero.
    if (align & TA_UPDATECP)
        dc.state.current.x = reference.x + static_cast<LONG>(std::lround(width / std::fabs(d->map.sx)));
    return TRUE;
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count)
{
    // Checked before the cast below, which would turn a negative count into a huge one.
    if (count < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}
