// The painter's lifetime, its context and window, and the colour conversions.

#include "framework/win/vPainter.h"

#include "framework/win/internal/colorWord.h"
#include "platform/gdi/colors.h"
#include "platform/gdi/dc.h"

namespace vwin {

vPainter::vPainter(HDC dc) : _dc(dc) {}

vPainter::vPainter()
{
    createContext();
}

vPainter::vPainter(NoContext) {}

vPainter::vPainter(HWND w)
{
    if (!w)
        return;
    _window = w;
    _dc = BeginPaint(w, &_paint);
    if (!_dc)
        return;
    // Set only once BeginPaint has given a context; this flag is what makes release() call
    // EndPaint.
    _endsPaint = true;
    _width = _paint.rcPaint.right - _paint.rcPaint.left;
    _height = _paint.rcPaint.bottom - _paint.rcPaint.top;
    SetBkMode(_dc, TRANSPARENT);
}

// _ownsDC and _endsPaint keep their false defaults, which makes the copy a mere borrower.
vPainter::vPainter(const vPainter& other)
    : _dc(other._dc), _window(other._window), _font(other._font), _paint(other._paint), _width(other._width),
      _height(other._height)
{
}

vPainter& vPainter::operator=(const vPainter& other)
{
    if (this == &other)
        return *this;
    // Must come first: the lines below overwrite the context, window and paint data that ending or
    // deleting needs. It also clears both duty flags, so this painter only borrows afterwards.
    release();
    _dc = other._dc;
    _window = other._window;
    _font = other._font;
    _paint = other._paint;
    _width = other._width;
    _height = other._height;
    return *this;
}

vPainter::vPainter(vPainter&& other) noexcept : vPainter(static_cast<const vPainter&>(other))
{
    // The delegated copy is a borrower; the duties move over here, and the other painter loses
    // them so that the context is released once.
    _ownsDC = other._ownsDC;
    _endsPaint = other._endsPaint;
    other._ownsDC = false;
    other._endsPaint = false;
    other._dc = nullptr;
    other._window = nullptr;
}

vPainter& vPainter::operator=(vPainter&& other) noexcept
{
    if (this == &other)
        return *this;
    *this = static_cast<const vPainter&>(other);
    // The copy assignment has released the old context and cleared both flags, so the duties can
    // be taken over only now.
    _ownsDC = other._ownsDC;
    _endsPaint = other._endsPaint;
    other._ownsDC = false;
    other._endsPaint = false;
    other._dc = nullptr;
    other._window = nullptr;
    return *this;
}

vPainter::~vPainter()
{
    release();
}

void vPainter::release()
{
    // A context from BeginPaint goes back through EndPaint and must not reach DeleteDC, so the
    // cases exclude each other. A borrowed context fits neither and is just forgotten.
    if (_endsPaint && _window) {
        // Carries out drawing calls still batched on this thread before the context goes.
        GdiFlush();
        EndPaint(_window, &_paint);
    } else if (_ownsDC && _dc) {
        GdiFlush();
        CancelDC(_dc);
        DeleteDC(_dc);
    }
    _dc = nullptr;
    _ownsDC = false;
    _endsPaint = false;
}

bool vPainter::createContext()
{
    _dc = CreateCompatibleDC(nullptr);
    _ownsDC = _dc != nullptr;
    if (_dc)
        SetBkMode(_dc, TRANSPARENT);
    return _dc != nullptr;
}

bool vPainter::create()
{
    release();
    // release() leaves the window, font and paint area as they were, so they are reset here.
    _window = nullptr;
    _font = nullptr;
    _paint = PAINTSTRUCT{};
    return createContext();
}

void vPainter::destroy()
{
    // A window's context or a borrowed one is left untouched, and stays usable.
    if (!_ownsDC)
        return;
    release();
}

HDC vPainter::detach()
{
    HDC dc = _dc;
    _dc = nullptr;
    _window = nullptr;
    _ownsDC = false;
    _endsPaint = false;
    return dc;
}

vPainter* vPainter::detachPainter()
{
    auto* p = new vPainter(_dc);
    p->_window = _window;
    p->_ownsDC = _ownsDC;
    p->_endsPaint = _endsPaint;
    p->_paint = _paint;
    // Cleared without release(), since the context lives on in p.
    _dc = nullptr;
    _window = nullptr;
    _ownsDC = false;
    _endsPaint = false;
    _paint = PAINTSTRUCT{};
    return p;
}

void vPainter::setGeometry(int x, int y, int w, int h)
{
    // The rectangle holds edges, not sizes: (10, 20, 30, 40) becomes left 10, top 20, right 40,
    // bottom 60.
    _paint.rcPaint = RECT{x, y, x + w, y + h};
}

void vPainter::setGeometry(const vPainter& other)
{
    _paint.rcPaint = other._paint.rcPaint;
}

uint32_t vPainter::winColor(uint32_t color)
{
    return internal::swapRedBlue(color);
}

uint32_t vPainter::winColorRGB(uint32_t color)
{
    // 0xFF112233 becomes 0x00332211, where winColor() would give 0xFF332211.
    return internal::colorRef(color);
}

uint32_t vPainter::sysColor(unsigned int index)
{
    // Exchanging red and blue undoes itself, so the same helper also converts from the platform's
    // order.
    return internal::colorRef(GetSysColor(static_cast<int>(index)));
}

} // namespace vwin
