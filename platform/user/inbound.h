#pragma once

// The one way in for input and for what the desktop does to top-level windows: the backend turns
// the windowing system's events into these calls, and tests make the same calls to play a user.
// Every call may come from any thread; each queues messages for the windows' own threads and
// returns at once. Points are screen coordinates.

#include "platform/export.h"
#include "platform/types.h"

#include <optional>
#include <string_view>

namespace platform::inbound {

enum class MouseButton { Left, Right, Middle, X1, X2 };
enum class Press { Down, Up };

PLATFORM_API void mouseMove(int x, int y);
// The cursor moves to the point first (with a mouse-move when it moved).
PLATFORM_API void mouseButton(int x, int y, MouseButton button, Press press);
// `delta` in wheel units: 120 a notch, positive away from the user. The turn goes to the focus
// window (see input.h), with the cursor's screen point.
PLATFORM_API void mouseWheel(int x, int y, int delta);
// The cursor left every window of the process (it is over the desktop of another program).
PLATFORM_API void mouseLeft();
// Repeated Down calls are auto-repeat. `text` is what the desktop's keyboard layout made of a
// press (dead keys and compose sequences as the desktop resolved them; empty: no character), and
// TranslateMessage turns it into the character messages; without it the built-in US layout
// decides, as for keys that tests press.
PLATFORM_API void key(UINT virtualKey, Press press, std::optional<std::u16string_view> text = std::nullopt);
// Text that came without a key of its own (an input method's or a compose sequence's result):
// each character arrives as a VK_PACKET press that TranslateMessage turns into it.
PLATFORM_API void text(std::u16string_view committed);

// The desktop asks to close a top-level window (its close box): the window gets SC_CLOSE.
PLATFORM_API void closeRequested(HWND window);
// The desktop moved or resized a top-level window (client rectangle, screen coordinates).
PLATFORM_API void geometryChanged(HWND window, const RECT& rect);
// The desktop activated a top-level window of ours, or took activation from one and gave it to
// no window of ours. A deactivation that the window system has overtaken (another window of
// ours is active by now) changes nothing.
PLATFORM_API void activated(HWND window);
PLATFORM_API void deactivated(HWND window);

} // namespace platform::inbound
