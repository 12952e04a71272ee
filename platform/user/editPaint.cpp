// The edit control's painting and measuring: its lines in its font, the selection in the
// highlight colours while it has the focus, and the caret.

#include "platform/gdi/colors.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/text.h"
#include "platform/user/edit.h"
#include "platform/user/internal/editState.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

#include <algorithm>

namespace platform::user {

namespace {

// Painting and measuring both take the font from here, so that measured positions match the drawn
// text.
HFONT fontOf(const EditState& e)
{
    return e.font ? e.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// A context of the window with the control's font, for measuring.
class Measure {
public:
    explicit Measure(const EditState& e) : _window(e.window), _dc(GetDC(e.window))
    {
        // The earlier font is kept because the destructor must select it back before the context
        // is released.
        if (_dc)
            _old = SelectObject(_dc, fontOf(e));
    }
    ~Measure()
    {
        if (!_dc)
            return;
        SelectObject(_dc, _old);
        ReleaseDC(_window, _dc);
    }
    // A copy would release the same context twice.
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;

    HDC dc() const { return _dc; }

private:
    HWND _window;
    HDC _dc;
    HGDIOBJ _old = nullptr;
};

int widthOf(HDC dc, const char16_t* text, size_t n)
{
    if (n == 0)
        return 0;
    // Starts at zero, so a failed measurement counts as no width.
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text, static_cast<int>(n), &size);
    return size.cx;
}

int lineHeightOn(HDC dc)
{
    // The result is always positive, with 16 standing in when the font can't be measured.
    TEXTMETRICW tm{};
    if (!GetTextMetricsW(dc, &tm) || tm.tmHeight <= 0)
        return 16;
    return tm.tmHeight;
}

void fill(HDC dc, const RECT& r, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// One piece of a line: [from, to) at x, in its colours.
int drawPiece(HDC dc, const EditState& e, size_t from, size_t to, int x, int y, int height, bool selected)
{
    const int w = widthOf(dc, e.text.c_str() + from, to - from);
    // An empty piece draws nothing and leaves x alone; otherwise the answer is where the next
    // piece starts.
    if (w == 0)
        return x;
    if (selected) {
        // The text colour is put back afterwards, because the following pieces and the caret use
        // it. The highlight is filled first, since the text is drawn with a transparent
        // background.
        const COLORREF text = GetTextColor(dc);
        fill(dc, RECT{x, y, x + w, y + height}, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        TextOutW(dc, x, y, e.text.c_str() + from, static_cast<int>(to - from));
        SetTextColor(dc, text);
    } else {
        TextOutW(dc, x, y, e.text.c_str() + from, static_cast<int>(to - from));
    }
    return x + w;
}

} // namespace

int editLineHeight(const EditState& e)
{
    Measure m(e);
    return m.dc() ? lineHeightOn(m.dc()) : 16;
}

int editTextX(const EditState& e, const EditLine& line, size_t pos)
{
    Measure m(e);
    // A position between CR and LF belongs to neither range: 3 on a line from 4 to 6 is measured
    // as 4, giving x 0.
    pos = std::clamp(pos, line.begin, line.end);
    return m.dc() ? widthOf(m.dc(), e.text.c_str() + line.begin, pos - line.begin) : 0;
}

size_t editPosAtX(const EditState& e, const EditLine& line, int x)
{
    Measure m(e);
    if (!m.dc() || x <= 0)
        return line.begin;
    // The position whose edge lies nearest: past the middle of a character goes after it.
    int previous = 0;
    // Each edge is the width of the whole run from the line's start, as the text is drawn. With
    // edges at 10 and 20, x 14 gives the position after the first character, and x 15 the one
    // after the second.
    for (size_t pos = line.begin + 1; pos <= line.end; ++pos) {
        const int edge = widthOf(m.dc(), e.text.c_str() + line.begin, pos - line.begin);
        if (x < edge)
            return x - previous < edge - x ? pos - 1 : pos;
        previous = edge;
    }
    return line.end;
}

// Scrolls only as far as needed to show the caret; a caret already in view changes nothing.
void scrollEditToCaret(EditState& e)
{
    RECT client;
    GetClientRect(e.window, &client);
    // At least 1, so a window narrower than its margins still gives a usable range.
    const int width = std::max(1, static_cast<int>(client.right) - 2 * kEditMargin);
    const std::vector<EditLine> lines = editLines(e);
    const size_t row = editLineOf(lines, e.caret);
    const int x = editTextX(e, lines[row], e.caret);
    // With width 100 and no scrolling, a caret at x 150 sets scrollX to 51, which puts it in the
    // last visible pixel, 99.
    if (x < e.scrollX)
        e.scrollX = x;
    else if (x > e.scrollX + width - 1)
        e.scrollX = x - width + 1;
    if (!e.multiLine)
        return;
    const int visible = std::max(1, (static_cast<int>(client.bottom) - 2 * kEditMargin) / std::max(1, editLineHeight(e)));
    const int line = static_cast<int>(row);
    if (line < e.firstLine)
        e.firstLine = line;
    else if (line >= e.firstLine + visible)
        e.firstLine = line - visible + 1;
}

void paintEdit(EditState& e)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(e.window, &ps);
    if (!dc)
        return;
    RECT client;
    GetClientRect(e.window, &client);
    HBRUSH brush = nullptr;
    // The parent may set colours on this very context while it answers, so it is asked before
    // anything is drawn.
    if (GetWindowLongW(e.window, GWL_STYLE) & WS_CHILD)
        brush = reinterpret_cast<HBRUSH>(
            SendMessageW(GetParent(e.window), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(e.window)));
    // No brush from the parent, or no parent to ask, means the system's colours. Either way the
    // brush is not this control's to delete.
    if (!brush) {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        brush = GetSysColorBrush(COLOR_WINDOW);
    }
    FillRect(dc, &client, brush);
    const HGDIOBJ oldFont = SelectObject(dc, fontOf(e));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const int height = lineHeightOn(dc);
    const std::vector<EditLine> lines = editLines(e);
    // The selection shows only while the control has the focus.
    const size_t selStart = e.focused ? e.selStart() : 0;
    // Without the focus both ends are 0. The clamps below then give two empty pieces, and the
    // whole line is drawn in normal colours.
    const size_t selEnd = e.focused ? e.selEnd() : 0;
    const int left = kEditMargin - e.scrollX;
    for (size_t i = static_cast<size_t>(std::max(0, e.firstLine)); i < lines.size(); ++i) {
        const int y = kEditMargin + (static_cast<int>(i) - e.firstLine) * height;
        // Rows only go further down, so the first one below the client area ends the loop.
        if (y >= client.bottom)
            break;
        const EditLine& line = lines[i];
        const size_t a = std::clamp(selStart, line.begin, line.end);
        const size_t b = std::clamp(selEnd, line.begin, line.end);
        int x = drawPiece(dc, e, line.begin, a, left, y, height, false);
        x = drawPiece(dc, e, a, b, x, y, height, true);
        drawPiece(dc, e, b, line.end, x, y, height, false);
        if (e.focused && e.caret >= line.begin && e.caret <= line.end && editLineOf(lines, e.caret) == i) {
            // Measured from the line's start like editTextX, so the caret is drawn where
            // scrollEditToCaret expects it.
            const int cx = left + widthOf(dc, e.text.c_str() + line.begin, e.caret - line.begin);
            fill(dc, RECT{cx, y, cx + 1, y + height}, GetTextColor(dc));
        }
    }
    // The context gets its mode and font back before EndPaint gives it up.
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    EndPaint(e.window, &ps);
}

} // namespace platform::user
