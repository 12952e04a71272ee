#pragma once

#include "framework/core/export.h"
#include "framework/core/str.h"
#include "framework/win/forward.h"
#include "framework/win/vRect.h"
#include "platform/types.h"
#include "platform/user/paint.h"

#include <cstdint>

namespace vwin {

// The framework's drawing context: one device context with the drawing every widget and
// pixmap uses. Colours are 0x00RRGGBB and are converted for the platform at every call; the
// shapes make and delete the pens and brushes they need.
//
// A painter draws on a window between BeginPaint and EndPaint (the window constructor and the
// destructor), on a memory context of its own, or on a context handed to it. It releases only
// what it began or created. A copy shares the context without owning it: only the original
// ends painting or deletes the context, so a copy must not outlive it.
//
// Without a context every operation does nothing; measurements answer 0, empty texts or
// empty rectangles.
class V_EXPORT vPainter {
public:
    // Draws on `dc` without owning it.
    explicit vPainter(HDC dc);
    // A memory context of its own, compatible with the screen; transparent background.
    vPainter();
    // Begins painting the window (nothing for a null window); the size is that of the area to
    // paint; transparent background. The destructor ends painting.
    explicit vPainter(HWND w);
    vPainter(const vPainter& other);
    vPainter& operator=(const vPainter& other);
    // A moved painter hands on the context and the duty to release it.
    vPainter(vPainter&& other) noexcept;
    vPainter& operator=(vPainter&& other) noexcept;
    virtual ~vPainter();

    virtual void fillRect(const vRect& r, uint32_t color);
    virtual bool initialized() const { return _dc != nullptr; }

    // A new memory context of its own, after releasing what this painter held; true when made.
    bool create();
    // Deletes the context if this painter created it.
    void destroy();
    // Hands the context out and forgets it and the window; nothing is ended or deleted.
    HDC detach();
    // A new painter takes over the context, the window, the duty to release them and the paint
    // area; this one is left empty. The caller deletes the new painter.
    vPainter* detachPainter();

    operator HDC() const { return _dc; }
    HWND widget() const { return _window; }
    HFONT font() const { return _font; }
    // The size of the drawing surface in its current units; 524287 until something sets it.
    int width() const { return _width; }
    int height() const { return _height; }
    // The area to paint.
    vRect invalidateRect() const { return vRect(_paint.rcPaint); }
    int invX() const { return _paint.rcPaint.left; }
    int invY() const { return _paint.rcPaint.top; }
    int invWidth() const { return _paint.rcPaint.right - _paint.rcPaint.left; }
    int invHeight() const { return _paint.rcPaint.bottom - _paint.rcPaint.top; }
    void setGeometry(int x, int y, int w, int h);
    void setGeometry(const vPainter& other);

    // Colour conversions between the framework's 0x00RRGGBB and the platform's 0x00BBGGRR.
    // Red and blue exchanged, the top byte kept.
    static uint32_t winColor(uint32_t color);
    // Red and blue exchanged, the top byte cleared: what the drawing calls take.
    static uint32_t winColorRGB(uint32_t color);
    // The platform's colour of that part of the standard look, as 0x00RRGGBB.
    static uint32_t sysColor(unsigned int index);

    // Text.
    void setColor(uint32_t color);
    uint32_t color() const;
    void setBkColor(uint32_t color);
    uint32_t bkColor() const;
    void setOpaque(bool opaque);
    // Selects the font; the previous one is neither returned nor deleted.
    void setFont(HFONT font);
    int fontHeight() const;
    // The platform's weight, 100 to 900.
    int fontWeight() const;
    // 1 italic, 2 underlined, 4 struck out.
    int fontFlags() const;
    vcore::str fontName() const;
    // `flags` are the platform's text layout bits. Vertical centring and bottom alignment work
    // for text of several lines too; in opaque mode the whole rectangle takes the background.
    void drawText(const vRect& r, uint32_t flags, const char16_t* text);
    void drawText(int x, int y, int w, int h, uint32_t flags, const char16_t* text);
    // At (x, y), unclipped.
    void drawText(int x, int y, const char16_t* text);
    // The extent of the text laid out in a rectangle of r's size at (0, 0).
    vRect textRect(const vRect& r, uint32_t flags, const char16_t* text) const;
    vRect textRect(int x, int y, int w, int h, uint32_t flags, const char16_t* text) const;
    vRect textRect(const char16_t* text) const;

    // Pens and brushes. The painter takes over pens given to it: the pen it replaces is deleted.
    void setPen(HPEN pen);
    // The previous brush is handed back, not deleted.
    HBRUSH setBrush(HBRUSH brush);

    // Shapes.
    void drawRect(const vRect& r, uint32_t color);
    void drawRect(int x, int y, int w, int h, uint32_t color);
    void fillEllipse(int x, int y, int w, int h, uint32_t color);
    void drawEllipse(int x, int y, int w, int h, uint32_t color);
    // Filled only when the fill colour's top byte is not 0.
    void drawRoundRect(int x, int y, int w, int h, int radius, uint32_t lineColor, uint32_t fillColor, int lineWidth);
    // The end point is not painted.
    void drawLine(int x1, int y1, int x2, int y2, uint32_t color, int width);
    // A raised frame: light along the left and top edges, dark along the right and bottom.
    void drawPanel(int x, int y, int w, int h, uint32_t light, uint32_t dark);
    void drawPanel(const vRect& r, uint32_t light, uint32_t dark);
    // Shades of `color` from the level `from` at the top to `to` at the bottom (levels in percent
    // as vColor::light takes them), inside the frames the flag bits ask for: 0x01, 0x04 a dark
    // shade, 0x02 a light shade, 0x10, 0x20, 0x40 black or white. With 0x100 the upper half
    // runs the other way.
    void drawGradient(int x, int y, int w, int h, uint32_t color, float from, float to, int flags);

    // Copies from another context, straight.
    void blit(int x, int y, int w, int h, HDC src, int sx, int sy);
    // Onto the parallelogram whose upper-left, upper-right and lower-left corners are given.
    void paraBlit(int x1, int y1, int x2, int y2, int x3, int y3, HDC src, int sx, int sy, int sw, int sh);
    void stretch(int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh);
    void drawPixmap(int x, int y, int w, int h, const vPainter& src, int sx, int sy);
    void drawPixmap(int x, int y, const vPainter& src);
    // The source repeated over the rectangle, its (ox, oy) at (x, y); offsets wrap.
    void drawTiledPixmap(int x, int y, int w, int h, const vPainter& src, int ox, int oy);
    // Every source pixel but those of the `transparent` colour (platform order, 0x00BBGGRR).
    void maskPixmap(int x, int y, int w, int h, HDC src, int sx, int sy, uint32_t transparent);
    // Blends a premultiplied source by its alpha, scaled by alphaPercent; tiled like
    // drawTiledPixmap. Without the blending call it copies opaquely.
    void mergePixmap(int x, int y, int w, int h, vPainter& src, int sx, int sy, int alphaPercent, bool tiled);
    void mergePixmap(int x, int y, vPainter& src, int sx, int sy, int alphaPercent, bool tiled);

    // Coordinates.
    // Logical (0, 0) at (x, y), in pixels.
    void move(int x, int y);
    // The same with the point in the client coordinates of `from`.
    void move(HWND from, int x, int y);
    // Pixels; the size becomes the device's resolution.
    void mapPixel();
    // Tenths of millimetres; y grows upwards with yUp, else downwards.
    void mapLoMetric(bool yUp);
    // w x h logical units span the whole device; a 0 follows the device's aspect.
    void mapSize(int w, int h);

protected:
    // No context at all, for pixmaps, which make their own.
    struct NoContext {};
    explicit vPainter(NoContext);
    // Ends painting or deletes the context, as this painter must; forgets both.
    void release();
    // Fresh memory context of its own; false when none could be made.
    bool createContext();

    HDC _dc = nullptr;
    HWND _window = nullptr;
    HFONT _font = nullptr;
    bool _ownsDC = false;
    bool _endsPaint = false; // began painting the window and must end it
    PAINTSTRUCT _paint{};
    int _width = 524287;
    int _height = 524287;
};

} // namespace vwin
