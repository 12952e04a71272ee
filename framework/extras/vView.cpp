/*
 * Shows content that may be larger than the widget and scrolls it. `origin` holds the negated
 * scroll position, and _contentRight and _contentBottom are the origin plus the content size, so
 * code that moves the origin also sets them again. The wheel, the scroll bars and resizing work
 * through that origin, after which layoutContents() places the contents child, if there is one,
 * and invalidate() asks for painting. Drawing and mouse input end in drawContents() and
 * contentsMouseEvent(), both in content coordinates, called by the view itself or by its vContents
 * child.
 */
#include "framework/extras/vView.h"

#include "framework/win/vMouseEvent.h"
#include "framework/win/vPainter.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

#include <algorithm>

namespace vwin {

namespace {

// Flags of 0 stand for the defaults, so a caller cannot ask for no flags at all.
uint32_t flagsFor(vWidget* parent, uint32_t flags)
{
    if (flags)
        return flags;
    return parent ? widgetFlag::tabStop : widgetFlag::topLevelDefaults;
}

} // namespace

vView::vView(vWidget* parent, uint32_t flags) : vWidget(parent, u"", flagsFor(parent, flags))
{
#ifdef V_FRAMEWORK_CUTTER
    setContentsChild(new vContents(this));
#endif
    resizeContents(0, 0, true);
    scrollTo(0, 0);
}

vView::~vView()
{
    // The child is deleted while the view's own members still exist, and the pointer is cleared so
    // that nothing later in the destruction finds it.
    delete _contentsChild;
    _contentsChild = nullptr;
    contentsPixmap.done();
}

bool vView::winEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    return vWidget::winEvent(window, message, wParam, lParam, result);
}

// The view owns the child: the former one is deleted here, the last one in the destructor. Passing
// the present child again must change nothing, or it would be deleted and then kept. Null makes
// the view draw its content itself.
void vView::setContentsChild(vWidget* child)
{
    if (child == _contentsChild)
        return;
    delete _contentsChild;
    _contentsChild = child;
    layoutContents();
}

HWND vView::viewport()
{
    return _contentsChild ? _contentsChild->winId() : winId();
}

// Bar 0 is the horizontal one and bar 1 the vertical; the two-element arrays below are indexed the
// same way.
int vView::clientSize(int bar) const
{
    const vRect r = clientRect();
    return bar == 0 ? r.width() : r.height();
}

void vView::layoutContents()
{
    if (_contentsChild)
        _contentsChild->setGeometry(origin.x, origin.y, contentsWidth(), contentsHeight());
}

// A negative height keeps the present one. A negative width does too, unless `adjust` is set: then
// the content becomes as wide as the client area. The scroll bars are touched only with `adjust`.
void vView::resizeContents(int w, int h, bool adjust)
{
    if (h < 0)
        h = contentsHeight();
    if (w < 0)
        w = adjust ? clientSize(0) : contentsWidth();
    // The origin stays and the far edges move: an origin.x of -30 and a width of 200 put the right
    // edge at 170.
    _contentRight = origin.x + w;
    _contentBottom = origin.y + h;
    contentsPixmap.create(w, h, 32);
    if (adjust) {
        const bool enabled[2] = {_horizontalBar, _verticalBar};
        const int size[2] = {w, h};
        const int scrolled[2] = {contentsX(), contentsY()};
        for (int bar = 0; bar < 2; ++bar) {
            if (!enabled[bar])
                continue;
            const int client = clientSize(bar);
            // A view scrolled over content that now fits goes back to its start on the bar.
            const int pos = size[bar] < client && scrolled[bar] > 0 ? 0 : -1;
            setScrollBar(bar, true, size[bar] - 1, client, pos, true);
        }
    }
    layoutContents();
}

void vView::scrollTo(int x, int y)
{
    const int want[2] = {x, y};
    const int size[2] = {contentsWidth(), contentsHeight()};
    const int now[2] = {contentsX(), contentsY()};
    int pos[2];
    // Content 500 high in a client area of 200 scrolls to 300 at most; content that fits stays at
    // 0.
    for (int bar = 0; bar < 2; ++bar)
        pos[bar] = std::clamp(want[bar], 0, std::max(0, size[bar] - clientSize(bar)));
    if (pos[0] == now[0] && pos[1] == now[1])
        return;
    origin.set(-pos[0], -pos[1]);
    _contentRight = origin.x + size[0];
    _contentBottom = origin.y + size[1];
    for (int bar = 0; bar < 2; ++bar)
        if (pos[bar] != now[bar])
            scroll(bar, pos[bar]);
    layoutContents();
    invalidate();
    vWidget::repaint();
}

void vView::invalidate()
{
    // While updates are disabled nothing is invalidated, which lets a caller such as moveItem()
    // make several changes and repaint once.
    HWND h = winId();
    if (_updatesDisabled || !h)
        return;
    InvalidateRect(h, nullptr, FALSE);
    if (_contentsChild && _contentsChild->winId())
        InvalidateRect(_contentsChild->winId(), nullptr, FALSE);
}

void vView::invalidate(int x, int y, int w, int h)
{
    HWND window = winId();
    if (_updatesDisabled || !window)
        return;
    vRect area(x, y, w, h);
    InvalidateRect(window, area, FALSE);
    if (_contentsChild && _contentsChild->winId()) {
        // The child counts from the content's start, so the origin is taken off: y 10 with
        // origin.y at -40 is 50 in the child.
        vRect inChild(x - origin.x, y - origin.y, w, h);
        InvalidateRect(_contentsChild->winId(), inChild, FALSE);
    }
}

void vView::paintEvent(vPainter& painter)
{
    // With a child the view draws nothing itself and only hands the damaged area on, converted to
    // the child's coordinates.
    if (_contentsChild) {
        if (_contentsChild->winId()) {
            const vRect r = painter.invalidateRect();
            vRect inChild(r.left - origin.x, r.top - origin.y, r.width(), r.height());
            InvalidateRect(_contentsChild->winId(), inChild, FALSE);
        }
        return;
    }
    painter.move(origin.x, origin.y);
    drawContents(painter);
}

void vView::eraseEvent(vPainter& painter, const vRect& area)
{
    if (_eraseMode == 0)
        return;
    const vRect client = clientRect();
    // Only beside and below the content: the content paints its own area.
    vRect right(_contentRight, client.top, client.right - _contentRight, client.height());
    // With a client area of 300 by 200 and content ending at 250 and 120, the strips are 50 wide
    // and 80 high. Content reaching past the client edge gives a size of 0 or less, and that strip
    // is skipped.
    vRect below(client.left, _contentBottom, client.width(), client.bottom - _contentBottom);
    for (vRect strip : {right, below}) {
        if (strip.width() <= 0 || strip.height() <= 0 || !strip.intersect(area))
            continue;
        vWidget::eraseEvent(painter, strip);
    }
}

void vView::mouseEvent(vMouseEvent& e)
{
    // vContents calls contentsMouseEvent() itself, and its coordinates are content coordinates
    // already.
    if (_contentsChild) {
        e.ignore();
        return;
    }
    // The screen point stays a screen point: receivers place menus and drags by it.
    e.set(e.x() - origin.x, e.y() - origin.y);
    contentsMouseEvent(e);
}

void vView::wheelEvent(vWheelEvent& e)
{
    // A client area 400 high gives a step of 20, so a notch moves 40 pixels, upwards for a
    // positive delta. Multiplying before dividing keeps small deltas: 30 still moves 10 pixels.
    int step = clientSize(1) / 20;
    if (step <= 1)
        step = 2;
    // One notch of 120 scrolls two steps.
    scrollTo(contentsX(), contentsY() - step * e.delta() / 60);
    e.accept();
}

void vView::resizeEvent(int, int)
{
    // Comes before layoutContents(), as it may move the origin by which the child is placed.
    updateScrollBars();
    layoutContents();
    invalidate();
}

void vView::scrollEvent(int bar, int position)
{
    // Read before the origin moves, because the far edges still belong to the old one.
    const int w = contentsWidth();
    const int h = contentsHeight();
    if (bar == 0)
        origin.x = -position;
    else if (bar == 1)
        origin.y = -position;
    _contentRight = origin.x + w;
    _contentBottom = origin.y + h;
    layoutContents();
    invalidate();
}

void vView::updateScrollBars()
{
    // With no bar and no fitting in use, both bars are taken away and the scroll position is left
    // alone.
    if (!_horizontalBar && !_verticalBar && !_fitWidth && !_fitHeight) {
        const DWORD s = style();
        if (s & WS_HSCROLL) {
            setStyle(s & ~WS_HSCROLL);
            if (HWND h = winId())
                SetWindowPos(h, nullptr, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        }
        _verticalScale = 1.0;
        setScrollBar(0, false, 0, 0, 0, true);
        setScrollBar(1, false, 0, 0, 0, true);
        return;
    }
    const bool enabled[2] = {_horizontalBar, _verticalBar};
    const bool fit[2] = {_fitWidth, _fitHeight};
    int size[2] = {contentsWidth(), contentsHeight()};
    int pos[2] = {contentsX(), contentsY()};
    bool show[2];
    for (int bar = 0; bar < 2; ++bar) {
        const int client = clientSize(bar);
        // A fitted direction takes the client size as its content size, so it has nothing to
        // scroll and shows no bar.
        if (fit[bar])
            size[bar] = client;
        show[bar] = enabled[bar] && !fit[bar] && size[bar] > client;
        // Pulls the content back when the view has grown past its end: size 500, position 300 and
        // client 250 reach 550, so the position becomes 250.
        if (pos[bar] + client > size[bar])
            pos[bar] = std::max(0, size[bar] - client);
    }
    origin.set(-pos[0], -pos[1]);
    _contentRight = origin.x + size[0];
    _contentBottom = origin.y + size[1];
    // The client size is asked for again for each bar, since showing the first can take room from
    // the second.
    for (int bar = 0; bar < 2; ++bar)
        setScrollBar(bar, show[bar], size[bar], clientSize(bar), pos[bar], true);
}

void vView::drawContents(vPainter&)
{
}

void vView::contentsMouseEvent(vMouseEvent&)
{
}

void vView::setHorizontalBarEnabled(bool on)
{
    _horizontalBar = on;
    updateScrollBars();
}

void vView::setVerticalBarEnabled(bool on)
{
    _verticalBar = on;
    updateScrollBars();
}

void vView::setFitWidth(bool on)
{
    _fitWidth = on;
    updateScrollBars();
}

void vView::setFitHeight(bool on)
{
    _fitHeight = on;
    updateScrollBars();
}

#ifdef V_FRAMEWORK_CUTTER

vView::vContents::vContents(vView* view) : vWidget(view, u"contents", widgetFlag::visible), _view(view)
{
}

void vView::vContents::paintEvent(vPainter& painter)
{
    _view->drawContents(painter);
}

void vView::vContents::wheelEvent(vWheelEvent& e)
{
    // The scroll position belongs to the view, so the wheel over the child is handled there.
    _view->wheelEvent(e);
}

void vView::vContents::mouseEvent(vMouseEvent& e)
{
    if (e.action() == vMouseEvent::actionPress && e.button() == 1)
        setFocus();
    _view->contentsMouseEvent(e);
}

#endif

} // namespace vwin
