// Device contexts bound to surfaces, and the drawing they do.

#include "platform/gdi/gdi.h"

#include "platform/gdi/internal/gdiState.h"
#include "platform/internal/deviceContext.h"
#include "platform/sys/errors.h"

#include <algorithm>

using platform::gdi::DeviceContext;
using platform::gdi::gdiState;
using platform::gdi::SolidBrush;
using platform::internal::fromHandleValue;
using platform::internal::handleValue;
using platform::internal::RectList;
using platform::internal::rectUnion;

namespace platform::internal {

HDC createSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, RectList clip, HWND window)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    DeviceContext dc;
    dc.surface = std::move(surface);
    dc.origin = origin;
    dc.clip = std::move(clip);
    dc.window = window;
    const uint32_t value = gdiState().dcs.add(std::move(dc));
    if (value == 0)
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return fromHandleValue<HDC>(value);
}

std::optional<ReleasedDC> releaseSurfaceDC(HDC dc)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    std::optional<DeviceContext> removed = gdiState().dcs.remove(handleValue(dc));
    if (!removed)
        return std::nullopt;
    return ReleasedDC{removed->window, removed->dirty};
}

HWND windowOfSurfaceDC(HDC dc)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    const DeviceContext* found = gdiState().dcs.find(handleValue(dc));
    return found ? found->window : nullptr;
}

} // namespace platform::internal

namespace {

uint32_t pixelOf(COLORREF c)
{
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
           GetBValue(c);
}

COLORREF colorOf(uint32_t pixel)
{
    return RGB(static_cast<BYTE>(pixel >> 16), static_cast<BYTE>(pixel >> 8), static_cast<BYTE>(pixel));
}

// Under the gdi lock: the device rectangles a logical rectangle of dc may touch.
RectList visiblePart(const DeviceContext& dc, const RECT& logical)
{
    RECT device{logical.left + dc.origin.x, logical.top + dc.origin.y, logical.right + dc.origin.x,
                logical.bottom + dc.origin.y};
    RectList part = dc.clip;
    part.intersect(device);
    part.intersect(RECT{0, 0, dc.surface->width, dc.surface->height});
    return part;
}

} // namespace

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    if (!rect)
        return 0;
    std::lock_guard<std::mutex> guard(gdiState().lock);
    DeviceContext* dc = gdiState().dcs.find(handleValue(hdc));
    const auto* object = gdiState().objects.find(handleValue(brush));
    if (!dc || !object || !std::holds_alternative<SolidBrush>(*object)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!dc->surface)
        return 1;
    const uint32_t pixel = pixelOf(std::get<SolidBrush>(*object).color);
    std::lock_guard<std::mutex> pixels(dc->surface->lock);
    const RectList part = visiblePart(*dc, *rect);
    for (const RECT& r : part.rects()) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            uint32_t* row = dc->surface->pixels.data() + static_cast<size_t>(y) * dc->surface->width;
            std::fill(row + r.left, row + r.right, pixel);
        }
        dc->dirty = rectUnion(dc->dirty, r);
    }
    return 1;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    DeviceContext* dc = gdiState().dcs.find(handleValue(hdc));
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return CLR_INVALID;
    }
    if (!dc->surface)
        return CLR_INVALID;
    std::lock_guard<std::mutex> pixels(dc->surface->lock);
    const RectList part = visiblePart(*dc, RECT{x, y, x + 1, y + 1});
    if (part.empty())
        return CLR_INVALID;
    const RECT& r = part.rects().front();
    dc->surface->pixels[static_cast<size_t>(r.top) * dc->surface->width + r.left] = pixelOf(color);
    dc->dirty = rectUnion(dc->dirty, r);
    return color & 0x00FFFFFF;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    DeviceContext* dc = gdiState().dcs.find(handleValue(hdc));
    if (!dc || !dc->surface)
        return CLR_INVALID;
    std::lock_guard<std::mutex> pixels(dc->surface->lock);
    const RectList part = visiblePart(*dc, RECT{x, y, x + 1, y + 1});
    if (part.empty())
        return CLR_INVALID;
    const RECT& r = part.rects().front();
    return colorOf(dc->surface->pixels[static_cast<size_t>(r.top) * dc->surface->width + r.left]);
}
