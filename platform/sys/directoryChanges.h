#pragma once

// Change notification of a directory: a kernel handle that turns signalled when something in
// the directory (and, with `subtree`, in every directory below it) changes in a way the filter
// names, and stays so until FindNextChangeNotification asks for the next change. Waits see the
// change within a few tens of milliseconds.

#include "platform/export.h"
#include "platform/types.h"

constexpr DWORD FILE_NOTIFY_CHANGE_FILE_NAME = 0x001;  // a file made, removed or renamed
constexpr DWORD FILE_NOTIFY_CHANGE_DIR_NAME = 0x002;   // a directory made, removed or renamed
constexpr DWORD FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x004;
constexpr DWORD FILE_NOTIFY_CHANGE_SIZE = 0x008;
constexpr DWORD FILE_NOTIFY_CHANGE_LAST_WRITE = 0x010;
constexpr DWORD FILE_NOTIFY_CHANGE_LAST_ACCESS = 0x020; // not reported: reading changes nothing here
constexpr DWORD FILE_NOTIFY_CHANGE_CREATION = 0x040;
constexpr DWORD FILE_NOTIFY_CHANGE_SECURITY = 0x100;

// INVALID_HANDLE_VALUE on failure: ERROR_PATH_NOT_FOUND (or ERROR_FILE_NOT_FOUND) for a missing
// directory, ERROR_INVALID_PARAMETER for an empty filter. Closed with FindCloseChangeNotification
// or CloseHandle.
PLATFORM_API HANDLE FindFirstChangeNotificationW(LPCWSTR path, BOOL subtree, DWORD filter);
// Clears the signal; the next change sets it again.
PLATFORM_API BOOL FindNextChangeNotification(HANDLE notification);
PLATFORM_API BOOL FindCloseChangeNotification(HANDLE notification);
