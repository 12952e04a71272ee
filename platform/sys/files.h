#pragma once

// Files and directories as the programs use them: handles from CreateFileW with the
// creation dispositions, transfers at the file position or at an OVERLAPPED offset, attributes,
// times, moving, copying, deleting, directory searches and temporary files.
//
// Paths cross to the system as UTF-8 with every '\' read as '/'. Share modes are accepted but
// nothing here locks a file against other openers. Transfers complete before the call returns,
// so an overlapped transfer never answers ERROR_IO_PENDING: its event is set and its result is
// final at once. A file handle is a kernel handle (CloseHandle) that is always signalled.
//
// Attributes: DIRECTORY from the file type; READONLY when the owner may not write a file;
// HIDDEN, SYSTEM and ARCHIVE as set by SetFileAttributesW (kept in an extended attribute of
// the file), and HIDDEN also for a name that starts with '.'; DEVICE for device, pipe and
// socket nodes. A path that does not exist has none: INVALID_FILE_ATTRIBUTES.

#include "platform/export.h"
#include "platform/sys/kernel.h"
#include "platform/sys/systemTime.h"
#include "platform/types.h"

constexpr DWORD MAX_PATH = 260;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;

constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x00000040; // a device, pipe or socket node
constexpr DWORD FILE_ATTRIBUTE_OFFLINE = 0x00001000; // never set: every file here is at hand
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400; // a symbolic link
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
// Transfers go straight between the caller's memory and the disk, past the system's cache
// (O_DIRECT). Offsets and sizes must then be multiples of the volume's sector size
// (GetDiskFreeSpace, volumeFacts.h) and buffers aligned to it; 4096 suits every volume. A file
// system that refuses direct transfers gets buffered ones with the same layout, and so does a
// handle whose first transfer is refused as misaligned (VDEBUG=sys notes it); after that, a
// misaligned transfer fails with ERROR_INVALID_PARAMETER. FlushFileBuffers commits the data.
constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x00000002;
// The move is on disk, directory included, when the call returns.
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008;

// The offset of an overlapped transfer and the event set when it is done.
struct OVERLAPPED {
    ULONG_PTR Internal;     // the transfer's result code
    ULONG_PTR InternalHigh; // the bytes moved
    union {
        struct {
            DWORD Offset;
            DWORD OffsetHigh;
        };
        PVOID Pointer;
    };
    HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 };

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

// INVALID_HANDLE_VALUE on failure: ERROR_FILE_NOT_FOUND for a missing file, ERROR_PATH_NOT_FOUND for a missing folder,
// ERROR_FILE_EXISTS for CREATE_NEW on an existing file, ERROR_ACCESS_DENIED for a directory or
// a file the process may not open so. CREATE_ALWAYS and OPEN_ALWAYS leave ERROR_ALREADY_EXISTS
// when the file was there. FILE_ATTRIBUTE_READONLY creates a file nobody may write.
PLATFORM_API HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                DWORD flagsAndAttributes, HANDLE templateFile);
// The 8-bit forms take each byte as the character of its value.
PLATFORM_API HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);

// With `overlapped` the transfer starts at its offset and does not move the file position of
// an overlapped handle; its event is set when done. `done` receives the bytes moved, also when
// a write stopped short (FALSE, ERROR_DISK_FULL). An overlapped read at the end of the file
// answers FALSE with ERROR_HANDLE_EOF; any other read there answers TRUE with 0 bytes.
PLATFORM_API BOOL ReadFile(HANDLE file, LPVOID data, DWORD size, LPDWORD done, LPOVERLAPPED overlapped);
PLATFORM_API BOOL WriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD done,
                            LPOVERLAPPED overlapped);
PLATFORM_API BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition,
                                   DWORD method);
// Ends the file at its file position.
PLATFORM_API BOOL SetEndOfFile(HANDLE file);
PLATFORM_API BOOL FlushFileBuffers(HANDLE file);
PLATFORM_API BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
// UTC. The creation time is the birth time where the file system records one, else the
// earlier of the last write and the last status change.
PLATFORM_API BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME access, LPFILETIME write);
// Sets the times given; the creation time cannot be set here and is ignored.
PLATFORM_API BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* access,
                              const FILETIME* write);
// Nothing is ever pending; TRUE for a file handle.
PLATFORM_API BOOL CancelIo(HANDLE file);

PLATFORM_API DWORD GetFileAttributesW(LPCWSTR path);
PLATFORM_API BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID info);
PLATFORM_API BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);

// Never replaces an existing target. A file may move to another file system (copied, then the
// source removed once the copy is complete); a directory may not.
PLATFORM_API BOOL MoveFileW(LPCWSTR from, LPCWSTR to);
// MOVEFILE_REPLACE_EXISTING replaces a file, never a directory (ERROR_ACCESS_DENIED).
// MOVEFILE_COPY_ALLOWED lets a file move to another file system. A symbolic link moves as
// the link.
PLATFORM_API BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
// Copies content, permissions and the last-write time; the target appears complete or not at
// all.
PLATFORM_API BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);
// Files and symbolic links (the link itself); a directory or a read-only file gives
// ERROR_ACCESS_DENIED.
PLATFORM_API BOOL DeleteFileW(LPCWSTR path);
PLATFORM_API BOOL DeleteFileA(LPCSTR path);
PLATFORM_API BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
// An empty directory, or a symbolic link to one (the link itself).
PLATFORM_API BOOL RemoveDirectoryW(LPCWSTR path);

// The entries of a folder whose names match the last part of `pattern` ('*' and '?' wild,
// case ignored for ASCII letters, "*.*" matching every name), "." and ".." included. The
// attributes of a symbolic link are those of the link: FILE_ATTRIBUTE_REPARSE_POINT.
// INVALID_HANDLE_VALUE on failure: ERROR_PATH_NOT_FOUND for a missing folder,
// ERROR_FILE_NOT_FOUND when nothing matches.
PLATFORM_API HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW found);
// FALSE with ERROR_NO_MORE_FILES after the last match.
PLATFORM_API BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW found);
PLATFORM_API BOOL FindClose(HANDLE search);

// The folder for temporary files ($TMPDIR, else /tmp) with a trailing '/'. Answers the length
// written, or the size needed (terminator included) when `size` is too small.
PLATFORM_API DWORD GetTempPathW(DWORD size, LPWSTR out);
// With `unique` 0: creates a new empty file "<up to 3 characters of prefix><4 hex digits>.tmp"
// in `folder` that nobody else can have made or replaced (exclusive creation, no link followed,
// readable and writable by the owner only) and answers its number; 0 on failure. With
// `unique` not 0 the name is only formed. `out` needs MAX_PATH characters.
PLATFORM_API UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR out);
PLATFORM_API DWORD GetCurrentDirectoryW(DWORD size, LPWSTR out);
// The absolute form of `name`, made from the working folder without touching the disk: "." and
// ".." parts are resolved by their text, separators come out as '/'. Answers the length
// written, or the size needed (terminator included) when `size` is too small; 0 with
// ERROR_INVALID_NAME for an empty name. `filePart`, when given, points at the last part in
// `out` (null when the name ends with a separator).
PLATFORM_API DWORD GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR out, LPWSTR* filePart);
PLATFORM_API DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR out, LPSTR* filePart);
// The stand-in plays the system here: its folder, the one holding libplatform.so.
PLATFORM_API UINT GetWindowsDirectoryW(LPWSTR out, UINT size);
