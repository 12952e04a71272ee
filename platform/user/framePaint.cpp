// Painting the non-client area in the classic look: raised and sunken edges of one-pixel lines,
// the caption with its title and boxes, and the window's own scroll bars.

#include "platform/gdi/gdi.h"
#include "platform/user/internal/frameMetrics.h"
#include "platform/user/internal/windowSystem.h"

#include <algorithm>

using namespace platform::user;
using platform::internal::systemLock;

namespace {

// What painting the frame needs of the window, read at once.
struct FrameState {
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG width = 0;
    LONG height = 0;
    // Follows the top-level window, so a child's caption shows as active along with the window
    // around it.
    bool active = false;
    std::u16string title;
    ScrollBar hscroll;
    ScrollBar vscroll;
};

bool empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Collapses to an empty rectangle when there is too little room: a width of 3 inset by 2 gives
// left 2 and right 2. Later fills then draw nothing.
RECT inset(const RECT& r, LONG n)
{
    return RECT{r.left + n, r.top + n, std::max(r.left + n, r.right - n), std::max(r.top + n, r.bottom - n)};
}

void fill(HDC dc, const RECT& r, int color)
{
    if (!empty(r))
        FillRect(dc, &r, GetSysColorBrush(color));
}

// A one-pixel ring: one colour along the top and left edges, the other along the bottom and right.
void ring(HDC dc, const RECT& r, int topLeft, int bottomRight)
{
    if (empty(r))
        return;
    // The top and left lines stop one pixel short, leaving the top-right and bottom-left corners
    // to the second colour. In a 4 by 4 ring the top line covers x 0 to 2 and the bottom line x 0
    // to 3. A rectangle one pixel wide ends up wholly in the second colour.
    fill(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

// Draws two nested rings and leaves the inside untouched, so callers fill the face themselves.
void raised(HDC dc, const RECT& r)
{
    ring(dc, r, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
    ring(dc, inset(r, 1), COLOR_3DHIGHLIGHT, COLOR_3DSHADOW);
}

void sunken(HDC dc, const RECT& r)
{
    ring(dc, r, COLOR_3DSHADOW, COLOR_3DHIGHLIGHT);
    ring(dc, inset(r, 1), COLOR_3DDKSHADOW, COLOR_3DLIGHT);
}

void button(HDC dc, const RECT& r, bool pressed)
{
    fill(dc, r, COLOR_BTNFACE);
    if (pressed)
        ring(dc, r, COLOR_3DSHADOW, COLOR_3DSHADOW);
    else
        raised(dc, r);
}

// The middle of a rectangle, and a glyph of `size` pixels centred there.
RECT centred(const RECT& r, LONG w, LONG h)
{
    const LONG x = r.left + (r.right - r.left - w) / 2;
    const LONG y = r.top + (r.bottom - r.top - h) / 2;
    return RECT{x, y, x + w, y + h};
}

enum class Arrow { Up, Down, Left, Right };

// A solid triangle pointing the arrow's way.
void triangle(HDC dc, const RECT& box, Arrow a, int color)
{
    // The height is a quarter of the box's shorter side, at least 1, and the base is 2 * side - 1
    // so that the tip is a single pixel. A 16 by 16 box gives side 4 and rows of 1, 3, 5 and 7
    // pixels.
    const LONG side = std::max<LONG>(std::min(box.right - box.left, box.bottom - box.top) / 4, 1);
    const bool vertical = a == Arrow::Up || a == Arrow::Down;
    const RECT g = vertical ? centred(box, 2 * side - 1, side) : centred(box, side, 2 * side - 1);
    for (LONG i = 0; i < side; ++i) {
        // Row i counts from the tip.
        const LONG half = i;
        if (vertical) {
            const LONG y = a == Arrow::Up ? g.top + i : g.bottom - 1 - i;
            const LONG mid = g.left + side - 1;
            fill(dc, RECT{mid - half, y, mid + half + 1, y + 1}, color);
        } else {
            const LONG x = a == Arrow::Left ? g.left + i : g.right - 1 - i;
            const LONG mid = g.top + side - 1;
            fill(dc, RECT{x, mid - half, x + 1, mid + half + 1}, color);
        }
    }
}

void closeGlyph(HDC dc, const RECT& box)
{
    const LONG n = std::max<LONG>(std::min(box.right - box.left, box.bottom - box.top) - 6, 2);
    const RECT g = centred(box, n, n);
    for (LONG i = 0; i < n; ++i) {
        // Each row adds two pixels to both diagonals, cut off at the glyph's sides. With n = 8,
        // row 0 covers 0 to 1 and 6 to 7, while row 7 keeps one pixel at each end.
        fill(dc, RECT{g.left + i, g.top + i, std::min(g.left + i + 2, g.right), g.top + i + 1}, COLOR_BTNTEXT);
        fill(dc, RECT{std::max(g.right - i - 2, g.left), g.top + i, g.right - i, g.top + i + 1}, COLOR_BTNTEXT);
    }
}

void maxGlyph(HDC dc, const RECT& box, bool restore)
{
    const LONG n = std::max<LONG>(std::min(box.right - box.left, box.bottom - box.top) - 6, 3);
    RECT g = centred(box, n, n);
    // The restore form is a smaller square in the lower left: with n = 8 it loses 2 pixels at the
    // top and right and becomes 6 by 6.
    if (restore)
        g = RECT{g.left, g.top + n / 3, g.right - n / 3, g.bottom};
    ring(dc, g, COLOR_BTNTEXT, COLOR_BTNTEXT);
    fill(dc, RECT{g.left, g.top + 1, g.right, g.top + 2}, COLOR_BTNTEXT);
}

void minGlyph(HDC dc, const RECT& box)
{
    const LONG n = std::max<LONG>(std::min(box.right - box.left, box.bottom - box.top) - 6, 3);
    const RECT g = centred(box, n, n);
    // The bar is two pixels high on the glyph's bottom line and leaves the right third free.
    fill(dc, RECT{g.left, g.bottom - 2, g.right - n / 3, g.bottom}, COLOR_BTNTEXT);
}

void paintOuterFrame(HDC dc, const FrameParts& f, const FrameState& s)
{
    const RECT all{0, 0, s.width, s.height};
    if (f.border == kBorder) {
        ring(dc, all, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
        return;
    }
    if (f.border == 0)
        return;
    raised(dc, all);
    const int band = f.sizing ? (s.active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER) : COLOR_BTNFACE;
    // Starts at 2 because the raised edge has already used the two outermost pixels; a border of 4
    // gets band rings at 2 and 3.
    for (LONG i = 2; i < f.border; ++i)
        ring(dc, inset(all, i), band, band);
}

void paintCaption(HDC dc, const FrameParts& f, const FrameState& s)
{
    if (empty(f.caption))
        return;
    fill(dc, f.caption, s.active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    // The title ends two pixels before the leftmost box present. If boxes leave no room, the text
    // rectangle comes out empty or inverted and the title is skipped.
    LONG textRight = f.caption.right - 2;
    for (const RECT* box : {&f.minBox, &f.maxBox, &f.closeBox})
        if (!empty(*box))
            textRight = std::min(textRight, box->left - 2);
    RECT text{f.caption.left + 4, f.caption.top, textRight, f.caption.bottom};
    if (!s.title.empty() && !empty(text)) {
        HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(s.active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        DrawTextW(dc, s.title.c_str(), static_cast<int>(s.title.size()), &text,
                  DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        // The stock font is swapped out again before the boxes are drawn, so the caller's font is
        // back in the context.
        SelectObject(dc, oldFont);
    }
    if (!empty(f.closeBox)) {
        button(dc, f.closeBox, false);
        closeGlyph(dc, f.closeBox);
    }
    if (!empty(f.maxBox)) {
        button(dc, f.maxBox, false);
        maxGlyph(dc, f.maxBox, (s.style & WS_MAXIMIZE) != 0);
    }
    if (!empty(f.minBox)) {
        button(dc, f.minBox, false);
        minGlyph(dc, f.minBox);
    }
}

void paintEdges(HDC dc, const FrameParts& f, const FrameState& s)
{
    if (f.edges == 0)
        return;
    // Starts below the caption if there is one, else at the outer border. The client edge goes
    // outside the static edge, and together they take the width that innerEdges reserved.
    const LONG top = empty(f.caption) ? f.border : f.caption.bottom;
    RECT r{f.border, top, std::max<LONG>(f.border, s.width - f.border), std::max<LONG>(top, s.height - f.border)};
    if (s.exStyle & WS_EX_CLIENTEDGE) {
        sunken(dc, r);
        r = inset(r, kEdge);
    }
    if (s.exStyle & WS_EX_STATICEDGE)
        ring(dc, r, COLOR_3DSHADOW, COLOR_3DHIGHLIGHT);
}

void paintScrollBar(HDC dc, const RECT& bar, bool vertical, const ScrollBar& s)
{
    if (empty(bar))
        return;
    // The same layout function serves mouse presses, so what is drawn is what can be hit.
    const ScrollLayout l = scrollLayoutOf(bar, vertical, s);
    // An empty thumb means there is nowhere to scroll: the arrows turn grey and the track stays
    // bare.
    const bool scrollable = !empty(l.thumb);
    const int glyph = scrollable ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
    button(dc, l.lineUp, s.pressed == kLineUp);
    triangle(dc, l.lineUp, vertical ? Arrow::Up : Arrow::Left, glyph);
    button(dc, l.lineDown, s.pressed == kLineDown);
    triangle(dc, l.lineDown, vertical ? Arrow::Down : Arrow::Right, glyph);
    fill(dc, l.track, COLOR_SCROLLBAR);
    if (!scrollable)
        return;
    // The part of the track held down shows dark.
    if (s.pressed == kPageUp)
        fill(dc, vertical ? RECT{l.track.left, l.track.top, l.track.right, l.thumb.top}
                          : RECT{l.track.left, l.track.top, l.thumb.left, l.track.bottom},
             COLOR_3DDKSHADOW);
    if (s.pressed == kPageDown)
        fill(dc, vertical ? RECT{l.track.left, l.thumb.bottom, l.track.right, l.track.bottom}
                          : RECT{l.thumb.right, l.track.top, l.track.right, l.track.bottom},
             COLOR_3DDKSHADOW);
    // Drawn last, over the track's fill.
    button(dc, l.thumb, false);
}

} // namespace

namespace platform::user {

// A window DC has its origin at the window's corner, which matches the coordinates of
// framePartsOf.
LRESULT defaultNcPaint(HWND window)
{
    HDC dc = GetWindowDC(window);
    if (!dc)
        return 0;
    paintFrameInto(window, dc);
    ReleaseDC(window, dc);
    return 0;
}

// `dc` must use window coordinates. The window's state is copied under the lock and the drawing is
// done from the copy after it is released, so slow painting does not hold up other threads and the
// window may change or go meanwhile.
void paintFrameInto(HWND window, HDC dc)
{
    FrameState s;
    FrameParts f;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w || !w->hasFrame())
            return;
        s.style = w->style;
        s.exStyle = w->exStyle;
        s.width = w->width();
        s.height = w->height();
        const WindowRecord* top = topLevelLocked(*w);
        s.active = top->queue && top->queue->active == top->handle;
        s.title = w->text;
        s.hscroll = w->hscroll;
        s.vscroll = w->vscroll;
        f = framePartsOf(s.style, s.exStyle, s.width, s.height);
    }
    // Saving the context lets RestoreDC undo the clipping below as well as the text colour and
    // background mode set for the title.
    const int saved = SaveDC(dc);
    // Keeps the client area's pixels untouched, so repainting the frame cannot wipe out what the
    // window drew there.
    ExcludeClipRect(dc, f.client.left, f.client.top, f.client.right, f.client.bottom);
    paintOuterFrame(dc, f, s);
    paintCaption(dc, f, s);
    paintEdges(dc, f, s);
    paintScrollBar(dc, f.vscroll, true, s.vscroll);
    paintScrollBar(dc, f.hscroll, false, s.hscroll);
    fill(dc, f.corner, COLOR_BTNFACE);
    RestoreDC(dc, saved);
}

} // namespace platform::user
