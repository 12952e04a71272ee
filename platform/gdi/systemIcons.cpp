// The system's icons, drawn by us on a 32 x 32 design scaled to the size asked for: the
// application window, error, question, warning, information and shield signs.

#include "platform/gdi/gdi.h"
#include "platform/gdi/internal/icons.h"

#include <map>
#include <mutex>
#include <tuple>

namespace platform::gdi {

namespace {

// Pixels left in this colour are transparent.
constexpr COLORREF kKey = RGB(255, 0, 255);

// Drawing helpers for one context. pen and brush select a new object and delete the one it
// replaces, so a sign can change tools freely and leaves just its last pair for makeIcon to
// delete. fill does not touch the selected tools.
struct Tools {
    HDC dc;
    void pen(COLORREF c, int width) { DeleteObject(SelectObject(dc, CreatePen(PS_SOLID, width, c))); }
    void brush(COLORREF c) { DeleteObject(SelectObject(dc, CreateSolidBrush(c))); }
    void fill(int l, int t, int r, int b, COLORREF c)
    {
        HBRUSH brush = CreateSolidBrush(c);
        const RECT rect{l, t, r, b};
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
    }
};

// Draws in the coordinates of the 32 x 32 design and relies on makeIcon to have set the mapping.
// Later shapes cover earlier ones, so the order within a sign matters. An unknown id draws nothing
// and answers false.
bool drawSign(Tools& t, int id)
{
    constexpr COLORREF kBlue = RGB(0x20, 0x60, 0xD0);
    switch (id) {
    case IDI_APPLICATION:
    case IDI_WINLOGO:
        t.pen(RGB(0x40, 0x40, 0x40), 1);
        t.brush(RGB(255, 255, 255));
        Rectangle(t.dc, 3, 5, 29, 27);
        // Starts one unit inside the rectangle's corner at (3, 5), so that the outline stays
        // visible around the bar.
        t.fill(4, 6, 28, 10, kBlue);
        return true;
    case IDI_HAND:
        t.pen(RGB(0x80, 0, 0), 1);
        t.brush(RGB(0xD0, 0x20, 0x20));
        Ellipse(t.dc, 1, 1, 31, 31);
        // The pen is changed after the disc is drawn, or the disc would get the thick white edge
        // too.
        t.pen(RGB(255, 255, 255), 4);
        MoveToEx(t.dc, 10, 10, nullptr);
        LineTo(t.dc, 22, 22);
        MoveToEx(t.dc, 22, 10, nullptr);
        LineTo(t.dc, 10, 22);
        return true;
    case IDI_QUESTION: {
        t.pen(RGB(0, 0x30, 0x80), 1);
        t.brush(kBlue);
        Ellipse(t.dc, 1, 1, 31, 31);
        HFONT font = CreateFontW(-24, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 NONANTIALIASED_QUALITY, 0, u"Sans Serif");
        HGDIOBJ old = SelectObject(t.dc, font);
        SetTextColor(t.dc, RGB(255, 255, 255));
        // Without this the text would bring a background box that covers part of the disc.
        SetBkMode(t.dc, TRANSPARENT);
        RECT r{0, 0, 32, 32};
        DrawTextW(t.dc, u"?", 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        // The font has to be out of the context before it is deleted.
        SelectObject(t.dc, old);
        DeleteObject(font);
        return true;
    }
    case IDI_EXCLAMATION: {
        t.pen(RGB(0x60, 0x40, 0), 1);
        t.brush(RGB(0xFF, 0xD0, 0x00));
        const POINT triangle[] = {{16, 2}, {30, 28}, {2, 28}};
        Polygon(t.dc, triangle, 3);
        t.fill(15, 10, 18, 21, RGB(0, 0, 0));
        t.fill(15, 23, 18, 26, RGB(0, 0, 0));
        return true;
    }
    case IDI_ASTERISK:
        t.pen(RGB(0, 0x30, 0x80), 1);
        t.brush(kBlue);
        Ellipse(t.dc, 1, 1, 31, 31);
        t.fill(14, 13, 18, 25, RGB(255, 255, 255));
        // Pen and brush are both white here, so the dot has no dark rim.
        t.pen(RGB(255, 255, 255), 1);
        t.brush(RGB(255, 255, 255));
        Ellipse(t.dc, 14, 6, 18, 10);
        return true;
    case IDI_SHIELD: {
        t.pen(RGB(0, 0x30, 0x80), 1);
        t.brush(kBlue);
        const POINT shield[] = {{16, 2}, {28, 6}, {26, 20}, {16, 30}, {6, 20}, {4, 6}};
        Polygon(t.dc, shield, 6);
        // Replaces just the brush: the right half is still outlined with the dark blue pen.
        t.brush(RGB(0xFF, 0xD0, 0x00));
        const POINT half[] = {{16, 5}, {25, 8}, {23, 19}, {16, 26}};
        Polygon(t.dc, half, 4);
        return true;
    }
    default:
        return false;
    }
}

HICON makeIcon(int id, int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height stores the top row first, which is the order in which the pixels are
    // copied out below. At 32 bits a pixel the rows have no padding, so one index can run through
    // the whole image.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bitmap) {
        DeleteObject(bitmap);
        DeleteDC(dc);
        return nullptr;
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    Tools t{dc};
    // This fill must come before the mapping is set, while width and height still mean pixels.
    t.fill(0, 0, width, height, kKey);
    // The extents take effect in this mode, so it is set first. At 48 x 48 the design is stretched
    // by 1.5, and its centre (16, 16) lands on (24, 24).
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 32, 32, nullptr);
    SetViewportExtEx(dc, width, height, nullptr);
    const bool drawn = drawSign(t, id);
    // Stock objects take the place of the last pen and brush, which can then be deleted.
    DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
    DeleteObject(SelectObject(dc, GetStockObject(WHITE_BRUSH)));
    HICON out = nullptr;
    if (drawn) {
        DecodedImage image;
        image.width = width;
        image.height = height;
        image.alpha = DecodedImage::Alpha::Channel;
        const uint32_t* p = static_cast<const uint32_t*>(bits);
        const uint32_t key = 0x00FF00FF;
        image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        image.mask.resize(image.pixels.size());
        for (size_t i = 0; i < image.pixels.size(); ++i) {
            // The top byte is ignored in the comparison. The key colour has equal red and blue, so
            // it reads the same in either byte order.
            const bool clear = (p[i] & 0x00FFFFFF) == key;
            // Drawn pixels are made fully opaque: 0x00D02020 becomes 0xFFD02020 with a mask of 0.
            // Key pixels become 0 with a mask of 1.
            image.pixels[i] = clear ? 0 : (p[i] | 0xFF000000);
            image.mask[i] = clear ? 1 : 0;
        }
        Icon icon = iconOf(image, width, height);
        // systemIcon hands the same handle to everyone who asks for this sign and size.
        icon.shared = true;
        out = addIcon(std::move(icon));
    }
    // The bitmap leaves the context before it is deleted. Its pixels go with it, so they must have
    // been copied by now.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return out;
}

} // namespace

HICON systemIcon(int id, int width, int height)
{
    // A lock of its own, because makeIcon calls GDI functions that take the GDI lock themselves.
    // Callers must not hold the GDI lock here.
    static std::mutex lock;
    // The map is not freed, so it remains usable while other static objects are being destroyed at
    // exit.
    static std::map<std::tuple<int, int, int>, HICON>* made = new std::map<std::tuple<int, int, int>, HICON>;
    if (width <= 0 || height <= 0 || width > 256 || height > 256)
        return nullptr;
    const auto key = std::make_tuple(id, width, height);
    std::lock_guard<std::mutex> guard(lock);
    auto it = made->find(key);
    if (it != made->end())
        return it->second;
    // Made while the lock is held, so two threads asking for the same icon do not both create it.
    HICON icon = makeIcon(id, width, height);
    // A failure is not remembered, so the next call tries again.
    if (icon)
        made->emplace(key, icon);
    return icon;
}

} // namespace platform::gdi
