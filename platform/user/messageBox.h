#pragma once

// The message box: a modal window with a text, a title and one button, "OK". It runs a message
// loop of its own on the calling thread (every window of the thread keeps being served) until the
// button is pressed: clicked, or Return, Space or Escape while the box has the keyboard, or the
// box is closed. Its owner, when given, is disabled meanwhile. The box is a top-level window
// whose caption is the title; the text is the caption of its child window with the id 0xFFFF,
// and the button is its child window with the text "OK".

#include "platform/export.h"
#include "platform/types.h"

// The one set of buttons offered; the icon bits of `type` are ignored.
constexpr UINT MB_OK = 0x00000000;
constexpr int IDOK = 1;

// IDOK once the box is done; 0 (ERROR_NOT_SUPPORTED) for any set of buttons but MB_OK, and 0
// when the box cannot be made. A WM_QUIT that arrives meanwhile ends the box and is posted
// again for the thread's own loop.
PLATFORM_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// The same with wide texts.
PLATFORM_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
