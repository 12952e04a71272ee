// The painter's coordinate mapping.

#include "framework/win/vPainter.h"

#include "platform/gdi/dc.h"
#include "platform/user/window.h"

namespace vwin {

void vPainter::move(int x, int y)
{
    if (!_dc)
        return;
    // SetWorldTransform fails unless the context is in advanced graphics mode, so this comes
    // first.
    SetGraphicsMode(_dc, GM_ADVANCED);
    SetMapMode(_dc, MM_TEXT);
    // An identity matrix with an offset. It replaces the earlier shift, so calling move(10, 0)
    // twice shifts by 10, not 20.
    const XFORM shift{1, 0, 0, 1, static_cast<float>(x), static_cast<float>(y)};
    SetWorldTransform(_dc, &shift);
}

void vPainter::move(HWND from, int x, int y)
{
    if (_window && from) {
        POINT p{x, y};
        ClientToScreen(from, &p);
        ScreenToClient(_window, &p);
        x = p.x;
        y = p.y;
    }
    move(x, y);
}

void vPainter::mapPixel()
{
    if (!_dc)
        return;
    SetMapMode(_dc, MM_TEXT);
    _width = GetDeviceCaps(_dc, HORZRES);
    _height = GetDeviceCaps(_dc, VERTRES);
}

void vPainter::mapLoMetric(bool yUp)
{
    if (!_dc)
        return;
    // HORZSIZE is in millimetres, so 300 mm gives 3000 units of a tenth.
    _width = GetDeviceCaps(_dc, HORZSIZE) * 10;
    _height = GetDeviceCaps(_dc, VERTSIZE) * 10;
    if (yUp) {
        SetMapMode(_dc, MM_LOMETRIC);
        return;
    }
    // The same units with y growing downwards.
    SetMapMode(_dc, MM_ANISOTROPIC);
    // Extents count only in a scalable mapping mode, hence after SetMapMode.
    SetWindowExtEx(_dc, _width, _height, nullptr);
    SetViewportExtEx(_dc, GetDeviceCaps(_dc, HORZRES), GetDeviceCaps(_dc, VERTRES), nullptr);
}

void vPainter::mapSize(int w, int h)
{
    if (!_dc || (w == 0 && h == 0))
        return;
    const int horz = GetDeviceCaps(_dc, HORZRES);
    const int vert = GetDeviceCaps(_dc, VERTRES);
    // A side of 0 follows from the device's proportions: at 1920 x 1080, h = 540 gives w = 960.
    if (w == 0)
        w = horz * h / vert;
    if (h == 0)
        h = vert * w / horz;
    SetMapMode(_dc, MM_ANISOTROPIC);
    SetWindowExtEx(_dc, w, h, nullptr);
    SetViewportExtEx(_dc, horz, vert, nullptr);
    _width = w;
    _height = h;
}

} // namespace vwin
