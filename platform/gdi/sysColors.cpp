// The colour scheme of the standard look: light grey faces, white windows, black text, blue
// selection.

#include "platform/gdi/colors.h"

#include "platform/gdi/internal/gdiState.h"
#include "platform/gdi/internal/sysColors.h"
#include "platform/gdi/objects.h"

#include <iterator>

namespace platform::gdi {

namespace {

// By index, as 0xRRGGBB.
constexpr uint32_t kScheme[] = {
    0xC8C8C8, // scroll bar
    0x000000, // desktop
    0x99B4D1, // active caption
    0xBFCDDB, // inactive caption
    0xF0F0F0, // menu
    0xFFFFFF, // window
    0x646464, // window frame
    0x000000, // menu text
    0x000000, // window text
    0x000000, // caption text
    0xB4B4B4, // active border
    0xF4F7FC, // inactive border
    0xABABAB, // application workspace
    0x0078D7, // highlight
    0xFFFFFF, // highlight text
    0xF0F0F0, // button face
    0xA0A0A0, // button shadow
    0x6D6D6D, // grey text
    0x000000, // button text
    0x000000, // inactive caption text
    0xFFFFFF, // button highlight
    0x696969, // 3-D dark shadow
    0xE3E3E3, // 3-D light
    0x000000, // tooltip text
    0xFFFFE1, // tooltip background
    0x000000, // (no part)
    0x0066CC, // hot-tracked item
    0xB9D1EA, // active caption gradient
    0xD7E4F2, // inactive caption gradient
    0x3399FF, // highlighted menu item
    0xF0F0F0, // menu bar
};

} // namespace

COLORREF sysColor(int index)
{
    if (index < 0 || index >= static_cast<int>(std::size(kScheme)))
        return 0;
    const uint32_t rgb = kScheme[index];
    return RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb));
}

} // namespace platform::gdi

using namespace platform::gdi;

DWORD GetSysColor(int index)
{
    return sysColor(index);
}

HBRUSH GetSysColorBrush(int index)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    GdiState& g = gdiState();
    if (index < 0 || index >= static_cast<int>(std::size(g.sysColorBrushes)))
        return nullptr;
    HBRUSH& brush = g.sysColorBrushes[index];
    if (!brush)
        brush = static_cast<HBRUSH>(addObject(Brush{BS_SOLID, sysColor(index), 0}, true));
    return brush;
}
