// DrawTextW: text laid out in a rectangle, line by line.

#include "platform/gdi/text.h"

#include "platform/gdi/internal/drawing.h"
#include "platform/gdi/internal/textRun.h"
#include "platform/sys/errors.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace platform::gdi;

namespace {

struct Line {
    TextRun run;
    LONG width = 0; // without the blanks at its end
    // Positions within run.text, not within the whole prefixed text.
    std::vector<size_t> underlined;
};

// Text with "&x" turned into x marked for underlining and "&&" into "&".
struct Prefixed {
    std::u32string text;
    // Runs parallel to text, one flag per character; make() indexes both with the same position.
    std::vector<bool> underline;
};

// With keep set, each character is copied and none is marked. Otherwise "&File" becomes "File"
// with the F marked, and "a&&b" becomes "a&b" with no mark, since the character after the first
// "&" is itself an "&".
Prefixed removePrefixes(const std::u32string& in, bool keep)
{
    Prefixed out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (keep || in[i] != U'&') {
            out.text += in[i];
            out.underline.push_back(false);
            continue;
        }
        if (i + 1 >= in.size())
            break; // a lone "&" at the end shows nothing
        out.text += in[i + 1];
        out.underline.push_back(in[i + 1] != U'&');
        ++i;
    }
    return out;
}

bool isBreak(char32_t c)
{
    return c == U'\r' || c == U'\n';
}

// Splits text into lines, measuring in device pixels. It keeps a reference to the font, so the
// font must outlive the object.
class Layout {
public:
    Layout(const SizedFont& font, UINT format, LONG maxWidth) : font_(font), format_(format), maxWidth_(maxWidth)
    {
        // A tab stop is eight average characters wide. The minimum of 1 keeps the division in
        // advance() from dividing by zero.
        tabWidth_ = std::max<LONG>(1, 8 * font.averageWidth);
    }

    std::vector<Line> lines(const Prefixed& p)
    {
        std::vector<Line> out;
        if (p.text.empty())
            return out; // no text, no line
        const bool single = format_ & DT_SINGLELINE;
        size_t start = 0;
        while (true) {
            size_t end = start;
            // In single-line mode breaks do not stop the scan, so the whole text becomes one
            // paragraph and the break characters are skipped later.
            while (end < p.text.size() && (single || !isBreak(p.text[end])))
                ++end;
            paragraph(p, start, end, single, out);
            if (end >= p.text.size())
                break;
            // CR LF is one break; CR or LF alone is one too.
            start = end + ((p.text[end] == U'\r' && end + 1 < p.text.size() && p.text[end + 1] == U'\n') ? 2 : 1);
            if (start >= p.text.size())
                break; // a break at the very end starts no further line
        }
        return out;
    }

private:
    LONG advance(char32_t c, LONG x) const
    {
        // Distance to the next tab stop, so it depends on where the line has got to. With stops
        // every 56 pixels, a tab at x = 60 advances (1 + 1) * 56 - 60 = 52; one exactly on a stop
        // advances a full 56.
        if (c == U'\t' && (format_ & DT_EXPANDTABS))
            return (x / tabWidth_ + 1) * tabWidth_ - x;
        return font_.advance(c);
    }

    // Lays out p.text[from, to), breaking it at blanks when it is too wide.
    void paragraph(const Prefixed& p, size_t from, size_t to, bool single, std::vector<Line>& out) const
    {
        const bool wrap = (format_ & DT_WORDBREAK) && !single;
        size_t start = from;
        // The body runs once even for an empty range, so an empty line between two breaks still
        // takes up a line.
        do {
            LONG x = 0;
            size_t i = start;
            size_t lineEnd = std::string::npos; // where the line may end: before a run of blanks
            while (i < to) {
                const char32_t c = p.text[i];
                if (single && isBreak(c)) {
                    ++i;
                    continue;
                }
                const LONG a = advance(c, x);
                // Blanks do not cause a break and may hang past the edge. A first word wider than
                // the limit is not split, because no break position exists yet. With 10-pixel
                // characters and a limit of 35, "aa bb" breaks at the first b of "bb", where 30 +
                // 10 exceeds 35, and the line ends before the blank.
                if (wrap && c != U' ' && x + a > maxWidth_ && lineEnd != std::string::npos)
                    break;
                // Only the first blank of a run is recorded, and not one at the start of the line.
                // The recorded position is therefore past start, so each break makes progress.
                if (c == U' ' && i > start && p.text[i - 1] != U' ')
                    lineEnd = i;
                x += a;
                ++i;
            }
            const size_t end = (i < to) ? lineEnd : to;
            out.push_back(make(p, start, end, single));
            start = end;
            if (i < to)
                while (start < to && p.text[start] == U' ')
                    ++start; // the blanks at a break belong to no line
        } while (start < to);
    }

    // Measures again from x = 0, as paragraph() did, so tabs get the same widths. Blanks at the
    // end stay in the run but not in the width: "ab" and two blanks at 10 pixels each give a width
    // of 20.
    Line make(const Prefixed& p, size_t from, size_t to, bool single) const
    {
        Line line;
        LONG x = 0;
        LONG lastInk = 0;
        for (size_t i = from; i < to; ++i) {
            const char32_t c = p.text[i];
            if (single && isBreak(c))
                continue;
            const LONG a = advance(c, x);
            if (p.underline[i])
                line.underlined.push_back(line.run.text.size());
            line.run.text += c;
            line.run.advances.push_back(a);
            x += a;
            if (c != U' ')
                lastInk = x;
        }
        line.width = lastInk;
        return line;
    }

    const SizedFont& font_;
    UINT format_;
    LONG maxWidth_;
    LONG tabWidth_;
};

} // namespace

int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format)
{
    if (!text || !rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t length = count < 0 ? std::char_traits<char16_t>::length(text) : static_cast<size_t>(count);
    fontsReady();
    std::lock_guard<std::mutex> guard(gdiState().lock);
    std::optional<Drawing> d = beginDrawing(hdc);
    if (!d)
        return 0;
    DeviceContext& dc = *d->dc;
    const SizedFont font = sizedFont(dc, d->map.sy);
    const RECT box = d->map.toDevice(*rect);
    // Layout works in device pixels, using the mapped rectangle and a font sized for the vertical
    // scale; only the results are converted back.
    const Prefixed prefixed = removePrefixes(codePoints(text, length), format & DT_NOPREFIX);
    const std::vector<Line> lines = Layout(font, format, box.right - box.left).lines(prefixed);

    const LONG lineHeight = font.height + ((format & DT_EXTERNALLEADING) ? font.externalLeading : 0);
    const LONG total = lineHeight * static_cast<LONG>(lines.size());
    LONG widest = 0;
    for (const Line& l : lines)
        widest = std::max(widest, l.width);
    // Dividing by the absolute scale keeps sizes positive when an axis is flipped. At a scale of
    // 2, 30 device pixels become 15 logical units.
    auto logicalX = [&](LONG v) { return static_cast<LONG>(std::lround(v / std::fabs(d->map.sx))); };
    auto logicalY = [&](LONG v) { return static_cast<LONG>(std::lround(v / std::fabs(d->map.sy))); };

    LONG top = box.top;
    // Vertical alignment applies only to single-line text. For a box 100 high and a line of 20,
    // centring starts 40 down and the answer is 60 at a scale of 1; bottom alignment starts 80
    // down and answers 100.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = box.top + (box.bottom - box.top - total) / 2;
        else if (format & DT_BOTTOM)
            top = box.bottom - total;
    }
    const int answer = logicalY(top - box.top + total);
    // Measuring returns before anything is drawn and changes only the right and bottom edges. The
    // incoming right edge still matters, as it set the width for word breaking.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + logicalX(widest);
        rect->bottom = rect->top + logicalY(total);
        return answer;
    }
    const Region clip = (format & DT_NOCLIP) ? d->clip : d->clip & Region(box);
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        LONG x = box.left;
        // Centring wins if both flags are set. Text wider than the box starts left of it: a width
        // of 140 in a box of 100 gives an offset of -20.
        if (format & DT_CENTER)
            x = box.left + (box.right - box.left - l.width) / 2;
        else if (format & DT_RIGHT)
            x = box.right - l.width;
        const LONG y = top + lineHeight * static_cast<LONG>(i);
        drawRun(dc, font, l.run, x, y + font.ascent, clip, false, l.underlined);
    }
    return answer;
}
