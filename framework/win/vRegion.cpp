/*
 * Holds one platform region and changes it in place through the platform's region calls.
 * Rectangles come as position and size and are turned into edges by addition. The add and set
 * methods make a region when there is none, while sub, cut and move then do nothing.
 */
#include "framework/win/vRegion.h"

#include "framework/win/vRect.h"
#include "platform/gdi/regions.h"

namespace vwin {

vRegion::vRegion(HRGN r)
{
    if (!r)
        return;
    // CombineRgn needs an existing region as its target, so an empty one is made first and then
    // overwritten; r stays with the caller.
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    if (copy && CombineRgn(copy, r, nullptr, RGN_COPY) == RGN_ERROR) {
        DeleteObject(copy);
        copy = nullptr;
    }
    _region.reset(copy, true);
}

vRegion::vRegion(int w, int h) : vRegion(0, 0, w, h) {}

vRegion::vRegion(int x, int y, int w, int h) : _region(CreateRectRgn(x, y, x + w, y + h), true) {}

void vRegion::add(int x, int y, int w, int h)
{
    if (!_region.get()) {
        set(x, y, w, h);
        return;
    }
    combineRect(x, y, w, h, RGN_OR);
}

void vRegion::add(HRGN r)
{
    if (!r)
        return;
    if (!_region.get()) {
        *this = vRegion(r);
        return;
    }
    CombineRgn(_region.get(), _region.get(), r, RGN_OR);
}

void vRegion::sub(int x, int y, int w, int h)
{
    combineRect(x, y, w, h, RGN_XOR);
}

void vRegion::cut(int x, int y, int w, int h)
{
    combineRect(x, y, w, h, RGN_AND);
}

void vRegion::set(int x, int y, int w, int h)
{
    if (_region.get())
        SetRectRgn(_region.get(), x, y, x + w, y + h);
    else
        _region.reset(CreateRectRgn(x, y, x + w, y + h), true);
}

void vRegion::move(int dx, int dy)
{
    if (_region.get())
        OffsetRgn(_region.get(), dx, dy);
}

bool vRegion::ptIn(int x, int y) const
{
    return _region.get() && PtInRegion(_region.get(), x, y);
}

void vRegion::get(int& x, int& y, int& w, int& h) const
{
    RECT box;
    // An existing region that is empty yields NULLREGION, not an error, so it reports a size of 0
    // rather than -1.
    if (!_region.get() || GetRgnBox(_region.get(), &box) == RGN_ERROR) {
        x = y = w = h = -1;
        return;
    }
    x = box.left;
    y = box.top;
    w = box.right - box.left;
    h = box.bottom - box.top;
}

void vRegion::get(vRect& r) const
{
    RECT box{0, 0, 0, 0};
    if (_region.get())
        GetRgnBox(_region.get(), &box);
    r = vRect(box);
}

void vRegion::combineRect(int x, int y, int w, int h, int mode)
{
    if (!_region.get())
        return;
    HRGN rect = CreateRectRgn(x, y, x + w, y + h);
    CombineRgn(_region.get(), _region.get(), rect, mode);
    // The combined shape is held by _region, so the temporary rectangle must be deleted here or
    // its handle leaks.
    DeleteObject(rect);
}

} // namespace vwin
