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
