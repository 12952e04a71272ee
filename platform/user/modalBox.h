#pragma once

// The parts of the window system's own modal boxes (the message box, a filter's property frame):
// push buttons that tell their box when they are pressed, and the modal run of a box.

#include "platform/export.h"
#include "platform/types.h"

namespace platform::user {

// A push button of a box, its caption drawn in its middle. A click released over it, or Space
// while it has the keyboard, sends the box WM_COMMAND with the button's id (BN_CLICKED); Return
// and Escape go on to the box as its own WM_KEYDOWN, which decides what they mean. Null when the
// button cannot be made.
PLATFORM_API HWND createBoxButton(HWND box, const char16_t* caption, int id, int x, int y, int width, int height);

// Shows `box`, with the keyboard at `focus` (the box when null), and serves every window of the
// calling thread until `done` is true. The owner, when given and enabled, is disabled meanwhile
// and enabled again before this returns; the caller destroys the box then. A WM_QUIT that arrives
// meanwhile ends the run and is posted again for the thread's own loop.
PLATFORM_API void runModalBox(HWND box, HWND owner, HWND focus, const bool& done);

} // namespace platform::user
