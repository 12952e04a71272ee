// Device contexts: window contexts for the window system, memory contexts, saved states, the
// simple attributes and what a context reports of its device.

#include "platform/gdi/dc.h"

#include "platform/backend/backend.h"
#include "platform/gdi/colors.h"
#include "platform/gdi/internal/gdiState.h"
#include "platform/gdi/internal/screen.h"
#include "platform/gdi/objects.h"
#include "platform/internal/deviceContext.h"
#include "platform/internal/displays.h"
#include "platform/sys/errors.h"

#include <cmath>
#include <string>

using namespace platform::gdi;
using platform::internal::fromHandleValue;
using platform::internal::handleValue;

namespace {

// Builds the state a new context starts with: the stock black pen, white brush and system font,
// each stored both as a handle and as the object's value, so the two must be set together. The
// bitmap is left at its default, and only CreateCompatibleDC fills it in. Callers hold the drawing
// lock, since this reads the shared stock and object tables.
DcState freshState()
{
    GdiState& g = gdiState();
    DcState s;
    s.pen = static_cast<HPEN>(g.stock[BLACK_PEN]);
    s.penValue = std::get<Pen>(findObject(s.pen)->object);
    s.brush = static_cast<HBRUSH>(g.stock[WHITE_BRUSH]);
    s.brushValue = std::get<Brush>(findObject(s.brush)->object);
    s.font = static_cast<HFONT>(g.stock[SYSTEM_FONT]);
    s.fontValue = std::get<Font>(findObject(s.font)->object);
    return s;
}

// Moves the context into the shared table and turns the table's value into a handle. A value of 0
// means that no entry was made; the caller then gets a null handle with the error already set.
// Callers hold the drawing lock.
HDC addDC(DeviceContext dc)
{
    const uint32_t value = gdiState().dcs.add(std::move(dc));
    if (value == 0)
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return fromHandleValue<HDC>(value);
}

// Gives up the bitmap holds of the current state and of each saved one. SaveDC takes a separate
// hold for each copy it pushes, so releasing only the current bitmap would leave the others held.
void releaseStates(const DeviceContext& dc)
{
    releaseBitmap(dc.state.bitmap);
    for (const DcState& s : dc.saved)
        releaseBitmap(s.bitmap);
}

// Common body of the simple setters: the field is chosen by a member pointer, and reading the old
// value and storing the new one happen within one withState call. Callers check the value's range
// first, as nothing is checked here.
template <typename T>
T exchange(HDC hdc, T DcState::*field, T value, T failure)
{
    return withState(hdc, [&](DcState& s) {
        const T old = s.*field;
        s.*field = value;
        return old;
    }, failure);
}

template <typename T>
T read(HDC hdc, T DcState::*field, T failure)
{
    return withState(hdc, [&](DcState& s) { return s.*field; }, failure);
}

// Contexts on whole displays.
std::u16string text(LPCWSTR s)
{
    return s ? std::u16string(s) : std::u16string();
}

// Widens each byte to the code unit of the same value. The step through unsigned char matters for
// bytes above 0x7F: where char is signed, 0xE9 would otherwise become 0xFFE9 instead of 0x00E9. A
// null pointer gives an empty string.
std::u16string text(LPCSTR s)
{
    std::u16string out;
    for (; s && *s; ++s)
        out += static_cast<char16_t>(static_cast<unsigned char>(*s));
    return out;
}

// ASCII letters in either case: device names are matched like the system matches them.
bool sameName(const std::u16string& a, const char16_t* b)
{
    const std::u16string other(b);
    if (a.size() != other.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
        if (lower(a[i]) != lower(other[i]))
            return false;
    }
    return true;
}

// Common body of CreateDCW and CreateDCA. It opens the display first, then registers a window-kind
// context marked as a display, whose visible region is the whole surface. DeleteDC uses that mark
// to know that it must close the display again.
HDC displayContext(const std::u16string& driver, const std::u16string& device)
{
    // The device name may stand in either place; "DISPLAY" alone is the primary display.
    std::u16string name = !device.empty() ? device : driver;
    // Any casing of the driver name, such as "display", is turned into the one spelling passed to
    // openDisplay. A device name, when given, wins: "DISPLAY" with "\\.\DISPLAY2" opens the second
    // name.
    if (sameName(driver, u"DISPLAY") && device.empty())
        name = u"DISPLAY";
    std::optional<platform::internal::OpenedDisplay> opened = platform::internal::openDisplay(name);
    if (!opened) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const auto surface = opened->surface;
    HDC dc = nullptr;
    {
        // The lock covers only the table work. The display is opened before it and, on failure,
        // closed after it, because closing can reach the backend.
        std::lock_guard<std::mutex> guard(gdiState().lock);
        DeviceContext context;
        context.kind = DcKind::Window;
        context.display = true;
        context.surface = surface;
        context.visible = Region(RECT{0, 0, surface->width, surface->height});
        context.state = freshState();
        dc = addDC(std::move(context));
    }
    // No context took over the opened display, so it has to be closed here or it would stay open
    // with no handle to close it through.
    if (!dc)
        platform::internal::closeDisplay(surface);
    return dc;
}

} // namespace

namespace platform::internal {

// Registers a context for a window. A null surface still gives a valid handle, of kind Nowhere,
// which remembers its window and can be released in the usual way.
HDC createSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, RectList clip, HWND window)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    DeviceContext dc;
    // The kind must be worked out before the next line moves the surface away; afterwards the
    // pointer would test as null.
    dc.kind = surface ? DcKind::Window : DcKind::Nowhere;
    dc.surface = std::move(surface);
    dc.origin = origin;
    dc.visible = Region::fromRects(clip.rects());
    dc.window = window;
    dc.state = freshState();
    return addDC(std::move(dc));
}

// Takes a context out of the table and reports its window and dirty value to the caller. Memory
// contexts and unknown handles give an empty result, and no error code is set here.
std::optional<ReleasedDC> releaseSurfaceDC(HDC hdc)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    const DeviceContext* dc = findDC(hdc);
    if (!dc || dc->kind == DcKind::Memory)
        return std::nullopt;
    std::optional<DeviceContext> removed = gdiState().dcs.remove(handleValue(hdc));
    // Read from the removed context rather than through dc, whose entry has just left the table.
    return ReleasedDC{removed->window, removed->dirty};
}

HWND windowOfSurfaceDC(HDC hdc)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    const DeviceContext* dc = findDC(hdc);
    return dc && dc->kind != DcKind::Memory ? dc->window : nullptr;
}

} // namespace platform::internal

namespace platform::gdi {

// Size of the first screen the backend lists, or 1024 x 768 when it lists none. Millimetres follow
// from the fixed pixel density, not from the real monitor: at 96 pixels per inch, 1024 pixels are
// 270.9 mm, rounded to 271, and 768 pixels are 203.
ScreenMetrics screenMetrics()
{
    const std::vector<backend::Screen> screens = backend::screens();
    const RECT r = screens.empty() ? RECT{0, 0, 1024, 768} : screens.front().bounds;
    ScreenMetrics m;
    m.width = r.right - r.left;
    m.height = r.bottom - r.top;
    m.widthMm = static_cast<int>(std::lround(m.width * 25.4 / kPixelsPerInch));
    m.heightMm = static_cast<int>(std::lround(m.height * 25.4 / kPixelsPerInch));
    return m;
}

} // namespace platform::gdi

// The other context is only checked for being valid; none of its state is copied. A null handle
// skips the check.
HDC CreateCompatibleDC(HDC other)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    if (other && !findDC(other)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    DeviceContext dc;
    dc.kind = DcKind::Memory;
    dc.state = freshState();
    dc.state.bitmap = gdiState().defaultBitmap;
    // The bitmap handle and its surface describe the same object, so they have to change together.
    dc.state.bitmapSurface = std::get<Bitmap>(findObject(dc.state.bitmap)->object).surface;
    return addDC(std::move(dc));
}

BOOL DeleteDC(HDC hdc)
{
    std::shared_ptr<platform::internal::Surface> display;
    {
        std::lock_guard<std::mutex> guard(gdiState().lock);
        const DeviceContext* dc = findDC(hdc);
        // Window contexts are refused here, while display contexts pass although they share the
        // same kind; the display mark tells them apart.
        if (!dc || (dc->kind != DcKind::Memory && !dc->display)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // The surface is copied out before the entry is removed, because closeDisplay needs it
        // after the context is gone.
        if (dc->display)
            display = dc->surface;
        releaseStates(*dc);
        gdiState().dcs.remove(handleValue(hdc));
    }
    // Outside the drawing lock: the display may stop showing, which reaches the backend.
    if (display)
        platform::internal::closeDisplay(display);
    return TRUE;
}

HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR, const void*)
{
    return displayContext(text(driver), text(device));
}

HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR, const void*)
{
    return displayContext(text(driver), text(device));
}

HWND WindowFromDC(HDC hdc)
{
    return platform::internal::windowOfSurfaceDC(hdc);
}

// Pushes a copy of the current state and leaves the current one unchanged. The new depth doubles
// as the number to pass to RestoreDC: the first save answers 1, the second 2.
int SaveDC(HDC hdc)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    DeviceContext* dc = findDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    dc->saved.push_back(dc->state);
    // The bitmap is now named by two states, the current and the saved one, so it needs a second
    // hold.
    holdBitmap(hdc, dc->state.bitmap);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    DeviceContext* dc = findDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const int depth = static_cast<int>(dc->saved.size());
    // Turns both forms into a depth counted from 1. With three saved states, -1 gives 3 + (-1) + 1
    // = 3, the newest, and -3 gives 1, the oldest; -4 gives 0 and is refused below. Nothing has
    // changed yet when a bad value is refused.
    const int target = saved > 0 ? saved : depth + saved + 1;
    if (saved == 0 || target < 1 || target > depth) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    releaseBitmap(dc->state.bitmap);
    // States above the target are dropped, so their holds go too. With depth 3 and target 1, the
    // entries at index 2 and 1 are released, and the one at index 0 is kept for the move below.
    for (int i = depth - 1; i >= target; --i)
        releaseBitmap(dc->saved[static_cast<size_t>(i)].bitmap);
    // The restored state's hold on its bitmap passes to the current state.
    dc->state = std::move(dc->saved[static_cast<size_t>(target - 1)]);
    // The restored entry leaves the stack as well, so the same depth cannot be restored twice
    // without another SaveDC.
    dc->saved.resize(static_cast<size_t>(target - 1));
    return TRUE;
}

BOOL GdiFlush()
{
    return TRUE;
}

BOOL CancelDC(HDC hdc)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    if (!findDC(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

COLORREF SetTextColor(HDC dc, COLORREF color)
{
    // Clearing the top byte keeps a stored colour from equalling CLR_INVALID, so a caller can tell
    // the previous colour from a failure. For example, 0x02FF0000 is stored as 0x00FF0000.
    return exchange(dc, &DcState::textColor, color & 0x00FFFFFF, CLR_INVALID);
}

COLORREF GetTextColor(HDC dc)
{
    return read(dc, &DcState::textColor, CLR_INVALID);
}

COLORREF SetBkColor(HDC dc, COLORREF color)
{
    return exchange(dc, &DcState::bkColor, color & 0x00FFFFFF, CLR_INVALID);
}

COLORREF GetBkColor(HDC dc)
{
    return read(dc, &DcState::bkColor, CLR_INVALID);
}

int SetBkMode(HDC dc, int mode)
{
    // Neither accepted mode is 0, which leaves 0 free to mean failure.
    if (mode != TRANSPARENT && mode != OPAQUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return exchange(dc, &DcState::bkMode, mode, 0);
}

int GetBkMode(HDC dc)
{
    return read(dc, &DcState::bkMode, 0);
}

int SetStretchBltMode(HDC dc, int mode)
{
    // The four modes are the consecutive values 1 to 4, so a range check covers them.
    if (mode < BLACKONWHITE || mode > HALFTONE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return exchange(dc, &DcState::stretchMode, mode, 0);
}

int GetStretchBltMode(HDC dc)
{
    return read(dc, &DcState::stretchMode, 0);
}

int SetPolyFillMode(HDC dc, int mode)
{
    if (mode != ALTERNATE && mode != WINDING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return exchange(dc, &DcState::polyFillMode, mode, 0);
}

int GetPolyFillMode(HDC dc)
{
    return read(dc, &DcState::polyFillMode, 0);
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous)
{
    return withState(dc, [&](DcState& s) {
        // The old origin must be written out before it is replaced. The pointer is optional, and
        // the next line sets the origin either way.
        if (previous)
            *previous = s.brushOrigin;
        s.brushOrigin = POINT{x, y};
        return TRUE;
    }, FALSE);
}

BOOL GetBrushOrgEx(HDC dc, LPPOINT origin)
{
    // A null pointer fails without setting an error code, unlike the range checks in the mode
    // setters.
    if (!origin)
        return FALSE;
    return withState(dc, [&](DcState& s) {
        *origin = s.brushOrigin;
        return TRUE;
    }, FALSE);
}

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous)
{
    return withState(dc, [&](DcState& s) {
        if (previous)
            *previous = s.current;
        // Stored exactly as passed; no mapping to device pixels is applied here.
        s.current = POINT{x, y};
        return TRUE;
    }, FALSE);
}

BOOL GetCurrentPositionEx(HDC dc, LPPOINT position)
{
    if (!position)
        return FALSE;
    return withState(dc, [&](DcState& s) {
        *position = s.current;
        return TRUE;
    }, FALSE);
}

int GetDeviceCaps(HDC hdc, int index)
{
    // Only these six indexes need the backend's screen list. It is fetched before the drawing lock
    // is taken, and other queries skip that work.
    const bool screenNeeded = index == HORZSIZE || index == VERTSIZE || index == HORZRES || index == VERTRES ||
                              index == DESKTOPHORZRES || index == DESKTOPVERTRES;
    const ScreenMetrics screen = screenNeeded ? screenMetrics() : ScreenMetrics{};
    std::lock_guard<std::mutex> guard(gdiState().lock);
    const DeviceContext* dc = findDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (dc->display && dc->surface) {
        // A display context measures its own display.
        const int w = dc->surface->width;
        const int h = dc->surface->height;
        switch (index) {
        case HORZRES:
        case DESKTOPHORZRES:
            return w;
        case VERTRES:
        case DESKTOPVERTRES:
            return h;
        case HORZSIZE:
            return static_cast<int>(std::lround(w * 25.4 / kPixelsPerInch));
        case VERTSIZE:
            return static_cast<int>(std::lround(h * 25.4 / kPixelsPerInch));
        // Anything but a size is answered by the common switch below, the same as for other
        // contexts.
        default:
            break;
        }
    }
    switch (index) {
    case DRIVERVERSION:
        return 0x4000;
    case TECHNOLOGY:
        return DT_RASDISPLAY;
    case HORZSIZE:
        return screen.widthMm;
    case VERTSIZE:
        return screen.heightMm;
    case HORZRES:
    case DESKTOPHORZRES:
        return screen.width;
    case VERTRES:
    case DESKTOPVERTRES:
        return screen.height;
    case BITSPIXEL: {
        // Without a target surface the answer is 32, the same as for a colour one.
        const auto& target = dc->target();
        return target && target->monochrome ? 1 : 32;
    }
    case PLANES:
        return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS:
        return -1;
    case ASPECTX:
    case ASPECTY:
        return 36; // square pixels
    case ASPECTXY:
        // The diagonal of a 36 x 36 pixel: the square root of 2592 is about 50.9, rounded to 51.
        // It has to change along with the two values above.
        return 51;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return kPixelsPerInch;
    case COLORRES:
        // Less than the 32 of BITSPIXEL, because the alpha byte carries no colour.
        return 24;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case VREFRESH:
        return 60;
    case SHADEBLENDCAPS:
        return SB_CONST_ALPHA | SB_PIXEL_ALPHA;
    // Indexes without a case, NUMFONTS and SIZEPALETTE among them, answer 0 without setting an
    // error, so 0 alone does not prove a bad handle.
    default:
        return 0;
    }
}
