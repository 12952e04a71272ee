#pragma once

// What the window system asks of the windowing system: one surface per shown top-level window,
// showing that window's pixels, and the list of screens. Qt types never appear here.
//
// The backend runs on a thread of its own, started the first time a window is shown or the
// screens are asked for; it creates the QGuiApplication there and pumps Qt's events, so windows
// on any thread show and repaint whatever their threads are doing. (In a process that already
// has a QGuiApplication, the backend works on that application's thread instead.) Every call here
// may come from any thread; all but screens() and grabSurface() return at once.
// Input comes back through platform/user/inbound.h.
//
// A top-level window's surface holds its frame as the window system draws it, so the windowing
// system shows every surface without a frame of its own; dragging a caption or a sizing frame
// asks the windowing system to move or size the surface.

#include "platform/internal/surface.h"
#include "platform/types.h"
#include "platform/user/capture.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::backend {

struct Screen {
    RECT bounds;   // screen coordinates
    RECT workArea; // the part not taken by the desktop's panels
    std::u16string name;
};

// Starts the backend if needed, so that fonts and images can be used on any thread; false when
// there is no windowing system to use. Never call it while holding a lock that another thread
// may wait for: it may wait for the backend to start.
bool applicationReady();

// The screens, the primary one first. Without any windowing system: one 1024 x 768 screen.
std::vector<Screen> screens();

// Everything the surface of a top-level window shows. `serial` grows with every change the window
// system makes, so a state that arrives late never replaces a newer one.
struct SurfaceState {
    uint64_t serial = 0;
    std::shared_ptr<internal::Surface> pixels;
    RECT geometry{0, 0, 0, 0}; // the window's rectangle, frame included, screen coordinates
    std::u16string title;
    bool visible = false;
    bool minimized = false;
    bool tool = false;
    bool topmost = false;
    HWND owner = nullptr; // the top-level window it stays above, where a window manager keeps it
    std::vector<RECT> mask; // the window's shape, surface coordinates; empty: all of it
    // False while a window shown for the first time paints: the desktop may map it, but shows
    // none of its pixels until a state with its painting done comes.
    bool painted = true;
};

// Creates, changes or hides the surface. A hidden window that never showed starts nothing.
void syncSurface(HWND window, const SurfaceState& state);
// Shows the given part (surface coordinates) of the pixels anew.
void presentSurface(HWND window, const RECT& dirty);
// Raises the surfaces in turn, the first given first, so that they end in this order above the
// others. The windowing system's own stacking (the always-on-top hint, owners) may do without it;
// with no window manager nothing else stacks the surfaces.
void raiseSurfaces(const std::vector<HWND>& bottomFirst);
// The user pressed the caption or a sizing edge (HTLEFT ... HTBOTTOMRIGHT) of the window: the
// windowing system moves or sizes the surface while the button is held, where it can.
void beginSystemMove(HWND window);
void beginSystemResize(HWND window, int edge);
void activateSurface(HWND window);
void destroySurface(HWND window);
// Shows the pixels of a display over the whole screen of that name, above every window, until
// hidden; a screen the windowing system does not have shows nothing. The window looks for
// changes of the pixels a few dozen times a second.
void showDisplay(const std::u16string& screenName, std::shared_ptr<internal::Surface> pixels);
void hideDisplay(const std::u16string& screenName);
// The shapes of the system's cursors.
enum class CursorShape { Hidden, Arrow, IBeam, Wait, Cross, UpArrow, SizeNWSE, SizeNESW, SizeWE, SizeNS,
                         SizeAll, No, Hand, AppStarting, Help };
// Every surface shows this shape over it from now on, those made later too. Starts nothing.
void showCursor(CursorShape shape);
// The pixels the windowing system holds for the surface, after every call made before this one.
std::optional<Pixels> grabSurface(HWND window);
// Text placed on the clipboard of the process reaches the desktop's clipboard.
void setClipboardText(const std::u16string& text);

} // namespace platform::backend
