// The non-client area: what a window's frame is made of, the client area it leaves, and which
// part of it lies under a point. The frame follows the window's styles: an outer frame (sizing,
// dialog or a plain border), a caption with its boxes, client and static edges, and the window's
// own scroll bars, from the outside in.

#include "platform/user/internal/frameMetrics.h"
#include "platform/user/internal/windowSystem.h"

#include <algorithm>

using namespace platform::user;
using platform::internal::rectContains;
using platform::internal::systemLock;

namespace {

// Divides a window's rectangle into frame parts and answers questions about them. framePartsOf
// peels the window from the outside in, each step shrinking one working rectangle until the client
// area is left, and the default WM_NCCALCSIZE and hit-test handlers both rely on it, so size and
// hits agree. Scroll bars are split further by scrollLayoutOf, whose result scrollPartAt searches.
// Parts are in window coordinates, and a part the window lacks is an empty rectangle.
bool empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// The first match wins, so order matters: WS_CAPTION includes the WS_DLGFRAME and WS_BORDER bits,
// so a captioned window without a sizing frame gets the dialog frame and not the plain border.
int outerBorder(DWORD style, DWORD exStyle)
{
    if (style & WS_THICKFRAME)
        return kSizingFrame;
    if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        return kDialogFrame;
    if (style & WS_BORDER)
        return kBorder;
    return 0;
}

int innerEdges(DWORD exStyle)
{
    return ((exStyle & WS_EX_CLIENTEDGE) ? kEdge : 0) + ((exStyle & WS_EX_STATICEDGE) ? kBorder : 0);
}

int captionHeight(DWORD style, DWORD exStyle)
{
    // WS_CAPTION is two bits, so both must be set; a test for non-zero would give a caption to a
    // window with just WS_BORDER.
    if ((style & WS_CAPTION) != WS_CAPTION)
        return 0;
    return (exStyle & WS_EX_TOOLWINDOW) ? kSmallCaption : kCaption;
}

} // namespace

namespace platform::user {

FrameParts framePartsOf(DWORD style, DWORD exStyle, LONG width, LONG height)
{
    FrameParts f;
    // A maximised window shows no outer frame: its caption and client area fill its monitor's
    // work area exactly, and nothing of it reaches a neighbouring screen.
    const bool maximized = (style & WS_MAXIMIZE) != 0;
    f.border = maximized ? 0 : outerBorder(style, exStyle);
    f.sizing = !maximized && (style & WS_THICKFRAME) != 0;
    f.edges = innerEdges(exStyle);
    RECT r{0, 0, std::max<LONG>(width, 0), std::max<LONG>(height, 0)};
    // The far sides never pass the near ones: a width of 6 with a border of 4 gives left 4 and
    // right 4, an empty rectangle and not an inverted one.
    r = RECT{r.left + f.border, r.top + f.border, std::max(r.left + f.border, r.right - f.border),
             std::max(r.top + f.border, r.bottom - f.border)};

    if (const int caption = captionHeight(style, exStyle)) {
        f.caption = RECT{r.left, r.top, r.right, std::min(r.top + caption, r.bottom)};
        r.top = f.caption.bottom;
        if ((style & WS_SYSMENU) && !empty(f.caption)) {
            // Boxes as high as the caption allows, a little wider than high, right-aligned.
            const LONG h = std::max<LONG>(caption - 4, 0);
            const LONG w = h + 2;
            const LONG top = f.caption.top + 2;
            LONG right = f.caption.right - 2;
            // Boxes are placed from the right. With a caption 18 high that ends at x = 100, a box
            // is 14 by 16: close spans 82 to 98, maximise 64 to 80 and minimise 48 to 64, touching
            // its neighbour.
            f.closeBox = RECT{right - w, top, right, top + h};
            right = f.closeBox.left - 2;
            if ((style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) && !(exStyle & WS_EX_TOOLWINDOW)) {
                f.maxBox = RECT{right - w, top, right, top + h};
                f.minBox = RECT{f.maxBox.left - w, top, f.maxBox.left, top + h};
            }
            // A box that would stick out past the caption's left end is dropped whole, so it is
            // neither painted nor hit.
            for (RECT* box : {&f.closeBox, &f.maxBox, &f.minBox})
                if (box->left < f.caption.left)
                    *box = RECT{0, 0, 0, 0};
        }
    }
    r = RECT{r.left + f.edges, r.top + f.edges, std::max(r.left + f.edges, r.right - f.edges),
             std::max(r.top + f.edges, r.bottom - f.edges)};

    // A bar takes its room only where there is room for it.
    const bool vertical = (style & WS_VSCROLL) && r.right - r.left >= kScrollBar;
    const bool horizontal = (style & WS_HSCROLL) && r.bottom - r.top >= kScrollBar;
    if (vertical)
        f.vscroll = RECT{r.right - kScrollBar, r.top, r.right, r.bottom};
    if (horizontal)
        f.hscroll = RECT{r.left, r.bottom - kScrollBar, r.right, r.bottom};
    if (vertical && horizontal) {
        f.vscroll.bottom = f.hscroll.top;
        f.hscroll.right = f.vscroll.left;
        f.corner = RECT{f.vscroll.left, f.hscroll.top, f.vscroll.right, f.hscroll.bottom};
    }
    if (vertical)
        r.right = f.vscroll.left;
    if (horizontal)
        r.bottom = f.hscroll.top;
    f.client = r;
    return f;
}

// The four members are thicknesses per side, not a rectangle. Scroll bars and the maximised state
// are left out, unlike in framePartsOf.
RECT frameThickness(DWORD style, DWORD exStyle)
{
    const LONG side = outerBorder(style, exStyle) + innerEdges(exStyle);
    return RECT{side, side + captionHeight(style, exStyle), side, side};
}

// The highest position the bar can reach, with the last page just filling the view: 0 to 99 with a
// page of 10 stops at 90. A page of 0 allows 99, and a page larger than the range gives the
// minimum.
int scrollLimit(const ScrollBar& s)
{
    return std::max(s.min, s.max - std::max(s.page - 1, 0));
}

ScrollLayout scrollLayoutOf(const RECT& bar, bool vertical, const ScrollBar& s)
{
    ScrollLayout l;
    l.vertical = vertical;
    // Along the bar: its start, its end and its thickness.
    const LONG from = vertical ? bar.top : bar.left;
    const LONG to = vertical ? bar.bottom : bar.right;
    const LONG length = to - from;
    // On a short bar the arrows share the length and never overlap.
    const LONG arrow = std::min<LONG>(kScrollArrow, length / 2);
    auto span = [&](LONG a, LONG b) {
        return vertical ? RECT{bar.left, a, bar.right, b} : RECT{a, bar.top, b, bar.bottom};
    };
    l.lineUp = span(from, from + arrow);
    l.lineDown = span(to - arrow, to);
    l.track = span(from + arrow, to - arrow);

    const LONG track = length - 2 * arrow;
    const int limit = scrollLimit(s);
    if (limit <= s.min || track <= 0)
        return l; // nothing to scroll: no thumb
    const long long range = static_cast<long long>(s.max) - s.min + 1;
    // The thumb takes the page's share of the track: a track of 200, a range of 100 and a page of
    // 10 give 20 pixels. The product is widened to 64 bits because large ranges would overflow a
    // LONG.
    LONG thumb = s.page > 0 ? static_cast<LONG>(track * static_cast<long long>(s.page) / range) : kScrollArrow;
    thumb = std::max<LONG>(thumb, kMinThumb);
    if (thumb >= track)
        return l;
    const int at = std::clamp(s.tracking ? s.trackPos : s.pos, s.min, limit);
    // Spreads the positions over the pixels the thumb can travel. With a track of 200, a thumb of
    // 20 and a limit of 90, position 45 gives 180 * 45 / 90 = 90, and position 90 gives 180, the
    // track's end. The early return above keeps the divisor positive.
    const LONG offset = static_cast<LONG>((track - thumb) * static_cast<long long>(at - s.min) / (limit - s.min));
    l.thumb = span(from + arrow + offset, from + arrow + offset + thumb);
    return l;
}

ScrollPart scrollPartAt(const ScrollLayout& l, POINT p)
{
    if (rectContains(l.lineUp, p))
        return kLineUp;
    if (rectContains(l.lineDown, p))
        return kLineDown;
    if (!rectContains(l.track, p))
        return kNoPart;
    if (empty(l.thumb))
        return kNoPart; // an empty track does nothing
    if (rectContains(l.thumb, p))
        return kThumb;
    const LONG at = l.vertical ? p.y : p.x;
    return at < (l.vertical ? l.thumb.top : l.thumb.left) ? kPageUp : kPageDown;
}

RECT askClientRect(HWND window, const RECT& rect)
{
    RECT r = rect;
    sendMessage(window, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
    // The answer is held inside the window, whatever the procedure said.
    const LONG w = rect.right - rect.left;
    const LONG h = rect.bottom - rect.top;
    RECT c{r.left - rect.left, r.top - rect.top, r.right - rect.left, r.bottom - rect.top};
    // The near side is clamped first and then bounds the far side: in a window 100 wide, an answer
    // of 120 to 50 becomes 100 to 100, which is empty. `rect` itself must not be inverted, as
    // std::clamp needs ordered bounds.
    c.left = std::clamp<LONG>(c.left, 0, w);
    c.top = std::clamp<LONG>(c.top, 0, h);
    c.right = std::clamp<LONG>(c.right, c.left, w);
    c.bottom = std::clamp<LONG>(c.bottom, c.top, h);
    return c;
}

// Reads a RECT at lParam whichever form of WM_NCCALCSIZE was sent, as the longer structure also
// begins with the proposed window rectangle. The size comes from that rectangle and not from the
// record, which may still hold the old size.
LRESULT defaultNcCalcSize(HWND window, LPARAM lParam)
{
    auto* r = reinterpret_cast<RECT*>(lParam);
    if (!r)
        return 0;
    DWORD style;
    DWORD exStyle;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w)
            return 0;
        style = w->style;
        exStyle = w->exStyle;
    }
    const FrameParts f = framePartsOf(style, exStyle, r->right - r->left, r->bottom - r->top);
    *r = RECT{r->left + f.client.left, r->top + f.client.top, r->left + f.client.right, r->top + f.client.bottom};
    return 0;
}

LRESULT defaultNcHitTest(HWND window, LPARAM lParam)
{
    FrameParts f;
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    LONG width;
    LONG height;
    bool maximized;
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w)
            return HTNOWHERE;
        const POINT o = windowOriginLocked(*w);
        p = POINT{p.x - o.x, p.y - o.y};
        width = w->width();
        height = w->height();
        if (!rectContains(RECT{0, 0, width, height}, p))
            return HTNOWHERE;
        if (w->region && !w->region->intersects(RECT{p.x, p.y, p.x + 1, p.y + 1}))
            return HTNOWHERE;
        f = framePartsOf(w->style, w->exStyle, width, height);
        maximized = (w->style & WS_MAXIMIZE) != 0;
    }
    if (rectContains(f.client, p))
        return HTCLIENT;
    if (rectContains(f.vscroll, p))
        return HTVSCROLL;
    if (rectContains(f.hscroll, p))
        return HTHSCROLL;
    if (rectContains(f.closeBox, p))
        return HTCLOSE;
    if (rectContains(f.maxBox, p))
        return HTMAXBUTTON;
    if (rectContains(f.minBox, p))
        return HTMINBUTTON;
    if (rectContains(f.caption, p))
        return HTCAPTION;
    const int b = f.border;
    const bool onLeft = p.x < b;
    const bool onRight = p.x >= width - b;
    const bool onTop = p.y < b;
    const bool onBottom = p.y >= height - b;
    // Inner edges and the square between two scroll bars also end up here and count as plain
    // border, as they lie inside the sizing band.
    if (!f.sizing || maximized || !(onLeft || onRight || onTop || onBottom))
        return HTBORDER;
    // Near a corner the frame sizes both ways.
    const bool left = p.x < kSizingCorner;
    const bool right = p.x >= width - kSizingCorner;
    const bool top = p.y < kSizingCorner;
    const bool bottom = p.y >= height - kSizingCorner;
    // The point must be in the band on one side and within kSizingCorner of both. In a tiny window
    // several corners can match, and the first one tested wins.
    if ((onTop || onLeft) && top && left)
        return HTTOPLEFT;
    if ((onTop || onRight) && top && right)
        return HTTOPRIGHT;
    if ((onBottom || onLeft) && bottom && left)
        return HTBOTTOMLEFT;
    if ((onBottom || onRight) && bottom && right)
        return HTBOTTOMRIGHT;
    if (onLeft)
        return HTLEFT;
    if (onRight)
        return HTRIGHT;
    return onTop ? HTTOP : HTBOTTOM;
}

} // namespace platform::user
