#pragma once

// The system's edit control, window class "EDIT": one line or several lines of text with a
// caret, a selection, keyboard and mouse editing and the clipboard (cut, copy and paste through
// the process clipboard, clipboard.h). It tells its parent what happens through WM_COMMAND
// (wParam: its id in the low word, the notification code in the high word; lParam: the control)
// and asks its parent for its colours with WM_CTLCOLOREDIT (wParam: the device context, lParam:
// the control; the answer is the background brush, the text and background colours are those
// the parent set on the device context; 0 leaves the system's window colours).
//
// Lines of a multi-line control end with CR LF; Return inserts one. A single-line control keeps
// the text it is given and ignores Return, Escape and Tab.

#include "platform/types.h"

// Styles, in the low word of the window style.
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_MULTILINE = 0x0004;

// Messages.
constexpr UINT EM_GETSEL = 0x00B0;     // wParam, lParam: DWORD* start and end (or null); the answer packs both
constexpr UINT EM_SETSEL = 0x00B1;     // wParam start, lParam end; start -1 removes the selection, end -1 is the end
constexpr UINT EM_REPLACESEL = 0x00C2; // lParam: the text that replaces the selection
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;

// Notification codes.
constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;
