// The pixmap as a capture of a window.

#include "framework/win/vPixmap.h"

#include "framework/core/lib.h"
#include "platform/gdi/blit.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace vwin {

namespace {

using PrintWindowCall = BOOL (*)(HWND, HDC, UINT);

// Looked up once for the whole process; the library stays loaded for later calls.
PrintWindowCall printWindowCall()
{
    static vcore::lib user32(u"user32.dll", true);
    static const auto call = reinterpret_cast<PrintWindowCall>(user32.symbol(u"PrintWindow"));
    return call;
}

} // namespace

// w x h of the window from (x, y), within a frame `border` wide, go to (margin, margin) of a
// pixmap that much larger on every side. x and y are kept at or inside the frame; a w or h
// below 1 takes everything inside it. With printWindow the whole window is printed instead.
bool vPixmap::copy(HWND window, bool printWindow, int w, int h, int x, int y, float alpha, int border, int margin)
{
    RECT r;
    if (!window || !GetWindowRect(window, &r))
        return false;
    const int windowWidth = r.right - r.left;
    const int windowHeight = r.bottom - r.top;
    if (x <= border)
        x = border;
    else if (x >= windowWidth)
        x = windowWidth + border;
    if (y <= border)
        y = border;
    else if (y >= windowHeight)
        y = windowHeight + border;
    if (w < 1)
        w = windowWidth - 2 * border;
    if (h < 1)
        h = windowHeight - 2 * border;
    if (!create(w + 2 * margin, h + 2 * margin, 32))
        return false;
    PrintWindowCall print = printWindow ? printWindowCall() : nullptr;
    if (print) {
        print(window, _dc, 0);
    } else {
        HDC source = GetDC(window);
        if (margin != 0)
            fill(static_cast<uint32_t>(static_cast<int>(alpha * 255)) << 24);
        BitBlt(_dc, margin, margin, w, h, source, x, y, SRCCOPY);
        ReleaseDC(window, source);
    }
    if (alpha >= 0)
        setAlpha(alpha);
    return true;
}

} // namespace vwin
