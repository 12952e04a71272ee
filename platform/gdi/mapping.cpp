// Mapping modes, origins, extents and the world transform.

#include "platform/gdi/dc.h"

#include "platform/gdi/internal/gdiState.h"
#include "platform/gdi/internal/mapping.h"
#include "platform/gdi/internal/screen.h"
#include "platform/sys/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace platform::gdi;

namespace platform::gdi {

// Rounds to the nearest integer with halves going up: 2.5 becomes 3 and -2.5 becomes -2. NaN is
// caught first because clamp would let it through and casting it to LONG is undefined; clamping
// does the same service for infinities and huge values.
LONG roundCoordinate(double v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<LONG>(std::floor(std::clamp(v, -kMaxCoordinate, kMaxCoordinate) + 0.5));
}

POINT Mapping::toDevice(LONG lx, LONG ly) const
{
    return POINT{roundCoordinate(x(lx)), roundCoordinate(y(ly))};
}

// Solves device = logical * scale + offset for the logical value, so it needs scales other than
// zero; the setters below refuse zero extents and zero world scales. Rounding can make the round
// trip inexact: at scale 0.5, logical 3 maps to 1.5, rounds to 2 and comes back as 4.
POINT Mapping::toLogical(LONG dx, LONG dy) const
{
    return POINT{roundCoordinate((dx - tx) / sx), roundCoordinate((dy - ty) / sy)};
}

// A negative scale swaps the edges, as the y axis does in the metric modes, so the corners are
// sorted again to keep left <= right and top <= bottom.
RECT Mapping::toDevice(const RECT& r) const
{
    const POINT a = toDevice(r.left, r.top);
    const POINT b = toDevice(r.right, r.bottom);
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

RECT Mapping::toLogical(const RECT& r) const
{
    const POINT a = toLogical(r.left, r.top);
    const POINT b = toLogical(r.right, r.bottom);
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// A length takes the scale but not the offset, and mirroring does not make it negative.
LONG Mapping::width(double logical) const
{
    return std::max<LONG>(0, roundCoordinate(std::fabs(logical * sx)));
}

LONG Mapping::height(double logical) const
{
    return std::max<LONG>(0, roundCoordinate(std::fabs(logical * sy)));
}

// Folds the whole chain into one scale and one offset per axis: ((l * w + d) - windowOrg) * k +
// viewportOrg. With no world transform, extents 100 to 200, window origin 10 and viewport origin
// 5, k is 2 and the offset -10 * 2 + 5 = -15, so logical 30 gives 60 - 15 = 45. The window extents
// must not be zero.
Mapping mappingOf(const DcState& s)
{
    // Page space to device space through the window and viewport, after the world transform.
    const double kx = static_cast<double>(s.viewportExt.cx) / s.windowExt.cx;
    const double ky = static_cast<double>(s.viewportExt.cy) / s.windowExt.cy;
    double wx = 1, wy = 1, dx = 0, dy = 0;
    // Outside GM_ADVANCED a stored world transform is ignored but not erased.
    if (s.graphicsMode == GM_ADVANCED) {
        wx = s.world.eM11;
        wy = s.world.eM22;
        dx = s.world.eDx;
        dy = s.world.eDy;
    }
    Mapping m;
    m.sx = wx * kx;
    m.sy = wy * ky;
    m.tx = (dx - s.windowOrg.x) * kx + s.viewportOrg.x;
    m.ty = (dy - s.windowOrg.y) * ky + s.viewportOrg.y;
    return m;
}

} // namespace platform::gdi

namespace {

// Relies on the numeric order of the MM_ constants, where the metric modes are consecutive.
bool isMetric(int mode)
{
    return mode >= MM_LOMETRIC && mode <= MM_TWIPS;
}

// Units of the metric modes per millimetre.
double unitsPerMm(int mode)
{
    // The English modes count hundredths or thousandths of an inch and twips 1/1440 inch, hence
    // the division by 25.4 mm.
    switch (mode) {
    case MM_LOMETRIC:
        return 10;
    case MM_HIMETRIC:
        return 100;
    case MM_LOENGLISH:
        return 100 / 25.4;
    case MM_HIENGLISH:
        return 1000 / 25.4;
    case MM_TWIPS:
        return 1440 / 25.4;
    default:
        return 1;
    }
}

// Shrinks one viewport extent so that both axes have the same scale, keeping the signs.
void makeIsotropic(DcState& s)
{
    // The axis with the larger scale gives way and the window extents stay untouched. Window 100 x
    // 100 with viewport 200 x -50 has scales 2 and 0.5, so the viewport becomes 50 x -50.
    const double kx = std::fabs(static_cast<double>(s.viewportExt.cx) / s.windowExt.cx);
    const double ky = std::fabs(static_cast<double>(s.viewportExt.cy) / s.windowExt.cy);
    if (kx > ky) {
        const LONG cx = static_cast<LONG>(std::lround(ky * std::abs(s.windowExt.cx)));
        // At least 1 in size, since a zero extent would make the mapping impossible to invert.
        s.viewportExt.cx = (s.viewportExt.cx < 0 ? -1 : 1) * std::max<LONG>(cx, 1);
    } else if (ky > kx) {
        const LONG cy = static_cast<LONG>(std::lround(kx * std::abs(s.windowExt.cy)));
        s.viewportExt.cy = (s.viewportExt.cy < 0 ? -1 : 1) * std::max<LONG>(cy, 1);
    }
}

// Shared by the window and viewport origins; `field` selects which one. With `relative`, x and y
// are added to the current point instead of replacing it.
BOOL setPoint(HDC hdc, POINT DcState::*field, int x, int y, LPPOINT previous, bool relative)
{
    return withState(hdc, [&](DcState& s) {
        POINT& p = s.*field;
        if (previous)
            *previous = p;
        p = relative ? POINT{p.x + x, p.y + y} : POINT{x, y};
        return TRUE;
    }, FALSE);
}

BOOL getPoint(HDC hdc, POINT DcState::*field, LPPOINT out)
{
    if (!out)
        return FALSE;
    return withState(hdc, [&](DcState& s) {
        *out = s.*field;
        return TRUE;
    }, FALSE);
}

// A Mapping holds just a scale and an offset per axis, so rotation and shear cannot be represented
// and are refused. Zero scales are refused because toLogical divides by them.
bool scalesOnly(const XFORM& x)
{
    return x.eM12 == 0 && x.eM21 == 0 && x.eM11 != 0 && x.eM22 != 0 && std::isfinite(x.eM11) &&
           std::isfinite(x.eM22) && std::isfinite(x.eDx) && std::isfinite(x.eDy);
}

// a then b.
XFORM compose(const XFORM& a, const XFORM& b)
{
    // Putting x * a + da into b gives x * (a * b) + (da * b + db). Scale 2 offset 3, then scale 10
    // offset 1, makes scale 20 offset 31: x = 1 gives 51 either way.
    return XFORM{a.eM11 * b.eM11, 0, 0, a.eM22 * b.eM22, a.eDx * b.eM11 + b.eDx, a.eDy * b.eM22 + b.eDy};
}

} // namespace

// Returns the previous mode, or 0 on failure, which is no valid mode. The origins are kept in
// every mode.
int SetMapMode(HDC hdc, int mode)
{
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ScreenMetrics screen{};
    // Asked before withState is entered, because screenMetrics must not be called under the
    // drawing lock.
    if (isMetric(mode))
        screen = screenMetrics();
    return withState(hdc, [&](DcState& s) {
        const int old = s.mapMode;
        s.mapMode = mode;
        if (mode == MM_TEXT) {
            s.windowExt = SIZE{1, 1};
            s.viewportExt = SIZE{1, 1};
        } else if (isMetric(mode)) {
            const double k = unitsPerMm(mode);
            // The window spans the screen in logical units and the viewport spans it in pixels. On
            // a screen 508 mm and 1920 pixels wide, MM_LOMETRIC gives 5080 to 1920, so 100 units
            // (10 mm) are about 38 pixels. The negative viewport height makes y grow upwards.
            s.windowExt = SIZE{std::max<LONG>(1, std::lround(screen.widthMm * k)),
                               std::max<LONG>(1, std::lround(screen.heightMm * k))};
            s.viewportExt = SIZE{std::max(screen.width, 1), -std::max(screen.height, 1)};
        } else if (mode == MM_ISOTROPIC) {
            // The extents of the mode before are kept, brought to one scale.
            makeIsotropic(s);
        }
        return old;
    }, 0);
}

int GetMapMode(HDC hdc)
{
    return withState(hdc, [](DcState& s) { return s.mapMode; }, 0);
}

BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT previous)
{
    return setPoint(dc, &DcState::windowOrg, x, y, previous, false);
}

BOOL GetWindowOrgEx(HDC dc, LPPOINT origin)
{
    return getPoint(dc, &DcState::windowOrg, origin);
}

BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, LPPOINT previous)
{
    return setPoint(dc, &DcState::windowOrg, dx, dy, previous, true);
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous)
{
    return setPoint(dc, &DcState::viewportOrg, x, y, previous, false);
}

BOOL GetViewportOrgEx(HDC dc, LPPOINT origin)
{
    return getPoint(dc, &DcState::viewportOrg, origin);
}

BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous)
{
    return setPoint(dc, &DcState::viewportOrg, dx, dy, previous, true);
}

namespace {

// `previous` is filled before any check, so it is set even when the extent is then left alone or
// refused.
BOOL setExtent(HDC hdc, SIZE DcState::*field, int x, int y, SIZE* previous)
{
    return withState(hdc, [&](DcState& s) {
        if (previous)
            *previous = s.*field;
        // The other modes have fixed extents: the call succeeds without changing them, even for
        // zero arguments.
        if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC)
            return TRUE;
        if (x == 0 || y == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        s.*field = SIZE{x, y};
        // Either extent being set may shrink the viewport, so callers should set the window first.
        // Starting from 1 x 1, window 100 x 50 and then viewport 200 x 100 keeps 200 x 100; the
        // reverse order ends with a viewport of 100 x 50.
        if (s.mapMode == MM_ISOTROPIC)
            makeIsotropic(s);
        return TRUE;
    }, FALSE);
}

BOOL getExtent(HDC hdc, SIZE DcState::*field, SIZE* out)
{
    if (!out)
        return FALSE;
    return withState(hdc, [&](DcState& s) {
        *out = s.*field;
        return TRUE;
    }, FALSE);
}

} // namespace

BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous)
{
    return setExtent(dc, &DcState::windowExt, x, y, previous);
}

BOOL GetWindowExtEx(HDC dc, SIZE* extent)
{
    return getExtent(dc, &DcState::windowExt, extent);
}

BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous)
{
    return setExtent(dc, &DcState::viewportExt, x, y, previous);
}

BOOL GetViewportExtEx(HDC dc, SIZE* extent)
{
    return getExtent(dc, &DcState::viewportExt, extent);
}

// Switching modes leaves the world transform stored, so it takes effect again on return to
// GM_ADVANCED.
int SetGraphicsMode(HDC hdc, int mode)
{
    if (mode != GM_COMPATIBLE && mode != GM_ADVANCED) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return withState(hdc, [&](DcState& s) {
        const int old = s.graphicsMode;
        s.graphicsMode = mode;
        return old;
    }, 0);
}

int GetGraphicsMode(HDC hdc)
{
    return withState(hdc, [](DcState& s) { return s.graphicsMode; }, 0);
}

BOOL SetWorldTransform(HDC hdc, const XFORM* transform)
{
    if (!transform || !scalesOnly(*transform)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return withState(hdc, [&](DcState& s) {
        if (s.graphicsMode != GM_ADVANCED)
            return FALSE;
        s.world = *transform;
        return TRUE;
    }, FALSE);
}

BOOL ModifyWorldTransform(HDC hdc, const XFORM* transform, DWORD mode)
{
    // MWT_IDENTITY ignores the transform, which may then be null. An unknown mode with a valid
    // transform gets past this test and is refused in the switch.
    if (mode != MWT_IDENTITY && (!transform || !scalesOnly(*transform))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return withState(hdc, [&](DcState& s) {
        if (s.graphicsMode != GM_ADVANCED)
            return FALSE;
        switch (mode) {
        case MWT_IDENTITY:
            s.world = XFORM{1, 0, 0, 1, 0, 0};
            return TRUE;
        case MWT_LEFTMULTIPLY:
            // Left multiplication applies the new transform before the existing one, right
            // multiplication after it; the order changes how offsets are scaled.
            s.world = compose(*transform, s.world);
            return TRUE;
        case MWT_RIGHTMULTIPLY:
            s.world = compose(s.world, *transform);
            return TRUE;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }, FALSE);
}

BOOL GetWorldTransform(HDC hdc, XFORM* transform)
{
    if (!transform)
        return FALSE;
    return withState(hdc, [&](DcState& s) {
        *transform = s.world;
        return TRUE;
    }, FALSE);
}

// Converts the array in place, with one mapping computed for all the points. A count of 0
// succeeds.
BOOL LPtoDP(HDC hdc, LPPOINT points, int count)
{
    if (!points || count < 0)
        return FALSE;
    return withState(hdc, [&](DcState& s) {
        const Mapping m = mappingOf(s);
        for (int i = 0; i < count; ++i)
            points[i] = m.toDevice(points[i].x, points[i].y);
        return TRUE;
    }, FALSE);
}

BOOL DPtoLP(HDC hdc, LPPOINT points, int count)
{
    if (!points || count < 0)
        return FALSE;
    return withState(hdc, [&](DcState& s) {
        const Mapping m = mappingOf(s);
        for (int i = 0; i < count; ++i)
            points[i] = m.toLogical(points[i].x, points[i].y);
        return TRUE;
    }, FALSE);
}
