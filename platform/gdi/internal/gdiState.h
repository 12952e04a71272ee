#pragma once

// Device contexts and drawing objects of the process, under one lock of their own. The window
// system may call in while it holds its own lock; drawing never calls the window system back and
// never waits for another thread while it holds this lock.

#include "platform/gdi/dc.h"
#include "platform/gdi/internal/region.h"
#include "platform/gdi/text.h"
#include "platform/internal/handleTable.h"
#include "platform/internal/surface.h"
#include "platform/sys/errors.h"
#include "platform/types.h"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace platform::gdi {

struct FontFace; // fonts.h

struct Pen {
    UINT style = 0; // PS_*
    LONG width = 1;
    COLORREF color = 0;
};

struct Brush {
    UINT style = 0; // BS_SOLID, BS_NULL, BS_HATCHED
    COLORREF color = 0;
    int hatch = 0;
};

struct Font {
    LOGFONTW log{};
    std::shared_ptr<const FontFace> face; // the installed face it resolved to
};

struct Bitmap {
    std::shared_ptr<internal::Surface> surface;
    bool dibSection = false;
    bool topDown = false; // a DIB section made with a negative height
    // The memory context it is selected into, and how many of that context's states (the
    // current one and saved ones) hold it.
    HDC selectedIn = nullptr;
    int selections = 0;
};

struct RegionObject {
    Region region;
};

struct Icon {
    bool isIcon = true;
    POINT hotspot{0, 0};
    int width = 0;
    int height = 0;
    std::vector<uint32_t> color; // 0xAARRGGBB, top row first
    std::vector<uint8_t> mask;   // one byte per pixel: 1 where the screen shows through
    bool alpha = false;          // the colour image's alpha channel decides, not the mask
    bool shared = false;
};

using GdiObject = std::variant<Pen, Brush, Font, Bitmap, RegionObject, Icon>;

struct ObjectEntry {
    GdiObject object;
    bool stock = false; // never deleted
};

// What SaveDC keeps and RestoreDC puts back.
struct DcState {
    HPEN pen = nullptr;
    Pen penValue;
    HBRUSH brush = nullptr;
    Brush brushValue;
    HFONT font = nullptr;
    Font fontValue;
    HBITMAP bitmap = nullptr; // memory contexts
    std::shared_ptr<internal::Surface> bitmapSurface;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
    int polyFillMode = ALTERNATE;
    UINT textAlign = 0;
    POINT current{0, 0};
    POINT brushOrigin{0, 0};
    int mapMode = MM_TEXT;
    int graphicsMode = GM_COMPATIBLE;
    POINT windowOrg{0, 0};
    POINT viewportOrg{0, 0};
    SIZE windowExt{1, 1};
    SIZE viewportExt{1, 1};
    XFORM world{1, 0, 0, 1, 0, 0};
    std::optional<Region> clip; // device coordinates
};

enum class DcKind { Window, Memory, Nowhere };

struct DeviceContext {
    DcKind kind = DcKind::Nowhere;
    std::shared_ptr<internal::Surface> surface; // window contexts; memory contexts use the bitmap's
    POINT origin{0, 0};                          // surface position of device (0, 0)
    Region visible;                              // window contexts: surface coordinates
    HWND window = nullptr;
    bool display = false; // made by CreateDC on a whole display, deleted by DeleteDC
    RECT dirty{0, 0, 0, 0}; // bounding box of what was drawn, surface coordinates
    DcState state;
    std::vector<DcState> saved;

    const std::shared_ptr<internal::Surface>& target() const
    {
        return kind == DcKind::Memory ? state.bitmapSurface : surface;
    }
};

struct GdiState {
    GdiState();

    std::mutex lock;
    internal::HandleTable<DeviceContext> dcs{internal::HandleTag::DeviceContext};
    internal::HandleTable<ObjectEntry> objects{internal::HandleTag::GdiObject};
    HGDIOBJ stock[18] = {};   // by stock index; null where there is none
    HBITMAP defaultBitmap = nullptr; // the 1 x 1 monochrome bitmap of a fresh memory context
    HBRUSH sysColorBrushes[31] = {};
};

// Created at first use and never destroyed: drawing may go on in other threads while the
// process ends.
GdiState& gdiState();

// Under the lock: the entries behind handles, or null for a stale or foreign handle.
DeviceContext* findDC(HDC dc);
ObjectEntry* findObject(HGDIOBJ object);
template <typename T>
T* findObjectOf(HGDIOBJ object)
{
    ObjectEntry* e = findObject(object);
    return e ? std::get_if<T>(&e->object) : nullptr;
}
// f applied to the state of a live context under the lock; failure (ERROR_INVALID_HANDLE) for
// a stale or foreign one.
template <typename F>
auto withState(HDC hdc, F&& f, decltype(f(std::declval<DcState&>())) failure)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    DeviceContext* dc = findDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return failure;
    }
    return f(dc->state);
}
// A new table entry; null (ERROR_NO_SYSTEM_RESOURCES) when the table is full.
HGDIOBJ addObject(GdiObject object, bool stock = false);
HGDIOBJ addObjectLocked(GdiState& state, GdiObject object, bool stock);

// Counts one more or one fewer state of memory context `dc` holding the bitmap (stock bitmaps
// are not counted).
void holdBitmap(HDC dc, HBITMAP bitmap);
void releaseBitmap(HBITMAP bitmap);

} // namespace platform::gdi
