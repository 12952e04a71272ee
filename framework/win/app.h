#pragma once

// What every window program shares: the message loop of its main thread, the one main-window
// handle through which worker threads find the user interface, short message pumps for code
// that waits on the main thread, cursor and mouse helpers, and process and language queries.

#include "framework/core/export.h"
#include "platform/types.h"
#include "platform/user/messages.h"

#include <cstdint>

namespace vcore {
class str;
}

namespace vwin {

// Does nothing: the window system needs no start.
V_EXPORT void app_init();

// Stores the main window and brings it to the foreground.
V_EXPORT void setMainWidget(HWND w);
// The main window; null when there is none. Any thread may read it.
V_EXPORT HWND mainWidget();

// Makes `w` the main window and runs the calling thread's message loop until WM_QUIT; answers
// its code. The main window is null again afterwards (it is not cleared when the window goes).
V_EXPORT int exec(HWND w);
// Posts WM_QUIT with `code` to the calling thread, so it ends the loop run there.
V_EXPORT void quit(int code);

// The next message, left in the queue; false when there is none.
V_EXPORT bool peekEvent(MSG& m);
// Waits for the next message and takes it: false for WM_QUIT, which is neither translated nor
// dispatched; otherwise translates and dispatches it.
V_EXPORT bool processOneEvent(MSG& m);
// Handles the calling thread's messages for `ms` milliseconds, sleeping while none is queued;
// a message at most per pass, and one pass even for 0. A WM_QUIT taken here ends the pump and
// goes back into the queue, so the thread's loop still ends.
V_EXPORT void processEvents(int ms);

// This process owns the foreground window.
V_EXPORT bool isForegroundProcess();
// This process owns the focus window, or without one, the foreground window.
V_EXPORT bool isActiveProcess();
// A priority class (IDLE_PRIORITY_CLASS ... REALTIME_PRIORITY_CLASS); true when set.
V_EXPORT bool setProcessPriority(uint32_t priorityClass);

V_EXPORT HWND desktopWidget();
V_EXPORT HWND foregroundWidget();

// The cursor of an application that is starting, then the arrow again.
V_EXPORT void beginWaitCursor();
V_EXPORT void endWaitCursor();
// Screen coordinates.
V_EXPORT POINT cursorPos();
V_EXPORT POINT cursorGlobalPos();

// Sends, on the calling thread, the mouse messages that a change from `previousButtons` to
// `buttons` (MK_LBUTTON, MK_RBUTTON, MK_MBUTTON, MK_XBUTTON1, MK_XBUTTON2) makes at the screen
// point: one mouse move when nothing changed, else a down or up message per changed button,
// left, right, middle, first and second extra button in this order. The window under the
// point takes them; with `moveCursor` the capture window takes them when there is one, and the
// cursor moves to the point.
V_EXPORT void emulateMouse(int x, int y, int buttons, int previousButtons, bool moveCursor);

// The primary language number (the low ten bits of the language id): the user's or the system's.
V_EXPORT int getLanguage(bool user);
// `localText` when there is one and the user reads `language`; else `text`.
V_EXPORT const char16_t* word(const char16_t* text, const char16_t* localText, int language);
// The computer's name; empty when it cannot be read.
V_EXPORT void getComputerName(vcore::str& name);
// The program's own module (never a library's): its resources are the program's icons.
V_EXPORT HINSTANCE hInst();

// The GDI+ start-up token: the program's start sets it and never shuts GDI+ down. The pixmaps
// load and scale through GDI+ only while it is not 0.
V_EXPORT extern ULONG_PTR gdiplusToken;

} // namespace vwin
