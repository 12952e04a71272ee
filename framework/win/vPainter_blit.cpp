// The painter's copies from other contexts: straight, stretched, tiled, masked and blended.

#include "framework/win/vPainter.h"

#include "framework/win/msimg32Lib.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"

#include <algorithm>

namespace vwin {

namespace {

using AlphaBlendCall = BOOL (*)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);
using TransparentBltCall = BOOL (*)(HDC, int, int, int, int, HDC, int, int, int, int, UINT);

// Calls `tile(x, y, w, h, sx, sy)` for every piece of the source (pw x ph) repeated over the
// rectangle, its (ox, oy) at (x, y): bands from the top, tiles from the left, the last ones cut.
template <typename F>
void forEachTile(int x, int y, int w, int h, int pw, int ph, int ox, int oy, F&& tile)
{
    ox = ((ox % pw) + pw) % pw;
    oy = ((oy % ph) + ph) % ph;
    for (int by = y, sy = oy; by < y + h; sy = 0) {
        const int bh = std::min(ph - sy, y + h - by);
        for (int bx = x, sx = ox; bx < x + w; sx = 0) {
            const int bw = std::min(pw - sx, x + w - bx);
            tile(bx, by, bw, bh, sx, sy);
            bx += bw;
        }
        by += bh;
    }
}

} // namespace

void vPainter::blit(int x, int y, int w, int h, HDC src, int sx, int sy)
{
    if (_dc && src)
        BitBlt(_dc, x, y, w, h, src, sx, sy, SRCCOPY);
}

void vPainter::paraBlit(int x1, int y1, int x2, int y2, int x3, int y3, HDC src, int sx, int sy, int sw, int sh)
{
    if (!_dc || !src)
        return;
    const POINT corners[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
    PlgBlt(_dc, corners, src, sx, sy, sw, sh, nullptr, 0, 0);
}

void vPainter::stretch(int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh)
{
    if (!_dc || !src || sw <= 0 || sh <= 0)
        return;
    SetStretchBltMode(_dc, COLORONCOLOR);
    StretchBlt(_dc, x, y, w, h, src, sx, sy, sw, sh, SRCCOPY);
}

void vPainter::drawPixmap(int x, int y, int w, int h, const vPainter& src, int sx, int sy)
{
    blit(x, y, w, h, src._dc, sx, sy);
}

void vPainter::drawPixmap(int x, int y, const vPainter& src)
{
    blit(x, y, src.width(), src.height(), src._dc, 0, 0);
}

void vPainter::drawTiledPixmap(int x, int y, int w, int h, const vPainter& src, int ox, int oy)
{
    if (!_dc || !src._dc || src.width() < 1 || src.height() < 1 || w < 1 || h < 1)
        return;
    forEachTile(x, y, w, h, src.width(), src.height(), ox, oy, [&](int tx, int ty, int tw, int th, int sx, int sy) {
        BitBlt(_dc, tx, ty, tw, th, src._dc, sx, sy, SRCCOPY);
    });
}

void vPainter::maskPixmap(int x, int y, int w, int h, HDC src, int sx, int sy, uint32_t transparent)
{
    if (!_dc || !src)
        return;
    auto transparentBlt = reinterpret_cast<TransparentBltCall>(msimg32Lib.symbol(u"TransparentBlt"));
    if (!transparentBlt) {
        blit(x, y, w, h, src, sx, sy);
        return;
    }
    transparentBlt(_dc, x, y, w, h, src, sx, sy, w, h, transparent);
}

void vPainter::mergePixmap(int x, int y, int w, int h, vPainter& src, int sx, int sy, int alphaPercent, bool tiled)
{
    if (!_dc || !src._dc)
        return;
    // Looked up at every call: the library may come and go with the module holding it.
    auto alphaBlend = reinterpret_cast<AlphaBlendCall>(msimg32Lib.symbol(u"AlphaBlend"));
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(alphaPercent * 255 / 100), AC_SRC_ALPHA};
    const int pw = src.width();
    const int ph = src.height();
    bool blended = false;
    if (alphaBlend) {
        if (pw < 1 || ph < 1 || w < 1 || h < 1) {
            blended = alphaBlend(_dc, x, y, w, h, src._dc, sx, sy, w, h, blend);
        } else if (tiled) {
            forEachTile(x, y, w, h, pw, ph, sx, sy, [&](int tx, int ty, int tw, int th, int tsx, int tsy) {
                blended = alphaBlend(_dc, tx, ty, tw, th, src._dc, tsx, tsy, tw, th, blend);
            });
        } else if (sx < pw && sy < ph) {
            w = std::min(w, pw - sx);
            h = std::min(h, ph - sy);
            if (w >= 1 && h >= 1)
                blended = alphaBlend(_dc, x, y, w, h, src._dc, sx, sy, w, h, blend);
        }
    }
    if (blended)
        return;
    // Without the blending call, or when it failed: the picture at least, opaque.
    if (tiled)
        drawTiledPixmap(x, y, w, h, src, sx, sy);
    else
        blit(x, y, w, h, src._dc, sx, sy);
}

void vPainter::mergePixmap(int x, int y, vPainter& src, int sx, int sy, int alphaPercent, bool tiled)
{
    mergePixmap(x, y, src.width(), src.height(), src, sx, sy, alphaPercent, tiled);
}

} // namespace vwin
