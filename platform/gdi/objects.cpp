// Drawing objects: their handles, lifetimes, descriptions and selection into device contexts.

#include "platform/gdi/objects.h"

#include "platform/gdi/bitmaps.h"
#include "platform/gdi/internal/gdiState.h"
#include "platform/gdi/internal/text8.h"
#include "platform/gdi/regions.h"
#include "platform/sys/errors.h"

#include <algorithm>
#include <cstring>

using namespace platform::gdi;
using platform::internal::fromHandleValue;
using platform::internal::handleValue;

namespace platform::gdi {

namespace {

// Only height, weight, character set and face are set here; the other fields keep what Font gives
// them. The copy stops at LF_FACESIZE - 1 characters even for a longer name, which leaves the last
// element for the terminator.
Font stockFont(LONG height, LONG weight, const char16_t* face)
{
    Font f;
    f.log.lfHeight = height;
    f.log.lfWeight = weight;
    f.log.lfCharSet = DEFAULT_CHARSET;
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i)
        f.log.lfFaceName[i] = face[i];
    return f;
}

} // namespace

// Fills the stock table and makes the default bitmap. Everything goes through addObjectLocked with
// *this, because addObject would call gdiState() while its static is still being initialised by
// this very constructor.
GdiState::GdiState()
{
    auto brush = [this](int index, UINT style, COLORREF color) {
        stock[index] = addObjectLocked(*this, Brush{style, color, 0}, true);
    };
    brush(WHITE_BRUSH, BS_SOLID, 0xFFFFFF);
    brush(LTGRAY_BRUSH, BS_SOLID, 0xC0C0C0);
    brush(GRAY_BRUSH, BS_SOLID, 0x808080);
    brush(DKGRAY_BRUSH, BS_SOLID, 0x404040);
    brush(BLACK_BRUSH, BS_SOLID, 0x000000);
    brush(NULL_BRUSH, BS_NULL, 0);
    stock[WHITE_PEN] = addObjectLocked(*this, Pen{PS_SOLID, 1, 0xFFFFFF}, true);
    stock[BLACK_PEN] = addObjectLocked(*this, Pen{PS_SOLID, 1, 0}, true);
    stock[NULL_PEN] = addObjectLocked(*this, Pen{PS_NULL, 1, 0}, true);
    // The desktop's own faces are not installed here; the font configuration picks the nearest.
    stock[SYSTEM_FONT] = addObjectLocked(*this, stockFont(16, FW_BOLD, u"System"), true);
    // A negative lfHeight asks for a character height of 11, while the positive 16 of SYSTEM_FONT
    // asks for a cell height.
    stock[DEFAULT_GUI_FONT] = addObjectLocked(*this, stockFont(-11, FW_NORMAL, u"MS Shell Dlg"), true);

    auto bits = std::make_shared<internal::Surface>();
    bits->width = 1;
    bits->height = 1;
    bits->monochrome = true;
    bits->pixels.assign(1, 0);
    Bitmap b;
    b.surface = std::move(bits);
    // The default bitmap is one monochrome pixel. Being marked stock, it is skipped by holdBitmap
    // and releaseBitmap, so many memory contexts can have it selected at once, and DeleteObject
    // leaves it in place.
    defaultBitmap = static_cast<HBITMAP>(addObjectLocked(*this, std::move(b), true));
}

// The state is made on first use and never destroyed, so handles still resolve while other static
// objects are being torn down at exit.
GdiState& gdiState()
{
    static GdiState* state = new GdiState;
    return *state;
}

// Stores the object in the table and turns the table's value into a handle. A value of 0 means
// nothing was added; the caller then gets a null handle with the last error set. Outside the
// GdiState constructor the caller must hold the state's lock.
HGDIOBJ addObjectLocked(GdiState& state, GdiObject object, bool stock)
{
    const uint32_t value = state.objects.add(ObjectEntry{std::move(object), stock});
    if (value == 0)
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return fromHandleValue<HGDIOBJ>(value);
}

// Takes no lock itself: callers here already hold gdiState().lock, and a std::mutex must not be
// locked twice by one thread.
HGDIOBJ addObject(GdiObject object, bool stock)
{
    return addObjectLocked(gdiState(), std::move(object), stock);
}

// The pointer leads into the shared table, so keep the state's lock from before the lookup until
// the last use of the result.
DeviceContext* findDC(HDC dc)
{
    return gdiState().dcs.find(handleValue(dc));
}

ObjectEntry* findObject(HGDIOBJ object)
{
    return gdiState().objects.find(handleValue(object));
}

// Counts one more selection of the bitmap and notes the context. The count and selectedIn are what
// SelectObject and DeleteObject go by when they refuse a bitmap in use. Stock bitmaps and other
// kinds of object are passed over.
void holdBitmap(HDC dc, HBITMAP bitmap)
{
    ObjectEntry* e = findObject(bitmap);
    if (!e || e->stock)
        return;
    if (auto* b = std::get_if<Bitmap>(&e->object)) {
        b->selectedIn = dc;
        ++b->selections;
    }
}

// Undoes one holdBitmap. The context is forgotten only when the count falls to 0: with two holds,
// the first release leaves 1 and selectedIn stays.
void releaseBitmap(HBITMAP bitmap)
{
    ObjectEntry* e = findObject(bitmap);
    if (!e || e->stock)
        return;
    if (auto* b = std::get_if<Bitmap>(&e->object)) {
        // The test for a positive count comes first so that a release without a hold cannot take
        // the count below zero.
        if (b->selections > 0 && --b->selections == 0)
            b->selectedIn = nullptr;
    }
}

} // namespace platform::gdi

HGDIOBJ GetStockObject(int index)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    if (index < 0 || index >= static_cast<int>(std::size(gdiState().stock)))
        return nullptr;
    return gdiState().stock[index];
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    // Only the low four bits choose the style, so 0x0102 makes a PS_DOT pen, while 0x0007 is past
    // PS_INSIDEFRAME and is refused.
    const UINT kind = static_cast<UINT>(style) & PS_STYLE_MASK;
    if (kind > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(gdiState().lock);
    // A negative width becomes 0, and the top byte of the colour is dropped so that only the three
    // colour components are stored.
    return static_cast<HPEN>(addObject(Pen{kind, std::max(width, 0), color & 0x00FFFFFF}));
}

HPEN CreatePenIndirect(const LOGPEN* pen)
{
    if (!pen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // CreatePen checks the style and takes the lock, so the lock must not be held here.
    return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    return static_cast<HBRUSH>(addObject(Brush{BS_SOLID, color & 0x00FFFFFF, 0}));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color)
{
    // The range check relies on the HS_ constants running without gaps from 0 to 5.
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(gdiState().lock);
    return static_cast<HBRUSH>(addObject(Brush{BS_HATCHED, color & 0x00FFFFFF, hatch}));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush)
{
    if (!brush) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Solid and hatched brushes are passed on before any lock is taken, because those functions
    // lock for themselves. Only the BS_NULL case adds its object directly, so it takes the lock in
    // a block of its own.
    switch (brush->lbStyle) {
    case BS_SOLID:
        return CreateSolidBrush(brush->lbColor);
    case BS_HATCHED:
        return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    case BS_NULL: {
        std::lock_guard<std::mutex> guard(gdiState().lock);
        return static_cast<HBRUSH>(addObject(Brush{BS_NULL, 0, 0}));
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ object)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    ObjectEntry* e = findObject(object);
    // Icons share the object table but are not deleted through this function; they are answered
    // like an unknown handle.
    if (!e || std::holds_alternative<Icon>(e->object)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (e->stock)
        return TRUE;
    // The count kept by holdBitmap and releaseBitmap decides this. The last error is not set here,
    // unlike for a bad handle.
    if (const auto* b = std::get_if<Bitmap>(&e->object); b && b->selections > 0)
        return FALSE; // still drawn into; the caller must select it out first
    // Contexts that have this pen, brush or font selected are not visited. They hold the old
    // handle along with the value SelectObject copied.
    gdiState().objects.remove(handleValue(object));
    return TRUE;
}

// Device contexts and drawing objects live in separate tables, and the contexts are searched
// first.
DWORD GetObjectType(HGDIOBJ object)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    if (const DeviceContext* dc = gdiState().dcs.find(handleValue(object)))
        return dc->kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
    if (const ObjectEntry* e = findObject(object)) {
        // One overload for each kind of object: std::visit does not compile if a new alternative
        // is left out.
        struct Type {
            DWORD operator()(const Pen&) const { return OBJ_PEN; }
            DWORD operator()(const Brush&) const { return OBJ_BRUSH; }
            DWORD operator()(const Font&) const { return OBJ_FONT; }
            DWORD operator()(const Bitmap&) const { return OBJ_BITMAP; }
            DWORD operator()(const RegionObject&) const { return OBJ_REGION; }
            // 0 makes the test below fail, so an icon ends in ERROR_INVALID_HANDLE like an unknown
            // handle.
            DWORD operator()(const Icon&) const { return 0; }
        };
        if (const DWORD type = std::visit(Type{}, e->object))
            return type;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

namespace {

// Copies the whole structure or nothing: a buffer that is too small gets no partial data. With a
// null buffer, `size` is not looked at and the needed size is answered.
template <typename T>
int copyOut(const T& value, int size, LPVOID buffer)
{
    if (!buffer)
        return static_cast<int>(sizeof(T));
    // sizeof is cast to int so that the comparison stays signed. Otherwise a negative size would
    // turn into a huge unsigned one and pass.
    if (size < static_cast<int>(sizeof(T))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, &value, sizeof(T));
    return static_cast<int>(sizeof(T));
}

BITMAP describe(const Bitmap& b)
{
    BITMAP out{};
    out.bmWidth = b.surface->width;
    out.bmHeight = b.surface->height;
    out.bmPlanes = 1;
    if (b.surface->monochrome) {
        out.bmBitsPixel = 1;
        // Monochrome rows are rounded up to whole 16-bit words: 17 pixels give (32 / 16) * 2 = 4
        // bytes, and 1 pixel gives 2.
        out.bmWidthBytes = ((b.surface->width + 15) / 16) * 2;
    } else {
        out.bmBitsPixel = 32;
        out.bmWidthBytes = b.surface->width * 4;
    }
    // Only a DIB section exposes its pixels. The pointer leads into the surface's own storage, so
    // it must not be used after the surface is gone.
    if (b.dibSection)
        out.bmBits = b.surface->pixels.data();
    return out;
}

int describeBitmap(const Bitmap& b, int size, LPVOID buffer)
{
    // A DIB section has two descriptions. The full DIBSECTION is given when the buffer has room
    // for it or when only the size is asked for; a smaller buffer, such as one for a BITMAP, gets
    // the plain BITMAP instead.
    if (b.dibSection && (!buffer || size >= static_cast<int>(sizeof(DIBSECTION)))) {
        DIBSECTION ds{};
        ds.dsBm = describe(b);
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = b.surface->width;
        // A negative height is how a bitmap header says that the top row comes first.
        ds.dsBmih.biHeight = b.topDown ? -b.surface->height : b.surface->height;
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = 32;
        ds.dsBmih.biCompression = BI_RGB;
        // Both factors are made unsigned before multiplying. A 10 by 5 bitmap gives 10 * 5 * 4 =
        // 200 bytes.
        ds.dsBmih.biSizeImage = static_cast<DWORD>(b.surface->width) * static_cast<DWORD>(b.surface->height) * 4;
        return copyOut(ds, size, buffer);
    }
    return copyOut(describe(b), size, buffer);
}

// Shared body of GetObjectW and GetObjectA, where `wideFont` matters to fonts alone. The lock is
// held through the copy, so no other thread can delete the object halfway. Regions and icons have
// no description and fall through to the invalid handle error.
int describeObject(HGDIOBJ object, int size, LPVOID buffer, bool wideFont)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    const ObjectEntry* e = findObject(object);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (const auto* p = std::get_if<Pen>(&e->object))
        return copyOut(LOGPEN{p->style, POINT{p->width, 0}, p->color}, size, buffer);
    if (const auto* b = std::get_if<Brush>(&e->object))
        return copyOut(LOGBRUSH{b->style, b->color, static_cast<ULONG_PTR>(b->hatch)}, size, buffer);
    if (const auto* f = std::get_if<Font>(&e->object))
        return wideFont ? copyOut(f->log, size, buffer) : copyOut(narrowLogFont(f->log), size, buffer);
    if (const auto* b = std::get_if<Bitmap>(&e->object))
        return describeBitmap(*b, size, buffer);
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

} // namespace

int GetObjectW(HGDIOBJ object, int size, LPVOID buffer)
{
    return describeObject(object, size, buffer, true);
}

int GetObjectA(HGDIOBJ object, int size, LPVOID buffer)
{
    return describeObject(object, size, buffer, false);
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object)
{
    // A unique_lock, because the region branch has to let go of the lock before the function ends.
    std::unique_lock<std::mutex> guard(gdiState().lock);
    DeviceContext* dc = findDC(hdc);
    ObjectEntry* e = findObject(object);
    if (!dc || !e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // For pens, brushes and fonts the context stores both the handle, to answer later, and a copy
    // of the value, which is why the object may be deleted while selected.
    DcState& s = dc->state;
    if (const auto* p = std::get_if<Pen>(&e->object)) {
        HGDIOBJ old = s.pen;
        s.pen = static_cast<HPEN>(object);
        s.penValue = *p;
        return old;
    }
    if (const auto* b = std::get_if<Brush>(&e->object)) {
        HGDIOBJ old = s.brush;
        s.brush = static_cast<HBRUSH>(object);
        s.brushValue = *b;
        return old;
    }
    if (const auto* f = std::get_if<Font>(&e->object)) {
        HGDIOBJ old = s.font;
        s.font = static_cast<HFONT>(object);
        s.fontValue = *f;
        return old;
    }
    if (auto* b = std::get_if<Bitmap>(&e->object)) {
        // Bitmaps go into memory contexts only. One already held by another context is refused,
        // but stock bitmaps are exempt because their holder is not recorded.
        if (dc->kind != DcKind::Memory || (!e->stock && b->selectedIn && b->selectedIn != hdc)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        HGDIOBJ old = s.bitmap;
        // Selecting the bitmap that is already there leaves its count and surface as they are.
        if (old == object)
            return old;
        std::shared_ptr<platform::internal::Surface> surface = b->surface;
        holdBitmap(hdc, static_cast<HBITMAP>(object));
        releaseBitmap(s.bitmap);
        s.bitmap = static_cast<HBITMAP>(object);
        // The context shares ownership of the surface, so its pixels last at least as long as the
        // context refers to them.
        s.bitmapSurface = std::move(surface);
        return old;
    }
    if (std::holds_alternative<RegionObject>(e->object)) {
        // SelectClipRgn is called without the lock. From here on `dc`, `s` and `e` must not be
        // used, since another thread may change the tables; only the two handles are passed on.
        guard.unlock();
        const int complexity = SelectClipRgn(hdc, static_cast<HRGN>(object));
        // The answer is a number in the shape of a handle, not an object to select back or delete.
        return complexity == RGN_ERROR ? HGDI_ERROR
                                       : reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(complexity));
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

// Answers the stored handle without looking it up, so a pen, brush or font deleted while selected
// is still reported.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    const DeviceContext* dc = findDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    switch (type) {
    case OBJ_PEN:
        return dc->state.pen;
    case OBJ_BRUSH:
        return dc->state.brush;
    case OBJ_FONT:
        return dc->state.font;
    case OBJ_BITMAP:
        return dc->state.bitmap;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}
