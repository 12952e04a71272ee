#pragma once

// A window's own scroll bars (WS_HSCROLL, WS_VSCROLL), in its frame. The styles decide whether a
// bar shows (ShowScrollBar sets them); the values below decide its thumb. Pressing a bar sends
// the window WM_HSCROLL or WM_VSCROLL with the SB_ code of the part in the low word of wParam
// (for SB_THUMBTRACK and SB_THUMBPOSITION the position in the high word) and 0 in lParam, and
// SB_ENDSCROLL when the button goes up; the window sets the new position itself.

#include "platform/export.h"
#include "platform/types.h"

constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2; // a scroll-bar control: there are none here
constexpr int SB_BOTH = 3;

constexpr WORD SB_LINEUP = 0;
constexpr WORD SB_LINELEFT = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_LINERIGHT = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGELEFT = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_PAGERIGHT = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_LEFT = 6;
constexpr WORD SB_BOTTOM = 7;
constexpr WORD SB_RIGHT = 7;
constexpr WORD SB_ENDSCROLL = 8;

constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct SCROLLINFO {
    UINT cbSize; // sizeof(SCROLLINFO)
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos; // where the thumb is while it is dragged
};
using LPSCROLLINFO = SCROLLINFO*;
using LPCSCROLLINFO = const SCROLLINFO*;

// A new bar spans 0 to 100 with no page. The page is held within the range, the position within
// nMin to nMax - (nPage - 1). Answers the position; 0 for a bad window or bar.
PLATFORM_API int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw);
PLATFORM_API BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info);
// Answers the previous position.
PLATFORM_API int SetScrollPos(HWND window, int bar, int pos, BOOL redraw);
PLATFORM_API int GetScrollPos(HWND window, int bar);
PLATFORM_API BOOL SetScrollRange(HWND window, int bar, int min, int max, BOOL redraw);
PLATFORM_API BOOL GetScrollRange(HWND window, int bar, LPINT min, LPINT max);
// Sets or clears the bar's style (SB_BOTH: both) and recomputes the frame when it changed.
PLATFORM_API BOOL ShowScrollBar(HWND window, int bar, BOOL show);
