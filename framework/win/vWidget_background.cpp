// The widget's background (colours and pixmaps, plain, tiled, stretched or merged by their alpha,
// aligned to an origin window), the hit test that makes see-through parts pass the mouse on, and
// the window's shape.

#include "framework/win/vWidget.h"

#include "framework/win/vPainter.h"
#include "platform/gdi/regions.h"
#include "platform/user/messages.h"

namespace vwin {

namespace {

// From this mode on the background is see-through where the pixmap is.
constexpr int kMergedMode = 288;
constexpr int kColorMode = 256;
constexpr int kPixmapMode = 272;
constexpr int kTiledMode = 273;
constexpr int kStretchedMode = 274;
constexpr int kMergedTiledMode = 289;
constexpr int kInvisibleMode = 305;

// The pixmap's own size: the painter's follows its mapping.
int pixelWidth(const vPixmap& p)
{
    return p.pixels() ? p.bitmapInfo().bmiHeader.biWidth : 0;
}

int pixelHeight(const vPixmap& p)
{
    return p.pixels() ? p.bitmapInfo().bmiHeader.biHeight : 0;
}

int wrap(int v, int n)
{
    const int r = v % n;
    return r < 0 ? r + n : r;
}

} // namespace

void vWidget::applyEraseMode(int mode)
{
    _eraseMode = mode;
    const DWORD ex = mode >= kMergedMode ? (_exStyle | WS_EX_TRANSPARENT) : (_exStyle & ~WS_EX_TRANSPARENT);
    if (ex != _exStyle)
        setExStyle(ex);
}

void vWidget::setEraseMode(int mode)
{
    if (mode != _eraseMode)
        applyEraseMode(mode);
    invalidate();
}

void vWidget::setEraseColor(uint32_t color)
{
    if (color == _eraseColor && _eraseMode == kColorMode)
        return;
    _eraseColor = color;
    applyEraseMode(kColorMode);
    invalidate();
}

void vWidget::setErasePixmap(vPixmap& p, bool tiled)
{
    const uint32_t* pixels = p.getPixels();
    if (!pixels || pixelWidth(p) < 1 || pixelHeight(p) < 1) {
        applyEraseMode(0);
        invalidate();
        return;
    }
    _erasePixmap.copy(p);
    // A pixmap whose alpha bytes differ is merged by them; one of a single alpha covers.
    bool varies = false;
    const size_t n = static_cast<size_t>(pixelWidth(p)) * static_cast<size_t>(pixelHeight(p));
    for (size_t i = 1; i < n && !varies; ++i)
        varies = (pixels[i] >> 24) != (pixels[0] >> 24);
    if (varies) {
        _erasePixmap.preMultiply();
        applyEraseMode(tiled ? kMergedTiledMode : kMergedMode);
    } else {
        applyEraseMode(tiled ? kTiledMode : kPixmapMode);
    }
    invalidate();
}

void vWidget::setOrigin(HWND w)
{
    if (w == _origin)
        return;
    _origin = w;
    invalidate();
}

void vWidget::eraseEvent(vPainter& painter, const vRect& area)
{
    const int mode = _eraseMode;
    if (mode == 0 || mode == kInvisibleMode || area.width() <= 0 || area.height() <= 0)
        return;
    if (mode < kPixmapMode) {
        painter.fillRect(area, mode == kColorMode ? _eraseColor : vPainter::sysColor(static_cast<unsigned>(mode)));
        return;
    }
    if (mode > kMergedTiledMode || !_erasePixmap.pixels())
        return;
    // The source point: the area's corner, in the origin window's coordinates when there is one,
    // so a child holding its parent's picture continues it.
    POINT source{area.left, area.top};
    if (_origin)
        MapWindowPoints(winId(), _origin, &source, 1);
    const int x = area.left;
    const int y = area.top;
    const int w = area.width();
    const int h = area.height();
    switch (mode) {
    case kMergedTiledMode:
        painter.mergePixmap(x, y, w, h, _erasePixmap, source.x, source.y, 100, true);
        break;
    case kMergedMode:
        painter.mergePixmap(x, y, w, h, _erasePixmap, source.x, source.y, 100, false);
        break;
    case kStretchedMode:
        painter.stretch(0, 0, width(), height(), _erasePixmap, 0, 0, pixelWidth(_erasePixmap), pixelHeight(_erasePixmap));
        break;
    case kTiledMode:
        painter.drawTiledPixmap(x, y, w, h, _erasePixmap, source.x, source.y);
        break;
    case kPixmapMode:
        painter.drawPixmap(x, y, w, h, _erasePixmap, source.x, source.y);
        break;
    default:
        break;
    }
}

int vWidget::hitTest(int x, int y)
{
    HWND h = winId();
    if (!h)
        return -2;
    const int first = static_cast<int>(defWinProc(h, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y))));
    if (_eraseMode < kMergedMode)
        return first;
    if (first != HTNOWHERE && first != HTCLIENT && first != HTTRANSPARENT)
        return first; // the frame's parts
    if (_eraseMode == kInvisibleMode)
        return HTTRANSPARENT;
    if (!_erasePixmap.pixels())
        return first;
    POINT p{x, y};
    ScreenToClient(h, &p);
    const int pw = pixelWidth(_erasePixmap);
    const int ph = pixelHeight(_erasePixmap);
    if (_eraseMode == kMergedTiledMode && pw > 0 && ph > 0) {
        p.x = wrap(p.x, pw);
        p.y = wrap(p.y, ph);
    }
    if (p.x < 0 || p.y < 0 || p.x >= pw || p.y >= ph)
        return HTTRANSPARENT;
    return (_erasePixmap.getColorFlip(p.x, p.y) >> 24) > 16 ? HTCLIENT : HTTRANSPARENT;
}

void vWidget::setMask(HRGN region)
{
    if (HWND h = winId())
        SetWindowRgn(h, region, FALSE);
}

vRegion vWidget::mask() const
{
    HWND h = winId();
    if (!h)
        return vRegion();
    vRegion shape(0, 0, 0, 0);
    if (GetWindowRgn(h, shape) != RGN_ERROR)
        return shape;
    return vRegion(width(), height());
}

void vWidget::maskClients()
{
    HWND h = winId();
    if (!h)
        return;
    const vRect window = windowRect();
    // The frame: the window less its client area.
    vRegion shape(0, 0, window.width(), window.height());
    POINT client{0, 0};
    ClientToScreen(h, &client);
    shape.sub(client.x - window.left, client.y - window.top, width(), height());
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(c, &r);
        vRegion part(0, 0, 0, 0);
        if (GetWindowRgn(c, part) == RGN_ERROR)
            part.set(0, 0, r.right - r.left, r.bottom - r.top);
        part.move(r.left - window.left, r.top - window.top);
        shape.add(part);
    }
    SetWindowRgn(h, shape.detach(), FALSE);
}

} // namespace vwin
