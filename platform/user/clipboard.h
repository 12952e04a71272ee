#pragma once

// The clipboard of the process. One thread at a time opens it; while open, it may be emptied
// (which makes the opening window its owner) and given data, one global memory block per format,
// which the clipboard then owns. Unicode text placed on it also reaches the desktop's clipboard
// when it is closed.

#include "platform/export.h"
#include "platform/types.h"

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT CF_HDROP = 15;
// Private formats of the programs, which only they understand.
constexpr UINT CF_PRIVATEFIRST = 0x0200;
constexpr UINT CF_PRIVATELAST = 0x02FF;

// A list of files (CF_HDROP): this header, then from pFiles (a byte offset from the header's
// start) the names, each with its terminator, and one more terminator after the last. fWide
// says whether the names are wide or 8-bit text.
struct DROPFILES {
    DWORD pFiles;
    POINT pt;
    BOOL fNC;
    BOOL fWide;
};

// FALSE while another thread holds it open.
PLATFORM_API BOOL OpenClipboard(HWND owner);
PLATFORM_API BOOL CloseClipboard();
PLATFORM_API BOOL EmptyClipboard();
// Takes `data` (a global memory block) over and answers it; null when the clipboard is not open
// by the calling thread or `data` is null (data made on request is not offered here).
PLATFORM_API HANDLE SetClipboardData(UINT format, HANDLE data);
// The clipboard's block for the format, still its own; null when it has none or is not open.
PLATFORM_API HANDLE GetClipboardData(UINT format);
PLATFORM_API BOOL IsClipboardFormatAvailable(UINT format);
PLATFORM_API HWND GetClipboardOwner();
